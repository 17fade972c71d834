/*
 * Checks where a file dialog starts and how the folder of examples is found. DialogStart is pure
 * path logic tested with a table, whereas FindExamplesFolder looks at the disk and gets a
 * temporary folder that the test fills step by step.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/DialogFolders.h"
#include "tests/support/Files.h"

namespace brakovel {
namespace {

TEST(DialogStart, TheLastFileChosenElseHomeOrForOpeningTheExamples) {
  const DialogFolders folders{"/home/anna", "/usr/share/brakovel/examples"};
  // An empty folder name means there is none, so opening falls back to home.
  const DialogFolders noExamples{"/home/anna", ""};
  struct Case {
    FileDialog dialog;
    const char* lastChosen;
    DialogFolders folders;
    const char* start;
  };
  const Case cases[] = {
      {FileDialog::Open, "", folders, "/usr/share/brakovel/examples"},
      {FileDialog::Open, "", noExamples, "/home/anna"},
      {FileDialog::Save, "", folders, "/home/anna"},
      {FileDialog::Open, "/work/b.brakovel", folders, "/work/b.brakovel"},
      {FileDialog::Save, "/work/b.brakovel", folders, "/work/b.brakovel"},
      {FileDialog::Open, "/usr/share/brakovel/examples/turm.brakovel", folders,
       "/usr/share/brakovel/examples/turm.brakovel"},
      // A changed example is saved under its name at home, not where it cannot be written.
      {FileDialog::Save, "/usr/share/brakovel/examples/turm.brakovel", folders, "/home/anna/turm.brakovel"},
      {FileDialog::Save, "/usr/share/brakovel/examples/turm.brakovel", DialogFolders{"", folders.examples},
       "turm.brakovel"},
      {FileDialog::Open, "", DialogFolders{}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DialogStart(c.dialog, c.lastChosen, c.folders), c.start)
        << (c.dialog == FileDialog::Save ? "save" : "open") << " after \"" << c.lastChosen << "\"";
  }
}

TEST(FindExamplesFolder, TheFirstOfTheFoldersBesideTheProgramThatExists) {
  testing::TemporaryFolder folder;
  const std::filesystem::path root = folder.Path();
  // The candidates are relative to the program's own folder, and the program file itself is never
  // created. For "build/brakovel" the first candidate leads to share beside build, which does not
  // exist, so the second one, inside build, is found.
  const auto find = [&](const char* program) {
    return FindExamplesFolder(root / program, {"../share/brakovel/examples", "share/brakovel/examples"});
  };
  std::filesystem::create_directories(root / "usr/bin");
  // Must run before the next folder is created, as each check depends on what exists at that
  // moment.
  EXPECT_EQ(find("usr/bin/brakovel"), "") << "none shipped";
  std::filesystem::create_directories(root / "usr/share/brakovel/examples");
  EXPECT_EQ(find("usr/bin/brakovel"), (root / "usr/share/brakovel/examples").string()) << "installed";
  std::filesystem::create_directories(root / "build/share/brakovel/examples");
  EXPECT_EQ(find("build/brakovel"), (root / "build/share/brakovel/examples").string()) << "in the build tree";
  std::filesystem::create_directories(root / "lone/share/brakovel");
  testing::WriteFile((root / "lone/share/brakovel/examples").string(), {1});
  EXPECT_EQ(find("lone/brakovel"), "") << "a file of that name is no folder";
}

}  // namespace
}  // namespace brakovel
