/*
 * Picks the path a file dialog starts at and finds the examples folder that this choice depends
 * on.
 */
#include "app/DialogFolders.h"

#include <system_error>

namespace brakovel {

std::string DialogStart(FileDialog dialog, const std::string& lastChosen, const DialogFolders& folders) {
  if (lastChosen.empty()) {
    return dialog == FileDialog::Open && !folders.examples.empty() ? folders.examples : folders.home;
  }
  const std::filesystem::path chosen(lastChosen);
  if (dialog == FileDialog::Save && !folders.examples.empty() &&
      chosen.parent_path() == std::filesystem::path(folders.examples)) {
    // With home "/home/u", a scene last opened as "a.txt" among the examples is offered as
    // "/home/u/a.txt"; without a home only "a.txt" remains, relative to the working folder.
    return folders.home.empty() ? chosen.filename().string()
                                : (std::filesystem::path(folders.home) / chosen.filename()).string();
  }
  return lastChosen;
}

std::string FindExamplesFolder(const std::filesystem::path& program,
                               std::initializer_list<std::filesystem::path> relatives) {
  for (const std::filesystem::path& relative : relatives) {
    const std::filesystem::path candidate = program.parent_path() / relative;
    std::error_code error;
    // The overload with `error` does not throw, so a candidate that cannot be examined is passed
    // over like a missing one.
    if (std::filesystem::is_directory(candidate, error)) {
      return candidate.lexically_normal().string();
    }
  }
  return {};
}

}  // namespace brakovel
