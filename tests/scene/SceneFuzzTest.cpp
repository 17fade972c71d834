#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Random.h"
#include "scene/SceneCodec.h"
#include "scene/SceneFormat.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/Scenes.h"
#include "world/Validate.h"
#include "world/Simulation.h"

// The loader never crashes, hangs or leaks on damaged input; under the
// sanitize preset that covers memory faults and undefined behaviour too. Each
// test runs for BRAKOVEL_FUZZ_SECONDS (default 2), with the mutations drawn
// from BRAKOVEL_FUZZ_SEED (default 1):
//   BRAKOVEL_FUZZ_SECONDS=600 build/sanitize/tests/scene/scene_tests --gtest_filter='SceneFuzz.*'

namespace brakovel {
namespace {

using testing::WorldFixture;
using Bytes = std::vector<unsigned char>;

double FuzzSeconds() {
  const char* text = std::getenv("BRAKOVEL_FUZZ_SECONDS");
  return text != nullptr ? std::atof(text) : 2.0;
}

std::uint64_t FuzzSeed() {
  const char* text = std::getenv("BRAKOVEL_FUZZ_SEED");
  return text != nullptr ? std::strtoull(text, nullptr, 10) : 1;
}

// A few small, valid scenes to start from.
std::vector<Bytes> Seeds() {
  std::vector<Bytes> seeds;
  for (std::uint64_t seed = 1; seed <= 3; ++seed) {
    WorldFixture fixture(seed);
    fixture.ticks.ticks = 700;
    testing::BuildRandomScene(fixture, seed, 20);
    seeds.push_back(EncodeScene(fixture.world, {3, 4, 1}));
  }
  WorldFixture empty;
  seeds.push_back(EncodeScene(empty.world, {}));
  return seeds;
}

// Flips bits, overwrites, inserts, deletes and copies runs of bytes, or cuts the tail.
void Mutate(Bytes& bytes, RandomSource& chance) {
  const int edits = 1 + chance.RandomUpTo(chance.RandomUpTo(1) == 0 ? 2 : 12);
  for (int edit = 0; edit < edits; ++edit) {
    const int size = static_cast<int>(bytes.size());
    const auto at = [&] { return static_cast<std::size_t>(chance.RandomUpTo(size > 0 ? size - 1 : 0)); };
    switch (chance.RandomUpTo(6)) {
      case 0:
        if (size > 0) {
          bytes[at()] ^= static_cast<unsigned char>(1U << chance.RandomUpTo(7));
        }
        break;
      case 1:
        if (size > 0) {
          bytes[at()] = static_cast<unsigned char>(chance.RandomUpTo(255));
        }
        break;
      case 2: {
        // Values the checks care about: 0, -1, the largest ints, a float's exponent.
        static constexpr unsigned char kInteresting[] = {0x00, 0xFF, 0x7F, 0x80, 0x01, 0x7F};
        if (size > 0) {
          bytes[at()] = kInteresting[chance.RandomUpTo(5)];
        }
        break;
      }
      case 3:
        bytes.insert(bytes.begin() + static_cast<long>(size > 0 ? at() : 0),
                     static_cast<std::size_t>(1 + chance.RandomUpTo(8)),
                     static_cast<unsigned char>(chance.RandomUpTo(255)));
        break;
      case 4:
        if (size > 0) {
          const std::size_t from = at();
          const std::size_t length = std::min<std::size_t>(bytes.size() - from, 1 + chance.RandomUpTo(16));
          bytes.erase(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + length));
        }
        break;
      case 5:
        if (size > 1) {
          const std::size_t from = at();
          const std::size_t to = at();
          const std::size_t length =
              std::min({bytes.size() - from, bytes.size() - to, static_cast<std::size_t>(1 + chance.RandomUpTo(32))});
          std::copy(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + length),
                    bytes.begin() + static_cast<long>(to));
        }
        break;
      default:
        bytes.resize(at());
        break;
    }
  }
}

// Whatever the reader accepts is a world the passes can run on.
void ExpectUsable(const LoadedScene& scene, const std::string& context) {
  if (!scene.result.Ok()) {
    ASSERT_NE(scene.result.reason, SceneReason::None) << context;
    return;
  }
  WorldFixture fixture;
  fixture.ticks.ticks = 800;
  ApplyScene(fixture.world, scene);
  ASSERT_EQ(ValidateWorld(fixture.world), "") << context;
  testing::RunSteps(fixture, scene.settings.gravityOn, 6);
  ASSERT_EQ(ValidateWorld(fixture.world), "") << context;
}

template <typename Body>
int RunFor(double seconds, Body body) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int iterations = 0;
  while (std::chrono::steady_clock::now() < end && !::testing::Test::HasFatalFailure()) {
    body(iterations++);
  }
  return iterations;
}

// Damaged files: the framing, the compressed data and the checksum are hit.
TEST(SceneFuzz, MutatedFilesNeverCrashTheReader) {
  const std::vector<Bytes> seeds = Seeds();
  RandomSource chance(FuzzSeed());
  int accepted = 0;
  const int iterations = RunFor(FuzzSeconds() / 2, [&](int iteration) {
    Bytes bytes = seeds[static_cast<std::size_t>(chance.RandomUpTo(static_cast<int>(seeds.size()) - 1))];
    Mutate(bytes, chance);
    const LoadedScene scene = DecodeScene(bytes, 800);
    accepted += scene.result.Ok() ? 1 : 0;
    ExpectUsable(scene, "file mutation " + std::to_string(iteration));
  });
  RecordProperty("iterations", iterations);
  RecordProperty("accepted", accepted);
  EXPECT_GT(iterations, 10);
}

// Damaged contents behind a correct checksum: only the range checks stand
// between them and the world.
TEST(SceneFuzz, MutatedContentsNeverReachTheWorldUnchecked) {
  std::vector<Bytes> payloads;
  for (const Bytes& seed : Seeds()) {
    payloads.push_back(testing::Unwrap(seed));
  }
  RandomSource chance(FuzzSeed() + 1);
  int accepted = 0;
  const int iterations = RunFor(FuzzSeconds() / 2, [&](int iteration) {
    Bytes payload = payloads[static_cast<std::size_t>(chance.RandomUpTo(static_cast<int>(payloads.size()) - 1))];
    Mutate(payload, chance);
    const LoadedScene scene = DecodeScene(testing::Wrap(payload), 800);
    accepted += scene.result.Ok() ? 1 : 0;
    ExpectUsable(scene, "content mutation " + std::to_string(iteration));
  });
  RecordProperty("iterations", iterations);
  RecordProperty("accepted", accepted);
  EXPECT_GT(iterations, 10);
  EXPECT_GT(accepted, 0);  // some mutations are harmless and must still load
}

}  // namespace
}  // namespace brakovel
