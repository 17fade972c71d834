#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Random.h"
#include "scene/SceneCodec.h"
#include "scene/WorldState.h"
#include "tests/support/Files.h"
#include "tests/support/Scenes.h"

namespace brakovel::testing {

// A floor, linked grids, a loose liquid, explosive clusters (one lit), short-
// lived and vanish-when-free particles, then some steps of the main loop's
// passes, so that the world holds moved particles, debris, dangling and
// broken links and expiry times. Returns the gravity flag it ran with.
std::int32_t BuildRandomScene(WorldFixture& fixture, std::uint64_t seed, int steps = 40);

// The bytes of a small valid scene: links (some dangling), debris with expiry
// times, a pan and the gravity flag.
std::vector<unsigned char> ValidScene();

// The main loop's world passes: one physics step, and expiry and strain on
// every sixth step, with the tick count advancing by `tickStep` per step.
void RunSteps(WorldFixture& fixture, std::int32_t gravityOn, int steps, std::int32_t tickStep = 7);

// Every particle's bytes, in order, and the id counter.
void ExpectSameWorld(World& actual, const WorldState& expected);

// The documented layout, written independently of the scene code's own
// compressor calls, so that tests can build files it would never write.
std::vector<unsigned char> Unwrap(const std::vector<unsigned char>& file);
std::vector<unsigned char> Wrap(const std::vector<unsigned char>& payload, bool checksum = true,
                                std::uint32_t version = 2);
std::uint32_t PayloadCount(const std::vector<unsigned char>& payload);
// Column value of particle `index` (byte planes), and header fields by offset.
std::uint32_t GetColumn(const std::vector<unsigned char>& payload, int column, std::size_t index);
void SetColumn(std::vector<unsigned char>& payload, int column, std::size_t index, std::uint32_t value);
void SetHeader(std::vector<unsigned char>& payload, std::size_t offset, std::uint32_t value);
std::uint32_t FloatBits(float value);

}  // namespace brakovel::testing
