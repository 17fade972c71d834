#include <benchmark/benchmark.h>

#include "editing/Materials.h"
#include "editing/Pointer.h"
#include "editing/Tools.h"
#include "platform/Image.h"
#include "tests/support/HeadlessToolkit.h"
#include "tests/support/Scenes.h"

namespace brakovel {
namespace {

// A material list with "Fest (Biegsam)" selected and the records a tool works on.
struct Bench {
  Bench() : materialList(toolkit.AddIconList(0, 80, 110, 150, "Material", 100, true)) {
    BuildMaterialCatalogue(materials, toolkit, materialList);
    toolkit.SelectRow(materialList, 4);
  }

  testing::HeadlessToolkit toolkit;
  ControlHandle materialList;
  MaterialCatalogue materials;
  testing::WorldFixture scene;
  Image worldImage = NewImage(600, 600);
  PointerState pointer;
  ViewPan pan;
  ToolState tool;
  Editor editor{scene.world, toolkit, materials, materialList, worldImage, pointer, pan, tool};
};

// The release of a 30 x 30 box of a linking material: 900 placements with
// 3,422 links among them, into a world of `range(0)` particles.
void BM_PlaceLinkedBox(benchmark::State& state) {
  Bench bench;
  World& world = bench.scene.world;
  testing::BuildWorldOf(world, static_cast<int>(state.range(0)));
  const int before = world.particles.Count();
  // Off to the upper left, clear of the grids, so that removing the box
  // afterwards leaves the world as it was.
  bench.tool.dragStartX = -2000;
  bench.tool.dragStartY = -2000;
  bench.pointer.leftPhase = ButtonPhase::Released;
  bench.pointer.mouseX = -2000 + 29 * 20;
  bench.pointer.mouseY = -2000 + 29 * 20;
  for (auto _ : state) {
    BoxToolAction(bench.editor);
    state.PauseTiming();
    if (world.particles.Count() != before + 900) {
      state.SkipWithError("the box did not place 900 particles");
      break;
    }
    while (world.particles.Count() > before) {
      world.particles.SelectIndex(world.particles.Count() - 1);
      world.particles.DeleteCurrent();
    }
    state.ResumeTiming();
  }
  state.counters["particles"] = static_cast<double>(before);
}
BENCHMARK(BM_PlaceLinkedBox)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// One preview pass of the disc tool whose radius is `range(0)` grid steps, the
// pointer in the middle of the view and the centre panned off to the left.
void BM_DiscPreview(benchmark::State& state) {
  Bench bench;
  const auto steps = static_cast<int>(state.range(0));
  bench.pan = {300 - 20 * steps, 300};
  bench.pointer.leftPhase = ButtonPhase::Held;
  bench.pointer.mouseX = 300;
  bench.pointer.mouseY = 300;
  for (auto _ : state) {
    CircleToolAction(bench.editor);
    benchmark::DoNotOptimize(bench.worldImage.Data());
  }
}
BENCHMARK(BM_DiscPreview)->Arg(10)->Arg(100)->Arg(1'000)->Unit(benchmark::kMicrosecond);

// One preview pass of the line tool from a drag start `range(0)` pixels off
// to the left (panned away during the drag) to the middle of the view. Its
// points accumulate one by one, so this grows with the length.
void BM_LinePreview(benchmark::State& state) {
  Bench bench;
  bench.pan = {300 - static_cast<int>(state.range(0)), 0};
  bench.pointer.leftPhase = ButtonPhase::Held;
  bench.pointer.mouseX = 300;
  bench.pointer.mouseY = 300;
  for (auto _ : state) {
    LineToolAction(bench.editor);
    benchmark::DoNotOptimize(bench.worldImage.Data());
  }
}
BENCHMARK(BM_LinePreview)->Arg(1'000)->Arg(1'000'000)->Arg(1 << 30)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brakovel
