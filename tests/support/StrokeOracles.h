#pragma once

#include <cstdlib>

#include "platform/Numbers.h"

namespace brakovel::testing {

// The grid points of the drawing tools' strokes as first written, one loop
// over every point in order: the oracles for the placement of the strokes and
// for their previews. Each calls visit(x, y) with the rounded point.

// Box: corner (startX, startY) towards the pointer, column by column.
template <typename Visit>
void ForEachBoxPoint(int startX, int startY, int endX, int endY, Visit&& visit) {
  const int columns = std::abs(startX - endX) / 20;
  const int rows = std::abs(startY - endY) / 20;
  const int stepX = endX > startX ? 20 : -20;
  const int stepY = endY > startY ? 20 : -20;
  for (int i = 0; i <= columns; ++i) {
    for (int j = 0; j <= rows; ++j) {
      visit(startX + i * stepX, startY + j * stepY);
    }
  }
}

// Disc: every point of the square of half side round(r) around the centre
// whose single-precision distance lies strictly below r.
template <typename Visit>
void ForEachDiscPoint(int centreX, int centreY, int endX, int endY, Visit&& visit) {
  const float distance = SingleDistance(static_cast<float>(endX - centreX), static_cast<float>(endY - centreY));
  const float radius = SingleQuotient(distance, 20.0);
  const int bound = RoundToInt(radius);
  for (int i = -bound; i <= bound; ++i) {
    for (int j = -bound; j <= bound; ++j) {
      if (SingleDistance(static_cast<float>(i), static_cast<float>(j)) < radius) {
        visit(centreX + 20 * i, centreY + 20 * j);
      }
    }
  }
}

// Line: the points accumulated one by one from the start, 20 apart.
template <typename Visit>
void ForEachLinePoint(float startX, float startY, int endX, int endY, Visit&& visit) {
  const int length = RoundToInt(SingleDistance(SingleDifference(endX, startX), SingleDifference(endY, startY)));
  const int count = length / 20;
  float stepX = 0.0F;
  float stepY = 0.0F;
  if (length > 0) {
    stepX = ToSingle((static_cast<double>(endX) - startX) / length * 20.0);
    stepY = ToSingle((static_cast<double>(endY) - startY) / length * 20.0);
  }
  float x = startX;
  float y = startY;
  for (int point = 0; point <= count; ++point) {
    visit(RoundToInt(x), RoundToInt(y));
    x = SingleSum(x, stepX);
    y = SingleSum(y, stepY);
  }
}

}  // namespace brakovel::testing
