#pragma once

#include "editing/Materials.h"
#include "world/World.h"

namespace brakovel::testing {

// Placement exactly as first written: a Snapshot per placed particle, every
// particle and entry found by a walk. The fast placement must match it.
void ReferencePlaceParticle(World& world, const MaterialEntry* material, int x, int y);

// The strokes of the line, box and circle tools on release, as first written,
// each point placed by ReferencePlaceParticle.
struct ReferenceStroke {
  World& world;
  const MaterialEntry* material;  // null: nothing is placed

  void Line(int startX, int startY, int endX, int endY);
  void Box(int startX, int startY, int endX, int endY);
  void Circle(int centreX, int centreY, int endX, int endY);
};

}  // namespace brakovel::testing
