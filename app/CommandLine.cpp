/*
 * Turns the program's arguments into one decision and carries out the decisions that only print.
 * The argc/argv overload drops the program name and hands views of the rest to the vector
 * overload, which returns early on a deciding argument or ends with a start request.
 * ReportCommandLine then writes to `out` or `err` and gives the exit code, 0 or, for a refusal, 2.
 */
#include "app/CommandLine.h"

#include <ostream>
#include <utility>

namespace brakovel {
namespace {

constexpr std::string_view kUsage =
    "Usage: brakovel [OPTION] [FILE]\n"
    "A sandbox for two-dimensional particle-and-spring structures.\n"
    "With no option it opens its window; with FILE it opens that scene in it.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n";

CommandLine Refuse(std::string problem) { return {CommandLineAction::Usage, std::move(problem), {}}; }

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments) {
  CommandLine start;
  bool optionsEnded = false;
  for (const std::string_view argument : arguments) {
    // After "--" each option test fails, so `-- -h` opens a scene called "-h". A lone "-" is a
    // file name even without it.
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (argument == "-h" || argument == "--help")) {
      return {CommandLineAction::Help, {}, {}};
    } else if (!optionsEnded && (argument == "-V" || argument == "--version")) {
      return {CommandLineAction::Version, {}, {}};
    } else if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
      return Refuse("unknown option '" + std::string(argument) + "'");
    } else if (argument.empty()) {
      // An empty `start.scene` means that no scene was named, so an empty name must be refused
      // before it is stored.
      return Refuse("the scene file name is empty");
    } else if (!start.scene.empty()) {
      return Refuse("only one scene file can be opened, not also '" + std::string(argument) + "'");
    } else {
      start.scene = argument;
    }
  }
  return start;
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  std::vector<std::string_view> arguments;
  for (int index = 1; index < argc; ++index) {
    arguments.emplace_back(argv[index]);
  }
  return ParseCommandLine(arguments);
}

int ReportCommandLine(const CommandLine& commandLine, std::ostream& out, std::ostream& err) {
  switch (commandLine.action) {
    case CommandLineAction::Start:
      return 0;
    case CommandLineAction::Help:
      out << kUsage;
      return 0;
    case CommandLineAction::Version:
      out << "brakovel " << BRAKOVEL_VERSION << '\n';
      return 0;
    case CommandLineAction::Usage:
      err << "brakovel: " << commandLine.problem << '\n' << kUsage;
      return 2;
  }
  return 2;
}

}  // namespace brakovel
