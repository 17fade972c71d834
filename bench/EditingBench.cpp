#include <benchmark/benchmark.h>

#include "editing/Tools.h"
#include "tests/support/EditingFixture.h"
#include "tests/support/Scenes.h"

namespace brakovel {
namespace {

// The editing fixture with "Fest (Biegsam)" selected, a linking material.
struct Bench : testing::EditingFixture {
  Bench() { Select(testing::kFlexible, testing::kBox); }
};

// The release of a 30 x 30 box of a linking material: 900 placements with
// 3,422 links among them, into a world of `range(0)` particles.
void BM_PlaceLinkedBox(benchmark::State& state) {
  Bench bench;
  World& world = bench.world;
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
      world.particles.EraseAt(world.particles.Count() - 1);
    }
    state.ResumeTiming();
  }
  state.counters["particles"] = static_cast<double>(before);
}
BENCHMARK(BM_PlaceLinkedBox)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Times one preview pass of `action`: the button held, the pointer in the
// middle of the view, the drag start where the pan puts it.
void TimePreview(benchmark::State& state, ToolAction action, ViewPan pan) {
  Bench bench;
  bench.pan = pan;
  bench.pointer.leftPhase = ButtonPhase::Held;
  bench.pointer.mouseX = 300;
  bench.pointer.mouseY = 300;
  for (auto _ : state) {
    action(bench.editor);
    benchmark::DoNotOptimize(bench.worldImage.Data());
  }
}

// One preview pass of the disc tool whose radius is `range(0)` grid steps, the
// pointer in the middle of the view and the centre panned off to the left.
void BM_DiscPreview(benchmark::State& state) {
  TimePreview(state, CircleToolAction, {300 - 20 * static_cast<int>(state.range(0)), 300});
}
BENCHMARK(BM_DiscPreview)->Arg(10)->Arg(100)->Arg(1'000)->Unit(benchmark::kMicrosecond);

// One preview pass of the line tool from a drag start `range(0)` pixels off
// to the left (panned away during the drag) to the middle of the view. Its
// points accumulate one by one, so this grows with the length.
void BM_LinePreview(benchmark::State& state) {
  TimePreview(state, LineToolAction, {300 - static_cast<int>(state.range(0)), 0});
}
BENCHMARK(BM_LinePreview)->Arg(1'000)->Arg(1'000'000)->Arg(1 << 30)->Unit(benchmark::kMillisecond);

// One preview pass of `action` at zoom level `range(0)`, from the view's
// column and row `from` to its far corner: a box from the top-left corner
// over the whole view (at 1:64 3.7 million grid points, about ten to a
// pixel), a disc from the middle.
void TimeZoomedPreview(benchmark::State& state, ToolAction action, int from) {
  Bench bench;
  bench.editor.scale = ViewScale(static_cast<std::int32_t>(state.range(0)));
  bench.tool.dragStartX = bench.editor.scale.ToWorld(from, 0);
  bench.tool.dragStartY = bench.editor.scale.ToWorld(from, 0);
  bench.pointer.leftPhase = ButtonPhase::Held;
  bench.pointer.mouseX = 599;
  bench.pointer.mouseY = 599;
  for (auto _ : state) {
    action(bench.editor);
    benchmark::DoNotOptimize(bench.worldImage.Data());
  }
}

void BM_BoxPreviewZoomed(benchmark::State& state) { TimeZoomedPreview(state, BoxToolAction, 0); }
BENCHMARK(BM_BoxPreviewZoomed)->Arg(-6)->Arg(-3)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_DiscPreviewZoomed(benchmark::State& state) { TimeZoomedPreview(state, CircleToolAction, 300); }
BENCHMARK(BM_DiscPreviewZoomed)->Arg(-6)->Arg(-3)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brakovel
