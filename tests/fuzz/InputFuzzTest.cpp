// Random input scripts through the whole program, checked after every pass.
//
// The random run reads these environment variables (scripts/fuzz.sh sets them):
//   BRAKOVEL_FUZZ_SECONDS  how long it runs (default: the build's BRAKOVEL_FUZZ_SECONDS)
//   BRAKOVEL_FUZZ_SEEDS    run exactly this many seeds instead, however long they take
//   BRAKOVEL_FUZZ_SEED     the first seed (default 1); the seeds run consecutively
//   BRAKOVEL_FUZZ_THREADS  how many scripts run at once (default 2)
//   BRAKOVEL_FUZZ_SCRIPT   a file in the text form of FormatScript: replay it instead
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tests/fuzz/Harness.h"
#include "tests/fuzz/InputScript.h"

namespace brakovel::fuzz {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::uint64_t EnvironmentNumber(const char* name, std::uint64_t fallback) {
  const std::string text = Environment(name);
  return text.empty() ? fallback : std::stoull(text);
}

std::string Describe(const Found& found) {
  std::ostringstream out;
  out << "seed " << found.script.seed << ": check \"" << found.failure.check << "\" failed after pass "
      << found.failure.pass << ": " << found.failure.message;
  return out.str();
}

TEST(InputFuzz, RandomScriptsKeepEveryCheck) {
  const std::string scriptFile = Environment("BRAKOVEL_FUZZ_SCRIPT");
  if (!scriptFile.empty()) {
    std::ifstream in(scriptFile);
    ASSERT_TRUE(in) << "cannot read " << scriptFile;
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    const std::optional<InputScript> script = ParseScript(text.str(), error);
    ASSERT_TRUE(script) << scriptFile << ": " << error;
    const std::optional<Failure> failure = RunScript(*script);
    EXPECT_FALSE(failure) << "check \"" << failure->check << "\" failed after pass " << failure->pass << ": "
                          << failure->message;
    return;
  }

  CampaignOptions options;
  options.firstSeed = EnvironmentNumber("BRAKOVEL_FUZZ_SEED", 1);
  if (!Environment("BRAKOVEL_FUZZ_SEEDS").empty()) {
    options.seeds = EnvironmentNumber("BRAKOVEL_FUZZ_SEEDS", 1);
  }
  options.seconds = std::stod(Environment("BRAKOVEL_FUZZ_SECONDS").empty()
                                  ? std::to_string(BRAKOVEL_FUZZ_DEFAULT_SECONDS)
                                  : Environment("BRAKOVEL_FUZZ_SECONDS"));
  options.threads = static_cast<int>(EnvironmentNumber("BRAKOVEL_FUZZ_THREADS", 2));
  const auto start = std::chrono::steady_clock::now();
  const CampaignResult result = RunCampaign(options);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::cout << result.scripts << " scripts, " << result.passes << " passes from seed " << options.firstSeed << " in "
            << took.count() << " s on " << options.threads << " threads\n";
  if (result.found) {
    const Found& found = *result.found;
    const InputScript reduced = Reduce(found.script, found.failure, {}, std::chrono::seconds(120));
    FAIL() << Describe(found) << "\nreplay it: BRAKOVEL_FUZZ_SEED=" << found.script.seed
           << " BRAKOVEL_FUZZ_SEEDS=1 " << ::testing::internal::GetArgvs()[0]
           << " --gtest_filter=InputFuzz.RandomScriptsKeepEveryCheck"
           << "\nor save the reduced script below (" << reduced.passes.size() << " of " << found.script.passes.size()
           << " passes) and replay it with BRAKOVEL_FUZZ_SCRIPT=file:\n"
           << FormatScript(reduced);
  }
  EXPECT_GT(result.passes, 0U);
}

// A stand-in fault that random scripts soon reach: more than 150 particles.
std::string Crowded(const Program& program) {
  return program.world.particles.Count() > 150 ? "crowded" : "";
}

TEST(InputFuzz, ReducerKeepsTheFailureAndDropsTheRest) {
  CampaignOptions options;
  options.seeds = 200;
  options.extra = Crowded;
  const CampaignResult result = RunCampaign(options);
  ASSERT_TRUE(result.found) << "no script of 200 placed 150 particles";
  const Found& found = *result.found;
  EXPECT_EQ(found.failure.check, "extra");

  const InputScript reduced = Reduce(found.script, found.failure, Crowded, std::chrono::seconds(60));
  // A material row, a tool row, a press and a release or a few: the rest goes.
  EXPECT_LE(reduced.passes.size(), 12U) << FormatScript(reduced);
  EXPECT_LT(reduced.passes.size(), found.script.passes.size());
  const std::optional<Failure> again = RunScript(reduced, Crowded);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->check, "extra");
  EXPECT_EQ(again->pass, static_cast<int>(reduced.passes.size()) - 1);
  EXPECT_FALSE(RunScript(reduced)) << "the fault is the added check's only";
  // No single pass can go.
  for (std::size_t dropped = 0; dropped < reduced.passes.size(); ++dropped) {
    InputScript shorter = reduced;
    shorter.passes.erase(shorter.passes.begin() + static_cast<std::ptrdiff_t>(dropped));
    const std::optional<Failure> still = RunScript(shorter, Crowded);
    EXPECT_FALSE(still && still->check == "extra") << "pass " << dropped << " of\n" << FormatScript(reduced);
  }

  // The printed form reads back as the same script, also for the whole generated one.
  for (const InputScript* script : {&reduced, &found.script}) {
    std::string error;
    const std::optional<InputScript> parsed = ParseScript(FormatScript(*script), error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(*parsed, *script);
  }
}

TEST(InputFuzz, SeedsReplayTheSameScript) {
  const std::optional<Found> first = RunGenerated(11, Crowded);
  const std::optional<Found> second = RunGenerated(11, Crowded);
  ASSERT_EQ(first.has_value(), second.has_value());
  if (first) {
    EXPECT_EQ(first->script, second->script);
    EXPECT_EQ(first->failure.pass, second->failure.pass);
  }
}

TEST(InputFuzz, MalformedScriptsAreRefused) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "the script is empty"},
      {"left\n", "line 1: the script starts with \"seed N\""},
      {"seed x\n", "line 1: the script starts with \"seed N\""},
      {"seed 1\nleft at=3\n", "line 2: cannot read \"at=3\""},
      {"seed 1\n# a comment\nclick=Leeren\n", "line 3: cannot read \"click=Leeren\""},
      {"seed 1\nrow=two\n", "line 2: cannot read \"row=two\""},
  };
  for (const auto& testCase : cases) {
    std::string error;
    EXPECT_FALSE(ParseScript(testCase.text, error)) << testCase.text;
    EXPECT_EQ(error, testCase.error) << testCase.text;
  }
  // Well-formed, but no user could do it: the harness refuses to run it.
  const struct {
    const char* text;
    const char* message;
  } refused[] = {
      {"seed 1\nclick=\"Nirgends\"\n", "no control \"Nirgends\""},
      {"seed 1\nclick=\"Werkzeug\" row=6\n", "no row 6 in \"Werkzeug\""},
      {"seed 1\nclick=\"Leeren\" row=0\n", "no row 0 in \"Leeren\""},
      {"seed 1\npan=1073741825,0\n", "a pan jump past the limit: 1073741825, 0"},
      {"seed 1\nclose\n-\n", "a pass after the close event"},
  };
  for (const auto& testCase : refused) {
    std::string error;
    const std::optional<InputScript> script = ParseScript(testCase.text, error);
    ASSERT_TRUE(script) << error;
    Session session(script->seed);
    std::optional<Failure> failure;
    for (std::size_t index = 0; index < script->passes.size() && !failure; ++index) {
      failure = session.Run(script->passes[index], static_cast<int>(index));
    }
    ASSERT_TRUE(failure) << testCase.text;
    EXPECT_EQ(failure->check, "script");
    EXPECT_EQ(failure->message, testCase.message);
  }
}

// Scenes at the edges, kept as scripts: each must pass every check.
TEST(InputFuzz, EdgeScriptsKeepEveryCheck) {
  const char* const scripts[] = {
      // A linked box drawn at the pan's limit, pushed past it while drawing, run and cleared.
      R"(seed 3
click="Material" row=4
click="Werkzeug" row=2
pan=1073741823,-1073741823
left at=300,300
left at=500,500
left right at=500,500
left right at=700,599
at=700,599
click="Start"
-
-
-
-
-
-
click="Leeren"
close
)",
      // Presses of one sample, a press right after a release, a drag that
      // leaves the window and comes back, and ignition of an explosive disc.
      R"(seed 4
click="Material" row=6
click="Werkzeug" row=3
left at=400,300
at=400,300
left at=400,300
left at=460,300
at=460,300
left at=460,300
left
left at=200,100
at=200,100
click="Werkzeug" row=5
left at=400,300
at=400,300
click="Start"
-
-
-
-
-
-
-
-
-
-
-
-
-
-
-
-
-
-
close
)",
      // Taps and presses seen once in the view, with an explosive lit by a
      // tap; then a close over unsaved work with the button held: the
      // question's answer is not the tool's click.
      R"(seed 5
click="Material" row=6
click="Werkzeug" row=0
at=400,300 press release
at=400,300
left at=460,300 press
at=460,300 release
click="Werkzeug" row=5
at=400,300 press release
at=400,300
click="Start"
-
-
-
key="Ctrl+S" file="a"
click="Leeren"
left at=17,267 close
)",
  };
  for (const char* text : scripts) {
    std::string error;
    const std::optional<InputScript> script = ParseScript(text, error);
    ASSERT_TRUE(script) << error;
    const std::optional<Failure> failure = RunScript(*script);
    EXPECT_FALSE(failure) << "check \"" << failure->check << "\" failed after pass " << failure->pass << ": "
                          << failure->message << "\n"
                          << text;
  }
}

}  // namespace
}  // namespace brakovel::fuzz
