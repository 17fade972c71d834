/*
 * Builds seeded random scenes, steps them, compares worlds byte for byte, and takes scene files
 * apart so that tests can alter single values. An edited file goes through Unwrap, then SetColumn
 * or SetHeader on the bare payload, then Wrap, which compresses it again behind a new header. The
 * column helpers locate their bytes from the particle count at the start of the payload, so that
 * count has to match the layout while they are used.
 */
#include "tests/scene/SceneTestSupport.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/Colour.h"
#include "scene/SceneFormat.h"
#include "tests/support/WorldEdits.h"
#include "world/Simulation.h"

namespace brakovel::testing {

namespace fmt = scene_format;

// The layout is drawn from a local source seeded with `seed`, not from the fixture's own.
std::int32_t BuildRandomScene(WorldFixture& fixture, std::uint64_t seed, int steps) {
  World& world = fixture.world;
  RandomSource chance(seed);
  const auto coordinate = [&](int low, int span) { return static_cast<float>(low + chance.RandomUpTo(span)); };
  ResetWorld(world);
  // Counts down to zero inclusive, so a draw of 0 still adds one grid and a draw of 2 adds three.
  for (int grid = chance.RandomUpTo(2); grid >= 0; --grid) {
    AddLinkedGrid(world, 2 + chance.RandomUpTo(5), 2 + chance.RandomUpTo(5), coordinate(40, 400), coordinate(250, 250),
                  3 + chance.RandomUpTo(4));
  }
  AddLooseLiquid(world, 20 + chance.RandomUpTo(60), coordinate(50, 300), coordinate(300, 200), 8, chance);
  AddExplosiveCluster(world, 2 + chance.RandomUpTo(3), coordinate(100, 400), coordinate(400, 150));
  for (int k = chance.RandomUpTo(12); k >= 0; --k) {
    // Short-lived, vanish-when-free and cohesive particles, some far away.
    const float far = chance.RandomUpTo(4) == 0 ? 1.0e6F : 0.0F;
    AddParticle(world, coordinate(0, 600) + far, coordinate(0, 600), chance.RandomUpTo(100), 0,
                PackColour(chance.RandomUpTo(255), chance.RandomUpTo(255), chance.RandomUpTo(255)),
                chance.RandomUpTo(1), chance.RandomUpTo(1), chance.RandomUpTo(3) * 400, chance.RandomUpTo(8),
                chance.RandomUpTo(1));
  }
  const std::int32_t gravityOn = chance.RandomUpTo(1);
  RunSteps(fixture, gravityOn, steps);
  return gravityOn;
}

// Seed and clock are fixed. The stored gravity flag is 1 whichever flag the scene was stepped
// with.
std::vector<unsigned char> ValidScene() {
  WorldFixture fixture(9);
  fixture.ticks.ticks = 2000;
  BuildRandomScene(fixture, 9, 30);
  return EncodeScene(fixture.world, {10, -20, 1});
}

// The step count starts afresh in each call: 40 steps run MaintainWorld six times, while two calls
// of 3 steps never run it, unlike one call of 6.
void RunSteps(WorldFixture& fixture, std::int32_t gravityOn, int steps, std::int32_t tickStep) {
  for (int step = 1; step <= steps; ++step) {
    fixture.ticks.ticks += tickStep;
    StepPhysics(fixture.world, gravityOn);
    if (step % 6 == 0) {
      MaintainWorld(fixture.world);
    }
  }
}

// Comparing bytes is stricter than comparing floats: 0.0 and -0.0 differ, while identical NaN bits
// match. The size check comes first because it returns before the loop could index past the
// shorter list.
void ExpectSameWorld(World& actual, const WorldState& expected) {
  const WorldState state = CaptureWorld(actual);
  EXPECT_EQ(state.nextId, expected.nextId);
  ASSERT_EQ(state.particles.size(), expected.particles.size());
  for (std::size_t i = 0; i < state.particles.size(); ++i) {
    ASSERT_EQ(std::memcmp(&state.particles[i], &expected.particles[i], sizeof(Particle)), 0)
        << "particle " << i << " (id " << expected.particles[i].id << ")";
  }
}

// The file must be at least as long as its header, and the frame must record its content size,
// because that size becomes the buffer length directly.
std::vector<unsigned char> Unwrap(const std::vector<unsigned char>& file) {
  const unsigned char* frame = file.data() + fmt::kFileHeaderBytes;
  const std::size_t frameBytes = file.size() - fmt::kFileHeaderBytes;
  const unsigned long long size = ZSTD_getFrameContentSize(frame, frameBytes);
  std::vector<unsigned char> payload(static_cast<std::size_t>(size));
  const std::size_t got = ZSTD_decompress(payload.data(), payload.size(), frame, frameBytes);
  EXPECT_FALSE(ZSTD_isError(got));
  payload.resize(got);
  return payload;
}

// The buffer is sized for the worst case of compression and trimmed to what was written. The
// version goes in low byte first, so 2 becomes 2, 0, 0, 0.
std::vector<unsigned char> Wrap(const std::vector<unsigned char>& payload, bool checksum, std::uint32_t version) {
  std::vector<unsigned char> file(fmt::kFileHeaderBytes + ZSTD_compressBound(payload.size()));
  std::copy(fmt::kMagic.begin(), fmt::kMagic.end(), file.begin());
  for (int b = 0; b < 4; ++b) {
    file[fmt::kMagic.size() + static_cast<std::size_t>(b)] = static_cast<unsigned char>(version >> (8 * b));
  }
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, checksum ? 1 : 0);
  const std::size_t written = ZSTD_compress2(context, file.data() + fmt::kFileHeaderBytes,
                                             file.size() - fmt::kFileHeaderBytes, payload.data(), payload.size());
  ZSTD_freeCCtx(context);
  EXPECT_FALSE(ZSTD_isError(written));
  file.resize(fmt::kFileHeaderBytes + written);
  return file;
}

std::uint32_t PayloadCount(const std::vector<unsigned char>& payload) {
  std::uint32_t count = 0;
  std::memcpy(&count, payload.data(), 4);  // little-endian, as the machine
  return count;
}

// A column holds the lowest byte of every particle, then the next byte of every particle, and so
// on. With 3 particles, index 1 of a four-byte column is read from base + 1, + 4, + 7 and + 10.
// Narrower columns come back zero-extended, not sign-extended.
std::uint32_t GetColumn(const std::vector<unsigned char>& payload, int column, std::size_t index) {
  const std::size_t count = PayloadCount(payload);
  const std::size_t base = fmt::ColumnOffset(column, count);
  std::uint32_t value = 0;
  for (std::size_t b = 0; b < fmt::ColumnWidth(column); ++b) {
    value |= static_cast<std::uint32_t>(payload[base + b * count + index]) << (8 * b);
  }
  return value;
}

// Bits of `value` above the column's width are dropped.
void SetColumn(std::vector<unsigned char>& payload, int column, std::size_t index, std::uint32_t value) {
  const std::size_t count = PayloadCount(payload);
  const std::size_t base = fmt::ColumnOffset(column, count);
  for (std::size_t b = 0; b < fmt::ColumnWidth(column); ++b) {
    payload[base + b * count + index] = static_cast<unsigned char>(value >> (8 * b));
  }
}

// Changing the particle count here also moves where GetColumn and SetColumn look, so column edits
// belong before it.
void SetHeader(std::vector<unsigned char>& payload, std::size_t offset, std::uint32_t value) {
  std::memcpy(payload.data() + offset, &value, 4);
}

// Gives the form SetColumn takes for a float column: 1.0F becomes 0x3F800000.
std::uint32_t FloatBits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

}  // namespace brakovel::testing
