#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "scene/WorldState.h"
#include "world/World.h"

namespace brakovel {

// Whole world states before each action, bounded in count and in memory; the
// oldest go first. Pan, gravity, the running state and selections are not
// part of a step.
class UndoHistory {
 public:
  static constexpr std::size_t kMaxSteps = 64;
  static constexpr std::size_t kMaxBytes = std::size_t{256} << 20U;

  explicit UndoHistory(std::size_t maxSteps = kMaxSteps, std::size_t maxBytes = kMaxBytes);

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
  // Memory held by the steps, the bound's measure.
  std::size_t BytesHeld() const { return bytes_; }

 private:
  bool Step(std::vector<WorldState>& from, std::vector<WorldState>& to, World& world);
  void Push(std::vector<WorldState>& steps, WorldState state);
  WorldState Pop(std::vector<WorldState>& steps);
  void Trim();

  std::size_t maxSteps_;
  std::size_t maxBytes_;
  std::vector<WorldState> undo_;  // oldest first
  std::vector<WorldState> redo_;  // the next redo last
  std::optional<WorldState> pending_;
  std::size_t bytes_ = 0;
};

}  // namespace brakovel
