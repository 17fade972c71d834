#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/MainWindowLayout.h"
#include "app/Program.h"
#include "platform/Random.h"
#include "scene/WorldState.h"
#include "tests/support/HeadlessToolkit.h"

namespace brakovel::testing {

// A started program on the headless toolkit, worked as a user would: the
// app suite's cases drive it pass by pass.
struct ProgramSession {
  ProgramSession() {
    started = program.StartUp();
    toolkit.ClearCalls();
  }

  // Passes that each go on (no close ends them).
  void Run(int passes) {
    for (int pass = 0; pass < passes; ++pass) {
      ASSERT_TRUE(program.RunPass());
    }
  }
  void Key(const std::string& name) {
    toolkit.PressKey(name);
    Run(1);
  }
  void Click(ControlHandle control) {
    toolkit.Click(control);
    Run(1);
  }
  void Choose(int material, int tool) {
    toolkit.SelectRow(program.main.materialList, material);
    toolkit.SelectRow(program.main.toolList, tool);
  }
  // A left-button drag in view coordinates: press, one held pass, release.
  void Drag(int fromX, int fromY, int toX, int toY) {
    toolkit.SetPointer(kWorldViewLeft + fromX, fromY);
    toolkit.SetButtons(true, false);
    Run(1);
    toolkit.SetPointer(kWorldViewLeft + toX, toY);
    Run(1);
    toolkit.SetButtons(false, false);
    Run(2);
  }
  WorldState Now() { return CaptureWorld(program.world); }

  HeadlessToolkit toolkit;
  RandomSource random{11};
  Program program{toolkit, random};
  bool started = false;
};

}  // namespace brakovel::testing
