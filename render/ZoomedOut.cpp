#include "render/ZoomedOut.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/Colour.h"
#include "platform/Numbers.h"
#include "render/ViewClip.h"
#include "world/Parallel.h"

namespace brakovel {
namespace {

constexpr Colour kFixedGrey = PackColour(100, 100, 100);
constexpr Colour kFuseRed = PackColour(255, 0, 0);
constexpr int kFuseRadius = 30;
// Bands of rows per thread for links and dots: enough that a structure filling
// only part of the view still spreads over every thread.
constexpr int kBandsPerThread = 4;

// A dot's pixel, held to two pixels beyond the image: a dot held there is
// outside it, as are both ends of a link held on the same side, and every
// pixel of their line. (A fuse mark reaches farther: it takes the pixel itself.)
struct DotPixel {
  std::int16_t x;
  std::int16_t y;
};

// A link's line that can show, with its ends as DrawViewLine rounds them, or
// a fuse mark, centred on the first end.
struct Shown {
  LineEnds ends;
  Colour colour;
  bool fuseMark;
};

// The line between two dots a pixel apart at most is the two dots' pixels.
bool Adjacent(DotPixel a, DotPixel b) { return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1; }

// Rows of the image split into bands, and items (dots, lines) sorted into
// the bands their pixels fall in, each band's in sequence order: each band
// is then painted on its own thread, and the last item on a pixel stays, as
// if all had been drawn one after another.
template <typename Item>
class RowBands {
 public:
  RowBands(int height, Workers& workers)
      : height_(height),
        bands_(std::max(1, std::min(height, kBandsPerThread * workers.Threads()))),
        bandRows_((height + bands_ - 1) / bands_) {}

  // The items come in chunks, in sequence order: chunkOf(c) gives chunk c's
  // first item and its count. rowsOf(item) gives the first and last row of
  // its pixels; none when the first lies below the last. A counting sort,
  // stable, on all threads.
  template <typename ChunkOf, typename RowsOf>
  void Sort(int chunks, ChunkOf chunkOf, RowsOf rowsOf, Workers& workers) {
    std::vector<std::int32_t> starts(static_cast<std::size_t>(chunks) * static_cast<std::size_t>(bands_), 0);
    const auto forEachBand = [&](const Item& item, auto visit) {
      const auto [first, last] = rowsOf(item);
      if (first <= last && last >= 0 && first < height_) {
        for (int band = std::max(first, 0) / bandRows_; band <= std::min(last, height_ - 1) / bandRows_; ++band) {
          visit(band);
        }
      }
    };
    const auto eachChunk = [&](auto visit) {
      ParallelChunks(workers, chunks, 1, [&](int chunk, int, int) {
        const auto items = chunkOf(chunk);  // the first and the count
        std::int32_t* perBand = &starts[static_cast<std::size_t>(chunk) * static_cast<std::size_t>(bands_)];
        for (std::size_t k = 0; k < items.second; ++k) {
          const Item& item = items.first[k];
          forEachBand(item, [&](int band) { visit(perBand[band], item); });
        }
      });
    };
    eachChunk([](std::int32_t& inBand, const Item&) { ++inBand; });
    bandStarts_.assign(static_cast<std::size_t>(bands_) + 1, 0);
    std::int32_t total = 0;
    for (int band = 0; band < bands_; ++band) {
      bandStarts_[static_cast<std::size_t>(band)] = total;
      for (int chunk = 0; chunk < chunks; ++chunk) {
        std::int32_t& start = starts[static_cast<std::size_t>(chunk) * static_cast<std::size_t>(bands_) +
                                     static_cast<std::size_t>(band)];
        const std::int32_t inChunk = start;
        start = total;
        total += inChunk;
      }
    }
    bandStarts_[static_cast<std::size_t>(bands_)] = total;
    sorted_.reset(new const Item*[static_cast<std::size_t>(total)]);
    eachChunk([&](std::int32_t& next, const Item& item) { sorted_[static_cast<std::size_t>(next++)] = &item; });
  }

  // paint(item, top, bottom) paints the item's pixels in rows top ... bottom - 1.
  template <typename PaintItem>
  void Paint(PaintItem paint, Workers& workers) const {
    ParallelChunks(workers, bands_, 1, [&](int, int band, int) {
      const int top = band * bandRows_;
      const int bottom = std::min(height_, top + bandRows_);
      for (std::int32_t k = bandStarts_[static_cast<std::size_t>(band)];
           k < bandStarts_[static_cast<std::size_t>(band) + 1]; ++k) {
        paint(*sorted_[static_cast<std::size_t>(k)], top, bottom);
      }
    });
  }

 private:
  int height_;
  int bands_;
  int bandRows_;
  std::vector<std::int32_t> bandStarts_;
  std::unique_ptr<const Item*[]> sorted_;
};

}  // namespace

void DrawZoomedOut(const ParticleOrder& nodes, int count, const std::vector<SnapshotEntry>& entries,
                   const IdPositions& positions, Image& image, int panX, int panY, ViewScale scale, Workers& workers) {
  if (count <= 0) {
    return;
  }
  const auto viewX = [&](float x) { return scale.ToView(x, panX); };
  const auto viewY = [&](float y) { return scale.ToView(y, panY); };
  const auto held = [](double value, int size) {
    return static_cast<std::int16_t>(std::clamp(RoundToInt(value), -2, size + 1));
  };
  const std::unique_ptr<DotPixel[]> dots(new DotPixel[static_cast<std::size_t>(count)]);
  ParallelChunks(workers, count, kDrawGrain, [&](int, int begin, int end) {
    for (int i = begin; i < end; ++i) {
      const SnapshotEntry& entry = entries[static_cast<std::size_t>(i)];
      dots[static_cast<std::size_t>(i)] = {held(viewX(entry.x), image.Width()), held(viewY(entry.y), image.Height())};
    }
  });

  // Each particle's dot colour, and the links and fuse marks that can show:
  // a link whose ends are a pixel apart at most lies under their dots, which
  // in a dense world seen whole is nearly every link.
  const std::unique_ptr<std::uint32_t[]> colours(new std::uint32_t[static_cast<std::size_t>(count)]);
  const int fuseRadius = std::max(2, kFuseRadius / scale.Down());
  const ChunkLists<Shown> shown = CollectChunks<Shown>(
      workers, count, kDrawGrain, [&](int, int begin, int end, std::vector<Shown>& found) {
        for (int i = begin; i < end; ++i) {
          const Particle& particle = *nodes[i];
          const DotPixel dot = dots[static_cast<std::size_t>(i)];
          colours[static_cast<std::size_t>(i)] = PixelOf(IsFixed(particle) ? kFixedGrey : particle.colour);
          if (particle.fuse != 0) {
            const std::int32_t x = RoundToInt(viewX(particle.x));
            const std::int32_t y = RoundToInt(viewY(particle.y));
            if (DiscTouches(image, x, y, fuseRadius)) {
              found.push_back({{x, y, x, y}, kFuseRed, true});
            }
          }
          for (int slot = 0; slot < kLinkSlots; ++slot) {
            const ParticleId partner = particle.linkId[slot];
            const std::int32_t at = partner != 0 ? positions.Find(partner) : -1;
            if (at < 0 || Adjacent(dot, dots[static_cast<std::size_t>(at)])) {
              continue;
            }
            // Both sides of a link draw the same pixels: the later one's stay.
            if (at > i && SlotHolding(*nodes[at], particle.id) >= 0) {
              continue;
            }
            const SnapshotEntry& end = entries[static_cast<std::size_t>(at)];
            const std::optional<LineEnds> ends =
                ViewLineEnds(image, viewX(particle.x), viewY(particle.y), viewX(end.x), viewY(end.y), 0);
            if (ends) {
              found.push_back({*ends, particle.linkColour[slot], false});
            }
          }
        }
      });
  // The links, then the dots over them, each layer band by band.
  RowBands<Shown> linkBands(image.Height(), workers);
  linkBands.Sort(
      shown.Chunks(), [&](int chunk) { return std::pair{shown.Chunk(chunk).data(), shown.Chunk(chunk).size()}; },
      [](const Shown& item) {
        return item.fuseMark ? std::pair{0, -1}
                             : std::pair{std::min(item.ends.y1, item.ends.y2), std::max(item.ends.y1, item.ends.y2)};
      },
      workers);
  linkBands.Paint(
      [&](const Shown& link, int top, int bottom) {
        DrawLineInRows(image, top, bottom, link.ends.x1, link.ends.y1, link.ends.x2, link.ends.y2, link.colour);
      },
      workers);

  // A dot is a pixel, with its four neighbours at 1:2.
  const int reach = scale.Down() == 2 ? 1 : 0;
  RowBands<DotPixel> dotBands(image.Height(), workers);
  dotBands.Sort(
      ChunkCount(count, kDrawGrain),
      [&](int chunk) {
        const int begin = chunk * kDrawGrain;
        return std::pair{dots.get() + begin, static_cast<std::size_t>(std::min(count - begin, kDrawGrain))};
      },
      [&](const DotPixel& dot) {
        const bool near = dot.x >= -reach && dot.x < image.Width() + reach;
        return near ? std::pair{dot.y - reach, dot.y + reach} : std::pair{0, -1};
      },
      workers);
  dotBands.Paint(
      [&](const DotPixel& dot, int top, int bottom) {
        const std::uint32_t pixel = colours[static_cast<std::size_t>(&dot - dots.get())];
        const auto paint = [&](int x, int y) {
          if (x >= 0 && x < image.Width() && y >= top && y < bottom) {
            image.Row(y)[x] = pixel;
          }
        };
        paint(dot.x, dot.y);
        if (reach > 0) {
          paint(dot.x - 1, dot.y);
          paint(dot.x + 1, dot.y);
          paint(dot.x, dot.y - 1);
          paint(dot.x, dot.y + 1);
        }
      },
      workers);

  // The fuse marks over both.
  shown.ForEach([&](const Shown& mark) {
    if (mark.fuseMark) {
      FillCircle(image, mark.ends.x1, mark.ends.y1, fuseRadius, mark.colour);
    }
  });
}

}  // namespace brakovel
