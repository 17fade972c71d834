#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scene/SceneResult.h"
#include "scene/WorldState.h"
#include "world/World.h"

namespace brakovel {

// What a scene file holds besides the world.
struct SceneSettings {
  std::int32_t panX = 0;
  std::int32_t panY = 0;
  std::int32_t gravityOn = 0;
  std::int32_t zoomLevel = 0;  // 0 for a file of version 1
};

// A scene decoded and checked, not yet put into a world.
struct LoadedScene {
  SceneResult result;
  WorldState state;
  SceneSettings settings;
};

// The file's bytes for the world as it stands; expiry times are written as
// the time left at the world's current tick count.
std::vector<unsigned char> EncodeScene(World& world, const SceneSettings& settings);
// Checks and decodes a file's bytes; expiry times count from `now`.
LoadedScene DecodeScene(const std::vector<unsigned char>& bytes, std::int32_t now);
// Puts a scene that was decoded without fault into the world.
void ApplyScene(World& world, const LoadedScene& scene);

// The largest file any scene can be: a full world that does not compress.
std::size_t LargestSceneFile();

}  // namespace brakovel
