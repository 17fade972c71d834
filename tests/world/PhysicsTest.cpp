/*
 * Sets up scenes of one to four particles, runs StepPhysics on them and compares the result with
 * values computed here. Most scenes are rows of NumericCases, which one test builds through Add
 * and Hold, steps and checks with ExpectBits. Since the rows take their expected states from the
 * same formulas as the constants, a separate test pins several of those constants to plain
 * decimals. Two further tests cover the summing of several forces and the counting of fuses.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Numbers.h"
#include "tests/support/Scenes.h"
#include "tests/support/WorldEdits.h"
#include "world/Simulation.h"

namespace brakovel {
namespace {

using testing::AddParticle;
using testing::WorldFixture;

// The expected values below are worked out with the step's own number rules:
// each formula in double, rounded to float where its result is stored, the
// constants taken as floats.

constexpr double kStiffness = 0.4F;
// Widening keeps the float's error: 0.2F is slightly above 0.2 as a double, so a product may come
// out differently in its last bits than with the literal 0.2.
constexpr double kRepulsion = 0.2F;
constexpr double kDamping = 0.99F;
constexpr double kGravity = 0.001F;

struct State {
  float x;
  float y;
  float vx;
  float vy;
};

// Compares bit patterns, so that 0.0 and -0.0 or two nearby floats differ.
void ExpectBits(const Particle& p, const State& expected, const std::string& label) {
  const auto bits = [](float value) { return std::bit_cast<std::uint32_t>(value); };
  // The message prints decimals at the stream's default precision, so two values that differ only
  // in their last bits can read the same in a failure.
  EXPECT_EQ(bits(p.x), bits(expected.x)) << label << ": x " << p.x << " expected " << expected.x;
  EXPECT_EQ(bits(p.y), bits(expected.y)) << label << ": y " << p.y << " expected " << expected.y;
  EXPECT_EQ(bits(p.vx), bits(expected.vx)) << label << ": vx " << p.vx << " expected " << expected.vx;
  EXPECT_EQ(bits(p.vy), bits(expected.vy)) << label << ": vy " << p.vy << " expected " << expected.vy;
}

struct Body {
  float x;
  float y;
  std::int32_t fixed = 0;
  std::int32_t cohesive = 0;
  float vx = 0.0F;
};

// Tells whose record names the other. The holder is expected to feel the spring, while a partner
// that holds nothing back still gets the plain repulsion.
enum class Link { None, Both, AHoldsB, BHoldsA };

// Without b, the link has to be None and expectB is not looked at. The rest length matters only
// where there is a link.
struct Case {
  const char* name;
  Body a;
  std::optional<Body> b;
  Link link;
  float restLength;
  int steps;
  std::int32_t gravityOn;
  State expectA;
  State expectB;
};

// The state after one step of the left or right particle of a pair on one
// row, under force `force` (positive pushes the two apart).
State PushedLeft(float x, double force) {
  // The position moves by the undamped velocity, and damping applies only to what is stored for
  // the next step. A force of 2 takes x from 100 to 98 and leaves vx at -1.98. Subtracting from
  // 0.0 also gives a zero force +0.0, where a plain negation would give -0.0 and fail the bit
  // comparison.
  const float vx = ToSingle(0.0 - force);
  return {ToSingle(x + static_cast<double>(vx)), 100.0F, ToSingle(vx * kDamping), 0.0F};
}
State PushedRight(float x, double force) {
  const float vx = ToSingle(0.0 + force);
  return {ToSingle(x + static_cast<double>(vx)), 100.0F, ToSingle(vx * kDamping), 0.0F};
}
State AtRest(float x, float y) { return {x, y, 0.0F, 0.0F}; }

// Plain pairs push apart below a distance of 20, cohesive pairs below 16, and beyond 16 cohesive
// ones attract. At 18 the plain force is 2 * 0.2 = 0.4, the cohesive one -2 * 0.2 = -0.4.
const float kRepulsionAt10 = ToSingle((20.0 - 10.0) * kRepulsion);
const float kCohesiveAt18 = ToSingle((16.0 - 18.0) * kRepulsion);
const float kCohesiveAt10 = ToSingle((16.0 - 10.0) * kRepulsion);
const float kPlainAt18 = ToSingle((20.0 - 18.0) * kRepulsion);
const float kSpringAt25 = ToSingle((20.0 - 25.0) * kStiffness);
const float kSpringAt10 = ToSingle((20.0 - 10.0) * kStiffness);

const float kGravityVy1 = ToSingle(0.0 + 20.0 * 1.0 * kGravity);
// Gravity joins the velocity after the move and the damping. The first step therefore leaves y at
// 100 and vy at an undamped 0.02; the second moves y to 100.02 and makes vy 0.02 * 0.99 + 0.02 =
// 0.0398.
const float kGravityY2 = ToSingle(100.0 + kGravityVy1);
const float kGravityVy2 = ToSingle(ToSingle(kGravityVy1 * kDamping) + 20.0 * 1.0 * kGravity);

// B 5 right and 12 below A: d = 13, and the unit vector is not rounded on its own.
const float kDiagonalForce = ToSingle((20.0 - 13.0) * kRepulsion);
// The force is 7 * 0.2 = 1.4, so A gets about -0.538 in x and -1.292 in y, away from B. B's row
// uses the same values negated.
const float kDiagonalVx = ToSingle(0.0 + (-5.0 / 13.0) * kDiagonalForce);
const float kDiagonalVy = ToSingle(0.0 + (-12.0 / 13.0) * kDiagonalForce);

// Several rows sit where a force ends: cohesive pairs at exactly 16, unlinked ones at 20, and
// links at 30 along x or about 35.4 on the diagonal, which no longer pull although one at 25 does.
// Coincident particles have no direction to be pushed in and are expected to stay. The fixed
// particle keeps its vx of 5 without moving, yet drives its neighbour from 110 to 112.
const std::vector<Case>& NumericCases() {
  static const std::vector<Case> cases = {
      {"single particle at rest", {100, 100}, std::nullopt, Link::None, 0, 3, 0, AtRest(100, 100), {}},
      {"gravity, first step", {100, 100}, std::nullopt, Link::None, 0, 1, 1, {100, 100, 0, kGravityVy1}, {}},
      {"gravity, second step", {100, 100}, std::nullopt, Link::None, 0, 2, 1, {100, kGravityY2, 0, kGravityVy2}, {}},
      {"gravity off ignores weight", {100, 100}, std::nullopt, Link::None, 0, 2, 0, AtRest(100, 100), {}},
      {"unlinked 10 apart", {100, 100}, Body{110, 100}, Link::None, 0, 1, 0, PushedLeft(100, kRepulsionAt10),
       PushedRight(110, kRepulsionAt10)},
      {"unlinked diagonal 13 apart",
       {100, 100},
       Body{105, 112},
       Link::None,
       0,
       1,
       0,
       {ToSingle(100.0 + kDiagonalVx), ToSingle(100.0 + kDiagonalVy), ToSingle(kDiagonalVx * kDamping),
        ToSingle(kDiagonalVy * kDamping)},
       {ToSingle(105.0 - kDiagonalVx), ToSingle(112.0 - kDiagonalVy), ToSingle(-kDiagonalVx * kDamping),
        ToSingle(-kDiagonalVy * kDamping)}},
      {"cohesive 18 apart attract", {100, 100, 0, 1}, Body{118, 100, 0, 1}, Link::None, 0, 1, 0,
       PushedLeft(100, kCohesiveAt18), PushedRight(118, kCohesiveAt18)},
      {"cohesive 16 apart neutral", {100, 100, 0, 1}, Body{116, 100, 0, 1}, Link::None, 0, 1, 0, AtRest(100, 100),
       AtRest(116, 100)},
      {"cohesive 10 apart repel", {100, 100, 0, 1}, Body{110, 100, 0, 1}, Link::None, 0, 1, 0,
       PushedLeft(100, kCohesiveAt10), PushedRight(110, kCohesiveAt10)},
      {"one cohesive of two 18 apart repel", {100, 100, 0, 1}, Body{118, 100}, Link::None, 0, 1, 0,
       PushedLeft(100, kPlainAt18), PushedRight(118, kPlainAt18)},
      {"unlinked 20 apart", {100, 100}, Body{120, 100}, Link::None, 0, 1, 0, AtRest(100, 100), AtRest(120, 100)},
      {"linked stretched to 25", {100, 100}, Body{125, 100}, Link::Both, 20, 1, 0, PushedLeft(100, kSpringAt25),
       PushedRight(125, kSpringAt25)},
      {"linked compressed to 10, no repulsion", {100, 100}, Body{110, 100}, Link::Both, 20, 1, 0,
       PushedLeft(100, kSpringAt10), PushedRight(110, kSpringAt10)},
      {"linked 30 apart in x", {100, 100}, Body{130, 100}, Link::Both, 20, 1, 0, AtRest(100, 100), AtRest(130, 100)},
      {"linked 35 apart on the diagonal", {100, 100}, Body{125, 125}, Link::Both, 20, 1, 0, AtRest(100, 100),
       AtRest(125, 125)},
      {"one-sided link: holder springs, other repels", {100, 100}, Body{110, 100}, Link::AHoldsB, 20, 1, 0,
       PushedLeft(100, kSpringAt10), PushedRight(110, kRepulsionAt10)},
      {"coincident", {100, 100}, Body{100, 100}, Link::None, 0, 1, 0, AtRest(100, 100), AtRest(100, 100)},
      {"fixed keeps place and velocity, pushes", {100, 100, 1, 0, 5.0F}, Body{110, 100}, Link::None, 0, 1, 1,
       {100, 100, 5.0F, 0}, {112, 100, ToSingle(2.0 * kDamping), kGravityVy1}},
      {"link to a fixed particle pulls", {100, 100, 1}, Body{125, 100}, Link::BHoldsA, 20, 1, 0, AtRest(100, 100),
       PushedRight(125, kSpringAt25)},
  };
  return cases;
}

class PhysicsTest : public ::testing::Test, protected WorldFixture {
 protected:
  ParticleId Add(const Body& body) {
    const ParticleId id = AddParticle(world, body.x, body.y, 20, body.fixed, 0, body.cohesive, 0, 0, 5, 0);
    world.particles.FindById(id)->vx = body.vx;
    return id;
  }
  // Writes the holder's first link slot only and leaves the partner's record alone, so a two-way
  // link takes two calls. A second call for the same holder replaces the first link.
  void Hold(ParticleId holder, ParticleId partner, float restLength) {
    Particle* p = world.particles.FindById(holder);
    p->linkId[0] = partner;
    p->restLength[0] = restLength;
  }
};

TEST_F(PhysicsTest, NumericCasesMatchTheRulesToTheBit) {
  for (const Case& c : NumericCases()) {
    // Particles of the previous row would otherwise exert forces on this one.
    world.particles.Clear();
    const ParticleId a = Add(c.a);
    // The 0 is only a placeholder: Hold and ExpectBits dereference what FindById returns, so a row
    // without B must not reach them with it.
    const ParticleId b = c.b ? Add(*c.b) : 0;
    if (c.link == Link::Both || c.link == Link::AHoldsB) {
      Hold(a, b, c.restLength);
    }
    if (c.link == Link::Both || c.link == Link::BHoldsA) {
      Hold(b, a, c.restLength);
    }
    for (int step = 0; step < c.steps; ++step) {
      StepPhysics(world, c.gravityOn);
    }
    ExpectBits(*world.particles.FindById(a), c.expectA, std::string(c.name) + ", A");
    if (c.b) {
      ExpectBits(*world.particles.FindById(b), c.expectB, std::string(c.name) + ", B");
    }
  }
}

// The worked values are the ones a user reads off the description.
TEST(PhysicsNumbers, WorkedValuesAreTheRoundedDecimals) {
  EXPECT_EQ(kRepulsionAt10, 2.0F);
  EXPECT_EQ(PushedLeft(100, kRepulsionAt10).x, 98.0F);
  EXPECT_EQ(PushedLeft(100, kRepulsionAt10).vx, -1.98F);
  EXPECT_EQ(kCohesiveAt18, -0.4F);
  EXPECT_EQ(kCohesiveAt10, 1.2F);
  EXPECT_EQ(kSpringAt25, -2.0F);
  EXPECT_EQ(kSpringAt10, 4.0F);
  // The literal is a double and the constant a rounded float, so these two are compared within a
  // few float steps instead of exactly.
  EXPECT_NEAR(kGravityVy1, 0.02, 1e-8);
  EXPECT_NEAR(kGravityVy2, 0.0398, 1e-8);
}

TEST_F(PhysicsTest, ForcesOfSeveralNeighboursAddUpOneRoundingAtATime) {
  // Neighbours at 10 and 7 on either side of P, and one linked at 24.
  const ParticleId p = Add({100, 100});
  // The neighbours are fixed, so P alone reacts and their own velocities must still be 0 after the
  // step.
  const ParticleId left = Add({90, 100, 1});
  const ParticleId right = Add({107, 100, 1});
  const ParticleId linked = Add({100, 124, 1});
  Hold(p, linked, 20);
  StepPhysics(world, 0);

  // The sum is rounded after each neighbour, the left one first: +2 from the left, then -2.6 from
  // the right, leaves about -0.6. Adding both in double and rounding once could differ in the last
  // bit. The link, stretched by 4, pulls P down by 1.6.
  float vx = ToSingle(0.0 + 1.0 * ToSingle((20.0 - 10.0) * kRepulsion));
  vx = ToSingle(vx + -1.0 * ToSingle((20.0 - 7.0) * kRepulsion));
  const float vy = ToSingle(0.0 + -1.0 * ToSingle((20.0 - 24.0) * kStiffness));
  ExpectBits(*world.particles.FindById(p),
             {ToSingle(100.0 + vx), ToSingle(100.0 + vy), ToSingle(vx * kDamping), ToSingle(vy * kDamping)}, "P");
  for (const ParticleId fixed : {left, right, linked}) {
    EXPECT_EQ(world.particles.FindById(fixed)->vx, 0.0F);
  }
}

TEST_F(PhysicsTest, FusesCountUpOnFreeParticlesOnly) {
  struct FuseCase {
    std::int32_t fixed;
    std::int32_t fuse;
    std::int32_t expected;
  };
  // An unlit fuse stays at 0, a free particle's running one gains 1 per step, and a fixed
  // particle's keeps its value, even at 16.
  const FuseCase cases[] = {{0, 0, 0}, {0, 1, 2}, {0, 15, 16}, {1, 1, 1}, {1, 16, 16}};
  for (const FuseCase& c : cases) {
    world.particles.Clear();
    const ParticleId id = Add({100, 100, c.fixed});
    world.particles.FindById(id)->fuse = c.fuse;
    StepPhysics(world, 0);
    // Reaching 16 in this step must not yet remove the particle. The check has to stop the test,
    // because the next line dereferences the lookup.
    ASSERT_EQ(world.particles.Count(), 1) << c.fixed << " " << c.fuse;
    EXPECT_EQ(world.particles.FindById(id)->fuse, c.expected) << c.fixed << " " << c.fuse;
  }
}

}  // namespace
}  // namespace brakovel
