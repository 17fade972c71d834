/*
 * Runs loading and saving against real files in a temporary folder and checks what is left after a
 * failure: the German message, the world, the undo history and the folder's contents. Loading is
 * tested with a table of bad files. Saving is tested by handing SaveScene a file system object
 * whose calls fail at a chosen step, and with paths and permissions that make the system itself
 * refuse. Two tests fork, so that a dying process or one that gives up root is not the test runner
 * itself.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "scene/SceneFile.h"
#include "scene/SceneFormat.h"
#include "scene/UndoHistory.h"
#include "scene/WorldState.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/Scenes.h"
#include "world/Validate.h"

namespace brakovel {
namespace {

namespace fmt = scene_format;
using testing::WorldFixture;

using Bytes = std::vector<unsigned char>;

// A small valid scene: links (some dangling), debris with expiry times.
Bytes ValidScene() {
  // This scene is built apart from the fixture's world and differs from it, so the tests can tell
  // an old file's contents from the world being saved.
  WorldFixture fixture(9);
  fixture.ticks.ticks = 2000;
  testing::BuildRandomScene(fixture, 9, 30);
  return EncodeScene(fixture.world, {10, -20, 1});
}

// The scene with one change made to its decompressed payload, rewrapped with
// a correct checksum, so that only the reader's range checks can catch it.
Bytes Patched(const std::function<void(Bytes&)>& change) {
  // The scene is built anew for each call, so a change never carries over into the next case.
  Bytes payload = testing::Unwrap(ValidScene());
  change(payload);
  return testing::Wrap(payload);
}

// Index of the first particle with a taken link slot 0.
std::size_t LinkedParticle(const Bytes& payload) {
  // The lowest mask bit belongs to slot 0. The index counts from 0, whereas the messages count
  // from 1.
  for (std::size_t i = 0; i < testing::PayloadCount(payload); ++i) {
    if ((testing::GetColumn(payload, fmt::kLinkMask, i) & 1U) != 0) {
      return i;
    }
  }
  // The failure is recorded without leaving the function, so the callers go on with index 0.
  ADD_FAILURE() << "no linked particle";
  return 0;
}

// Inheriting from WorldFixture makes its world and ticks plain members in the test bodies.
// GoogleTest builds a new object for each test, so no test sees the world or the folder of
// another.
class SceneFaultTest : public ::testing::Test, protected WorldFixture {
 protected:
  // The base class is complete before this body runs, which is why the object can be passed on as
  // a WorldFixture and filled here.
  SceneFaultTest() {
    ticks.ticks = 300;
    testing::BuildRandomScene(*this, 5, 12);
  }
  // The files of one test share this folder, so the cases of a table need names of their own or
  // must write their file again.
  testing::TemporaryFolder folder;
};

// Every kind of bad file: one message naming the file and the reason, the
// world as it was, and no undo step.
TEST_F(SceneFaultTest, EveryBadFileLeavesTheWorldAsItWas) {
  const Bytes valid = ValidScene();
  // Keeps the first bytes of the valid file, as if the rest had never been written.
  const auto cut = [&](std::size_t keep) { return Bytes(valid.begin(), valid.begin() + static_cast<long>(keep)); };
  const auto flipped = [&](std::size_t at) {
    Bytes bytes = valid;
    // XOR with one bit is certain to change the byte.
    bytes[at] ^= 0x10U;
    return bytes;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The file is made by a function and not given as bytes, because some cases need a folder, a
  // pipe, a huge file or nothing at all at the path.
  struct Case {
    std::string name;
    std::function<void(const std::string& path)> make;  // nothing made: the file is missing
    SceneFault fault;
    std::string reason;  // part of the message
  };
  const auto file = [](Bytes bytes) {
    // The bytes are captured by value, since the returned function is called long after this
    // lambda's argument is gone.
    return [bytes](const std::string& path) { testing::WriteFile(path, bytes); };
  };
  // The change is applied while the table is being built; running the case only writes the
  // finished bytes.
  const auto payload = [&](std::function<void(Bytes&)> change) { return file(Patched(change)); };
  // The last entry of a case is a piece of the German message, so rewording a message in the
  // loader means changing it here too. The pipe has no writer: a plain blocking open for reading
  // would wait forever, so a loader that does not look at the kind of file first would hang this
  // test.
  const std::vector<Case> cases = {
      {"missing", [](const std::string&) {}, SceneFault::Missing, "gibt es nicht"},
      {"a folder", [](const std::string& path) { ::mkdir(path.c_str(), 0755); }, SceneFault::Unreadable, "Ordner"},
      {"a named pipe does not hold the program", [](const std::string& path) { ::mkfifo(path.c_str(), 0644); },
       SceneFault::Unreadable, "keine gewöhnliche Datei"},
      {"larger than any scene",
       [](const std::string& path) {
         // An empty file is stretched to 2^32 bytes, 4 GiB, without writing them; on file systems
         // with sparse files this takes hardly any space. The assertion leaves only this lambda,
         // not the test.
         testing::WriteFile(path, {});
         ASSERT_EQ(::truncate(path.c_str(), off_t{1} << 32), 0);
       },
       SceneFault::OutOfRange, "größer als jede Szene"},
      {"empty", file({}), SceneFault::Truncated, "unvollständig"},
      {"text", file({'h', 'a', 'l', 'l', 'o', '\n'}), SceneFault::NotAScene, "keine Brakovel-Szene"},
      {"half the magic", file(cut(5)), SceneFault::Truncated, "unvollständig"},
      {"the header only", file(cut(12)), SceneFault::Truncated, "unvollständig"},
      {"cut in the frame header", file(cut(14)), SceneFault::Truncated, "unvollständig"},
      {"cut in the middle", file(cut(valid.size() / 2)), SceneFault::Truncated, "unvollständig"},
      {"cut in the checksum", file(cut(valid.size() - 1)), SceneFault::Truncated, "unvollständig"},
      {"version 2", file(testing::Wrap(testing::Unwrap(valid), true, 2)), SceneFault::WrongVersion, "Format 2"},
      {"version 0", file(testing::Wrap(testing::Unwrap(valid), true, 0)), SceneFault::WrongVersion, "Format 0"},
      {"checksum damaged", file(flipped(valid.size() - 2)), SceneFault::Corrupted, "Prüfsumme"},
      {"data damaged", file(flipped(valid.size() / 2)), SceneFault::Corrupted, "beschädigt"},
      {"frame magic damaged", file(flipped(13)), SceneFault::Corrupted, "beschädigt"},
      {"trailing data", file([&] {
         // The added byte lies behind a complete frame, so the checksum is still right.
         Bytes bytes = valid;
         bytes.push_back(0);
         return bytes;
       }()),
       SceneFault::Corrupted, "nach dem Ende"},
      {"frame without checksum", file(testing::Wrap(testing::Unwrap(valid), false)), SceneFault::Corrupted,
       "Prüfsumme"},
      {"more particles than the world holds", file(testing::Wrap([] {
         // A bare header claims 1,000,001 particles, one more than allowed, so no large payload is
         // needed to reach the limit.
         Bytes header(fmt::kPayloadHeaderBytes, 0);
         testing::SetHeader(header, 0, 1'000'001);
         testing::SetHeader(header, 4, 1);
         return header;
       }())),
       SceneFault::OutOfRange, "höchstens 1000000"},
      {"length does not match the count", payload([](Bytes& p) { p.pop_back(); }), SceneFault::Corrupted, "Länge"},
      {"payload shorter than its header", file(testing::Wrap(Bytes(7, 0))), SceneFault::Corrupted, "Kopf"},
      {"id counter 0", payload([](Bytes& p) { testing::SetHeader(p, 4, 0); }), SceneFault::OutOfRange,
       "Id-Zähler"},
      {"gravity flag 2", payload([](Bytes& p) { testing::SetHeader(p, 16, 2); }), SceneFault::OutOfRange,
       "Schwerkraft"},
      {"pan beyond the limit", payload([](Bytes& p) { testing::SetHeader(p, 8, (1U << 30) + 1); }),
       SceneFault::OutOfRange, "verschoben"},
      {"negative pan beyond the limit",
       payload([](Bytes& p) { testing::SetHeader(p, 12, static_cast<std::uint32_t>(-(1 << 30) - 1)); }),
       SceneFault::OutOfRange, "verschoben"},
      {"id 0", payload([](Bytes& p) { testing::SetColumn(p, fmt::kIdStep, 0, 0); }), SceneFault::OutOfRange,
       "Teilchen 1 hat die Id 0"},
      {"id from the counter's future",
       payload([](Bytes& p) {
         // The last particle is chosen because no later id is built on its step.
         const std::uint32_t count = testing::PayloadCount(p);
         testing::SetColumn(p, fmt::kIdStep, count - 1, testing::GetColumn(p, fmt::kIdStep, count - 1) + 1000000);
       }),
       SceneFault::OutOfRange, "erlaubt sind"},
      {"an id twice",
       payload([](Bytes& p) {
         // The second particle repeats the first one's id; the 1 added to the next step keeps the
         // later ids in place where the step taken away was 1.
         testing::SetColumn(p, fmt::kIdStep, 1, 0);
         testing::SetColumn(p, fmt::kIdStep, 2, testing::GetColumn(p, fmt::kIdStep, 2) + 1);
       }),
       SceneFault::OutOfRange, "zweimal"},
      {"link id beyond the counter",
       payload([](Bytes& p) { testing::SetColumn(p, fmt::kLinkStep0, LinkedParticle(p), 5000000); }),
       SceneFault::OutOfRange, "Verbindungsplatz 1 nennt die Id"},
      {"negative link id",
       payload([](Bytes& p) {
         // The cast wraps the negative step to an unsigned column value. The minus sign expected
         // in the message shows that the resulting id is read as signed again.
         testing::SetColumn(p, fmt::kLinkStep0, LinkedParticle(p), static_cast<std::uint32_t>(-10000000));
       }),
       SceneFault::OutOfRange, "nennt die Id -"},
      {"slot marked taken that holds 0",
       payload([](Bytes& p) {
         // Adds up the steps to get the particle's own id, then stores its negative as the link
         // step, so that the partner's id comes out as exactly 0.
         const std::size_t i = LinkedParticle(p);
         std::uint32_t id = 0;
         for (std::size_t k = 0; k <= i; ++k) {
           id += testing::GetColumn(p, fmt::kIdStep, k);
         }
         testing::SetColumn(p, fmt::kLinkStep0, i, 0U - id);
       }),
       SceneFault::OutOfRange, "nennt die Id 0"},
      {"a particle linked to itself", payload([](Bytes& p) { testing::SetColumn(p, fmt::kLinkStep0, LinkedParticle(p), 0); }),
       SceneFault::OutOfRange, "mit sich selbst"},
      {"one partner in two slots",
       payload([](Bytes& p) {
         // Equal steps in two slots of one particle mean equal partners; the mask bit has to be
         // set as well, or the second slot would count as free.
         const std::size_t i = LinkedParticle(p);
         testing::SetColumn(p, fmt::kLinkMask, i, testing::GetColumn(p, fmt::kLinkMask, i) | 2U);
         testing::SetColumn(p, fmt::kLinkStep0 + 1, i, testing::GetColumn(p, fmt::kLinkStep0, i));
       }),
       SceneFault::OutOfRange, "denselben Partner"},
      {"a free slot naming a partner",
       payload([](Bytes& p) {
         // The step is left in place, so the slot is marked free but still leads to a partner.
         const std::size_t i = LinkedParticle(p);
         testing::SetColumn(p, fmt::kLinkMask, i, testing::GetColumn(p, fmt::kLinkMask, i) & ~1U);
       }),
       SceneFault::OutOfRange, "frei"},
      {"thirteen slots", payload([](Bytes& p) { testing::SetColumn(p, fmt::kLinkMask, 0, 1U << 12); }),
       SceneFault::OutOfRange, "mehr als 12"},
      {"NaN position", payload([&](Bytes& p) { testing::SetColumn(p, fmt::kX, 3, testing::FloatBits(nan)); }),
       SceneFault::OutOfRange, "Teilchen 4 hat eine nicht endliche"},
      {"infinite velocity", payload([&](Bytes& p) { testing::SetColumn(p, fmt::kVy, 0, testing::FloatBits(-inf)); }),
       SceneFault::OutOfRange, "nicht endliche"},
      {"NaN rest length in a free slot",
       payload([&](Bytes& p) { testing::SetColumn(p, fmt::kRestLength0 + 11, 0, testing::FloatBits(nan)); }),
       SceneFault::OutOfRange, "Ruhelänge"},
      {"expiry of an unknown kind", payload([](Bytes& p) { testing::SetColumn(p, fmt::kExpiryKind, 2, 2); }),
       SceneFault::OutOfRange, "Teilchen 3 hat eine ungültige Ablaufzeit"},
      {"a positive time stored as an absolute one",
       payload([](Bytes& p) {
         // Kind and value are set together, so the result does not hang on what the random scene
         // gave this particle.
         testing::SetColumn(p, fmt::kExpiryKind, 0, 0);
         testing::SetColumn(p, fmt::kExpiryValue, 0, 100);
       }),
       SceneFault::OutOfRange, "Ablaufzeit"},
  };
  // The running number gives each case its own path. The case of the missing file needs this,
  // because a file left by another case would be found there.
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.Path("fall-" + std::to_string(index++) + ".brakovel");
    c.make(path);
    // The world is captured again before each load, so a case that did change it does not make the
    // following ones fail too.
    const WorldState before = CaptureWorld(world);
    UndoHistory history;
    const SceneLoad load = LoadScene(path, world, &history);
    EXPECT_EQ(load.status.fault, c.fault) << load.status.message;
    // The path must stand between German quotation marks, low at the start and high at the end,
    // and not just somewhere in the text.
    EXPECT_NE(load.status.message.find("\u201E" + path + "\u201C"), std::string::npos) << load.status.message;
    EXPECT_NE(load.status.message.find(c.reason), std::string::npos) << load.status.message;
    EXPECT_EQ(load.status.message.find('\n'), std::string::npos) << "one line";
    testing::ExpectSameWorld(world, before);
    // A world equal to the captured one should also pass the world's own validation, which returns
    // an empty text when it finds nothing.
    EXPECT_EQ(ValidateWorld(world), "");
    // A step recorded for a failed load would give the user an undo that changes nothing.
    EXPECT_EQ(history.UndoSteps(), 0U);
  }
}

// A file system whose calls fail where the test says.
class FailingFileSystem : public SaveFileSystem {
 public:
  // None, Sync and Rename still write in halves, because the halving in Write applies to them too.
  // ShortWrites writes in small pieces but never fails by itself.
  enum class Step { None, WriteHalfway, Sync, Rename, ShortWrites, ExitHalfway };
  explicit FailingFileSystem(Step step) : step_(step) {}
  // Apart from ShortWrites, each call passes on only half of what it is given, so a save needs
  // more than one call and there is a middle in which it can fail.
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    if (step_ == Step::ShortWrites) {
      // At most 1000 bytes are written per call: 2500 bytes take three calls of 1000, 1000 and
      // 500.
      return SaveFileSystem::Write(fd, data, std::min<std::size_t>(size, 1000));
    }
    // The first call goes through, since nothing is written yet. From the second on the save fails
    // or the process ends, with part of the data already in the file.
    if ((step_ == Step::WriteHalfway || step_ == Step::ExitHalfway) && written_ > 0) {
      if (step_ == Step::ExitHalfway) {
        ::_exit(0);  // the process dies in the middle of the save
      }
      // Like a system call, the failing methods set errno and return -1, so the caller can treat
      // them as real errors.
      errno = ENOSPC;
      return -1;
    }
    // Rounding up matters at the end: a single remaining byte gives (1 + 1) / 2 = 1. Rounded down
    // it would be 0, and a caller repeating until nothing is left would make no progress.
    const ssize_t done = SaveFileSystem::Write(fd, data, (size + 1) / 2);
    // A failed write returns -1, which must not be added to an unsigned count.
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
  // Tells the first write from later ones. It is never reset, so each save that should fail
  // halfway needs a new object.
  std::size_t written_ = 0;
};

// A save that fails at any step reports it and leaves the old file whole
// and no temporary file behind.
TEST_F(SceneFaultTest, AFailedSaveLeavesTheOldFileWhole) {
  using Step = FailingFileSystem::Step;
  const std::string path = folder.Path("alt.brakovel");
  // The contents of the old file come from another scene than the fixture's world, so a file
  // replaced by mistake would be noticed.
  const Bytes old = ValidScene();
  struct Case {
    const char* name;
    Step step;
    const char* reason;
  };
  const Case cases[] = {
      {"write fails halfway", Step::WriteHalfway, "Schreiben fehlgeschlagen"},
      {"flush to disk fails", Step::Sync, "Datenträger"},
      {"rename fails", Step::Rename, "Ersetzen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old file is written again for each case, so a failure in one does not spoil the next.
    testing::WriteFile(path, old);
    FailingFileSystem fileSystem(c.step);
    const SceneStatus status = SaveScene(path, world, {}, fileSystem);
    EXPECT_EQ(status.fault, SceneFault::WriteFailed);
    EXPECT_NE(status.message.find("\u201E" + path + "\u201C"), std::string::npos) << status.message;
    EXPECT_NE(status.message.find(c.reason), std::string::npos) << status.message;
    EXPECT_EQ(testing::ReadFile(path), old);
    // The exact list of entries shows that the temporary file has been removed as well.
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"alt.brakovel"});
  }
}

// A write that takes only part of the data is no error, so SaveScene has to go on with the rest.
// Loading the file into a second world and comparing shows that no piece was lost or doubled.
TEST_F(SceneFaultTest, ShortWritesStillSaveTheWholeScene) {
  const std::string path = folder.Path("kurz.brakovel");
  FailingFileSystem fileSystem(FailingFileSystem::Step::ShortWrites);
  const WorldState before = CaptureWorld(world);
  ASSERT_TRUE(SaveScene(path, world, {}, fileSystem).Ok());
  WorldFixture loaded;
  // The second world gets the same clock before loading, so that expiry times that depend on it
  // can come out equal.
  loaded.ticks.ticks = ticks.ticks;
  ASSERT_TRUE(LoadScene(path, loaded.world).status.Ok());
  testing::ExpectSameWorld(loaded.world, before);
}

// The process ends in the middle of writing: the old file is still whole
// and loads; only the hidden temporary file is left.
TEST_F(SceneFaultTest, ASaveInterruptedHalfwayLeavesTheOldFileWhole) {
  const std::string path = folder.Path("alt.brakovel");
  const Bytes old = ValidScene();
  testing::WriteFile(path, old);
  // The child works on a copy of the world and the paths but on the same folder on disk, which the
  // parent examines afterwards.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child ends with _exit inside the second write, so no destructors run in it, neither
    // those of the save nor that of the folder the parent still needs.
    FailingFileSystem fileSystem(FailingFileSystem::Step::ExitHalfway);
    SaveScene(path, world, {}, fileSystem);
    ::_exit(1);  // not reached: the save dies halfway
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // Status 0 comes from the exit inside Write. A 1 would mean that SaveScene returned and the
  // interruption never took place.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testing::ReadFile(path), old);
  EXPECT_TRUE(ReadScene(path, 1).status.Ok());
  const std::vector<std::string> entries = folder.Entries();
  // This has to be an ASSERT, because the next line reads the first entry.
  ASSERT_EQ(entries.size(), 2U);
  // Searching backwards from position 0 can only match at the start, so this tests the prefix;
  // what follows it in the temporary name is left open.
  EXPECT_EQ(entries[0].rfind(".alt.brakovel.tmp-", 0), 0U) << entries[0];
}

// Saves that cannot even start: a message naming the file, nothing written.
TEST_F(SceneFaultTest, SavingWhereNoFileCanBeWrittenFails) {
  testing::WriteFile(folder.Path("datei"), {1});
  ::mkdir(folder.Path("ordner").c_str(), 0755);
  // The file in the folder shows at the end that the folder was neither replaced nor emptied.
  testing::WriteFile(folder.Path("ordner/inhalt"), {1});
  const std::string cases[] = {
      folder.Path("fehlt/szene.brakovel"),  // no such folder
      folder.Path("datei/szene.brakovel"),  // the folder is a file
      folder.Path("ordner"),                // the target is a folder with contents
      folder.Path("ordner/"),               // no file name
  };
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    const SceneStatus status = SaveScene(path, world, {});
    EXPECT_EQ(status.fault, SceneFault::WriteFailed);
    EXPECT_NE(status.message.find(path), std::string::npos) << status.message;
  }
  // Only what was set up above may be there, so a temporary file left by one of the failed saves
  // would show up here.
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"datei", "ordner"}));
  EXPECT_EQ(testing::ReadFile(folder.Path("ordner/inhalt")), Bytes{1});
}

// A folder without write permission. Root writes everywhere, so as root the
// save runs in a child process that has given up root.
TEST_F(SceneFaultTest, SavingIntoAnUnwritableFolderFails) {
  const std::string locked = folder.Path("gesperrt");
  ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
  const std::string path = locked + "/szene.brakovel";
  const Bytes old = ValidScene();
  // The old file must be written before the folder is locked, as no file can be created in it
  // afterwards.
  testing::WriteFile(path, old);
  // Creating or renaming a file needs write permission on the folder, whatever the permissions of
  // the file that is already there.
  ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  // The outer folder must be open to others, or the child could no longer reach the locked folder
  // after changing its user and would fail for the wrong reason.
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed first, because a process that has given up root may no longer change
    // it.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(2);
    }
    // Expectations that fail in the child would not reach the parent's results, so the outcome
    // travels as an exit status: 0 for the expected failure and message, 1 for anything else, 2 if
    // root could not be given up.
    const SceneStatus status = SaveScene(path, world, {});
    const bool named = status.message.find("keine Datei anlegen") != std::string::npos;
    ::_exit(status.fault == SceneFault::WriteFailed && named ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) {
    GTEST_SKIP() << "running as root without the right to give it up";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testing::ReadFile(path), old);
}

// Saving replaces the file by renaming a new one over it, and a new file starts with permissions
// of its own, so the old ones have to be carried over. Without that, a private file could become
// readable to others by being saved.
TEST_F(SceneFaultTest, SavingOverAFileKeepsItsPermissions) {
  const std::string path = folder.Path("privat.brakovel");
  testing::WriteFile(path, {1, 2, 3});
  // The mode is set explicitly because the one a new file gets depends on the umask of the
  // process.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(SaveScene(path, world, {}).Ok());
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the bits for the kind of file and keeps the permission bits.
  EXPECT_EQ(info.st_mode & 07777, 0640U);
  // The old three bytes were no scene, so a successful read shows that the contents really were
  // replaced.
  EXPECT_TRUE(ReadScene(path, 1).status.Ok());
}

}  // namespace
}  // namespace brakovel
