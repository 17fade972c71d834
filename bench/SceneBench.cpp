#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "scene/SceneFile.h"
#include "scene/UndoHistory.h"
#include "world/Parallel.h"
#include "tests/scene/SceneWorlds.h"
#include "tests/support/Scenes.h"

namespace brakovel {
namespace {

using testing::WorldFixture;

// Fresh: linked grids as placed (BuildWorldOf). Moved: the same worlds with
// every position, velocity and strain colour as a run leaves them.
enum class Kind { Fresh, Moved };

void Build(WorldFixture& fixture, Kind kind, int count) {
  if (kind == Kind::Fresh) {
    testing::BuildWorldOf(fixture.world, count);
  } else {
    testing::BuildMovedWorldOf(fixture.world, count);
  }
}

// A folder of its own in the temporary directory, for the files saved.
class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brakovel-bench-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::filesystem::temp_directory_path().string();
  }
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File() const { return path_ + "/bench.brakovel"; }

 private:
  std::string path_;
};

void ReportFile(benchmark::State& state, const std::string& path, int count) {
  const auto bytes = static_cast<double>(std::filesystem::file_size(path));
  state.counters["particles"] = count;
  state.counters["bytes_per_particle"] = bytes / count;
}

// The whole save: encoding, writing, flushing to disk and the rename.
void SaveSceneBench(benchmark::State& state, Kind kind) {
  const int count = static_cast<int>(state.range(0));
  WorldFixture fixture;
  Build(fixture, kind, count);
  const BenchFolder folder;
  for (auto _ : state) {
    if (!SaveScene(folder.File(), fixture.world, {}).Ok()) {
      state.SkipWithError("save failed");
      break;
    }
  }
  ReportFile(state, folder.File(), fixture.world.particles.Count());
}

// Reading, checking and replacing the world.
void LoadSceneBench(benchmark::State& state, Kind kind) {
  const int count = static_cast<int>(state.range(0));
  WorldFixture fixture;
  Build(fixture, kind, count);
  const BenchFolder folder;
  if (!SaveScene(folder.File(), fixture.world, {}).Ok()) {
    state.SkipWithError("save failed");
    return;
  }
  WorldFixture loaded;
  for (auto _ : state) {
    const LoadedScene scene = ReadScene(folder.File(), loaded.world.ticks.TickCount());
    if (!scene.result.Ok()) {
      state.SkipWithError("load failed");
      break;
    }
    ApplyScene(loaded.world, scene);
  }
  ReportFile(state, folder.File(), loaded.world.particles.Count());
}

// Undo and redo between a world of n particles and the same world with a
// box of 100 more, as the main loop pays for them: the state of the world
// taken for the way back, and the packed state put into the world. The
// packing of the state taken, which runs on the history's own thread, is
// waited for untimed, as a user's next key would find it done.
void UndoRedoBench(benchmark::State& state, bool undo) {
  WorldFixture fixture;
  fixture.world.workers.SetThreads(static_cast<int>(state.range(1)));
  testing::BuildMovedWorldOf(fixture.world, static_cast<int>(state.range(0)) - 100);
  UndoHistory history;
  history.Record(fixture.world);
  testing::AddLinkedGrid(fixture.world, 10, 10, 100, 100);
  history.Commit(fixture.world);
  history.FinishPacking();
  if (!undo) {
    history.Undo(fixture.world);
    history.FinishPacking();
  }
  for (auto _ : state) {
    undo ? history.Undo(fixture.world) : history.Redo(fixture.world);
    state.PauseTiming();
    history.FinishPacking();
    undo ? history.Redo(fixture.world) : history.Undo(fixture.world);
    history.FinishPacking();
    state.ResumeTiming();
  }
  state.counters["particles"] = fixture.world.particles.Count();
}

// What an action costs the main loop on top of itself: the state taken before
// it, the comparison after it and, when it changed the world, handing the
// state to the packing, which runs on (untimed, as the user's next action
// would find it done).
void RecordCommitBench(benchmark::State& state, bool changes) {
  WorldFixture fixture;
  fixture.world.workers.SetThreads(static_cast<int>(state.range(1)));
  testing::BuildMovedWorldOf(fixture.world, static_cast<int>(state.range(0)));
  UndoHistory history;
  for (auto _ : state) {
    history.Record(fixture.world);
    if (changes) {
      fixture.world.particles.At(fixture.world.particles.Count() - 1)->fuse ^= 1;
    }
    history.Commit(fixture.world);
    state.PauseTiming();
    history.FinishPacking();
    state.ResumeTiming();
  }
  state.counters["particles"] = fixture.world.particles.Count();
}

// The packing of one step on the history's own thread (all hardware threads),
// and what a packed step holds: the bound of 256 MiB holds this many of them.
void PackBench(benchmark::State& state) {
  WorldFixture fixture;
  testing::BuildMovedWorldOf(fixture.world, static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    UndoHistory history;
    history.Record(fixture.world);
    fixture.world.particles.At(0)->fuse ^= 1;
    history.Commit(fixture.world);
    state.ResumeTiming();
    history.FinishPacking();
    bytes = history.BytesHeld();
  }
  const int count = fixture.world.particles.Count();
  state.counters["particles"] = count;
  state.counters["bytes_per_particle"] = static_cast<double>(bytes) / count;
  state.counters["steps_in_bound"] = static_cast<double>(UndoHistory::kMaxBytes / bytes);
}

void UndoSizes(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"n", "threads"})
      ->ArgsProduct({{10'000, 100'000, 1'000'000}, {4, UsableThreads()}})
      ->Unit(benchmark::kMillisecond);
}

void Sizes(benchmark::internal::Benchmark* bench) {
  bench->ArgName("n")->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(SaveSceneBench, Fresh, Kind::Fresh)->Apply(Sizes);
BENCHMARK_CAPTURE(SaveSceneBench, Moved, Kind::Moved)->Apply(Sizes);
BENCHMARK_CAPTURE(LoadSceneBench, Fresh, Kind::Fresh)->Apply(Sizes);
BENCHMARK_CAPTURE(LoadSceneBench, Moved, Kind::Moved)->Apply(Sizes);
BENCHMARK_CAPTURE(UndoRedoBench, Undo, true)->Apply(UndoSizes);
BENCHMARK_CAPTURE(UndoRedoBench, Redo, false)->Apply(UndoSizes);
BENCHMARK_CAPTURE(RecordCommitBench, Changed, true)->Apply(UndoSizes);
BENCHMARK_CAPTURE(RecordCommitBench, Unchanged, false)->Apply(UndoSizes);
BENCHMARK(PackBench)->ArgName("n")->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brakovel
