#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "world/World.h"

namespace brakovel {

// World states before each action, bounded in count and in memory; the
// oldest go first. Pan, gravity, the running state and selections are not
// part of a step.
//
// A state is taken whole (200 bytes a particle), which is quick, and packed
// on a thread of the history's own (about 16 bytes a particle), so that an
// action in a large world does not wait for the packing. An operation that
// adds a step first waits until the step added before it is packed; the
// memory bound counts each step from then on, so the history may hold one
// step more than its bytes allow until the next operation.
class UndoHistory {
 public:
  static constexpr std::size_t kMaxSteps = 64;
  static constexpr std::size_t kMaxBytes = std::size_t{256} << 20U;

  explicit UndoHistory(std::size_t maxSteps = kMaxSteps, std::size_t maxBytes = kMaxBytes);
  ~UndoHistory();
  UndoHistory(const UndoHistory&) = delete;
  UndoHistory& operator=(const UndoHistory&) = delete;

  // Call right before an action that may change the world...
  void Record(World& world);
  // ...and right after it: when the world changed, the state from Record
  // becomes an undo step and the redo steps are dropped; otherwise nothing
  // changes, so a click that did nothing keeps the redo steps. True when the
  // world changed.
  bool Commit(World& world);

  // Restores the state before the last action; false when there is none.
  bool Undo(World& world);
  // Restores the state an undo was made from; false when there is none.
  bool Redo(World& world);

  std::size_t UndoSteps() const { return undo_.size(); }
  std::size_t RedoSteps() const { return redo_.size(); }
  // Memory held by the packed steps, the bound's measure.
  std::size_t BytesHeld() const { return bytes_; }
  // Waits until the latest step is packed, and holds the bounds with it counted.
  void FinishPacking();

 private:
  struct State;
  using Steps = std::deque<std::unique_ptr<State>>;

  std::unique_ptr<State> Take(World& world);
  bool Step(Steps& from, Steps& to, World& world);
  void Add(Steps& steps, std::unique_ptr<State> state, int worldCount);
  // Waits for the packing and counts the step.
  void Settle();
  void Trim();
  // The packing thread's loop.
  void Pack();

  std::size_t maxSteps_;
  std::size_t maxBytes_;
  Steps undo_;  // oldest first
  Steps redo_;  // the next redo last
  std::unique_ptr<State> pending_;
  std::size_t bytes_ = 0;
  // The step being packed, not yet counted in bytes_.
  State* packing_ = nullptr;

  // Shared with the packing thread.
  std::mutex mutex_;
  std::condition_variable changed_;
  State* job_ = nullptr;
  bool stopping_ = false;
  // A whole state's buffer kept for the next one, with room for `spareRoom_` particles.
  std::unique_ptr<Particle[]> spare_;
  int spareRoom_ = 0;
  int worldCount_ = 0;  // the world's particles at the last operation
  std::thread packer_;  // started with the first step
};

}  // namespace brakovel
