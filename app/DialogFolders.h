#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

namespace brakovel {

// Where the file dialogs may start before the user has chosen a file.
struct DialogFolders {
  std::string home;      // "" for the working folder
  std::string examples;  // the shipped examples, "" when there are none
};

enum class FileDialog { Save, Open };

// The path a file dialog starts at: the file last chosen in either dialog,
// so that it opens in that file's folder; before any, the home folder, or
// the shipped examples when opening. A save never starts among the shipped
// examples, which the user cannot write: it offers the name in the home folder.
std::string DialogStart(FileDialog dialog, const std::string& lastChosen, const DialogFolders& folders);

// The shipped examples of the program at `program`: the first of the folders
// relative to the program's own (where they are installed, where the build
// writes them) that exists; "" when none does.
std::string FindExamplesFolder(const std::filesystem::path& program,
                               std::initializer_list<std::filesystem::path> relatives);

}  // namespace brakovel
