#pragma once

#include <string>

#include "scene/SceneResult.h"

namespace brakovel {

enum class SceneAction { Save, Open };

// The outcome of a save or an open as the user is told it: one German
// sentence naming the file and the reason, empty when it worked.
struct SceneStatus {
  SceneFault fault = SceneFault::None;
  std::string message;
  bool Ok() const { return fault == SceneFault::None; }
};

SceneStatus DescribeScene(SceneAction action, const std::string& path, const SceneResult& result);

}  // namespace brakovel
