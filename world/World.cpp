#include "world/World.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/Numbers.h"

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
  Release(node);
}

void ParticleSequence::MakeCurrent(Particle* element) {
  current_ = element != nullptr ? NodeOf(element) : nullptr;
  currentIndex_ = element != nullptr ? kUnknownIndex : -1;
}

void ParticleSequence::IndexId(Particle& element) { byId_[element.id] = NodeOf(&element); }

Particle* ParticleSequence::FindById(ParticleId id) const {
  const auto found = byId_.find(id);
  return found != byId_.end() ? &found->second->value : nullptr;
}

// --- Snapshot ---

void Snapshot::Clear() {
  entries_.clear();
  current_ = -1;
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
  return entries_[static_cast<std::size_t>(current_)];
}

void Snapshot::DeleteCurrent() {
  if (current_ < 0) {
    return;
  }
  entries_.erase(entries_.begin() + current_);
  --current_;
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

// --- World operations ---

ParticleId AddParticle(World& world, float x, float y, std::int32_t weight, std::int32_t fixed, Colour colour,
                       std::int32_t cohesive, std::int32_t explosive, std::int32_t lifetime, std::int32_t tolerance,
                       std::int32_t vanishWhenFree) {
  if (world.particles.Count() >= kMaxParticles || world.nextId == std::numeric_limits<ParticleId>::max()) {
    return 0;
  }
  Particle& particle = world.particles.InsertAfterCurrent();
  particle.id = world.nextId++;
  particle.x = x;
  particle.y = y;
  particle.weight = weight;
  particle.fixed = fixed;
  particle.colour = colour;
  particle.cohesive = cohesive;
  particle.explosive = explosive;
  particle.tolerance = tolerance;
  particle.vanishWhenFree = vanishWhenFree;
  if (lifetime > 0) {
    // Wrapping 32-bit sum, as the tick count is held.
    particle.expiresAt = static_cast<std::int32_t>(static_cast<std::uint32_t>(world.ticks.TickCount()) +
                                                   static_cast<std::uint32_t>(lifetime));
  }
  world.particles.IndexId(particle);
  return particle.id;
}

void ResetWorld(World& world) {
  world.particles.Clear();
  for (int x = 10; x <= 590; x += 10) {
    AddParticle(world, static_cast<float>(x), 590.0F, 10, 1, 0, 0, 0, 0, 5, 0);
  }
}

namespace {

// One side of a link: `holder` takes `partner` into its first free slot.
void ConnectSide(Particle& holder, const Particle& partner) {
  int freeSlot = -1;
  for (int slot = 0; slot < kLinkSlots; ++slot) {
    if (holder.linkId[slot] == partner.id) {
      return;
    }
    if (freeSlot < 0 && holder.linkId[slot] == 0) {
      freeSlot = slot;
    }
  }
  if (freeSlot < 0) {
    return;
  }
  holder.linkId[freeSlot] = partner.id;
  const double dx = static_cast<double>(RoundToInt(holder.x)) - RoundToInt(partner.x);
  const double dy = static_cast<double>(RoundToInt(holder.y)) - RoundToInt(partner.y);
  holder.restLength[freeSlot] = static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

void DisconnectSide(Particle* holder, ParticleId partner) {
  if (holder == nullptr) {
    return;
  }
  for (ParticleId& slot : holder->linkId) {
    if (slot == partner) {
      slot = 0;
      return;
    }
  }
}

}  // namespace

// The caller has just taken the Snapshot, so a partner's live position is its
// Snapshot position; the id index finds each side without moving a cursor.
void ConnectParticles(World& world, ParticleId a, ParticleId b) {
  if (a == b) {
    return;
  }
  Particle* first = world.particles.FindById(a);
  Particle* second = world.particles.FindById(b);
  if (first == nullptr || second == nullptr) {
    return;
  }
  ConnectSide(*first, *second);
  ConnectSide(*second, *first);
}

void DisconnectParticles(World& world, ParticleId a, ParticleId b) {
  DisconnectSide(world.particles.FindById(a), b);
  DisconnectSide(world.particles.FindById(b), a);
}

void TakeSnapshot(World& world) {
  world.snapshot.Clear();
  world.particles.Rewind();
  while (world.particles.Advance()) {
    const Particle& particle = *world.particles.Current();
    SnapshotEntry& entry = world.snapshot.InsertAfterCurrent();
    entry.id = particle.id;
    entry.x = particle.x;
    entry.y = particle.y;
    entry.cohesive = particle.cohesive;
  }
}

}  // namespace brakovel
