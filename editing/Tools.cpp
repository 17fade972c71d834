#include "editing/Tools.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "editing/Placement.h"
#include "editing/StrokeGeometry.h"
#include "platform/Numbers.h"
#include "world/Query.h"

namespace brakovel {
namespace {

constexpr int kPreviewRadius = 5;
constexpr Colour kPreviewColour = PackColour(255, 255, 0);
constexpr float kGrabReach = 20.0F;
constexpr float kGrabPull = 0.1F;
constexpr float kIgniteReach = 30.0F;
constexpr int kIconSize = 16;
constexpr Colour kWhite = PackColour(255, 255, 255);
constexpr Colour kBlack = PackColour(0, 0, 0);

struct WorldPoint {
  int x;
  int y;
};

WorldPoint PointerInWorld(const Editor& editor) {
  return {editor.scale.ToWorld(editor.pointer.mouseX, editor.pan.panX),
          editor.scale.ToWorld(editor.pointer.mouseY, editor.pan.panY)};
}

// The previews' discs at the view's scale: zoomed out never below the 2 x 2
// square of radius 1, so that a grid seen small still shows.
int PreviewRadius(ViewScale scale) {
  return scale.Out() ? std::max(1, kPreviewRadius / scale.Down()) : kPreviewRadius * scale.Up();
}

// Where the view shows a world point, as the renderer places a particle there.
struct PreviewView {
  Editor& editor;
  int radius = PreviewRadius(editor.scale);

  std::int32_t X(std::int64_t world) const {
    return RoundToInt(editor.scale.ToView(static_cast<double>(world), editor.pan.panX));
  }
  std::int32_t Y(std::int64_t world) const {
    return RoundToInt(editor.scale.ToView(static_cast<double>(world), editor.pan.panY));
  }
  StepRange Columns(std::int64_t start, std::int64_t step, StepRange range) const {
    return VisibleSteps(start, step, range, editor.scale, editor.pan.panX, editor.worldImage.Width(), radius);
  }
  StepRange Rows(std::int64_t start, std::int64_t step, StepRange range) const {
    return VisibleSteps(start, step, range, editor.scale, editor.pan.panY, editor.worldImage.Height(), radius);
  }
  void Disc(std::int32_t x, std::int32_t y) const {
    FillCircle(editor.worldImage, x, y, radius, kPreviewColour);
    editor.drewOnView = true;
  }
};

}  // namespace

void PointToolAction(Editor& editor) {
  const WorldPoint at = PointerInWorld(editor);
  if (editor.pointer.leftPhase == ButtonPhase::Released) {
    PlaceParticle(editor.world, editor.material, at.x, at.y);
  }
}

namespace {

// The drag tools share their phases: Pressed records the drag start, Held
// previews the stroke from the drag start, Released places it unless nothing
// could be placed.
template <typename Preview, typename Place>
void DragToolAction(Editor& editor, Preview&& preview, Place&& place) {
  const WorldPoint at = PointerInWorld(editor);
  switch (editor.pointer.leftPhase) {
    case ButtonPhase::Pressed:
      editor.tool.dragStartX = at.x;
      editor.tool.dragStartY = at.y;
      break;
    case ButtonPhase::Held:
      preview(at);
      break;
    case ButtonPhase::Released: {
      PlacementBatch batch(editor.world, editor.material);
      if (batch.CanPlace()) {
        place(batch, at);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

void LineToolAction(Editor& editor) {
  const auto preview = [&editor](WorldPoint at) {
    const PreviewView view{editor};
    const int width = editor.worldImage.Width();
    const int height = editor.worldImage.Height();
    // A disc at round(v) can touch 0 ... size - 1 only for v within -r ... size + r.
    const auto before = [&view](float v) { return v < -static_cast<float>(view.radius); };
    const auto after = [&view](float v, int size) { return v > static_cast<float>(size + view.radius); };
    // The points accumulate by addition, so the walk cannot skip ahead to the
    // visible ones; it only skips drawing the others, and stops once the line
    // has passed the image for good (each coordinate moves one way only).
    const auto walk = [&](float startX, float startY, std::int64_t endX, std::int64_t endY, auto toView) {
      WalkLine(startX, startY, endX, endY, [&](float x, float y) {
        const auto [viewX, viewY] = toView(x, y);
        const bool gone = (static_cast<float>(endX) > startX && after(viewX, width)) ||
                          (static_cast<float>(endX) < startX && before(viewX)) ||
                          (static_cast<float>(endY) > startY && after(viewY, height)) ||
                          (static_cast<float>(endY) < startY && before(viewY));
        if (gone) {
          return false;
        }
        if (!before(viewX) && !before(viewY) && !after(viewX, width) && !after(viewY, height)) {
          view.Disc(RoundToInt(viewX), RoundToInt(viewY));
        }
        return true;
      });
    };
    if (editor.scale.Actual()) {
      // At 1:1 the walk runs in view coordinates, from the drag start's view
      // position to the pointer's.
      walk(static_cast<float>(std::int64_t{editor.tool.dragStartX} + editor.pan.panX),
           static_cast<float>(std::int64_t{editor.tool.dragStartY} + editor.pan.panY), editor.pointer.mouseX,
           editor.pointer.mouseY, [](float x, float y) { return std::pair{x, y}; });
    } else {
      // Otherwise it walks the points the release would place, each where
      // the view shows it.
      walk(static_cast<float>(editor.tool.dragStartX), static_cast<float>(editor.tool.dragStartY), at.x, at.y,
           [&view](float x, float y) {
             return std::pair{static_cast<float>(view.X(RoundToInt(x))), static_cast<float>(view.Y(RoundToInt(y)))};
           });
    }
  };
  const auto place = [&editor](PlacementBatch& batch, WorldPoint at) {
    WalkLine(static_cast<float>(editor.tool.dragStartX), static_cast<float>(editor.tool.dragStartY), at.x, at.y,
             [&](float x, float y) { return batch.Place(RoundToInt(x), RoundToInt(y)); });
  };
  DragToolAction(editor, preview, place);
}

void BoxToolAction(Editor& editor) {
  const auto preview = [&editor](WorldPoint at) {
    const PreviewView view{editor};
    const BoxAxis columns = BoxAxisOf(editor.tool.dragStartX, at.x);
    const BoxAxis rows = BoxAxisOf(editor.tool.dragStartY, at.y);
    const StepRange visibleColumns = view.Columns(columns.corner, columns.step, {0, columns.count});
    const StepRange visibleRows = view.Rows(rows.corner, rows.step, {0, rows.count});
    // Zoomed out, neighbouring points can share a pixel: each disc is drawn once.
    std::optional<std::int32_t> lastX;
    for (std::int64_t i = visibleColumns.first; i <= visibleColumns.last; ++i) {
      const std::int32_t x = view.X(columns.corner + i * columns.step);
      if (x == lastX) {
        continue;
      }
      lastX = x;
      std::optional<std::int32_t> lastY;
      for (std::int64_t j = visibleRows.first; j <= visibleRows.last; ++j) {
        const std::int32_t y = view.Y(rows.corner + j * rows.step);
        if (y != lastY) {
          view.Disc(x, y);
          lastY = y;
        }
      }
    }
  };
  const auto place = [&editor](PlacementBatch& batch, WorldPoint at) {
    const BoxAxis columns = BoxAxisOf(editor.tool.dragStartX, at.x);
    const BoxAxis rows = BoxAxisOf(editor.tool.dragStartY, at.y);
    for (std::int64_t i = 0; i <= columns.count; ++i) {
      for (std::int64_t j = 0; j <= rows.count; ++j) {
        // A full world ends the stroke: the rest could place nothing.
        if (!batch.Place(columns.corner + i * columns.step, rows.corner + j * rows.step)) {
          return;
        }
      }
    }
  };
  DragToolAction(editor, preview, place);
}

void CircleToolAction(Editor& editor) {
  const auto preview = [&editor](WorldPoint at) {
    const PreviewView view{editor};
    const std::int64_t centreX = editor.tool.dragStartX;
    const std::int64_t centreY = editor.tool.dragStartY;
    const DiscGrid disc(centreX, centreY, at.x - centreX, at.y - centreY);
    const StepRange columns = view.Columns(centreX, kGridStep, disc.Columns());
    // Zoomed out, neighbouring points can share a pixel: each disc is drawn
    // once, and a column is left out where the one before it on the same
    // pixel column reaches as far.
    std::optional<std::int32_t> lastX;
    StepRange lastRows{0, -1};
    for (std::int64_t i = columns.first; i <= columns.last; ++i) {
      const std::int32_t x = view.X(centreX + kGridStep * i);
      const StepRange rows = view.Rows(centreY, kGridStep, disc.Rows(i));
      if (x == lastX && rows.first >= lastRows.first && rows.last <= lastRows.last) {
        continue;
      }
      lastX = x;
      lastRows = rows;
      std::optional<std::int32_t> lastY;
      for (std::int64_t j = rows.first; j <= rows.last; ++j) {
        const std::int32_t y = view.Y(centreY + kGridStep * j);
        if (y != lastY) {
          view.Disc(x, y);
          lastY = y;
        }
      }
    }
  };
  const auto place = [&editor](PlacementBatch& batch, WorldPoint at) {
    const DiscGrid disc(editor.tool.dragStartX, editor.tool.dragStartY, std::int64_t{at.x} - editor.tool.dragStartX,
                        std::int64_t{at.y} - editor.tool.dragStartY);
    const StepRange columns = disc.Columns();
    for (std::int64_t i = columns.first; i <= columns.last; ++i) {
      const StepRange rows = disc.Rows(i);
      for (std::int64_t j = rows.first; j <= rows.last; ++j) {
        // A full world ends the stroke: the rest could place nothing.
        if (!batch.Place(disc.CentreX() + kGridStep * i, disc.CentreY() + kGridStep * j)) {
          return;
        }
      }
    }
  };
  DragToolAction(editor, preview, place);
}

void GrabToolAction(Editor& editor) {
  const WorldPoint at = PointerInWorld(editor);
  if (editor.pointer.leftPhase == ButtonPhase::Pressed) {
    const Particle* nearest = NearestParticle(editor.world, at.x, at.y, kGrabReach);
    editor.tool.grabbedId = nearest != nullptr ? nearest->id : 0;
  } else if (editor.pointer.leftPhase == ButtonPhase::Held) {
    // Ids are unique among the live particles: the index finds the one a walk would.
    Particle* grabbed = editor.world.particles.FindById(editor.tool.grabbedId);
    if (grabbed != nullptr) {
      ++editor.world.revision;
      grabbed->vx = SingleSum(grabbed->vx, (static_cast<double>(at.x) - grabbed->x) * kGrabPull);
      grabbed->vy = SingleSum(grabbed->vy, (static_cast<double>(at.y) - grabbed->y) * kGrabPull);
    }
  }
}

void IgniteToolAction(Editor& editor) {
  if (editor.pointer.leftPhase != ButtonPhase::Pressed) {
    return;
  }
  const WorldPoint at = PointerInWorld(editor);
  Particle* explosive = FirstExplosiveWithin(editor.world, at.x, at.y, kIgniteReach);
  if (explosive != nullptr) {
    ++editor.world.revision;
    explosive->fuse = 1;
  }
}

ToolCatalogue MakeToolCatalogue() {
  ToolCatalogue tools;
  const auto add = [&tools](const char* name, ToolAction action) -> Image& {
    ToolEntry& entry = tools.emplace_back();
    entry.index = static_cast<std::int32_t>(tools.size() - 1);
    entry.name = name;
    entry.icon = NewImage(kIconSize, kIconSize);
    entry.action = action;
    entry.places = action != GrabToolAction && action != IgniteToolAction;
    return entry.icon;
  };
  const auto blank = [](Image& icon) -> Image& {
    FillBox(icon, 0, 0, kIconSize, kIconSize, kWhite);
    return icon;
  };

  FillCircle(blank(add("Punkt", PointToolAction)), 8, 8, 1, kBlack);
  DrawLineBy(blank(add("Linie", LineToolAction)), 1, 1, 14, 14, kBlack);
  // Its icon is left as NewImage makes it: black.
  add("gefüllte Box", BoxToolAction);
  FillCircle(blank(add("gefüllter Kreis", CircleToolAction)), 8, 8, 7, kBlack);
  Image& arrow = blank(add("markieren / schieben", GrabToolAction));
  constexpr int kArrowStrokes[][4] = {{1, 1, 0, 12}, {1, 1, 8, 8},  {9, 9, -3, 0}, {1, 13, 3, -3},
                                      {6, 9, 3, 7},  {4, 10, 3, 6}, {7, 15, 1, 0}};
  for (const auto& stroke : kArrowStrokes) {
    DrawLineBy(arrow, stroke[0], stroke[1], stroke[2], stroke[3], kBlack);
  }
  DrawLineBy(blank(add("zünden", IgniteToolAction)), 1, 1, 0, 12, kBlack);
  return tools;
}

void BuildToolCatalogue(ToolCatalogue& tools, WindowSystem& windows, ControlHandle toolList) {
  tools = MakeToolCatalogue();
  for (const ToolEntry& entry : tools) {
    windows.InsertListItem(toolList, entry.index, entry.name, entry.icon);
  }
}

void RunTool(Editor& editor, const ToolEntry* tool) {
  if (tool != nullptr && tool->action != nullptr && editor.pointer.inside) {
    tool->action(editor);
  }
}

}  // namespace brakovel
