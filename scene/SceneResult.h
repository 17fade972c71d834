#pragma once

#include <cstdint>
#include <string>

namespace brakovel {

enum class SceneFault {
  None,
  Missing,       // no such file
  Unreadable,    // it exists but cannot be read
  NotAScene,     // another kind of file
  WrongVersion,  // a scene of a format version this program does not read
  Truncated,     // ends too early
  Corrupted,     // checksum or structure wrong
  OutOfRange,    // well formed, but holds what no world can hold
  OutOfMemory,   // the memory to read it could not be had
  WriteFailed,   // a save that did not complete; the old file is whole
};

// What exactly was found; the fields of SceneResult it fills are named.
enum class SceneReason {
  None,
  // Reading the file.
  NoSuchFile,
  CannotOpen,          // error
  CannotRead,          // error
  IsFolder,
  NotRegularFile,
  FileTooLarge,        // value: its size in bytes
  FileGrewTooLarge,    // it grew while it was read
  OutOfMemory,
  // The file's bytes.
  NotAScene,
  Truncated,
  WrongVersion,        // value: the file's version, limit: the newest one read
  FrameHeaderInvalid,
  FrameWithoutChecksum,
  FrameWithoutLength,
  FrameTooLarge,       // limit: the most particles a world holds
  ChecksumWrong,
  FrameDamaged,
  MoreDataThanDeclared,
  DataAfterEnd,
  FrameLengthWrong,
  PayloadHeaderShort,
  TooManyParticles,    // value: the count, limit: the most a world holds
  LengthDoesNotMatchCount,
  IdCounterOutOfRange, // value
  PanBeyondLimit,
  GravityFlagOutOfRange,  // value
  ZoomOutOfRange,         // value
  InvalidExpiry,          // particle
  IdOutOfRange,           // particle, value: the id, limit: the largest allowed
  NonFiniteMotion,        // particle
  TooManyLinkSlots,       // particle, limit: the slots a particle has
  NonFiniteRestLength,    // particle, slot
  FreeSlotNamesPartner,   // particle, slot
  PartnerOutOfRange,      // particle, slot, value: the partner's id, limit: the largest allowed
  LinkedToItself,         // particle, slot
  SamePartnerTwice,       // particle, slot, value: the slot that named it first
  IdTwice,                // value: the id
  // Saving.
  NoFileName,
  CannotCreate,           // error
  WriteFailed,            // error
  SyncFailed,             // error
  CloseFailed,            // error
  RenameFailed,           // error
  LinkLoop,               // error: the links lead round in a circle
  LinkFolderMissing,      // error: a link names a file in no folder there is
};

// The outcome of reading, decoding or saving a scene: the fault and what
// exactly caused it, without words, so that the caller can tell the user.
struct SceneResult {
  SceneFault fault = SceneFault::None;
  SceneReason reason = SceneReason::None;
  std::int64_t particle = 0;  // 1-based position in the file
  int slot = 0;               // 1-based link slot
  std::int64_t value = 0;
  std::int64_t limit = 0;
  int error = 0;              // errno of the call that failed
  std::string linkTarget;     // a save through a link: the file it went for
  bool Ok() const { return fault == SceneFault::None; }
};

inline SceneResult SceneFailure(SceneFault fault, SceneReason reason, int error = 0) {
  SceneResult result;
  result.fault = fault;
  result.reason = reason;
  result.error = error;
  return result;
}

}  // namespace brakovel
