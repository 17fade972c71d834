/*
 * Checks how a command line becomes an action, a problem text and a scene file name, and how that
 * result turns into output and an exit code. ParseTest runs a table of argument lists through
 * ParseCommandLine and compares all three fields. The later tests build a CommandLine by hand and
 * pass it through ReportOf, which catches both output streams as strings, so parsing and reporting
 * are tested apart.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace brakovel {
namespace {

// One row of the table. The views in arguments point at string literals, so they stay valid for as
// long as the tests run.
struct ParseCase {
  const char* name;
  std::vector<std::string_view> arguments;
  CommandLineAction action;
  const char* problem;
  // Left out in rows that expect no scene. With Start, an empty scene means that no file was
  // named; an empty argument is refused instead.
  const char* scene = "";
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

// Arguments are judged from left to right, and an operand does not end the search: {"a", "--help"}
// still gives Help, and its scene is expected to be empty again.
TEST_P(ParseTest, DecidesTheActionFromTheFirstDecidingArgument) {
  const CommandLine commandLine = ParseCommandLine(GetParam().arguments);
  EXPECT_EQ(commandLine.action, GetParam().action);
  EXPECT_EQ(commandLine.problem, GetParam().problem);
  EXPECT_EQ(commandLine.scene, GetParam().scene);
}

// The last argument turns the row's name into the test's name, so names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ParseTest,
    ::testing::Values(ParseCase{"None", {}, CommandLineAction::Start, ""},
                      ParseCase{"LongHelp", {"--help"}, CommandLineAction::Help, ""},
                      ParseCase{"ShortHelp", {"-h"}, CommandLineAction::Help, ""},
                      ParseCase{"LongVersion", {"--version"}, CommandLineAction::Version, ""},
                      ParseCase{"ShortVersion", {"-V"}, CommandLineAction::Version, ""},
                      ParseCase{"HelpBeforeVersion", {"--help", "--version"}, CommandLineAction::Help, ""},
                      ParseCase{"HelpBeforeUnknown", {"--help", "--bogus"}, CommandLineAction::Help, ""},
                      ParseCase{"UnknownBeforeHelp", {"--bogus", "--help"}, CommandLineAction::Usage,
                                "unknown option '--bogus'"},
                      ParseCase{"UnknownShort", {"-x"}, CommandLineAction::Usage, "unknown option '-x'"},
                      ParseCase{"OptionWithValue", {"--help=all"}, CommandLineAction::Usage,
                                "unknown option '--help=all'"},
                      ParseCase{"QtOptionsAreNotOurs", {"-platform", "xcb"}, CommandLineAction::Usage,
                                "unknown option '-platform'"},
                      ParseCase{"Operand", {"scene.txt"}, CommandLineAction::Start, "", "scene.txt"},
                      ParseCase{"DashIsAnOperand", {"-"}, CommandLineAction::Start, "", "-"},
                      ParseCase{"EmptyOperand", {""}, CommandLineAction::Usage, "the scene file name is empty"},
                      ParseCase{"TwoOperands", {"a", "b"}, CommandLineAction::Usage,
                                "only one scene file can be opened, not also 'b'"},
                      ParseCase{"HelpAfterOperand", {"a", "--help"}, CommandLineAction::Help, ""},
                      ParseCase{"UnknownAfterOperand", {"a", "-x"}, CommandLineAction::Usage,
                                "unknown option '-x'"},
                      ParseCase{"OptionsEndAtDoubleDash", {"--", "--help"}, CommandLineAction::Start, "", "--help"},
                      ParseCase{"DoubleDashAlone", {"--"}, CommandLineAction::Start, ""}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// "--help" stands in the place of the program name. With a count of 1 nothing is left to parse,
// and with 2 only "--version" is; reading the first entry too would give Help.
TEST(CommandLineTest, ArgvSkipsTheProgramName) {
  const char* const argv[] = {"--help", "--version"};
  EXPECT_EQ(ParseCommandLine(1, argv).action, CommandLineAction::Start);
  EXPECT_EQ(ParseCommandLine(2, argv).action, CommandLineAction::Version);
}

struct Report {
  int exitCode;
  std::string out;
  std::string err;
};

// Separate streams let a test see that text went to the right one and that the other stayed empty.
Report ReportOf(const CommandLine& commandLine) {
  std::ostringstream out;
  std::ostringstream err;
  const int exitCode = ReportCommandLine(commandLine, out, err);
  return {exitCode, out.str(), err.str()};
}

TEST(CommandLineTest, HelpAndVersionGoToStdoutWithExitCodeZero) {
  const Report help = ReportOf({CommandLineAction::Help, {}, {}});
  EXPECT_EQ(help.exitCode, 0);
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(help.out.rfind("Usage: brakovel", 0), 0U) << help.out;
  EXPECT_NE(help.out.find("--version"), std::string::npos);
  EXPECT_EQ(help.err, "");

  const Report version = ReportOf({CommandLineAction::Version, {}, {}});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "brakovel 1.07\n");
  EXPECT_EQ(version.err, "");
}

TEST(CommandLineTest, RefusedArgumentsNameTheProblemAndTheUsageOnStderrWithExitCodeTwo) {
  const Report refused = ReportOf({CommandLineAction::Usage, "unknown option '--bogus'", {}});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.out, "");
  // The usage text is taken from a Help report, so its wording can change without touching this
  // test.
  EXPECT_EQ(refused.err, "brakovel: unknown option '--bogus'\n" + ReportOf({CommandLineAction::Help, {}, {}}).out);
}

}  // namespace
}  // namespace brakovel
