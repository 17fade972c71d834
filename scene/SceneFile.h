#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

#include "scene/WorldState.h"
#include "world/World.h"

namespace brakovel {

class UndoHistory;

// What a scene file holds besides the world.
struct SceneSettings {
  std::int32_t panX = 0;
  std::int32_t panY = 0;
  std::int32_t gravityOn = 0;
};

enum class SceneFault {
  None,
  Missing,       // no such file
  Unreadable,    // it exists but cannot be read
  NotAScene,     // another kind of file
  WrongVersion,  // a scene of a format version this program does not read
  Truncated,     // ends too early
  Corrupted,     // checksum or structure wrong
  OutOfRange,    // well formed, but holds what no world can hold
  WriteFailed,   // a save that did not complete; the old file is whole
};

// The outcome of a save or a load; `message` names the file and the reason.
struct SceneStatus {
  SceneFault fault = SceneFault::None;
  std::string message;
  bool Ok() const { return fault == SceneFault::None; }
};

// A scene read and checked, not yet put into a world.
struct LoadedScene {
  SceneStatus status;
  WorldState state;
  SceneSettings settings;
};

// The file calls a save makes, so that a test can fail one of them.
class SaveFileSystem {
 public:
  virtual ~SaveFileSystem() = default;
  virtual ssize_t Write(int fd, const void* data, std::size_t size);
  virtual int Sync(int fd);
  virtual int Rename(const char* from, const char* to);
};

// The file's bytes for the world as it stands; expiry times are written as
// the time left at the world's current tick count.
std::vector<unsigned char> EncodeScene(World& world, const SceneSettings& settings);
// Checks and decodes a file's bytes; expiry times count from `now`. The
// message of a fault names `path`.
LoadedScene DecodeScene(const std::vector<unsigned char>& bytes, std::int32_t now, const std::string& path);

// Writes the scene to a temporary file in the target's folder, flushes it to
// disk and renames it over `path`: a save that fails leaves the old file whole.
SceneStatus SaveScene(const std::string& path, World& world, const SceneSettings& settings);
SceneStatus SaveScene(const std::string& path, World& world, const SceneSettings& settings,
                      SaveFileSystem& fileSystem);

// Reads and checks a scene; no world is touched.
LoadedScene ReadScene(const std::string& path, std::int32_t now);
// Puts a scene that was read without fault into the world.
void ApplyScene(World& world, const LoadedScene& scene);

struct SceneLoad {
  SceneStatus status;
  SceneSettings settings;  // valid when status.Ok()
};
// Reads the scene and, when it has no fault, replaces the world with it,
// recording the world as it was as one undo step when `history` is given.
// On a fault the world is left as it was.
SceneLoad LoadScene(const std::string& path, World& world, UndoHistory* history = nullptr);

}  // namespace brakovel
