#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "scene/SceneFile.h"
#include "scene/UndoHistory.h"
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

// One undo, the redo back untimed, between a world and the same world with a
// box more.
void UndoBench(benchmark::State& state) {
  WorldFixture fixture;
  testing::BuildMovedWorldOf(fixture.world, static_cast<int>(state.range(0)));
  UndoHistory history;
  history.Record(fixture.world);
  testing::AddLinkedGrid(fixture.world, 10, 10, 100, 100);
  history.Commit(fixture.world);
  for (auto _ : state) {
    history.Undo(fixture.world);
    state.PauseTiming();
    history.Redo(fixture.world);
    state.ResumeTiming();
  }
  state.counters["particles"] = fixture.world.particles.Count();
}

// What an action costs on top of itself: the state taken before it and the
// comparison after it.
void RecordCommitBench(benchmark::State& state) {
  WorldFixture fixture;
  testing::BuildMovedWorldOf(fixture.world, static_cast<int>(state.range(0)));
  UndoHistory history;
  for (auto _ : state) {
    history.Record(fixture.world);
    fixture.world.particles.At(fixture.world.particles.Count() - 1)->fuse ^= 1;
    history.Commit(fixture.world);
  }
  state.counters["particles"] = fixture.world.particles.Count();
  state.counters["steps_held"] = static_cast<double>(history.UndoSteps());
}

void Sizes(benchmark::internal::Benchmark* bench) {
  bench->ArgName("n")->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(SaveSceneBench, Fresh, Kind::Fresh)->Apply(Sizes);
BENCHMARK_CAPTURE(SaveSceneBench, Moved, Kind::Moved)->Apply(Sizes);
BENCHMARK_CAPTURE(LoadSceneBench, Fresh, Kind::Fresh)->Apply(Sizes);
BENCHMARK_CAPTURE(LoadSceneBench, Moved, Kind::Moved)->Apply(Sizes);
BENCHMARK(UndoBench)->Apply(Sizes);
BENCHMARK(RecordCommitBench)->Apply(Sizes);

}  // namespace
}  // namespace brakovel
