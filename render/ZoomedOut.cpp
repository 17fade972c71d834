#include "render/ZoomedOut.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/Colour.h"
#include "platform/Numbers.h"
#include "render/ViewClip.h"
#include "world/Parallel.h"

namespace brakovel {
namespace {

constexpr Colour kFixedGrey = PackColour(100, 100, 100);
constexpr Colour kFuseRed = PackColour(255, 0, 0);
constexpr int kFuseRadius = 30;
// Bands of rows per thread for the dots: enough that a structure filling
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

// The dots in bands of rows, each band's in sequence order, so that each
// band is painted on its own thread and the last dot on a pixel stays, as if
// all had been drawn one after another.
class DotBands {
 public:
  DotBands(const Image& image, int count, int reach, Workers& workers)
      : width_(image.Width()),
        height_(image.Height()),
        reach_(reach),
        count_(count),
        chunks_(ChunkCount(count, kDrawGrain)),
        bands_(std::max(1, std::min(height_, kBandsPerThread * workers.Threads()))),
        bandRows_((height_ + bands_ - 1) / bands_),
        dots_(new DotPixel[static_cast<std::size_t>(count)]) {}

  DotPixel& operator[](int i) { return dots_[static_cast<std::size_t>(i)]; }
  DotPixel operator[](int i) const { return dots_[static_cast<std::size_t>(i)]; }

  // Sorts the dots into their bands: a counting sort, stable, on all threads.
  void Sort(Workers& workers) {
    std::vector<std::int32_t> starts(static_cast<std::size_t>(chunks_) * static_cast<std::size_t>(bands_), 0);
    ParallelChunks(workers, count_, kDrawGrain, [&](int chunk, int begin, int end) {
      std::int32_t* counts = &starts[static_cast<std::size_t>(chunk) * static_cast<std::size_t>(bands_)];
      for (int i = begin; i < end; ++i) {
        ForEachBand(i, [&](int band) { ++counts[band]; });
      }
    });
    bandStarts_.assign(static_cast<std::size_t>(bands_) + 1, 0);
    std::int32_t total = 0;
    for (int band = 0; band < bands_; ++band) {
      bandStarts_[static_cast<std::size_t>(band)] = total;
      for (int chunk = 0; chunk < chunks_; ++chunk) {
        std::int32_t& start = starts[static_cast<std::size_t>(chunk) * static_cast<std::size_t>(bands_) +
                                     static_cast<std::size_t>(band)];
        const std::int32_t inChunk = start;
        start = total;
        total += inChunk;
      }
    }
    bandStarts_[static_cast<std::size_t>(bands_)] = total;
    sorted_.reset(new std::int32_t[static_cast<std::size_t>(total)]);
    ParallelChunks(workers, count_, kDrawGrain, [&](int chunk, int begin, int end) {
      std::int32_t* next = &starts[static_cast<std::size_t>(chunk) * static_cast<std::size_t>(bands_)];
      for (int i = begin; i < end; ++i) {
        ForEachBand(i, [&](int band) { sorted_[static_cast<std::size_t>(next[band]++)] = i; });
      }
    });
  }

  // Paints every dot, each with its colour.
  void Paint(Image& image, const std::uint32_t* colours, Workers& workers) const {
    ParallelChunks(workers, bands_, 1, [&](int, int band, int) {
      const int top = band * bandRows_;
      const int bottom = std::min(height_, top + bandRows_);
      const auto paint = [&](int x, int y, std::uint32_t pixel) {
        if (x >= 0 && x < width_ && y >= top && y < bottom) {
          image.Row(y)[x] = pixel;
        }
      };
      for (std::int32_t k = bandStarts_[static_cast<std::size_t>(band)];
           k < bandStarts_[static_cast<std::size_t>(band) + 1]; ++k) {
        const std::int32_t i = sorted_[static_cast<std::size_t>(k)];
        const DotPixel dot = dots_[static_cast<std::size_t>(i)];
        const std::uint32_t pixel = colours[i];
        paint(dot.x, dot.y, pixel);
        if (reach_ > 0) {
          paint(dot.x - 1, dot.y, pixel);
          paint(dot.x + 1, dot.y, pixel);
          paint(dot.x, dot.y - 1, pixel);
          paint(dot.x, dot.y + 1, pixel);
        }
      }
    });
  }

 private:
  // The bands a dot's pixels fall in; none when it misses the image.
  template <typename Visit>
  void ForEachBand(int i, Visit visit) const {
    const DotPixel dot = dots_[static_cast<std::size_t>(i)];
    if (dot.x < -reach_ || dot.x >= width_ + reach_ || dot.y < -reach_ || dot.y >= height_ + reach_) {
      return;
    }
    const int first = std::max(0, dot.y - reach_) / bandRows_;
    const int last = std::min(height_ - 1, dot.y + reach_) / bandRows_;
    for (int band = first; band <= last; ++band) {
      visit(band);
    }
  }

  int width_;
  int height_;
  int reach_;  // how far a dot's arms reach: 1 for the cross at 1:2, else 0
  int count_;
  int chunks_;
  int bands_;
  int bandRows_;
  std::unique_ptr<DotPixel[]> dots_;
  std::vector<std::int32_t> bandStarts_;
  std::unique_ptr<std::int32_t[]> sorted_;
};

}  // namespace

void DrawZoomedOut(Particle* const* nodes, int count, const std::vector<SnapshotEntry>& entries,
                   const IdPositions& positions, Image& image, int panX, int panY, ViewScale scale, Workers& workers) {
  if (count <= 0) {
    return;
  }
  const auto viewX = [&](float x) { return scale.ToView(x, panX); };
  const auto viewY = [&](float y) { return scale.ToView(y, panY); };
  const auto held = [](double value, int size) {
    return static_cast<std::int16_t>(std::clamp(RoundToInt(value), -2, size + 1));
  };
  DotBands dots(image, count, scale.Down() == 2 ? 1 : 0, workers);
  ParallelChunks(workers, count, kDrawGrain, [&](int, int begin, int end) {
    for (int i = begin; i < end; ++i) {
      const SnapshotEntry& entry = entries[static_cast<std::size_t>(i)];
      dots[i] = {held(viewX(entry.x), image.Width()), held(viewY(entry.y), image.Height())};
    }
  });
  dots.Sort(workers);

  // Each particle's dot colour, and the links and fuse marks that can show:
  // a link whose ends are a pixel apart at most lies under their dots, which
  // in a dense world seen whole is nearly every link.
  const std::unique_ptr<std::uint32_t[]> colours(new std::uint32_t[static_cast<std::size_t>(count)]);
  const int fuseRadius = std::max(2, kFuseRadius / scale.Down());
  const ChunkLists<Shown> shown = CollectChunks<Shown>(
      workers, count, kDrawGrain, [&](int, int begin, int end, std::vector<Shown>& found) {
        for (int i = begin; i < end; ++i) {
          const Particle& particle = *nodes[i];
          const DotPixel dot = dots[i];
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
            if (at < 0 || Adjacent(dot, dots[at])) {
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

  shown.ForEach([&](const Shown& item) {
    if (!item.fuseMark) {
      DrawLine(image, item.ends.x1, item.ends.y1, item.ends.x2, item.ends.y2, item.colour);
    }
  });
  dots.Paint(image, colours.get(), workers);
  shown.ForEach([&](const Shown& item) {
    if (item.fuseMark) {
      FillCircle(image, item.ends.x1, item.ends.y1, fuseRadius, item.colour);
    }
  });
}

}  // namespace brakovel
