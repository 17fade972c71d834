#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

#include "scene/SceneCodec.h"
#include "scene/SceneResult.h"
#include "world/World.h"

namespace brakovel {

// The file calls a save makes, so that a test can fail one of them.
class SaveFileSystem {
 public:
  virtual ~SaveFileSystem() = default;
  virtual ssize_t Write(int fd, const void* data, std::size_t size);
  virtual int Sync(int fd);
  virtual int Rename(const char* from, const char* to);
};

// Writes `bytes` to a temporary file in the target's folder, flushes it to
// disk, renames it over `path` and flushes the folder: a write that fails
// leaves the old file whole and removes the temporary file.
SceneResult WriteFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes,
                                SaveFileSystem& fileSystem);

struct FileContents {
  SceneResult result;
  std::vector<unsigned char> bytes;  // valid when result.Ok()
};
// Reads a regular file of at most `maxBytes`, without waiting on a named pipe.
FileContents ReadFileBounded(const std::string& path, std::size_t maxBytes);

// Encodes the world and writes it atomically to `path`.
SceneResult SaveScene(const std::string& path, World& world, const SceneSettings& settings);
SceneResult SaveScene(const std::string& path, World& world, const SceneSettings& settings,
                      SaveFileSystem& fileSystem);

// Reads and decodes a scene; no world is touched. Running out of memory on
// the way is a fault like any other.
LoadedScene ReadScene(const std::string& path, std::int32_t now);
// Reads and checks a scene the same way on `workers`, for ApplyScene to decode.
CheckedScene CheckSceneFile(const std::string& path, std::int32_t now, Workers& workers);

}  // namespace brakovel
