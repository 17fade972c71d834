#pragma once

#include <string>

#include "world/World.h"

namespace brakovel {

// The first broken invariant of the world, described; empty when all hold.
// Checks the sequence (links both ways, count, order array, id index),
// every particle's id and link slots, and the Snapshot against the sequence
// while it is current. Linear time: for tests and fuzzing, not the main loop.
std::string ValidateWorld(const World& world);
// The Snapshot's part of it: while it lists the sequence as it is, the same
// ids and cohesion in order; while a step keeps it current, also the same
// places, bit for bit, and whether some particle is due.
std::string ValidateSnapshot(const World& world);

}  // namespace brakovel
