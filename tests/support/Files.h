#pragma once

#include <string>
#include <vector>

namespace brakovel::testing {

// A fresh folder under the temporary directory, removed with its contents.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }
  // Names of the entries in the folder, or in a folder inside it, sorted.
  std::vector<std::string> Entries(const std::string& inside = "") const;

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);
std::vector<unsigned char> ReadFile(const std::string& path);

}  // namespace brakovel::testing
