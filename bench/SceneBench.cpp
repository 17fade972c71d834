#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/Program.h"
#include "platform/Random.h"
#include "scene/SceneFile.h"
#include "scene/UndoHistory.h"
#include "world/Parallel.h"
#include "tests/scene/SceneWorlds.h"
#include "tests/support/HeadlessToolkit.h"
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

// Reading, checking and replacing the world, as the program opens a scene
// (without its undo step).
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
    const CheckedScene scene = CheckSceneFile(folder.File(), loaded.world.ticks.TickCount(), loaded.world.workers);
    if (!scene.result.Ok()) {
      state.SkipWithError("load failed");
      break;
    }
    ApplyScene(loaded.world, scene);
  }
  ReportFile(state, folder.File(), loaded.world.particles.Count());
}

// Bytes the C library has handed out and not had back, in its arenas and in
// blocks of their own (mmap).
double HeapInUse() {
  const struct mallinfo2 info = ::mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// The highest heap in use seen while it runs, read every 100 µs on a thread
// of its own: a lower bound, since a peak shorter than that can slip between
// two readings (the buffers of an open live for milliseconds).
class HeapPeak {
 public:
  HeapPeak() : peak_(HeapInUse()), reader_([this] { Read(); }) {}
  ~HeapPeak() { Stop(); }
  double Stop() {
    stop_.store(true);
    if (reader_.joinable()) {
      reader_.join();
    }
    return std::max(peak_.load(), HeapInUse());
  }

 private:
  void Read() {
    while (!stop_.load()) {
      peak_.store(std::max(peak_.load(), HeapInUse()));
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  std::atomic<double> peak_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

// A scene file opened in a program just started, as "Öffnen" or the command
// line does it: reading, checking, the world replaced, the undo step of the
// world before it (packed on the history's thread, waited for as part of the
// open). With `overFull`, the program holds the other kind of scene of the
// same size first, opened untimed, whose undo step is then the world whole.
// The peak is the heap in use at its highest during the open; the steady
// state is the heap in use after it, with the program holding the opened
// world and its undo step.
void OpenSceneBench(benchmark::State& state, Kind kind, bool overFull) {
  const int count = static_cast<int>(state.range(0));
  const BenchFolder folder;
  const BenchFolder firstFolder;
  const auto save = [&](Kind built, const std::string& path) {
    WorldFixture fixture;
    Build(fixture, built, count);
    return SaveScene(path, fixture.world, {}).Ok();
  };
  if (!save(kind, folder.File()) ||
      (overFull && !save(kind == Kind::Fresh ? Kind::Moved : Kind::Fresh, firstFolder.File()))) {
    state.SkipWithError("save failed");
    return;
  }
  double peak = 0.0;
  double steady = 0.0;
  int particles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto toolkit = std::make_unique<testing::HeadlessToolkit>();
    RandomSource random(1);
    auto program = std::make_unique<Program>(*toolkit, random);
    program->StartUp();
    if (overFull) {
      program->OpenSceneFile(firstFolder.File());
      program->history.FinishPacking();
    }
    HeapPeak heap;
    state.ResumeTiming();
    const bool opened = program->OpenSceneFile(folder.File()).Ok();
    program->history.FinishPacking();
    state.PauseTiming();
    peak = heap.Stop();
    steady = HeapInUse();
    particles = program->world.particles.Count();
    program.reset();
    toolkit.reset();
    state.ResumeTiming();
    if (!opened) {
      state.SkipWithError("open failed");
      break;
    }
  }
  constexpr double kMiB = 1024.0 * 1024.0;
  state.counters["particles"] = particles;
  state.counters["peak_MiB"] = peak / kMiB;
  state.counters["steady_MiB"] = steady / kMiB;
  state.counters["peak_over_steady"] = peak / steady;
  ReportFile(state, folder.File(), count);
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
void OpenSizes(benchmark::internal::Benchmark* bench) {
  bench->ArgName("n")->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_CAPTURE(OpenSceneBench, Fresh, Kind::Fresh, false)->Apply(OpenSizes);
BENCHMARK_CAPTURE(OpenSceneBench, Moved, Kind::Moved, false)->Apply(OpenSizes);
BENCHMARK_CAPTURE(OpenSceneBench, MovedOverFresh, Kind::Moved, true)->Apply(OpenSizes);
BENCHMARK_CAPTURE(UndoRedoBench, Undo, true)->Apply(UndoSizes);
BENCHMARK_CAPTURE(UndoRedoBench, Redo, false)->Apply(UndoSizes);
BENCHMARK_CAPTURE(RecordCommitBench, Changed, true)->Apply(UndoSizes);
BENCHMARK_CAPTURE(RecordCommitBench, Unchanged, false)->Apply(UndoSizes);
BENCHMARK(PackBench)->ArgName("n")->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brakovel
