#include "platform/Memory.h"

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define BRAKOVEL_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRAKOVEL_OWN_ALLOCATOR 1
#endif
#endif

namespace brakovel {

void ReturnFreedMemory() {
  // Under AddressSanitizer glibc's heap is never set up (the sanitizer's
  // allocator serves every malloc), and trimming it from several threads at
  // once reads an arena that does not exist.
#if defined(__GLIBC__) && !defined(BRAKOVEL_OWN_ALLOCATOR)
  malloc_trim(0);
#endif
}

}  // namespace brakovel
