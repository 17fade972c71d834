#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Program.h"
#include "platform/Random.h"
#include "tests/fuzz/InputScript.h"
#include "tests/support/Files.h"
#include "tests/support/HeadlessToolkit.h"

namespace brakovel::fuzz {

// The first check that failed after a pass.
struct Failure {
  int pass = -1;      // index in the script
  std::string check;  // short name of the check, the same for the same fault
  std::string message;
};

// A check a test adds to the harness's own; returns a message when it fails.
using ExtraCheck = std::function<std::string(const Program&)>;

// A control that the script can click, by its caption at start-up.
struct ClickTarget {
  std::string name;
  ControlHandle handle = 0;
  int rows = 0;  // a list's rows or a choice box's entries; 0 for buttons and check boxes
  bool choice = false;  // a choice box: always one entry chosen
};

// The file names a script answers the dialogs with, in the session's folder:
// scenes it saves, a file that is no scene, one that does not exist, a
// folder that does not exist, and a file of dense stacks.
inline constexpr const char* kSceneNames[] = {"a", "b"};
inline constexpr const char* kBadFile = "bad";
inline constexpr const char* kMissingFile = "missing";
inline constexpr const char* kNoFolder = "nodir/x";
// Dense stacks at one spot, loose and linked, as only a file can hold them: a
// few hundred particles, so that the step, still quadratic on them, stays quick.
inline constexpr const char* kStackFile = "stack";

// One run of the whole program on the headless toolkit: a pass of the script,
// one pass of the main loop, then every check.
class Session {
 public:
  Session(std::uint64_t seed, ExtraCheck extra = {});
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs one pass; the failure of a check, if any. After the pass that took
  // the close event the session has ended and runs no more passes.
  std::optional<Failure> Run(const ScriptPass& pass, int index);
  bool Ended() const { return ended_; }

  const Program& program() const { return program_; }
  const std::vector<ClickTarget>& Targets() const { return targets_; }
  // The keys the program binds.
  std::vector<std::string> Keys() const;

 private:
  std::optional<std::string> Check(const ScriptPass& pass, ControlHandle taken, std::string& check);
  bool OpensDialog(const std::string& key) const;

  testing::TemporaryFolder folder_;
  testing::HeadlessToolkit toolkit_;
  RandomSource random_;
  Program program_;
  ExtraCheck extra_;
  std::vector<ClickTarget> targets_;
  std::map<std::string, const ClickTarget*> byName_;
  bool ended_ = false;
  // State before the pass that the checks compare against.
  struct Before {
    std::int32_t running = 0;
    std::int32_t gravityOn = 0;
    std::int32_t renderPassCounter = 0;
    ViewPan pan;
    ViewScale zoom;
    ButtonPhase leftPhase = ButtonPhase::Idle;
    ButtonPhase rightPhase = ButtonPhase::Idle;
    bool pointerInside = true;
    ParticleId nextId = 1;
    int count = 0;
    std::int64_t nextFpsTime = 0;
    bool leftBlocked = false;
    bool viewEvents = false;  // the window system reported events in the view before the pass
  } before_;
  bool previousViewEvents_ = false;
};

// Replays a script from a fresh program; the first failure, if any.
std::optional<Failure> RunScript(const InputScript& script, const ExtraCheck& extra = {});

// Makes random input scripts: gestures (strokes with every tool and material,
// presses of one sample, presses right after releases, drags that start or end
// outside, right drags during left drags, far pans, clicks on every control,
// waits), chosen by the program's state so that the world stays small enough
// to keep the passes quick.
class ScriptGenerator {
 public:
  ScriptGenerator(std::uint64_t seed, const std::vector<ClickTarget>& targets, const std::vector<std::string>& keys);
  ScriptPass Next(const Program& program);

 private:
  void Plan(const Program& program);
  int Up(int n) { return random_.RandomUpTo(n); }
  bool Chance(int percent) { return random_.RandomUpTo(99) < percent; }
  void PointAnywhere(int& x, int& y);
  void Stroke(int fromX, int fromY, int toX, int toY, int passes, bool left, bool right);
  void Hold(int passes);
  void Click(const ClickTarget& target);
  void Key(const std::string& key, int count);
  const ClickTarget* Find(const std::string& name) const;

  RandomSource random_;
  std::vector<ClickTarget> targets_;
  std::vector<std::string> keys_;
  std::vector<ScriptPass> queue_;
  std::size_t next_ = 0;
  ScriptPass last_;  // the input state the next gesture starts from
};

struct Found {
  InputScript script;
  Failure failure;
};

// Generates a script from `seed` (its length chosen by the seed too) and runs
// it as it is made; the failure with the script up to it. At the deadline the
// script ends early, as a shorter script from the same seed.
std::optional<Found> RunGenerated(std::uint64_t seed, const ExtraCheck& extra = {}, int* passesRun = nullptr,
                                  std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

// Drops chunks of passes (halving their size down to one pass, then single
// passes until none can go) for as long as the same check still fails,
// within the time given.
InputScript Reduce(const InputScript& script, const Failure& failure, const ExtraCheck& extra,
                   std::chrono::steady_clock::duration budget);

struct CampaignOptions {
  std::uint64_t firstSeed = 1;
  std::optional<std::uint64_t> seeds;  // exactly this many seeds; otherwise for `seconds`
  double seconds = 2.0;
  int threads = 1;
  ExtraCheck extra;
};

struct CampaignResult {
  std::uint64_t scripts = 0;
  std::uint64_t passes = 0;
  std::optional<Found> found;  // of the lowest failing seed run; its script's seed names it
};

// Runs generated scripts for consecutive seeds on `threads` threads until the
// seeds or the time are used up or a script fails.
CampaignResult RunCampaign(const CampaignOptions& options);

}  // namespace brakovel::fuzz
