// The shipped example scenes, as the build wrote them: each opens without a
// fault, is exactly what its gestures make today, and shows its idea when it
// runs, against a variant of it without the part that makes the idea.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "editing/Materials.h"
#include "editing/Tools.h"
#include "examples/ExampleScenes.h"
#include "platform/Colour.h"
#include "scene/SceneCodec.h"
#include "scene/SceneFile.h"
#include "scene/WorldState.h"
#include "tests/support/Files.h"
#include "tests/support/Scenes.h"
#include "world/Simulation.h"

namespace brakovel {
namespace {

using testing::WorldFixture;

// BRAKOVEL_EXAMPLES_DIR has to be a string literal, as the compiler joins it to "/" by adjacency.
std::string ExamplePath(std::string_view file) { return std::string(BRAKOVEL_EXAMPLES_DIR "/") + std::string(file); }

// One example as the program opens it.
LoadedScene Open(std::string_view file) {
  LoadedScene scene = ReadScene(ExamplePath(file), 1);
  // An ASSERT would not compile in a function that returns a value, so a failed read is reported
  // here and the test goes on with whatever scene came back.
  EXPECT_TRUE(scene.result.Ok()) << file << ": reason " << static_cast<int>(scene.result.reason);
  return scene;
}

using Selection = std::function<bool(const Particle&)>;

bool Coloured(const Particle& p, Colour colour) { return p.colour == colour; }

// Runs the world as the main loop does while running: a step every pass,
// expiry and strain before every sixth pass's picture.
void Run(World& world, std::int32_t gravityOn, int steps) {
  // Counting from 1 puts maintenance after steps 6, 12, 18 and so on. Each call starts its count
  // anew: Run of 10 steps maintains once, after step 6, and the four steps left over do not carry
  // into the next call.
  for (int step = 1; step <= steps; ++step) {
    StepPhysics(world, gravityOn);
    if (step % 6 == 0) {
      MaintainWorld(world);
    }
  }
}

// The extents start inside out so that the first selected particle sets them. When nothing is
// selected they stay infinite, and a one-sided comparison can then hold for no good reason; the
// tests also compare counts or link sides for this.
struct Measure {
  int particles = 0;
  // Counts used link slots on the selected particles, so a link that both its ends record counts
  // twice if both are selected and once if one is.
  int linkSides = 0;
  float minX = INFINITY;
  float maxX = -INFINITY;
  float minY = INFINITY;
  float maxY = -INFINITY;
  double centreX = 0;
  double centreY = 0;
  double radius = 0;  // farthest particle from the centre
};

// Goes over the particles twice, because the radius needs the finished centre.
Measure MeasureOf(World& world, const Selection& selected) {
  Measure m;
  const std::vector<const Particle*> particles = ParticlesInOrder(world);
  for (const Particle* p : particles) {
    if (!selected(*p)) {
      continue;
    }
    ++m.particles;
    // Id 0 marks an empty link slot.
    m.linkSides += static_cast<int>(std::count_if(std::begin(p->linkId), std::end(p->linkId),
                                                  [](ParticleId id) { return id != 0; }));
    m.minX = std::min(m.minX, p->x);
    m.maxX = std::max(m.maxX, p->x);
    m.minY = std::min(m.minY, p->y);
    m.maxY = std::max(m.maxY, p->y);
    m.centreX += p->x;
    m.centreY += p->y;
  }
  // With nothing selected the division would be 0 / 0 and make the centre NaN.
  if (m.particles > 0) {
    m.centreX /= m.particles;
    m.centreY /= m.particles;
  }
  for (const Particle* p : particles) {
    if (selected(*p)) {
      m.radius = std::max(m.radius, std::hypot(p->x - m.centreX, p->y - m.centreY));
    }
  }
  return m;
}

// The scene with its state changed first, opened into a fresh world.
struct Opened {
  // The change is made to the loaded state before it reaches the world, so a variant lacks its
  // part from the first step on. Without a change the scene runs as shipped.
  explicit Opened(std::string_view file, const std::function<void(WorldState&)>& change = {}) {
    LoadedScene scene = Open(file);
    if (change) {
      change(scene.state);
    }
    ApplyScene(fixture.world, scene);
    gravityOn = scene.settings.gravityOn;
  }
  // The qualification is needed: inside the struct, plain Run finds this member and hides the free
  // function.
  void Run(int steps) { brakovel::Run(fixture.world, gravityOn, steps); }
  Measure Of(const Selection& selected) { return MeasureOf(fixture.world, selected); }

  WorldFixture fixture;
  std::int32_t gravityOn = 0;
};

void Remove(WorldState& state, const Selection& selected) {
  std::erase_if(state.particles, selected);
}

// Above the floor row, which is fixed too.
bool PlacedFixed(const Particle& p) { return IsFixed(p) && p.y < 585.0F; }

// Ties three things together: the list of examples, the files on disk and what the gestures build
// now. A change to the gestures, materials, tools or codec that alters the encoded scene fails
// here until the files are written again.
TEST(ExamplesTest, EachFileIsWhatItsGesturesMakeAndHoldsTheParticlesOfItsIdea) {
  struct Case {
    std::string_view file;
    int particles;  // the floor row's 59 and the gestures' own
  };
  // Must stand in the order of ExampleScenes(), as both are walked by one index. The bridge, for
  // instance, comes to 59 + 40 + 34 = 133 particles.
  const Case cases[] = {
      {"bruecke.brakovel", 59 + 2 * 20 + 17 * 2},     {"turm.brakovel", 59 + 2 * 8},
      {"staudamm.brakovel", 59 + 2 * 13 + 2 * 49 + 4 * 10}, {"sprengung.brakovel", 59 + 7 * 12 + 7},
      {"glas.brakovel", 59 + 11 * 2 + 21},            {"gummiball.brakovel", 59 + 18 + 2 * 10 + 37},
  };
  // Stops the test on a mismatch, which keeps the index below inside both lists and catches an
  // example added without a case.
  ASSERT_EQ(ExampleScenes().size(), std::size(cases));
  const MaterialCatalogue materials = MakeMaterialCatalogue();
  const ToolCatalogue tools = MakeToolCatalogue();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const ExampleScene& example = ExampleScenes()[i];
    ASSERT_EQ(example.file, cases[i].file);
    const LoadedScene scene = Open(example.file);
    EXPECT_EQ(static_cast<int>(scene.state.particles.size()), cases[i].particles) << example.file;
    EXPECT_EQ(scene.settings.gravityOn, 1) << example.file;
    WorldFixture fresh;
    ASSERT_TRUE(BuildExample(fresh.world, example, materials, tools)) << example.file;
    EXPECT_EQ(testing::ReadFile(ExamplePath(example.file)), EncodeScene(fresh.world, kExampleSettings))
        << example.file << " is not what its gestures make";
  }
}

// The tests pick out parts of a scene by these colours, so they must equal the colours stored in
// the files; otherwise a selection comes up empty.
constexpr Colour kFlexible = PackColour(200, 200, 150);
constexpr Colour kBrittle = PackColour(200, 200, 200);
constexpr Colour kGlass = PackColour(200, 200, 255);
constexpr Colour kLiquid = PackColour(0, 0, 255);
constexpr Colour kRubber = PackColour(200, 100, 0);

TEST(ExamplesTest, TheBridgeHoldsBetweenItsPostsAndFallsWithoutThem) {
  const auto deck = [](const Particle& p) { return Coloured(p, kFlexible); };
  Opened bridge("bruecke.brakovel");
  const Measure built = bridge.Of(deck);
  bridge.Run(3000);
  const Measure loaded = bridge.Of(deck);
  EXPECT_EQ(loaded.particles, built.particles);
  // The deck must sag by stretching alone: more than 10 and less than 60 downwards, with y growing
  // towards the floor.
  EXPECT_EQ(loaded.linkSides, built.linkSides) << "no link broke";
  EXPECT_GT(loaded.maxY, built.maxY + 10) << "the deck sags";
  EXPECT_LT(loaded.maxY, built.maxY + 60) << "and holds";

  // PlacedFixed spares the floor row, which the falling deck needs to land on.
  Opened without("bruecke.brakovel", [](WorldState& state) { Remove(state, PlacedFixed); });
  without.Run(3000);
  EXPECT_GT(without.Of(deck).maxY, 560) << "without its posts the deck lies on the floor";
}

TEST(ExamplesTest, TheTowerSwaysBothWaysAndComesToRestUpright) {
  Opened tower("turm.brakovel");
  // The particle the grab tool pulled is the one that moves.
  const std::vector<const Particle*> start = ParticlesInOrder(tower.fixture.world);
  const auto pulled = std::find_if(start.begin(), start.end(), [](const Particle* p) { return p->vx != 0.0F; });
  ASSERT_NE(pulled, start.end());
  // The id is kept, not the pointer, and the particle is looked up by it after each stretch of
  // steps.
  const ParticleId top = (*pulled)->id;
  const float rest = (*pulled)->x;
  const int links = tower.Of([](const Particle&) { return true; }).linkSides;
  float right = rest;
  float leftAfterRight = rest;
  // Samples 1000 steps in tens. A position counts as the swing back only once the top has been
  // more than 10 to the right: with rest at 300, readings of 312 and then 297 pass, while 297
  // before 312 does not.
  for (int pass = 0; pass < 100; ++pass) {
    tower.Run(10);
    const float x = tower.Of([top](const Particle& p) { return p.id == top; }).minX;
    right = std::max(right, x);
    if (right > rest + 10) {
      leftAfterRight = std::min(leftAfterRight, x);
    }
  }
  EXPECT_GT(right, rest + 10) << "it leans out";
  EXPECT_LT(leftAfterRight, rest - 2) << "and swings back past upright";
  tower.Run(2000);
  EXPECT_NEAR(tower.Of([top](const Particle& p) { return p.id == top; }).minX, rest, 0.5F) << "then stands again";
  EXPECT_EQ(tower.Of([](const Particle&) { return true; }).linkSides, links) << "no link broke";
}

TEST(ExamplesTest, TheDamHoldsTheLiquidBackWhichFloodsWithoutIt) {
  const auto liquid = [](const Particle& p) { return Coloured(p, kLiquid); };
  const auto dam = [](const Particle& p) { return Coloured(p, kFlexible); };
  Opened held("staudamm.brakovel");
  // Taken before the run and kept for the second world, which has no dam to measure.
  const float damFace = held.Of(dam).minX;
  const float filled = held.Of(liquid).maxX;
  held.Run(3000);
  EXPECT_GT(held.Of(liquid).maxX, filled + 20) << "the liquid flows against the dam";
  // Compared with where the dam is now, not where it was built, since it may give way a little
  // under the load.
  EXPECT_LT(held.Of(liquid).maxX, held.Of(dam).minX + 5) << "and stays behind it";
  // The 2 * 49 of the case table; liquid that vanished would otherwise look like liquid held back.
  EXPECT_EQ(held.Of(liquid).particles, 98);

  Opened flooded("staudamm.brakovel", [&](WorldState& state) { Remove(state, dam); });
  flooded.Run(3000);
  EXPECT_GT(flooded.Of(liquid).maxX, damFace + 60) << "without the dam the liquid spreads past its place";
}

TEST(ExamplesTest, TheLitChargesBringTheHouseDownWhichStandsUnlit) {
  const auto house = [](const Particle& p) { return Coloured(p, kBrittle); };
  Opened lit("sprengung.brakovel");
  const Measure built = lit.Of(house);
  lit.Run(1500);
  // Integer arithmetic: of 100 link sides at most 65 may be left.
  EXPECT_LT(lit.Of(house).linkSides, built.linkSides * 2 / 3) << "the blasts broke a third of its links";
  // minY is the highest point of the house, so a larger value means that even its topmost particle
  // has sunk by 60.
  EXPECT_GT(lit.Of(house).minY, built.minY + 60) << "and its roof came down";

  Opened unlit("sprengung.brakovel", [](WorldState& state) {
    for (Particle& p : state.particles) {
      // Only the fuses are cleared. The charges stay in place, so the two runs differ in nothing
      // but the lighting.
      p.fuse = 0;
    }
  });
  unlit.Run(1500);
  EXPECT_EQ(unlit.Of(house).linkSides, built.linkSides) << "unlit, the house stands";
  EXPECT_LT(unlit.Of(house).minY, built.minY + 10);
}

TEST(ExamplesTest, TheFallingBallCracksTheGlassWhichHoldsByItself) {
  const auto glass = [](const Particle& p) { return Coloured(p, kGlass); };
  Opened hit("glas.brakovel");
  const int links = hit.Of(glass).linkSides;
  hit.Run(1500);
  EXPECT_LT(hit.Of(glass).linkSides, links * 3 / 4) << "the ball broke the pane's links";

  Opened alone("glas.brakovel", [](WorldState& state) {
    // Takes out every rubber-coloured particle, leaving the pane to bear only what the rest of the
    // scene puts on it.
    Remove(state, [](const Particle& p) { return Coloured(p, kRubber); });
  });
  alone.Run(1500);
  EXPECT_EQ(alone.Of(glass).linkSides, links) << "without the ball the pane holds";
}

TEST(ExamplesTest, TheRubberBallKeepsTogetherWhereLiquidWouldSpread) {
  // Selects by being free, not by colour, the same test that picks the particles losing their
  // cohesion below.
  const auto ball = [](const Particle& p) { return !IsFixed(p); };
  Opened rubber("gummiball.brakovel");
  rubber.Run(3000);
  // The radius reaches to the farthest particle, so a single stray one beyond 120 fails this.
  EXPECT_LT(rubber.Of(ball).radius, 120) << "the rubber lies in one lump";

  Opened liquid("gummiball.brakovel", [](WorldState& state) {
    for (Particle& p : state.particles) {
      if (!IsFixed(p)) {
        p.cohesive = 0;
      }
    }
  });
  liquid.Run(3000);
  // The gap between 120 and 200 keeps the two outcomes clearly apart.
  EXPECT_GT(liquid.Of(ball).radius, 200) << "without cohesion the same ball spreads";
}

}  // namespace
}  // namespace brakovel
