/*
 * Feeds broken scene bytes to the decoder in memory, without files, and compares the structured
 * result: the fault, the reason and, where given, the particle, slot, value and limit. The bytes
 * start from a valid encoded scene. Either the wrapped bytes are damaged directly, or the payload
 * is unwrapped, changed at chosen columns and wrapped again. Ids are stored as steps from the
 * particle before, and link ids as steps from the particle's own id, so the tests add up steps to
 * learn an id and rely on unsigned wrap-around to go backwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "scene/SceneCodec.h"
#include "scene/SceneFormat.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/Scenes.h"
#include "world/Parallel.h"

namespace brakovel {
namespace {

namespace fmt = scene_format;
using Bytes = std::vector<unsigned char>;

using testing::ValidScene;
using testing::WorldFixture;

// The scene with one change made to its decompressed payload, rewrapped with
// a correct checksum, so that only the decoder's range checks can catch it.
Bytes Patched(const Bytes& valid, const std::function<void(Bytes&)>& change) {
  // Works on an unwrapped copy, so one valid scene can serve many cases without their changes
  // adding up.
  Bytes payload = testing::Unwrap(valid);
  change(payload);
  return testing::Wrap(payload);
}

// Index of the first particle with a taken link slot 0.
std::size_t LinkedParticle(const Bytes& payload) {
  // Bit 0 of the mask stands for slot 0. The index returned counts from 0, while the decoder's
  // faults count particles and slots from 1.
  for (std::size_t i = 0; i < testing::PayloadCount(payload); ++i) {
    if ((testing::GetColumn(payload, fmt::kLinkMask, i) & 1U) != 0) {
      return i;
    }
  }
  // ADD_FAILURE marks the test as failed but does not leave the function, so an index still has to
  // be returned.
  ADD_FAILURE() << "no linked particle";
  return 0;
}

// What a fault must say beyond its kind; unset fields are not checked.
struct Detail {
  // Particle and slot are numbers from 1, as the decoder reports them: a change at column index 3
  // is expected as particle 4, and slot column 11 as slot 12.
  std::optional<SceneReason> reason = {};
  std::optional<std::int64_t> particle = {};
  std::optional<int> slot = {};
  std::optional<std::int64_t> value = {};
  std::optional<std::int64_t> limit = {};
};

// Every kind of bad bytes: the fault, the reason and the place it was found.
TEST(SceneDecodeFault, EveryBadFileIsNamedWithItsReasonAndDetail) {
  // The cases below share this one scene, and the helpers after it copy from it and never change
  // it.
  const Bytes valid = ValidScene();
  const auto cut = [&](std::size_t keep) { return Bytes(valid.begin(), valid.begin() + static_cast<long>(keep)); };
  const auto flipped = [&](std::size_t at) {
    Bytes bytes = valid;
    // Flipping one bit with XOR makes the byte differ whatever it held before. Storing a fixed
    // value could happen to leave it as it was.
    bytes[at] ^= 0x10U;
    return bytes;
  };
  const auto payload = [&](const std::function<void(Bytes&)>& change) { return Patched(valid, change); };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  using R = SceneReason;
  // A detail written as {R::Truncated} sets only the reason, the first field; the named form sets
  // the numbers as well.
  struct Case {
    std::string name;
    Bytes bytes;
    SceneFault fault;
    Detail detail;
  };
  // The first 12 bytes are the file's header and the compressed frame follows, so cutting at 14 or
  // damaging byte 13 hits the frame's own header. The zoom level is the last four bytes of the
  // payload; that is why the same payload labelled version 1 has a length that does not fit its
  // count. For damage in the middle of the data only the fault is compared, not the reason.
  const std::vector<Case> cases = {
      {"empty", {}, SceneFault::Truncated, {R::Truncated}},
      {"text", {'h', 'a', 'l', 'l', 'o', '\n'}, SceneFault::NotAScene, {R::NotAScene}},
      {"half the magic", cut(5), SceneFault::Truncated, {R::Truncated}},
      {"the header only", cut(12), SceneFault::Truncated, {R::Truncated}},
      {"cut in the frame header", cut(14), SceneFault::Truncated, {R::Truncated}},
      {"cut in the middle", cut(valid.size() / 2), SceneFault::Truncated, {R::Truncated}},
      {"cut in the checksum", cut(valid.size() - 1), SceneFault::Truncated, {R::Truncated}},
      {"version 3", testing::Wrap(testing::Unwrap(valid), true, 3), SceneFault::WrongVersion,
       {.reason = R::WrongVersion, .value = 3, .limit = 2}},
      {"version 0", testing::Wrap(testing::Unwrap(valid), true, 0), SceneFault::WrongVersion,
       {.reason = R::WrongVersion, .value = 0, .limit = 2}},
      {"version 1 with a zoom level", testing::Wrap(testing::Unwrap(valid), true, 1), SceneFault::Corrupted,
       {R::LengthDoesNotMatchCount}},
      {"checksum damaged", flipped(valid.size() - 2), SceneFault::Corrupted, {R::ChecksumWrong}},
      {"data damaged", flipped(valid.size() / 2), SceneFault::Corrupted, {}},
      {"frame magic damaged", flipped(13), SceneFault::Corrupted, {R::FrameHeaderInvalid}},
      {"trailing data",
       [&] {
         // The frame itself stays complete with its right checksum, so only the check for leftover
         // bytes can object.
         Bytes bytes = valid;
         bytes.push_back(0);
         return bytes;
       }(),
       SceneFault::Corrupted, {R::DataAfterEnd}},
      {"frame without checksum", testing::Wrap(testing::Unwrap(valid), false), SceneFault::Corrupted,
       {R::FrameWithoutChecksum}},
      {"more particles than the world holds",
       testing::Wrap([] {
         // The payload is a header with no columns behind it, so its length does not fit the count
         // either. Expecting TooManyParticles fixes the order: the count is held against the limit
         // before the length is compared with it.
         Bytes header(fmt::kPayloadHeaderBytes, 0);
         testing::SetHeader(header, 0, 1'000'001);
         testing::SetHeader(header, 4, 1);
         return header;
       }()),
       SceneFault::OutOfRange, {.reason = R::TooManyParticles, .value = 1'000'001, .limit = 1'000'000}},
      {"length does not match the count", payload([](Bytes& p) { p.pop_back(); }), SceneFault::Corrupted,
       {R::LengthDoesNotMatchCount}},
      {"payload shorter than its header", testing::Wrap(Bytes(7, 0)), SceneFault::Corrupted,
       {R::PayloadHeaderShort}},
      {"id counter 0", payload([](Bytes& p) { testing::SetHeader(p, 4, 0); }), SceneFault::OutOfRange,
       {.reason = R::IdCounterOutOfRange, .value = 0}},
      {"gravity flag 2", payload([](Bytes& p) { testing::SetHeader(p, 16, 2); }), SceneFault::OutOfRange,
       {.reason = R::GravityFlagOutOfRange, .value = 2}},
      {"zoom beyond 4:1", payload([](Bytes& p) { testing::SetHeader(p, p.size() - 4, 3); }), SceneFault::OutOfRange,
       {.reason = R::ZoomOutOfRange, .value = 3}},
      {"zoom beyond 1:64",
       payload([](Bytes& p) { testing::SetHeader(p, p.size() - 4, static_cast<std::uint32_t>(-7)); }),
       SceneFault::OutOfRange, {.reason = R::ZoomOutOfRange, .value = -7}},
      {"pan beyond the limit", payload([](Bytes& p) { testing::SetHeader(p, 8, (1U << 30) + 1); }),
       SceneFault::OutOfRange, {R::PanBeyondLimit}},
      {"negative pan beyond the limit",
       payload([](Bytes& p) { testing::SetHeader(p, 12, static_cast<std::uint32_t>(-(1 << 30) - 1)); }),
       SceneFault::OutOfRange, {R::PanBeyondLimit}},
      {"id 0", payload([](Bytes& p) { testing::SetColumn(p, fmt::kIdStep, 0, 0); }), SceneFault::OutOfRange,
       {.reason = R::IdOutOfRange, .particle = 1, .value = 0}},
      {"id from the counter's future",
       payload([](Bytes& p) {
         // Only the last particle's step is raised. A larger step further forward would move the
         // ids of the particles after it too.
         const std::uint32_t count = testing::PayloadCount(p);
         testing::SetColumn(p, fmt::kIdStep, count - 1, testing::GetColumn(p, fmt::kIdStep, count - 1) + 1000000);
       }),
       SceneFault::OutOfRange, {R::IdOutOfRange}},
      {"an id twice",
       payload([](Bytes& p) {
         // Step 0 gives the second particle the first one's id, and the third step grows by 1 to
         // make up for it. Steps 1, 1, 1 for the ids 1, 2, 3 become 1, 0, 2, which gives 1, 1, 3,
         // so the ids that follow stay as they were.
         testing::SetColumn(p, fmt::kIdStep, 1, 0);
         testing::SetColumn(p, fmt::kIdStep, 2, testing::GetColumn(p, fmt::kIdStep, 2) + 1);
       }),
       SceneFault::OutOfRange, {R::IdTwice}},
      {"link id beyond the counter",
       payload([](Bytes& p) { testing::SetColumn(p, fmt::kLinkStep0, LinkedParticle(p), 5000000); }),
       SceneFault::OutOfRange, {.reason = R::PartnerOutOfRange, .slot = 1}},
      {"slot marked taken that holds 0",
       payload([](Bytes& p) {
         // The particle's own id is the sum of the steps up to and including its own. The link
         // step must cancel exactly that: for id 7 it is 2^32 - 7, and 7 plus this wraps to 0.
         const std::size_t i = LinkedParticle(p);
         std::uint32_t id = 0;
         for (std::size_t k = 0; k <= i; ++k) {
           id += testing::GetColumn(p, fmt::kIdStep, k);
         }
         testing::SetColumn(p, fmt::kLinkStep0, i, 0U - id);
       }),
       SceneFault::OutOfRange, {.reason = R::PartnerOutOfRange, .slot = 1, .value = 0}},
      {"a particle linked to itself",
       payload([](Bytes& p) { testing::SetColumn(p, fmt::kLinkStep0, LinkedParticle(p), 0); }),
       SceneFault::OutOfRange, {.reason = R::LinkedToItself, .slot = 1}},
      {"one partner in two slots",
       payload([](Bytes& p) {
         // Bit 1 marks the second slot as taken, and copying the first slot's step makes both name
         // the same partner, since both steps count from the same own id. The fault is expected at
         // the second slot.
         const std::size_t i = LinkedParticle(p);
         testing::SetColumn(p, fmt::kLinkMask, i, testing::GetColumn(p, fmt::kLinkMask, i) | 2U);
         testing::SetColumn(p, fmt::kLinkStep0 + 1, i, testing::GetColumn(p, fmt::kLinkStep0, i));
       }),
       SceneFault::OutOfRange, {.reason = R::SamePartnerTwice, .slot = 2, .value = 1}},
      {"a free slot naming a partner",
       payload([](Bytes& p) {
         // Only the mask bit goes; the step stays and still leads to the partner. A free slot has
         // to hold step 0.
         const std::size_t i = LinkedParticle(p);
         testing::SetColumn(p, fmt::kLinkMask, i, testing::GetColumn(p, fmt::kLinkMask, i) & ~1U);
       }),
       SceneFault::OutOfRange, {.reason = R::FreeSlotNamesPartner, .slot = 1}},
      {"thirteen slots", payload([](Bytes& p) { testing::SetColumn(p, fmt::kLinkMask, 0, 1U << 12); }),
       SceneFault::OutOfRange, {.reason = R::TooManyLinkSlots, .particle = 1, .limit = 12}},
      {"NaN position", payload([&](Bytes& p) { testing::SetColumn(p, fmt::kX, 3, testing::FloatBits(nan)); }),
       SceneFault::OutOfRange, {.reason = R::NonFiniteMotion, .particle = 4}},
      {"infinite velocity", payload([&](Bytes& p) { testing::SetColumn(p, fmt::kVy, 0, testing::FloatBits(-inf)); }),
       SceneFault::OutOfRange, {.reason = R::NonFiniteMotion, .particle = 1}},
      {"NaN rest length in a free slot",
       payload([&](Bytes& p) { testing::SetColumn(p, fmt::kRestLength0 + 11, 0, testing::FloatBits(nan)); }),
       SceneFault::OutOfRange, {.reason = R::NonFiniteRestLength, .particle = 1, .slot = 12}},
      {"expiry of an unknown kind", payload([](Bytes& p) { testing::SetColumn(p, fmt::kExpiryKind, 2, 2); }),
       SceneFault::OutOfRange, {.reason = R::InvalidExpiry, .particle = 3}},
      {"a positive time stored as an absolute one",
       payload([](Bytes& p) {
         // Setting both columns makes the case independent of the expiry the particle had in the
         // valid scene.
         testing::SetColumn(p, fmt::kExpiryKind, 0, 0);
         testing::SetColumn(p, fmt::kExpiryValue, 0, 100);
       }),
       SceneFault::OutOfRange, {.reason = R::InvalidExpiry, .particle = 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SceneResult result = DecodeScene(c.bytes, 300).result;
    EXPECT_EQ(result.fault, c.fault);
    const Detail& d = c.detail;
    // Fields a case leaves unset are skipped here, so a new case has to set a field for it to be
    // tested at all.
    if (d.reason) {
      EXPECT_EQ(result.reason, *d.reason);
    }
    if (d.particle) {
      EXPECT_EQ(result.particle, *d.particle);
    }
    if (d.slot) {
      EXPECT_EQ(result.slot, *d.slot);
    }
    if (d.value) {
      EXPECT_EQ(result.value, *d.value);
    }
    if (d.limit) {
      EXPECT_EQ(result.limit, *d.limit);
    }
  }
}

// A scene of many chunks checked on several threads names the fault a walk
// over the particles in order finds first: a bad expiry before any other, then
// the first particle's first failed check, though a later particle fails an
// earlier check (its id) or the same fault lies in an earlier chunk's
// slot that comes later.
TEST(SceneDecodeFault, ChunksCheckedOnThreadsNameTheFirstFault) {
  WorldFixture fixture;
  // The scene has to be large enough to be split over several chunks, and the particle indexes in
  // the cases below must stay under 40,000.
  testing::BuildWorldOf(fixture.world, 40'000);
  const Bytes payload = testing::Unwrap(EncodeScene(fixture.world, {}));
  const float inf = std::numeric_limits<float>::infinity();
  using R = SceneReason;
  // There is no fault field, because this test compares only the reason and the place.
  struct Case {
    std::string name;
    std::function<void(Bytes&)> change;
    Detail detail;
  };
  const Case cases[] = {
      {"rest length before an id",
       [&](Bytes& p) {
         // Three faults compete. The id step at 36,000 comes too late in the file, and index
         // 20,001 has the lower slot but is the later particle. So index 20,000 with slot column 3
         // wins, reported as particle 20,001, slot 4.
         testing::SetColumn(p, fmt::kIdStep, 36'000, 0x40000000U);
         testing::SetColumn(p, fmt::kRestLength0 + 3, 20'000, testing::FloatBits(inf));
         testing::SetColumn(p, fmt::kRestLength0 + 1, 20'001, testing::FloatBits(inf));
       },
       {.reason = R::NonFiniteRestLength, .particle = 20'001, .slot = 4}},
      {"the earlier slot of one particle",
       [&](Bytes& p) {
         // The later slot is written first to show that the order of these two lines does not
         // matter: slot 3 is expected, not slot 8.
         testing::SetColumn(p, fmt::kRestLength0 + 7, 30'000, testing::FloatBits(inf));
         testing::SetColumn(p, fmt::kRestLength0 + 2, 30'000, testing::FloatBits(inf));
       },
       {.reason = R::NonFiniteRestLength, .particle = 30'001, .slot = 3}},
      {"an expiry before everything",
       [&](Bytes& p) {
         // The infinite velocity at index 100 lies before both bad expiries, yet an expiry is
         // expected. Of the two expiries the one at the lower index, 17,000, is named, as particle
         // 17,001.
         testing::SetColumn(p, fmt::kVx, 100, testing::FloatBits(inf));
         testing::SetColumn(p, fmt::kExpiryKind, 39'000, 2);
         testing::SetColumn(p, fmt::kExpiryKind, 17'000, 2);
       },
       {.reason = R::InvalidExpiry, .particle = 17'001}},
      {"motion in the last chunk",
       [&](Bytes& p) { testing::SetColumn(p, fmt::kY, 39'999, testing::FloatBits(inf)); },
       {.reason = R::NonFiniteMotion, .particle = 40'000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps the faults of earlier cases out of it.
    Bytes changed = payload;
    c.change(changed);
    const Bytes file = testing::Wrap(changed);
    // One thread gives the plain walk in order as a measure; the other thread counts must name the
    // same fault and place.
    for (const int threads : {1, 4, UsableThreads()}) {
      SCOPED_TRACE(threads);
      Workers workers(threads);
      const SceneResult result = CheckScene(file, 1, workers).result;
      // Reason and particle are read without asking whether they are set, so each case in this
      // table must give both. Only the slot may be left out.
      EXPECT_EQ(result.reason, *c.detail.reason);
      EXPECT_EQ(result.particle, *c.detail.particle);
      if (c.detail.slot) {
        EXPECT_EQ(result.slot, *c.detail.slot);
      }
    }
  }
}

// An id held twice is found alike where the ids lie close together and where
// they lie far apart in a counter's range of 2·10^9; the smallest such id is
// named.
TEST(SceneDecodeFault, TheSmallestIdHeldTwiceIsNamedHoweverFarApartTheIdsLie) {
  const Bytes valid = ValidScene();
  // With 0 the changed ids stay near the others; with 1,500,000,000 they leave a wide gap but
  // still fit a signed 32-bit id.
  for (const std::uint32_t far : {0U, 1'500'000'000U}) {
    SCOPED_TRACE(far);
    Bytes payload = testing::Unwrap(valid);
    std::vector<std::uint32_t> ids;
    std::uint32_t id = 0;
    for (std::size_t i = 0; i < testing::PayloadCount(payload); ++i) {
      // The running sum turns the stored steps back into ids, which are easier to change one at a
      // time.
      ids.push_back(id += testing::GetColumn(payload, fmt::kIdStep, i));
    }
    // Particles 3 and 4 share an id beyond all the others, 6 and 7 a smaller
    // one; none of them holds a link, which would now name partners out of range.
    ids[3] = ids[4] = ids.back() + far + 50;
    // If the last id is 100 and far is 0, particles 3 and 4 get 150 and particles 6 and 7 get 140.
    // The pair that comes first in the file has the larger id, so a decoder naming the first
    // repeat it meets would give 150 instead of the expected 140.
    ids[6] = ids[7] = ids.back() + far + 40;
    for (const std::size_t i : {3, 4, 6, 7}) {
      // The mask and the steps are cleared together, because a free slot with a step left in it
      // would be a fault of its own.
      testing::SetColumn(payload, fmt::kLinkMask, i, 0);
      for (int slot = 0; slot < kLinkSlots; ++slot) {
        testing::SetColumn(payload, fmt::kLinkStep0 + slot, i, 0);
      }
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
      // Where an id is smaller than the one before, the step wraps: from 150 down to 6 it is 2^32
      // - 144, and the decoder's sum comes back to 6.
      testing::SetColumn(payload, fmt::kIdStep, i, ids[i] - (i > 0 ? ids[i - 1] : 0));
    }
    // The counter goes 50 above the largest changed id, so the ids pass the range check and only
    // the repeat is left to find.
    testing::SetHeader(payload, 4, ids.back() + far + 100);
    const SceneResult result = DecodeScene(testing::Wrap(payload), 1).result;
    EXPECT_EQ(result.reason, SceneReason::IdTwice);
    EXPECT_EQ(result.value, ids[6]);
  }
}

// The ids a range fault names are the ones in the file, and the range is the
// counter's: a partner far below zero and one past the counter.
TEST(SceneDecodeFault, AnIdOutOfRangeNamesTheIdAndTheRange) {
  const Bytes valid = ValidScene();
  const Bytes payload = testing::Unwrap(valid);
  const std::size_t linked = LinkedParticle(payload);
  std::uint32_t id = 0;
  for (std::size_t k = 0; k <= linked; ++k) {
    id += testing::GetColumn(payload, fmt::kIdStep, k);
  }
  // The counter is the four bytes at offset 4 of the payload's header. Copying them avoids reading
  // an int through a pointer into a byte buffer.
  std::int32_t nextId = 0;
  std::memcpy(&nextId, payload.data() + 4, 4);
  // For a particle with id 7 the steps lead to -9,999,993 and 5,000,007, one on each side of the
  // allowed range.
  for (const std::int32_t step : {-10'000'000, 5'000'000}) {
    SCOPED_TRACE(step);
    const SceneResult result = DecodeScene(Patched(valid, [&](Bytes& p) {
                                             testing::SetColumn(p, fmt::kLinkStep0, linked,
                                                                static_cast<std::uint32_t>(step));
                                           }),
                                           1)
                                   .result;
    EXPECT_EQ(result.reason, SceneReason::PartnerOutOfRange);
    EXPECT_EQ(result.particle, static_cast<std::int64_t>(linked) + 1);
    // The sum is done in 64 bits, and the decoder must report a negative id as negative, not as
    // the large unsigned number its step is stored as.
    EXPECT_EQ(result.value, static_cast<std::int64_t>(id) + step);
    // The largest id allowed is one below the counter, since the counter holds the next id to be
    // given out.
    EXPECT_EQ(result.limit, nextId - 1);
  }
}

}  // namespace
}  // namespace brakovel
