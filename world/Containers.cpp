#include "world/Containers.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

#include "platform/Assert.h"

namespace brakovel {

// --- ParticleSequence ---

ParticleSequence::Node* ParticleSequence::Allocate() {
  Node* node = freeList_;
  if (node != nullptr) {
    freeList_ = node->next;
  } else {
    if (usedInLastChunk_ == kChunkSize) {
      chunks_.push_back(std::make_unique<Node[]>(kChunkSize));
      usedInLastChunk_ = 0;
    }
    node = &chunks_.back()[usedInLastChunk_++];
  }
  *node = Node{};
  return node;
}

void ParticleSequence::Release(Node* node) {
  node->next = freeList_;
  freeList_ = node;
}

void ParticleSequence::Clear() {
  Node* node = head_;
  while (node != nullptr) {
    Node* next = node->next;
    Release(node);
    node = next;
  }
  head_ = tail_ = current_ = nullptr;
  currentIndex_ = -1;
  count_ = 0;
  ++version_;
  byId_.clear();
}

void ParticleSequence::Rewind() {
  current_ = nullptr;
  currentIndex_ = -1;
}

bool ParticleSequence::Advance() {
  if (current_ == nullptr) {
    if (head_ == nullptr) {
      return false;
    }
    current_ = head_;
    currentIndex_ = 0;
    return true;
  }
  if (current_->next == nullptr) {
    return false;
  }
  current_ = current_->next;
  if (currentIndex_ != kUnknownIndex) {
    ++currentIndex_;
  }
  return true;
}

int ParticleSequence::CurrentIndex() {
  if (current_ == nullptr) {
    return -1;
  }
  if (currentIndex_ == kUnknownIndex) {
    int index = 0;
    for (const Node* node = head_; node != current_; node = node->next) {
      ++index;
    }
    currentIndex_ = index;
  }
  BRAKOVEL_ASSERT(currentIndex_ >= 0 && currentIndex_ < count_);
  return currentIndex_;
}

bool ParticleSequence::SelectIndex(int position) {
  if (position < 0 || position >= count_) {
    Rewind();
    return false;
  }
  // Start from whichever of the first, the last and the current element is nearest.
  Node* node = head_;
  int index = 0;
  if (count_ - 1 - position < position) {
    node = tail_;
    index = count_ - 1;
  }
  const int known = current_ != nullptr ? CurrentIndex() : -1;
  if (known >= 0 && std::abs(known - position) < std::abs(index - position)) {
    node = current_;
    index = known;
  }
  while (index < position) {
    node = node->next;
    ++index;
  }
  while (index > position) {
    node = node->prev;
    --index;
  }
  current_ = node;
  currentIndex_ = position;
  return true;
}

Particle& ParticleSequence::InsertAfterCurrent() {
  Node* node = Allocate();
  if (current_ == nullptr) {
    node->next = head_;
    if (head_ != nullptr) {
      head_->prev = node;
    } else {
      tail_ = node;
    }
    head_ = node;
    currentIndex_ = 0;
  } else {
    node->prev = current_;
    node->next = current_->next;
    if (current_->next != nullptr) {
      current_->next->prev = node;
    } else {
      tail_ = node;
    }
    current_->next = node;
    if (currentIndex_ != kUnknownIndex) {
      ++currentIndex_;
    }
  }
  current_ = node;
  ++count_;
  ++version_;
  return node->value;
}

void ParticleSequence::DeleteCurrent() {
  Node* node = current_;
  if (node == nullptr) {
    return;
  }
  if (node->prev != nullptr) {
    node->prev->next = node->next;
  } else {
    head_ = node->next;
  }
  if (node->next != nullptr) {
    node->next->prev = node->prev;
  } else {
    tail_ = node->prev;
  }
  const auto indexed = byId_.find(node->value.id);
  if (indexed != byId_.end() && indexed->second == node) {
    byId_.erase(indexed);
  }
  current_ = node->prev;
  if (current_ == nullptr) {
    currentIndex_ = -1;
  } else if (currentIndex_ != kUnknownIndex) {
    --currentIndex_;
  }
  --count_;
  ++version_;
  BRAKOVEL_ASSERT(count_ >= 0 && (count_ == 0) == (head_ == nullptr));
  Release(node);
}

void ParticleSequence::MakeCurrent(Particle* element) {
  BRAKOVEL_ASSERT(element == nullptr || count_ > 0);
  current_ = element != nullptr ? NodeOf(element) : nullptr;
  currentIndex_ = element != nullptr ? kUnknownIndex : -1;
}

void ParticleSequence::IndexId(Particle& element) { byId_[element.id] = NodeOf(&element); }

Particle* ParticleSequence::FindById(ParticleId id) const {
  const auto found = byId_.find(id);
  return found != byId_.end() ? &found->second->value : nullptr;
}

std::string ParticleSequence::Validate() const {
  if ((head_ == nullptr) != (tail_ == nullptr)) {
    return "only one of head and tail is set";
  }
  if (head_ != nullptr && head_->prev != nullptr) {
    return "the head has a predecessor";
  }
  int walked = 0;
  int cursorAt = -1;
  std::unordered_set<const Node*> inSequence;
  for (const Node* node = head_; node != nullptr; node = node->next) {
    if (walked == count_) {
      return "the forward walk runs past the count of " + std::to_string(count_);
    }
    if (node->next != nullptr ? node->next->prev != node : tail_ != node) {
      return "the link after position " + std::to_string(walked) + " does not lead back";
    }
    if (node == current_) {
      cursorAt = walked;
    }
    inSequence.insert(node);
    ++walked;
  }
  if (walked != count_) {
    return "the forward walk finds " + std::to_string(walked) + " particles, the count says " + std::to_string(count_);
  }
  if (current_ != nullptr && cursorAt < 0) {
    return "the cursor names a particle outside the sequence";
  }
  if (currentIndex_ != kUnknownIndex && currentIndex_ != cursorAt) {
    return "the cached cursor index is " + std::to_string(currentIndex_) + ", the cursor stands at " +
           std::to_string(cursorAt);
  }
  for (const auto& [id, node] : byId_) {
    if (inSequence.count(node) == 0) {
      return "the id index maps " + std::to_string(id) + " to a particle outside the sequence";
    }
    if (node->value.id != id) {
      return "the id index maps " + std::to_string(id) + " to particle " + std::to_string(node->value.id);
    }
  }
  for (const Node* node = head_; node != nullptr; node = node->next) {
    if (FindById(node->value.id) != &node->value) {
      return "particle " + std::to_string(node->value.id) + " is not the one its id finds";
    }
  }
  return {};
}

// --- Snapshot ---

void Snapshot::Clear() {
  entries_.clear();
  current_ = -1;
  takenFrom_.reset();
}

bool Snapshot::Advance() {
  if (current_ + 1 >= Count()) {
    return false;
  }
  ++current_;
  return true;
}

bool Snapshot::SelectIndex(int position) {
  if (position < 0 || position >= Count()) {
    current_ = -1;
    return false;
  }
  current_ = position;
  return true;
}

SnapshotEntry& Snapshot::InsertAfterCurrent() {
  const auto at = entries_.begin() + (current_ + 1);
  entries_.insert(at, SnapshotEntry{});
  ++current_;
  takenFrom_.reset();
  return entries_[static_cast<std::size_t>(current_)];
}

void Snapshot::DeleteCurrent() {
  if (current_ < 0) {
    return;
  }
  entries_.erase(entries_.begin() + current_);
  --current_;
  takenFrom_.reset();
}

// --- SnapshotIndexTable ---

void SnapshotIndexTable::Set(ParticleId id, int position) {
  if (id < 0) {
    return;
  }
  const auto index = static_cast<std::size_t>(id);
  if (index >= positions_.size()) {
    positions_.resize(std::max(index + 1, positions_.size() * 2), 0);
  }
  positions_[index] = position;
}

int SnapshotIndexTable::Get(ParticleId id) const {
  const auto index = static_cast<std::size_t>(id);
  return id >= 0 && index < positions_.size() ? positions_[index] : 0;
}

}  // namespace brakovel
