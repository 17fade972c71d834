#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "app/CommandLine.h"
#include "app/DialogFolders.h"
#include "app/Program.h"
#include "platform/Random.h"
#include "platform/qt/QtToolkit.h"

int main(int argc, char** argv) {
  // Help, version and refused arguments need no display.
  const brakovel::CommandLine commandLine = brakovel::ParseCommandLine(argc, argv);
  if (commandLine.action != brakovel::CommandLineAction::Start) {
    return brakovel::ReportCommandLine(commandLine, std::cout, std::cerr);
  }
  brakovel::QtToolkit toolkit;
  // Every run differs: the seed is the wall clock.
  brakovel::RandomSource random(
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  brakovel::Program program(toolkit, random);
  // The dialogs start at home, and the first open among the shipped examples.
  const char* home = std::getenv("HOME");
  std::error_code unknown;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", unknown);
  program.folders = {home != nullptr ? home : "",
                     unknown ? "" : brakovel::FindExamplesFolder(self, {BRAKOVEL_EXAMPLES_INSTALLED, BRAKOVEL_EXAMPLES_BUILT})};
  // Without a display there is no window to wait a second of calibration for.
  if (!toolkit.HasDisplay() || !program.StartUp()) {
    std::cerr << "brakovel: cannot open the main window: no display is available\n";
    return 1;
  }
  // A scene that cannot be opened is named with its reason, here and in the
  // window, and the program starts with the empty world as without one.
  if (!commandLine.scene.empty()) {
    const brakovel::SceneStatus opened = program.OpenSceneFile(commandLine.scene);
    if (!opened.Ok()) {
      std::cerr << "brakovel: " << opened.message << '\n';
      program.ShowFault(opened);
    }
  }
  program.RunMainLoop();
  return 0;
}
