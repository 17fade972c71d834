// Soak: the whole program on the headless toolkit, cycle after cycle of a
// world-filling stroke, explosions, a running world and "Leeren", with the
// resident memory after each step. Not a timed benchmark: it shows that the
// memory stays flat from cycle to cycle and that "Leeren" gives a
// million-particle world's memory back: all but the undo step that keeps
// the cleared world, which the undo history bounds ("undo" is what it holds).
//
//   soak [cycles] [side]   (default 5 cycles; a box of side x side grid points, 1000)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/MainWindowLayout.h"
#include "app/Program.h"
#include "platform/Random.h"
#include "tests/support/HeadlessToolkit.h"

namespace brakovel {
namespace {

constexpr int kFlexible = 4;
constexpr int kExplosive = 6;
constexpr int kBox = 2;
constexpr int kCircle = 3;
constexpr int kIgnite = 5;
constexpr int kGrid = 20;

double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

class Soak {
 public:
  Soak() { program_.StartUp(); }

  void Cycle(int side) {
    const auto start = std::chrono::steady_clock::now();
    // A box from the view's top-left corner to `side` grid points right and
    // up (the expiry pass removes what lies below the world): the pan jumps
    // there while the button is held, as a long right drag would.
    Select(kFlexible, kBox);
    program_.app.pan = {0, 0};
    Pass(true, 0, 0);
    Pass(true, 0, 0);
    const int far = (side - 1) * kGrid;
    program_.app.pan = {-far, far};
    Pass(true, 0, 0);
    Pass(false, 0, 0);
    program_.app.pan = {0, 0};
    Pass(false, -1, -1, 3);
    peakParticles_ = program_.world.particles.Count();
    full_ = ResidentMegabytes();
    Click(program_.main.clearButton);
    // The step that keeps the million is packed on the history's thread meanwhile.
    program_.history.FinishPacking();
    cleared_ = ResidentMegabytes();
    undo_ = static_cast<double>(program_.history.BytesHeld()) / (1024.0 * 1024.0);

    // A disc of explosives, lit in its middle, and the debris it scatters.
    Select(kExplosive, kCircle);
    Pass(true, 300, 300);
    Pass(true, 300, 300);
    Pass(true, 500, 300);
    Pass(false, 500, 300);
    Select(kExplosive, kIgnite);
    Pass(true, 300, 300);
    Pass(false, 300, 300);
    Click(program_.main.startStopButton);
    Pass(false, -1, -1, 300);

    // A linked box falling onto the floor while the world runs.
    Click(program_.main.clearButton);
    Click(program_.main.gravityCheckBox);
    Select(kFlexible, kBox);
    Pass(true, 150, 100);
    Pass(true, 150, 100);
    Pass(true, 450, 400);
    Pass(false, 450, 400);
    Pass(false, -1, -1, 600);
    ran_ = ResidentMegabytes();
    Click(program_.main.startStopButton);
    Click(program_.main.gravityCheckBox);
    Click(program_.main.clearButton);
    end_ = ResidentMegabytes();
    seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  void Report(int cycle) const {
    std::printf("%5d  %9d  %9.1f  %9.1f  %9.1f  %9.1f  %9.1f  %7.1f\n", cycle, peakParticles_, full_, cleared_, undo_,
                ran_, end_, seconds_);
  }

 private:
  // `passes` passes with the left button as given and the pointer at view
  // (x, y); -1, -1 puts it outside the window.
  void Pass(bool left, int x, int y, int passes = 1) {
    toolkit_.SetButtons(left, false);
    toolkit_.SetPointer(x < 0 ? -1 : x + kWorldViewLeft, y < 0 ? -1 : y);
    for (int pass = 0; pass < passes; ++pass) {
      program_.RunPass();
      // What the headless toolkit records would grow without end.
      toolkit_.ClearCalls();
      toolkit_.ClearTextCalls();
    }
  }
  void Click(ControlHandle control) {
    toolkit_.Click(control);
    Pass(false, -1, -1);
  }
  void Select(int material, int tool) {
    toolkit_.SelectRow(program_.main.materialList, material);
    toolkit_.SelectRow(program_.main.toolList, tool);
  }

  testing::HeadlessToolkit toolkit_;
  RandomSource random_{1};
  Program program_{toolkit_, random_};
  int peakParticles_ = 0;
  double full_ = 0.0;
  double cleared_ = 0.0;
  double undo_ = 0.0;
  double ran_ = 0.0;
  double end_ = 0.0;
  double seconds_ = 0.0;
};

}  // namespace
}  // namespace brakovel

int main(int argc, char** argv) {
  const int cycles = argc > 1 ? std::atoi(argv[1]) : 5;
  const int side = argc > 2 ? std::atoi(argv[2]) : 1000;
  if (cycles < 1 || side < 2) {
    std::fprintf(stderr, "usage: soak [cycles >= 1] [side >= 2]\n");
    return 2;
  }
  brakovel::Soak soak;
  std::printf("resident memory in MiB; started with %.1f\n", brakovel::ResidentMegabytes());
  std::printf("cycle  particles  full       cleared    undo       ran        end        seconds\n");
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    soak.Cycle(side);
    soak.Report(cycle);
    std::fflush(stdout);
  }
  return 0;
}
