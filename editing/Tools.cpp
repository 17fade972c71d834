#include "editing/Tools.h"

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

void PreviewDisc(Image& image, std::int64_t x, std::int64_t y) {
  FillCircle(image, static_cast<int>(x), static_cast<int>(y), kPreviewRadius, kPreviewColour);
}

struct WorldPoint {
  int x;
  int y;
};

WorldPoint PointerInWorld(const Editor& editor) {
  return {editor.pointer.mouseX - editor.pan.panX, editor.pointer.mouseY - editor.pan.panY};
}

}  // namespace

void PointToolAction(Editor& editor) {
  const WorldPoint at = PointerInWorld(editor);
  if (editor.pointer.leftPhase == ButtonPhase::Released) {
    PlaceParticle(editor.world, editor.material, at.x, at.y);
  }
}

namespace {

// The drag tools share their phases: Pressed records the drag start, Held
// previews from the drag start in view coordinates, Released places the stroke
// unless nothing could be placed.
template <typename Preview, typename Place>
void DragToolAction(Editor& editor, Preview&& preview, Place&& place) {
  const WorldPoint at = PointerInWorld(editor);
  switch (editor.pointer.leftPhase) {
    case ButtonPhase::Pressed:
      editor.tool.dragStartX = at.x;
      editor.tool.dragStartY = at.y;
      break;
    case ButtonPhase::Held:
      preview(std::int64_t{editor.tool.dragStartX} + editor.pan.panX,
              std::int64_t{editor.tool.dragStartY} + editor.pan.panY);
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
  const auto preview = [&editor](std::int64_t viewStartX, std::int64_t viewStartY) {
    const auto startX = static_cast<float>(viewStartX);
    const auto startY = static_cast<float>(viewStartY);
    const int mouseX = editor.pointer.mouseX;
    const int mouseY = editor.pointer.mouseY;
    // A disc at round(v) can touch 0 ... size - 1 only for v within -5 ... size + 5.
    const auto before = [](float v) { return v < -static_cast<float>(kPreviewRadius); };
    const auto after = [](float v, int size) { return v > static_cast<float>(size + kPreviewRadius); };
    const int width = editor.worldImage.Width();
    const int height = editor.worldImage.Height();
    // The points accumulate by addition, so the walk cannot skip ahead to the
    // visible ones; it only skips drawing the others, and stops once the line
    // has passed the image for good (each coordinate moves one way only).
    WalkLine(startX, startY, mouseX, mouseY, [&](float x, float y) {
      const bool gone = (static_cast<float>(mouseX) > startX && after(x, width)) ||
                        (static_cast<float>(mouseX) < startX && before(x)) ||
                        (static_cast<float>(mouseY) > startY && after(y, height)) ||
                        (static_cast<float>(mouseY) < startY && before(y));
      if (gone) {
        return false;
      }
      if (!before(x) && !before(y) && !after(x, width) && !after(y, height)) {
        FillCircle(editor.worldImage, RoundToInt(x), RoundToInt(y), kPreviewRadius, kPreviewColour);
      }
      return true;
    });
  };
  const auto place = [&editor](PlacementBatch& batch, WorldPoint at) {
    WalkLine(static_cast<float>(editor.tool.dragStartX), static_cast<float>(editor.tool.dragStartY), at.x, at.y,
             [&](float x, float y) { return batch.Place(RoundToInt(x), RoundToInt(y)); });
  };
  DragToolAction(editor, preview, place);
}

void BoxToolAction(Editor& editor) {
  const auto preview = [&editor](std::int64_t cornerX, std::int64_t cornerY) {
    const BoxAxis columns = BoxAxisOf(cornerX, editor.pointer.mouseX);
    const BoxAxis rows = BoxAxisOf(cornerY, editor.pointer.mouseY);
    const StepRange visibleColumns =
        VisibleSteps(columns.corner, columns.step, {0, columns.count}, editor.worldImage.Width(), kPreviewRadius);
    const StepRange visibleRows =
        VisibleSteps(rows.corner, rows.step, {0, rows.count}, editor.worldImage.Height(), kPreviewRadius);
    for (std::int64_t i = visibleColumns.first; i <= visibleColumns.last; ++i) {
      for (std::int64_t j = visibleRows.first; j <= visibleRows.last; ++j) {
        PreviewDisc(editor.worldImage, columns.corner + i * columns.step, rows.corner + j * rows.step);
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
  const auto preview = [&editor](std::int64_t centreX, std::int64_t centreY) {
    const DiscGrid disc(centreX, centreY, editor.pointer.mouseX - centreX, editor.pointer.mouseY - centreY);
    const StepRange columns =
        VisibleSteps(centreX, kGridStep, disc.Columns(), editor.worldImage.Width(), kPreviewRadius);
    for (std::int64_t i = columns.first; i <= columns.last; ++i) {
      const StepRange rows = VisibleSteps(centreY, kGridStep, disc.Rows(i), editor.worldImage.Height(), kPreviewRadius);
      for (std::int64_t j = rows.first; j <= rows.last; ++j) {
        PreviewDisc(editor.worldImage, centreX + kGridStep * i, centreY + kGridStep * j);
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
