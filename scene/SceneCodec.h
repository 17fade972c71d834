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

// A scene file checked whole but not decoded: applying it decodes the file a
// second time, straight into the world's particles, so that a scene of 10^6
// is never held twice.
struct CheckedScene {
  SceneResult result;
  SceneSettings settings;
  std::vector<unsigned char> file;
  int count = 0;
  ParticleId nextId = 1;
  std::int32_t now = 0;  // expiry times count from here
};

// The file's bytes for the world as it stands; expiry times are written as
// the time left at the world's current tick count.
std::vector<unsigned char> EncodeScene(World& world, const SceneSettings& settings);
// Checks and decodes a file's bytes; expiry times count from `now`.
LoadedScene DecodeScene(const std::vector<unsigned char>& bytes, std::int32_t now);
// Checks a file's bytes as DecodeScene does, on `workers`, without decoding
// them into particles.
CheckedScene CheckScene(std::vector<unsigned char> file, std::int32_t now, Workers& workers);
// Puts a scene that was decoded or checked without fault into the world.
void ApplyScene(World& world, const LoadedScene& scene);
void ApplyScene(World& world, const CheckedScene& scene);

// The largest file any scene can be: a full world that does not compress.
std::size_t LargestSceneFile();

}  // namespace brakovel
