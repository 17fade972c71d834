#include "scene/UndoHistory.h"

#include <utility>

namespace brakovel {

UndoHistory::UndoHistory(std::size_t maxSteps, std::size_t maxBytes) : maxSteps_(maxSteps), maxBytes_(maxBytes) {}

void UndoHistory::Record(World& world) { pending_ = CaptureWorld(world); }

bool UndoHistory::Commit(World& world) {
  if (!pending_) {
    return false;
  }
  WorldState before = std::move(*pending_);
  pending_.reset();
  if (SameWorld(world, before)) {
    return false;
  }
  while (!redo_.empty()) {
    Pop(redo_);
  }
  Push(undo_, std::move(before));
  Trim();
  return true;
}

bool UndoHistory::Undo(World& world) { return Step(undo_, redo_, world); }

bool UndoHistory::Redo(World& world) { return Step(redo_, undo_, world); }

// The world as it stands goes onto the other list, so the step can be walked back.
bool UndoHistory::Step(std::vector<WorldState>& from, std::vector<WorldState>& to, World& world) {
  pending_.reset();
  if (from.empty()) {
    return false;
  }
  Push(to, CaptureWorld(world));
  const WorldState state = Pop(from);
  RestoreWorld(world, state);
  Trim();
  return true;
}

void UndoHistory::Push(std::vector<WorldState>& steps, WorldState state) {
  bytes_ += brakovel::BytesHeld(state);
  steps.push_back(std::move(state));
}

WorldState UndoHistory::Pop(std::vector<WorldState>& steps) {
  WorldState state = std::move(steps.back());
  steps.pop_back();
  bytes_ -= brakovel::BytesHeld(state);
  return state;
}

// The oldest undo steps go first; only when they are all gone (a redo list
// alone past the bound) do the furthest redo steps follow.
void UndoHistory::Trim() {
  const auto drop = [&](std::vector<WorldState>& steps, std::size_t kept) {
    std::size_t dropped = 0;
    while (dropped < steps.size() && (kept + steps.size() - dropped > maxSteps_ || bytes_ > maxBytes_)) {
      bytes_ -= brakovel::BytesHeld(steps[dropped]);
      ++dropped;
    }
    steps.erase(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(dropped));
  };
  drop(undo_, redo_.size());
  drop(redo_, undo_.size());
}

}  // namespace brakovel
