#pragma once

#include <gtest/gtest.h>

#include "world/World.h"

namespace brakovel::testing {

// The world holds only the fixed floor row that ResetWorld lays, its ids
// running from `firstId` on: 59 particles at x 10, 20, ... 590, y 590, weight
// 10, tolerance 5, no expiry, no links, and `nextId` right after them.
::testing::AssertionResult IsFloorRow(const World& world, ParticleId firstId);

}  // namespace brakovel::testing
