#pragma once

#include <cstdio>
#include <cstdlib>

// Cheap checks of a function's own preconditions and results. The sanitize and
// debug-clang presets define BRAKOVEL_ASSERTS; in release builds the condition
// is not evaluated, so a check may never carry a side effect the program needs.
#if defined(BRAKOVEL_ASSERTS)
#define BRAKOVEL_ASSERT(condition) \
  ((condition) ? static_cast<void>(0) : ::brakovel::AssertionFailed(#condition, __FILE__, __LINE__))
#else
#define BRAKOVEL_ASSERT(condition) static_cast<void>(sizeof(!(condition)))
#endif

namespace brakovel {

[[noreturn]] inline void AssertionFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}

}  // namespace brakovel
