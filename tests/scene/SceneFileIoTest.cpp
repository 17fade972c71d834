#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "scene/SceneFile.h"
#include "scene/WorldState.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/Scenes.h"
#include "world/Parallel.h"

namespace brakovel {
namespace {

using testing::WorldFixture;
using Bytes = std::vector<unsigned char>;

using testing::ValidScene;

// Runs `save` in a child process that, when the test runs as root, has given
// up root (root writes everywhere): 0 when it returned true, 1 when false,
// 2 when root could not be given up.
int WithoutRoot(const std::function<bool()>& save) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(2);
    }
    ::_exit(save() ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    return 1;
  }
  return WEXITSTATUS(status);
}

class SceneFileIoTest : public ::testing::Test, protected WorldFixture {
 protected:
  SceneFileIoTest() {
    ticks.ticks = 300;
    testing::BuildRandomScene(*this, 5, 12);
  }
  testing::TemporaryFolder folder;
};

// What is not a readable file of a scene's size is refused before any byte
// is decoded; a file that is read hands its bytes' fault on.
TEST_F(SceneFileIoTest, EveryFileThatCannotBeReadIsNamedWithItsReason) {
  struct Case {
    const char* name;
    void (*make)(const std::string& path);  // nothing made: the file is missing
    SceneFault fault;
    SceneReason reason;
  };
  const Case cases[] = {
      {"missing", [](const std::string&) {}, SceneFault::Missing, SceneReason::NoSuchFile},
      {"a folder", [](const std::string& path) { ::mkdir(path.c_str(), 0755); }, SceneFault::Unreadable,
       SceneReason::IsFolder},
      {"a named pipe does not hold the program", [](const std::string& path) { ::mkfifo(path.c_str(), 0644); },
       SceneFault::Unreadable, SceneReason::NotRegularFile},
      {"larger than any scene",
       [](const std::string& path) {
         testing::WriteFile(path, {});
         ASSERT_EQ(::truncate(path.c_str(), off_t{1} << 32), 0);
       },
       SceneFault::OutOfRange, SceneReason::FileTooLarge},
      {"text", [](const std::string& path) { testing::WriteFile(path, {'h', 'a', 'l', 'l', 'o'}); },
       SceneFault::NotAScene, SceneReason::NotAScene},
      {"empty", [](const std::string& path) { testing::WriteFile(path, {}); }, SceneFault::Truncated,
       SceneReason::Truncated},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.Path("fall-" + std::to_string(index++) + ".brakovel");
    c.make(path);
    const SceneResult result = ReadScene(path, 1).result;
    EXPECT_EQ(result.fault, c.fault);
    EXPECT_EQ(result.reason, c.reason);
  }
  EXPECT_EQ(ReadScene(folder.Path("fall-3.brakovel"), 1).result.value, std::int64_t{1} << 32) << "its size";
  EXPECT_EQ(ReadScene(folder.Path("kein/ordner.brakovel"), 1).result.fault, SceneFault::Missing);
}

// A file that cannot be opened for want of permission. Root reads
// everything, so as root the read runs in a child that has given up root.
TEST_F(SceneFileIoTest, AFileWithoutReadPermissionIsUnreadable) {
  const std::string path = folder.Path("geheim.brakovel");
  testing::WriteFile(path, ValidScene());
  ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(2);
    }
    const SceneResult result = ReadScene(path, 1).result;
    ::_exit(result.fault == SceneFault::Unreadable && result.reason == SceneReason::CannotOpen &&
                    result.error == EACCES
                ? 0
                : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) {
    GTEST_SKIP() << "running as root without the right to give it up";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

#if defined(__SANITIZE_ADDRESS__)
#define BRAKOVEL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRAKOVEL_SANITIZED 1
#endif
#endif

// Memory runs out while a large file is read: a fault, not an ended program.
// The child's address space is capped just above what it holds already.
TEST_F(SceneFileIoTest, RunningOutOfMemoryWhileReadingIsAFault) {
#ifdef BRAKOVEL_SANITIZED
  GTEST_SKIP() << "the sanitizer's shadow memory does not live under an address space cap";
#else
  const std::string path = folder.Path("gross.brakovel");
  testing::WriteFile(path, ValidScene());
  ASSERT_EQ(::truncate(path.c_str(), off_t{150} << 20), 0);  // large, within the bound
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    statm >> pages;
    const auto held = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    const rlimit cap{held + (rlim_t{32} << 20), held + (rlim_t{32} << 20)};
    if (pages == 0 || ::setrlimit(RLIMIT_AS, &cap) != 0) {
      ::_exit(2);
    }
    const SceneResult read = ReadScene(path, 1).result;
    Workers workers(1);
    const SceneResult checked = CheckSceneFile(path, 1, workers).result;
    const auto outOfMemory = [](const SceneResult& result) {
      return result.fault == SceneFault::OutOfMemory && result.reason == SceneReason::OutOfMemory;
    };
    ::_exit(outOfMemory(read) && outOfMemory(checked) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 2) << "no cap could be set";
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

// A file system whose calls fail where the test says.
class FailingFileSystem : public SaveFileSystem {
 public:
  enum class Step { None, WriteHalfway, Sync, Rename, ShortWrites, ExitHalfway };
  explicit FailingFileSystem(Step step) : step_(step) {}
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    if (step_ == Step::ShortWrites) {
      return SaveFileSystem::Write(fd, data, std::min<std::size_t>(size, 1000));
    }
    if ((step_ == Step::WriteHalfway || step_ == Step::ExitHalfway) && written_ > 0) {
      if (step_ == Step::ExitHalfway) {
        ::_exit(0);  // the process dies in the middle of the save
      }
      errno = ENOSPC;
      return -1;
    }
    const ssize_t done = SaveFileSystem::Write(fd, data, (size + 1) / 2);
    written_ += done > 0 ? static_cast<std::size_t>(done) : 0;
    return done;
  }
  int Sync(int fd) override {
    if (step_ == Step::Sync) {
      errno = EIO;
      return -1;
    }
    return SaveFileSystem::Sync(fd);
  }
  int Rename(const char* from, const char* to) override {
    if (step_ == Step::Rename) {
      errno = EXDEV;
      return -1;
    }
    return SaveFileSystem::Rename(from, to);
  }

 private:
  Step step_;
  std::size_t written_ = 0;
};

// A save that fails at any step reports it and leaves the old file whole
// and no temporary file behind.
TEST_F(SceneFileIoTest, AFailedSaveLeavesTheOldFileWhole) {
  using Step = FailingFileSystem::Step;
  const std::string path = folder.Path("alt.brakovel");
  const Bytes old = ValidScene();
  struct Case {
    const char* name;
    Step step;
    SceneReason reason;
    int error;
  };
  const Case cases[] = {
      {"write fails halfway", Step::WriteHalfway, SceneReason::WriteFailed, ENOSPC},
      {"flush to disk fails", Step::Sync, SceneReason::SyncFailed, EIO},
      {"rename fails", Step::Rename, SceneReason::RenameFailed, EXDEV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::WriteFile(path, old);
    FailingFileSystem fileSystem(c.step);
    const SceneResult result = SaveScene(path, world, {}, fileSystem);
    EXPECT_EQ(result.fault, SceneFault::WriteFailed);
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(testing::ReadFile(path), old);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"alt.brakovel"});
  }
}

TEST_F(SceneFileIoTest, ShortWritesStillSaveTheWholeScene) {
  const std::string path = folder.Path("kurz.brakovel");
  FailingFileSystem fileSystem(FailingFileSystem::Step::ShortWrites);
  const WorldState before = CaptureWorld(world);
  ASSERT_TRUE(SaveScene(path, world, {}, fileSystem).Ok());
  WorldFixture loaded;
  loaded.ticks.ticks = ticks.ticks;
  const LoadedScene scene = ReadScene(path, loaded.ticks.ticks);
  ASSERT_TRUE(scene.result.Ok());
  ApplyScene(loaded.world, scene);
  testing::ExpectSameWorld(loaded.world, before);
}

// The process ends in the middle of writing: the old file is still whole
// and loads; only the hidden temporary file is left.
TEST_F(SceneFileIoTest, ASaveInterruptedHalfwayLeavesTheOldFileWhole) {
  const std::string path = folder.Path("alt.brakovel");
  const Bytes old = ValidScene();
  testing::WriteFile(path, old);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FailingFileSystem fileSystem(FailingFileSystem::Step::ExitHalfway);
    SaveScene(path, world, {}, fileSystem);
    ::_exit(1);  // not reached: the save dies halfway
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testing::ReadFile(path), old);
  EXPECT_TRUE(ReadScene(path, 1).result.Ok());
  const std::vector<std::string> entries = folder.Entries();
  ASSERT_EQ(entries.size(), 2U);
  EXPECT_EQ(entries[0].rfind(".alt.brakovel.tmp-", 0), 0U) << entries[0];
}

// Saves that cannot even start: a message naming the file, nothing written.
TEST_F(SceneFileIoTest, SavingWhereNoFileCanBeWrittenFails) {
  testing::WriteFile(folder.Path("datei"), {1});
  ::mkdir(folder.Path("ordner").c_str(), 0755);
  testing::WriteFile(folder.Path("ordner/inhalt"), {1});
  const struct {
    std::string path;
    SceneReason reason;
  } cases[] = {
      {folder.Path("fehlt/szene.brakovel"), SceneReason::CannotCreate},  // no such folder
      {folder.Path("datei/szene.brakovel"), SceneReason::CannotCreate},  // the folder is a file
      {folder.Path("ordner"), SceneReason::RenameFailed},                // a folder with contents
      {folder.Path("ordner/"), SceneReason::NoFileName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const SceneResult result = SaveScene(c.path, world, {});
    EXPECT_EQ(result.fault, SceneFault::WriteFailed);
    EXPECT_EQ(result.reason, c.reason);
  }
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"datei", "ordner"}));
  EXPECT_EQ(testing::ReadFile(folder.Path("ordner/inhalt")), Bytes{1});
}

// A folder without write permission.
TEST_F(SceneFileIoTest, SavingIntoAnUnwritableFolderFails) {
  const std::string locked = folder.Path("gesperrt");
  ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
  const std::string path = locked + "/szene.brakovel";
  const Bytes old = ValidScene();
  testing::WriteFile(path, old);
  ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
  const int outcome = WithoutRoot([&] {
    const SceneResult result = SaveScene(path, world, {});
    return result.fault == SceneFault::WriteFailed && result.reason == SceneReason::CannotCreate &&
           result.error == EACCES;
  });
  if (outcome == 2) {
    GTEST_SKIP() << "running as root without the right to give it up";
  }
  EXPECT_EQ(outcome, 0);
  EXPECT_EQ(testing::ReadFile(path), old);
}

// A save through a symbolic link saves over the file the link names, over
// every level of links, beside that file; the links stay as they were. A
// link that leads nowhere a file can be made fails and changes nothing.
TEST_F(SceneFileIoTest, ASaveThroughALinkSavesOverTheFileItNames) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link, what it names (relative to its folder)
    const char* saved;  // the link the save goes through
    const char* target;  // the file that holds the scene after it; "" when the save fails
    SceneReason reason = SceneReason::None;
  };
  const Case cases[] = {
      {"a link to a file", {{"link.brakovel", "echt/szene.brakovel"}}, "link.brakovel", "echt/szene.brakovel"},
      {"a chain of links",
       {{"erste.brakovel", "zweite.brakovel"}, {"zweite.brakovel", "echt/weiter.brakovel"},
        {"echt/weiter.brakovel", "szene.brakovel"}},
       "erste.brakovel",
       "echt/szene.brakovel"},
      {"a link through a linked folder", {{"ordner", "echt"}, {"link.brakovel", "ordner/szene.brakovel"}},
       "link.brakovel", "echt/szene.brakovel"},
      {"a dangling link", {{"link.brakovel", "echt/neu.brakovel"}}, "link.brakovel", "echt/neu.brakovel"},
      {"a dangling link into no folder", {{"link.brakovel", "fehlt/neu.brakovel"}}, "link.brakovel", "",
       SceneReason::LinkFolderMissing},
      {"a link loop", {{"a.brakovel", "b.brakovel"}, {"b.brakovel", "a.brakovel"}}, "a.brakovel", "",
       SceneReason::LinkLoop},
      {"a link to itself", {{"a.brakovel", "a.brakovel"}}, "a.brakovel", "", SceneReason::LinkLoop},
  };
  const Bytes old = ValidScene();
  const Bytes saved = EncodeScene(world, {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TemporaryFolder place;
    ASSERT_EQ(::mkdir(place.Path("echt").c_str(), 0755), 0);
    testing::WriteFile(place.Path("echt/szene.brakovel"), old);
    for (const auto& [link, names] : c.links) {
      ASSERT_EQ(::symlink(names.c_str(), place.Path(link).c_str()), 0) << link;
    }
    const std::vector<std::string> before = place.Entries();
    const std::vector<std::string> beforeInside = place.Entries("echt");
    const SceneResult result = SaveScene(place.Path(c.saved), world, {});
    if (c.target[0] != '\0') {
      EXPECT_TRUE(result.Ok()) << static_cast<int>(result.reason);
      EXPECT_EQ(testing::ReadFile(place.Path(c.target)), saved);
      EXPECT_EQ(testing::ReadFile(place.Path(c.saved)), saved) << "read through the link";
    } else {
      EXPECT_EQ(result.fault, SceneFault::WriteFailed);
      EXPECT_EQ(result.reason, c.reason);
      EXPECT_EQ(testing::ReadFile(place.Path("echt/szene.brakovel")), old);
    }
    for (const auto& [link, names] : c.links) {
      std::error_code error;
      EXPECT_EQ(std::filesystem::read_symlink(place.Path(link), error).string(), names) << link << " stays a link";
    }
    // No temporary file left, and only the target new.
    EXPECT_EQ(place.Entries(), before);
    std::vector<std::string> inside = beforeInside;
    if (c.target[0] != '\0' && std::find(inside.begin(), inside.end(), std::string(c.target).substr(5)) == inside.end()) {
      inside.push_back(std::string(c.target).substr(5));
      std::sort(inside.begin(), inside.end());
    }
    EXPECT_EQ(place.Entries("echt"), inside);
  }
}

// A link into a folder without write permission: the save fails as a save
// into that folder does, names where the link leads, and leaves the link and
// its file as they were.
TEST_F(SceneFileIoTest, ASaveThroughALinkIntoAnUnwritableFolderFails) {
  const std::string locked = folder.Path("gesperrt");
  ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
  const Bytes old = ValidScene();
  testing::WriteFile(locked + "/szene.brakovel", old);
  const std::string link = folder.Path("link.brakovel");
  ASSERT_EQ(::symlink("gesperrt/szene.brakovel", link.c_str()), 0);
  ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
  const int outcome = WithoutRoot([&] {
    const SceneResult result = SaveScene(link, world, {});
    return result.fault == SceneFault::WriteFailed && result.reason == SceneReason::CannotCreate &&
           result.error == EACCES && result.linkTarget == locked + "/szene.brakovel";
  });
  if (outcome == 2) {
    GTEST_SKIP() << "running as root without the right to give it up";
  }
  EXPECT_EQ(outcome, 0);
  EXPECT_EQ(testing::ReadFile(locked + "/szene.brakovel"), old);
  std::error_code error;
  EXPECT_EQ(std::filesystem::read_symlink(link, error).string(), "gesperrt/szene.brakovel");
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"gesperrt", "link.brakovel"}));
}

TEST_F(SceneFileIoTest, SavingOverAFileKeepsItsPermissions) {
  const std::string path = folder.Path("privat.brakovel");
  testing::WriteFile(path, {1, 2, 3});
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(SaveScene(path, world, {}).Ok());
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640U);
  EXPECT_TRUE(ReadScene(path, 1).result.Ok());
}

}  // namespace
}  // namespace brakovel
