#include "scene/UndoHistory.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/Memory.h"
#include "scene/PackedParticles.h"
#include "scene/WorldState.h"

namespace brakovel {

struct UndoHistory::State {
  ParticleId nextId = 1;
  std::int64_t steps = 0;
  int count = 0;
  // Every particle as it was, until the state is packed.
  std::unique_ptr<Particle[]> whole;
  int room = 0;  // particles `whole` has room for
  PackedParticles packed;
  std::size_t bytes = 0;  // what `packed` holds, counted once it is done
};

namespace {

// A buffer much larger than the world goes, so that a world that shrank gives its memory back.
bool Fits(int room, int count) { return room >= count && room <= 4 * count + 4096; }

}  // namespace

UndoHistory::UndoHistory(std::size_t maxSteps, std::size_t maxBytes) : maxSteps_(maxSteps), maxBytes_(maxBytes) {}

UndoHistory::~UndoHistory() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (packer_.joinable()) {
    packer_.join();
  }
}

void UndoHistory::Record(World& world) { pending_ = Take(world); }

bool UndoHistory::Commit(World& world) {
  if (!pending_) {
    return false;
  }
  std::unique_ptr<State> before = std::move(pending_);
  if (SameWorld(world, before->whole.get(), before->count, before->nextId)) {
    const std::lock_guard lock(mutex_);
    if (Fits(before->room, world.particles.Count())) {
      spare_ = std::move(before->whole);
      spareRoom_ = before->room;
    }
    return false;
  }
  Settle();
  while (!redo_.empty()) {
    bytes_ -= redo_.back()->bytes;
    redo_.pop_back();
  }
  Add(undo_, std::move(before), world.particles.Count());
  Trim();
  return true;
}

bool UndoHistory::Undo(World& world) { return Step(undo_, redo_, world); }

bool UndoHistory::Redo(World& world) { return Step(redo_, undo_, world); }

void UndoHistory::FinishPacking() {
  Settle();
  Trim();
}

void UndoHistory::Settle() {
  if (packing_ == nullptr) {
    return;
  }
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return job_ == nullptr; });
  }
  packing_->bytes = packing_->packed.BytesHeld();
  bytes_ += packing_->bytes;
  packing_ = nullptr;
}

// The world as it stands goes onto the other list, so the step can be walked back.
bool UndoHistory::Step(Steps& from, Steps& to, World& world) {
  pending_.reset();
  FinishPacking();
  if (from.empty()) {
    return false;
  }
  std::unique_ptr<State> current = Take(world);
  const std::unique_ptr<State> state = std::move(from.back());
  from.pop_back();
  bytes_ -= state->bytes;
  RefillWorld(world, state->count, state->nextId,
              [&](const ParticleOrder& particles) { state->packed.Unpack(particles, world.workers); });
  world.steps = state->steps;
  Add(to, std::move(current), world.particles.Count());
  Trim();
  return true;
}

std::unique_ptr<UndoHistory::State> UndoHistory::Take(World& world) {
  auto state = std::make_unique<State>();
  state->nextId = world.nextId;
  state->steps = world.steps;
  state->count = world.particles.Count();
  {
    const std::lock_guard lock(mutex_);
    if (spare_ != nullptr && Fits(spareRoom_, state->count)) {
      state->whole = std::move(spare_);
      state->room = spareRoom_;
    }
    spare_.reset();
  }
  if (state->whole == nullptr) {
    // Filled on all threads, so that its pages are first touched on all of them too.
    state->whole = std::make_unique_for_overwrite<Particle[]>(static_cast<std::size_t>(std::max(state->count, 1)));
    state->room = state->count;
  }
  CopyParticles(world, state->whole.get());
  return state;
}

// Packing starts at once, on the history's own thread.
void UndoHistory::Add(Steps& steps, std::unique_ptr<State> state, int worldCount) {
  packing_ = state.get();
  steps.push_back(std::move(state));
  {
    const std::lock_guard lock(mutex_);
    job_ = packing_;
    worldCount_ = worldCount;
  }
  if (!packer_.joinable()) {
    packer_ = std::thread([this] { Pack(); });
  }
  changed_.notify_all();
}

// The oldest undo steps go first; only when they are all gone (a redo list
// alone past the bound) do the furthest redo steps follow.
void UndoHistory::Trim() {
  const auto drop = [&](Steps& steps, std::size_t kept) {
    while (!steps.empty() && (kept + steps.size() > maxSteps_ || bytes_ > maxBytes_)) {
      if (steps.front().get() == packing_) {
        Settle();
        continue;  // counted now, the bound is looked at again
      }
      bytes_ -= steps.front()->bytes;
      steps.pop_front();
    }
  };
  drop(undo_, redo_.size());
  drop(redo_, undo_.size());
}

void UndoHistory::Pack() {
  // Threads of the packing's own, so that the world's passes never wait for a chunk of it.
  Workers workers;
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return job_ != nullptr || stopping_; });
    if (job_ == nullptr) {
      return;
    }
    State& job = *job_;
    lock.unlock();
    job.packed = PackedParticles(job.whole.get(), job.count, workers);
    std::unique_ptr<Particle[]> whole = std::move(job.whole);
    lock.lock();
    if (Fits(job.room, worldCount_)) {
      spare_ = std::move(whole);
      spareRoom_ = job.room;
    }
    lock.unlock();
    whole.reset();
    if (job.count > PackedParticles::kChunk) {
      // The chunks' buffers were freed on the packing's threads, each of which
      // keeps what it freed for itself unless asked to give it back.
      ReturnFreedMemory();
    }
    lock.lock();
    job_ = nullptr;
    changed_.notify_all();
  }
}

}  // namespace brakovel
