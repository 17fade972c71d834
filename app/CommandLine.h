#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace brakovel {

enum class CommandLineAction { Start, Help, Version, Usage };

struct CommandLine {
  CommandLineAction action = CommandLineAction::Start;
  std::string problem;  // for Usage: what was wrong with the arguments
  std::string scene;    // for Start: the scene file to open, "" for none
};

// The arguments after the program name, read left to right; the first option
// that decides (help, version or a refused argument) wins. One operand names
// a scene file to open.
CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments);
CommandLine ParseCommandLine(int argc, const char* const* argv);

// Prints what an action other than Start prints and returns the exit code.
int ReportCommandLine(const CommandLine& commandLine, std::ostream& out, std::ostream& err);

}  // namespace brakovel
