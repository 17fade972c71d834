#include "world/Containers.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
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
  // Nothing stays live: the first chunk of nodes is reused from its start and
  // the others go back, as do order and index arrays beyond a small world's.
  chunks_.resize(std::min<std::size_t>(chunks_.size(), 1));
  usedInLastChunk_ = chunks_.empty() ? kChunkSize : 0;
  freeList_ = nullptr;
  head_ = tail_ = nullptr;
  count_ = 0;
  ++version_;
  if (order_.size() > kChunkSize) {
    order_ = std::vector<Node*>();
  }
  gapBegin_ = 0;
  gapEnd_ = static_cast<int>(order_.size());
  if (byId_.Slots() > 2 * kChunkSize) {
    byId_.Release();
  } else {
    byId_.Clear();
  }
}

Particle& ParticleSequence::InsertAt(int position) {
  BRAKOVEL_ASSERT(position >= 0 && position <= count_);
  Node* const before = position > 0 ? NodeOf(At(position - 1)) : nullptr;
  Node* node = Allocate();
  InsertInOrder(position, node);
  node->prev = before;
  node->next = before != nullptr ? before->next : head_;
  if (node->next != nullptr) {
    node->next->prev = node;
  } else {
    tail_ = node;
  }
  if (before != nullptr) {
    before->next = node;
  } else {
    head_ = node;
  }
  ++count_;
  ++version_;
  return node->value;
}

void ParticleSequence::EraseAt(int position) {
  BRAKOVEL_ASSERT(position >= 0 && position < count_);
  Node* node = NodeOf(At(position));
  EraseFromOrder(position);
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
  if (byId_.Find(node->value.id) == node) {
    byId_.Erase(node->value.id);
  }
  --count_;
  ++version_;
  BRAKOVEL_ASSERT(count_ >= 0 && (count_ == 0) == (head_ == nullptr));
  Release(node);
}

void ParticleSequence::Refill(int count, Workers& workers) {
  const std::size_t chunks = (static_cast<std::size_t>(count) + kChunkSize - 1) / kChunkSize;
  chunks_.resize(std::min(chunks_.size(), chunks));
  while (chunks_.size() < chunks) {
    chunks_.push_back(std::make_unique_for_overwrite<Node[]>(kChunkSize));
  }
  usedInLastChunk_ = count == 0 ? kChunkSize : static_cast<std::size_t>(count) - (chunks - 1) * kChunkSize;
  freeList_ = nullptr;
  if (order_.size() < static_cast<std::size_t>(count) || order_.size() > 4 * static_cast<std::size_t>(count) + kChunkSize) {
    order_ = std::vector<Node*>(static_cast<std::size_t>(count));
  }
  gapBegin_ = count;
  gapEnd_ = static_cast<int>(order_.size());
  const auto node = [&](int position) {
    const auto at = static_cast<std::size_t>(position);
    return &chunks_[at / kChunkSize][at % kChunkSize];
  };
  ParallelChunks(workers, count, kRefillGrain, [&](int, int begin, int end) {
    for (int position = begin; position < end; ++position) {
      Node* const here = node(position);
      here->prev = position > 0 ? node(position - 1) : nullptr;
      here->next = position + 1 < count ? node(position + 1) : nullptr;
      order_[static_cast<std::size_t>(position)] = here;
    }
  });
  head_ = count > 0 ? node(0) : nullptr;
  tail_ = count > 0 ? node(count - 1) : nullptr;
  count_ = count;
  ++version_;
  // The id index keeps its room for IndexIds, which refills it.
}

void ParticleSequence::IndexIds(Workers& workers) {
  // The ids side by side first, so that filling the index reads no node.
  std::vector<ParticleId> ids(static_cast<std::size_t>(count_));
  ParallelChunks(workers, count_, kRefillGrain, [&](int, int begin, int end) {
    for (int i = begin; i < end; ++i) {
      ids[static_cast<std::size_t>(i)] = order_[static_cast<std::size_t>(i)]->value.id;
    }
  });
  byId_.Fill(
      ids.size(), [&](std::size_t i) { return ids[i]; }, [&](std::size_t i) { return order_[i]; });
}

Particle* const* ParticleSequence::Ordered() {
  MoveGap(count_);
  return reinterpret_cast<Particle* const*>(order_.data());
}

void ParticleSequence::MoveGap(int position) {
  const int gap = gapEnd_ - gapBegin_;
  if (gap == 0) {
    gapBegin_ = gapEnd_ = position;
    return;
  }
  Node** data = order_.data();
  if (position < gapBegin_) {
    const int moved = gapBegin_ - position;
    std::memmove(data + gapEnd_ - moved, data + position, static_cast<std::size_t>(moved) * sizeof(Node*));
    gapBegin_ = position;
    gapEnd_ -= moved;
  } else if (position > gapBegin_) {
    const int moved = position - gapBegin_;
    std::memmove(data + gapBegin_, data + gapEnd_, static_cast<std::size_t>(moved) * sizeof(Node*));
    gapBegin_ = position;
    gapEnd_ += moved;
  }
}

void ParticleSequence::InsertInOrder(int position, Node* node) {
  if (gapBegin_ == gapEnd_) {
    // Room for as many again, the gap where the insertion goes.
    const std::size_t stored = order_.size();
    const std::size_t grown = std::max<std::size_t>(1024, 2 * stored);
    std::vector<Node*> larger(grown, nullptr);
    const auto before = static_cast<std::size_t>(position);
    std::copy(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(before), larger.begin());
    std::copy(order_.begin() + static_cast<std::ptrdiff_t>(before), order_.end(),
              larger.end() - static_cast<std::ptrdiff_t>(stored - before));
    order_ = std::move(larger);
    gapBegin_ = position;
    gapEnd_ = position + static_cast<int>(grown - stored);
  }
  MoveGap(position);
  order_[static_cast<std::size_t>(gapBegin_++)] = node;
}

void ParticleSequence::EraseFromOrder(int position) {
  MoveGap(position + 1);
  --gapBegin_;
}

void ParticleSequence::IndexId(Particle& element) { byId_.FindOrAdd(element.id) = NodeOf(&element); }

Particle* ParticleSequence::FindById(ParticleId id) const {
  Node* node = byId_.Find(id);
  return node != nullptr ? &node->value : nullptr;
}

std::size_t ParticleSequence::MemoryBytes() const {
  return chunks_.size() * kChunkSize * sizeof(Node) + order_.capacity() * sizeof(Node*) + byId_.MemoryBytes();
}

std::string ParticleSequence::Validate() const {
  if ((head_ == nullptr) != (tail_ == nullptr)) {
    return "only one of head and tail is set";
  }
  if (head_ != nullptr && head_->prev != nullptr) {
    return "the head has a predecessor";
  }
  int walked = 0;
  std::unordered_set<const Node*> inSequence;
  for (const Node* node = head_; node != nullptr; node = node->next) {
    if (walked == count_) {
      return "the forward walk runs past the count of " + std::to_string(count_);
    }
    if (node->next != nullptr ? node->next->prev != node : tail_ != node) {
      return "the link after position " + std::to_string(walked) + " does not lead back";
    }
    inSequence.insert(node);
    ++walked;
  }
  if (walked != count_) {
    return "the forward walk finds " + std::to_string(walked) + " particles, the count says " + std::to_string(count_);
  }
  std::string indexBroken;
  byId_.ForEach([&](ParticleId id, const Node* node) {
    if (!indexBroken.empty()) {
      return;
    }
    if (inSequence.count(node) == 0) {
      indexBroken = "the id index maps " + std::to_string(id) + " to a particle outside the sequence";
    } else if (node->value.id != id) {
      indexBroken = "the id index maps " + std::to_string(id) + " to particle " + std::to_string(node->value.id);
    }
  });
  if (!indexBroken.empty()) {
    return indexBroken;
  }
  if (static_cast<int>(order_.size()) - (gapEnd_ - gapBegin_) != count_ || gapBegin_ > gapEnd_) {
    return "the order array holds " + std::to_string(order_.size() - static_cast<std::size_t>(gapEnd_ - gapBegin_)) +
           " particles, the count says " + std::to_string(count_);
  }
  int position = 0;
  for (const Node* node = head_; node != nullptr; node = node->next, ++position) {
    if (At(position) != &node->value) {
      return "the order array differs from the links at position " + std::to_string(position);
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

SnapshotEntry* Snapshot::Refill(int count, bool* shrank) {
  entries_.resize(static_cast<std::size_t>(count));
  const bool gaveBack = ShrinkIfSparse(entries_);
  if (shrank != nullptr) {
    *shrank = gaveBack;
  }
  takenFrom_.reset();
  return entries_.data();
}

void Snapshot::Clear() {
  entries_.clear();
  takenFrom_.reset();
}

}  // namespace brakovel
