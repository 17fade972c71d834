/*
 * Gives tests a scratch folder on disk that lasts as long as its object, and reads and writes
 * whole files as raw bytes.
 */
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace brakovel::testing {

TemporaryFolder::TemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "brakovel-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so the buffer must be writable and afterwards
  // holds the real folder name.
  const char* made = ::mkdtemp(pattern.data());
  EXPECT_NE(made, nullptr);
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  // Giving the owner's rights back first lets the removal work on a folder that a test made
  // read-only.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TemporaryFolder::Entries(const std::string& inside) const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(inside.empty() ? path_ : Path(inside))) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no fixed order, so tests could not compare the names without the sort.
  std::sort(names.begin(), names.end());
  return names;
}

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

std::vector<unsigned char> ReadFile(const std::string& path) {
  // A file that cannot be opened gives an empty result, just as an empty file does.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace brakovel::testing
