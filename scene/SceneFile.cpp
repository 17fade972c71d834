#include "scene/SceneFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <utility>

namespace brakovel {

namespace {

// A file descriptor closed when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int Get() const { return fd_; }
  // Closes now, for the caller to see the result.
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// The file a save to `path` goes to: `path` itself unless it is a symbolic
// link; through links, the file they lead to over every level, so that the
// links stay and the file they name is saved over, as editors do.
struct SaveTarget {
  std::string path;
  SceneReason fault = SceneReason::None;
  int error = 0;
};

SaveTarget ResolveLinks(const std::string& path) {
  // As many levels as the system itself follows before it gives up.
  constexpr int kMaxLinks = 40;
  std::filesystem::path current(path);
  for (int level = 0;; ++level) {
    struct stat info;
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      break;
    }
    std::error_code error;
    const std::filesystem::path next = std::filesystem::read_symlink(current, error);
    if (error) {
      break;  // gone since: the save goes to what is there now
    }
    if (level == kMaxLinks) {
      return {path, SceneReason::LinkLoop, ELOOP};
    }
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  if (current == std::filesystem::path(path)) {
    return {path};
  }
  // A link that leads nowhere names the file to make, in a folder that exists.
  std::error_code error;
  const std::filesystem::path folder =
      std::filesystem::canonical(current.has_parent_path() ? current.parent_path() : ".", error);
  if (error) {
    return {current.string(), SceneReason::LinkFolderMissing, error.value()};
  }
  return {(folder / current.filename()).string()};
}

}  // namespace

ssize_t SaveFileSystem::Write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
int SaveFileSystem::Sync(int fd) { return ::fsync(fd); }
int SaveFileSystem::Rename(const char* from, const char* to) { return ::rename(from, to); }

SceneResult WriteFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes,
                                SaveFileSystem& fileSystem) {
  if (!std::filesystem::path(path).has_filename()) {
    return SceneFailure(SceneFault::WriteFailed, SceneReason::NoFileName);
  }
  const SaveTarget resolved = ResolveLinks(path);
  const auto failure = [&](SceneReason reason, int error = 0) {
    SceneResult result = SceneFailure(SceneFault::WriteFailed, reason, error);
    if (resolved.path != path) {
      result.linkTarget = resolved.path;
    }
    return result;
  };
  if (resolved.fault != SceneReason::None) {
    return failure(resolved.fault, resolved.error);
  }
  const std::filesystem::path target(resolved.path);
  if (!target.has_filename()) {
    return failure(SceneReason::NoFileName);
  }
  // The temporary file lies beside the target, so the rename stays on one file system.
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::random_device entropy;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    std::string name = target.filename().string();
    name.insert(0, 1, '.');
    name += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(entropy());
    temporary = (folder / name).string();
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) {
      break;
    }
  }
  if (fd < 0) {
    return failure(SceneReason::CannotCreate, errno);
  }
  FileDescriptor file(fd);
  const auto abandon = [&](SceneReason reason) {
    const int error = errno;
    if (file.Get() >= 0) {
      file.Close();
    }
    ::unlink(temporary.c_str());
    return failure(reason, error);
  };
  // A file saved over an existing one keeps that file's permissions.
  struct stat existing;
  if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    ::fchmod(file.Get(), existing.st_mode & 07777);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = fileSystem.Write(file.Get(), bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      if (written == 0) {
        errno = EIO;
      }
      return abandon(SceneReason::WriteFailed);
    }
    done += static_cast<std::size_t>(written);
  }
  if (fileSystem.Sync(file.Get()) != 0) {
    return abandon(SceneReason::SyncFailed);
  }
  if (file.Close() != 0) {
    return abandon(SceneReason::CloseFailed);
  }
  if (fileSystem.Rename(temporary.c_str(), target.c_str()) != 0) {
    return abandon(SceneReason::RenameFailed);
  }
  // Makes the rename itself durable. The new file is complete under its
  // name whatever this reports, so it is not a failure of the write.
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return {};
}

FileContents ReadFileBounded(const std::string& path, std::size_t maxBytes) {
  const auto fail = [](SceneFault fault, SceneReason reason, int error = 0) {
    return FileContents{SceneFailure(fault, reason, error), {}};
  };
  // Non-blocking, so that a named pipe cannot hold the program at the open.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.Get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return fail(SceneFault::Missing, SceneReason::NoSuchFile);
    }
    return fail(SceneFault::Unreadable, SceneReason::CannotOpen, errno);
  }
  struct stat info;
  if (::fstat(file.Get(), &info) != 0) {
    return fail(SceneFault::Unreadable, SceneReason::CannotRead, errno);
  }
  if (S_ISDIR(info.st_mode)) {
    return fail(SceneFault::Unreadable, SceneReason::IsFolder);
  }
  if (!S_ISREG(info.st_mode)) {
    return fail(SceneFault::Unreadable, SceneReason::NotRegularFile);
  }
  if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
    FileContents contents = fail(SceneFault::OutOfRange, SceneReason::FileTooLarge);
    contents.result.value = info.st_size;
    return contents;
  }
  // One byte more than the size, so that a read filling it shows the file grew.
  std::vector<unsigned char> bytes(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t done = 0;
  while (true) {
    if (done == bytes.size()) {
      // The file may have grown since fstat; read on until the end.
      if (bytes.size() >= maxBytes) {
        return fail(SceneFault::OutOfRange, SceneReason::FileGrewTooLarge);
      }
      bytes.resize(std::max<std::size_t>(bytes.size() * 2, 4096));
    }
    const ssize_t got = ::read(file.Get(), bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return fail(SceneFault::Unreadable, SceneReason::CannotRead, errno);
    }
    if (got == 0) {
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return {{}, std::move(bytes)};
}

SceneResult SaveScene(const std::string& path, World& world, const SceneSettings& settings) {
  SaveFileSystem fileSystem;
  return SaveScene(path, world, settings, fileSystem);
}

SceneResult SaveScene(const std::string& path, World& world, const SceneSettings& settings,
                      SaveFileSystem& fileSystem) {
  return WriteFileAtomically(path, EncodeScene(world, settings), fileSystem);
}

LoadedScene ReadScene(const std::string& path, std::int32_t now) {
  try {
    FileContents file = ReadFileBounded(path, LargestSceneFile());
    if (!file.result.Ok()) {
      return {std::move(file.result), {}, {}};
    }
    return DecodeScene(file.bytes, now);
  } catch (const std::bad_alloc&) {
    return {SceneFailure(SceneFault::OutOfMemory, SceneReason::OutOfMemory), {}, {}};
  }
}

CheckedScene CheckSceneFile(const std::string& path, std::int32_t now, Workers& workers) {
  CheckedScene scene;
  try {
    FileContents file = ReadFileBounded(path, LargestSceneFile());
    if (!file.result.Ok()) {
      scene.result = std::move(file.result);
      return scene;
    }
    return CheckScene(std::move(file.bytes), now, workers);
  } catch (const std::bad_alloc&) {
    scene.result = SceneFailure(SceneFault::OutOfMemory, SceneReason::OutOfMemory);
    return scene;
  }
}

}  // namespace brakovel
