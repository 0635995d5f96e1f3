// Measures decoded video frames for the render tests. Frames are raw, top row first, read from
// files (or /dev/stdin) that ffmpeg wrote with -f rawvideo:
//
//   frame_stats border W H MARGIN THRESHOLD GREY
//       per frame: the grey pixels brighter than THRESHOLD within MARGIN pixels of the edge
//   frame_stats runs W H THRESHOLD GREY
//       over all frames: the commonest width of a lit stroke, in pixels (for every lit pixel the
//       shorter of its horizontal and vertical run of lit pixels)
//   frame_stats colour W H LUMA MASK_GREY RGB
//       over all frames: the number of pixels whose grey value in MASK_GREY is exactly LUMA, and
//       the mean colour of those pixels in RGB (rgb24): "pixels=N r g b"
//   frame_stats overlay W H THRESHOLD WITHOUT_GREY WITH_GREY
//       per frame: the pixels that differ by more than THRESHOLD between the frames without and
//       with an overlay, and the lit pixels (above THRESHOLD) of the frame without it inside the
//       box of those differences grown by 2 pixels: "changed=N figures_in_box=M"
//   frame_stats bands W H THRESHOLD WITHOUT_GREY WITH_GREY [FIGURES_GREY]
//       per frame: the pixels that differ by more than THRESHOLD between the frames without and
//       with an overlay, in bands of rows (rows without a change between them part two bands),
//       top first: "y0 y1 x0 x1 changed figures_in_box" for each band, ";" between bands,
//       "none" for a frame without a change. figures_in_box: the lit pixels (above THRESHOLD)
//       of the frame without it (or of FIGURES_GREY's, the figures alone when both others
//       carry a title) inside the band's box grown by 2 pixels. Then "|" and the box of every
//       lit pixel of that frame, "y0 y1 x0 x1" ("none" if unlit)
//   frame_stats mean W H X Y BOX_W BOX_H RGB
//       per frame: the mean colour of the box at X,Y (rgb24): "r g b"
//   frame_stats alpha W H TOLERANCE RGBA COLOUR...
//       over all frames (rgba, straight alpha): the pixels of alpha 0, of alpha 255 and
//       between; of the opaque ones and of the edge ones of alpha 64 and more (below, 8 bits
//       say little of the colour), those within TOLERANCE in every channel of one of the
//       COLOURs (RRGGBB hex) or of a mix of two of them in any share (in 64ths), as
//       antialiasing by coverage mixes neighbouring lines: "transparent=N opaque=M edge=K matched=J edge_checked=E
//       edge_matched=F"
//   frame_stats snr SOURCE_F32 DECODED_F32
//       the signal-to-noise ratio in dB of DECODED against SOURCE (raw floats, the same
//       channels and rate, lined up): source power over the power of their difference
//
// Exit 2 on a usage or file error.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

int usage() {
  std::fputs("usage: frame_stats border|runs|colour|overlay|mean|alpha W H ... (see the source)\n",
             stderr);
  return 2;
}

class FrameReader {
 public:
  FrameReader(const char* path, std::size_t bytes) : file_(std::fopen(path, "rb")), frame_(bytes) {
    if (!file_) std::fprintf(stderr, "frame_stats: cannot open %s\n", path);
  }
  ~FrameReader() {
    if (file_) std::fclose(file_);
  }
  bool ok() const { return file_ != nullptr; }
  bool next() { return file_ && std::fread(frame_.data(), 1, frame_.size(), file_) == frame_.size(); }
  const std::vector<unsigned char>& frame() const { return frame_; }

 private:
  std::FILE* file_;
  std::vector<unsigned char> frame_;
};

int border(int w, int h, int margin, int threshold, const char* path) {
  FrameReader grey(path, static_cast<std::size_t>(w) * h);
  if (!grey.ok()) return 2;
  while (grey.next()) {
    long count = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool edge = x < margin || y < margin || x >= w - margin || y >= h - margin;
        count += edge && grey.frame()[static_cast<std::size_t>(y) * w + x] > threshold;
      }
    }
    std::printf("%ld\n", count);
  }
  return 0;
}

int runs(int w, int h, int threshold, const char* path) {
  FrameReader grey(path, static_cast<std::size_t>(w) * h);
  if (!grey.ok()) return 2;
  std::map<int, long> widths;
  std::vector<int> across(static_cast<std::size_t>(w) * h);
  while (grey.next()) {
    auto lit = [&](int x, int y) {
      return grey.frame()[static_cast<std::size_t>(y) * w + x] > threshold;
    };
    // Horizontal runs first, stored at every pixel of the run; then vertical ones.
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w;) {
        if (!lit(x, y)) { ++x; continue; }
        int end = x;
        while (end < w && lit(end, y)) ++end;
        for (int i = x; i < end; ++i) across[static_cast<std::size_t>(y) * w + i] = end - x;
        x = end;
      }
    }
    for (int x = 0; x < w; ++x) {
      for (int y = 0; y < h;) {
        if (!lit(x, y)) { ++y; continue; }
        int end = y;
        while (end < h && lit(x, end)) ++end;
        for (int i = y; i < end; ++i) {
          ++widths[std::min(end - y, across[static_cast<std::size_t>(i) * w + x])];
        }
        y = end;
      }
    }
  }
  if (widths.empty()) {
    std::puts("0");
    return 0;
  }
  const auto commonest = std::max_element(
      widths.begin(), widths.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  std::printf("%d\n", commonest->first);
  return 0;
}

int colour(int w, int h, int luma, const char* maskPath, const char* rgbPath) {
  const std::size_t pixels = static_cast<std::size_t>(w) * h;
  FrameReader mask(maskPath, pixels);
  FrameReader rgb(rgbPath, pixels * 3);
  if (!mask.ok() || !rgb.ok()) return 2;
  long count = 0;
  double sum[3] = {0, 0, 0};
  while (mask.next() && rgb.next()) {
    for (std::size_t i = 0; i < pixels; ++i) {
      if (mask.frame()[i] != luma) continue;
      ++count;
      for (int c = 0; c < 3; ++c) sum[c] += rgb.frame()[i * 3 + c];
    }
  }
  const double n = count > 0 ? static_cast<double>(count) : 1.0;
  std::printf("pixels=%ld %.0f %.0f %.0f\n", count, sum[0] / n, sum[1] / n, sum[2] / n);
  return 0;
}

int overlay(int w, int h, int threshold, const char* withoutPath, const char* withPath) {
  const std::size_t pixels = static_cast<std::size_t>(w) * h;
  FrameReader without(withoutPath, pixels);
  FrameReader with(withPath, pixels);
  if (!without.ok() || !with.ok()) return 2;
  while (without.next() && with.next()) {
    long changed = 0;
    int left = w, right = -1, top = h, bottom = -1;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * w + x;
        if (std::abs(without.frame()[i] - with.frame()[i]) <= threshold) continue;
        ++changed;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    long inBox = 0;
    for (int y = std::max(0, top - 2); y <= std::min(h - 1, bottom + 2); ++y) {
      for (int x = std::max(0, left - 2); x <= std::min(w - 1, right + 2); ++x) {
        inBox += without.frame()[static_cast<std::size_t>(y) * w + x] > threshold;
      }
    }
    std::printf("changed=%ld figures_in_box=%ld\n", changed, inBox);
  }
  return 0;
}

int bands(int w, int h, int threshold, const char* withoutPath, const char* withPath,
          const char* figuresPath) {
  const std::size_t pixels = static_cast<std::size_t>(w) * h;
  FrameReader without(withoutPath, pixels);
  FrameReader with(withPath, pixels);
  FrameReader figuresAlone(figuresPath ? figuresPath : withoutPath, pixels);
  if (!without.ok() || !with.ok() || !figuresAlone.ok()) return 2;
  while (without.next() && with.next() && figuresAlone.next()) {
    std::string line;
    for (int y = 0; y < h;) {
      const auto rowChanges = [&](int row, int* left, int* right) {
        long n = 0;
        for (int x = 0; x < w; ++x) {
          const std::size_t i = static_cast<std::size_t>(row) * w + x;
          if (std::abs(without.frame()[i] - with.frame()[i]) <= threshold) continue;
          ++n;
          *left = std::min(*left, x);
          *right = std::max(*right, x);
        }
        return n;
      };
      int left = w, right = -1;
      if (rowChanges(y, &left, &right) == 0) {
        ++y;
        continue;
      }
      const int top = y;
      long changed = 0;
      while (y < h) {
        const long n = rowChanges(y, &left, &right);
        if (n == 0) break;
        changed += n;
        ++y;
      }
      const int bottom = y - 1;
      long inBox = 0;
      for (int by = std::max(0, top - 2); by <= std::min(h - 1, bottom + 2); ++by) {
        for (int bx = std::max(0, left - 2); bx <= std::min(w - 1, right + 2); ++bx) {
          inBox += figuresAlone.frame()[static_cast<std::size_t>(by) * w + bx] > threshold;
        }
      }
      char band[96];
      std::snprintf(band, sizeof band, "%s%d %d %d %d %ld %ld", line.empty() ? "" : ";", top,
                    bottom, left, right, changed, inBox);
      line += band;
    }
    int top = h, bottom = -1, left = w, right = -1;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (figuresAlone.frame()[static_cast<std::size_t>(y) * w + x] <= threshold) continue;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
    char figures[64] = "none";
    if (bottom >= 0) std::snprintf(figures, sizeof figures, "%d %d %d %d", top, bottom, left, right);
    std::printf("%s|%s\n", line.empty() ? "none" : line.c_str(), figures);
  }
  return 0;
}

int mean(int w, int h, int x0, int y0, int boxW, int boxH, const char* path) {
  if (x0 < 0 || y0 < 0 || boxW <= 0 || boxH <= 0 || x0 + boxW > w || y0 + boxH > h) return usage();
  FrameReader rgb(path, static_cast<std::size_t>(w) * h * 3);
  if (!rgb.ok()) return 2;
  while (rgb.next()) {
    double sum[3] = {0, 0, 0};
    for (int y = y0; y < y0 + boxH; ++y) {
      for (int x = x0; x < x0 + boxW; ++x) {
        for (int c = 0; c < 3; ++c) sum[c] += rgb.frame()[(static_cast<std::size_t>(y) * w + x) * 3 + c];
      }
    }
    const double n = static_cast<double>(boxW) * boxH;
    std::printf("%.0f %.0f %.0f\n", sum[0] / n, sum[1] / n, sum[2] / n);
  }
  return 0;
}

int snr(const char* sourcePath, const char* decodedPath) {
  std::FILE* source = std::fopen(sourcePath, "rb");
  std::FILE* decoded = std::fopen(decodedPath, "rb");
  if (!source || !decoded) {
    if (source) std::fclose(source);
    if (decoded) std::fclose(decoded);
    return usage();
  }
  double signal = 0;
  double noise = 0;
  float a = 0;
  float b = 0;
  while (std::fread(&a, sizeof a, 1, source) == 1 && std::fread(&b, sizeof b, 1, decoded) == 1) {
    signal += static_cast<double>(a) * a;
    noise += static_cast<double>(a - b) * (a - b);
  }
  std::fclose(source);
  std::fclose(decoded);
  std::printf("%.1f\n", noise > 0 ? 10 * std::log10(signal / noise) : 999.0);
  return 0;
}

int alpha(int w, int h, int tolerance, const char* path, int colourCount, char** colours) {
  FrameReader rgba(path, static_cast<std::size_t>(w) * h * 4);
  if (!rgba.ok()) return 2;
  std::vector<std::array<int, 3>> base;
  for (int i = 0; i < colourCount; ++i) {
    const long c = std::strtol(colours[i], nullptr, 16);
    base.push_back({static_cast<int>(c >> 16 & 255), static_cast<int>(c >> 8 & 255),
                    static_cast<int>(c & 255)});
  }
  std::vector<std::array<int, 3>> wanted;
  for (const auto& a : base) {
    for (const auto& b : base) {
      for (int share = 0; share <= 64; ++share) {
        std::array<int, 3> mix{};
        for (int k = 0; k < 3; ++k) mix[k] = (a[k] * share + b[k] * (64 - share) + 32) / 64;
        wanted.push_back(mix);
      }
    }
  }
  auto known = [&](const unsigned char* p) {
    for (const auto& want : wanted) {
      if (std::abs(p[0] - want[0]) <= tolerance && std::abs(p[1] - want[1]) <= tolerance &&
          std::abs(p[2] - want[2]) <= tolerance) {
        return true;
      }
    }
    return false;
  };
  long transparent = 0, opaque = 0, edge = 0, matched = 0, edgeChecked = 0, edgeMatched = 0;
  while (rgba.next()) {
    const std::vector<unsigned char>& f = rgba.frame();
    for (std::size_t i = 0; i < f.size(); i += 4) {
      const unsigned a = f[i + 3];
      if (a == 0) {
        ++transparent;
      } else if (a == 255) {
        ++opaque;
        matched += known(&f[i]);
      } else {
        ++edge;
        if (a >= 64) {
          ++edgeChecked;
          edgeMatched += known(&f[i]);
        }
      }
    }
  }
  std::printf("transparent=%ld opaque=%ld edge=%ld matched=%ld edge_checked=%ld edge_matched=%ld\n",
              transparent, opaque, edge, matched, edgeChecked, edgeMatched);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "snr") == 0) return snr(argv[2], argv[3]);
  if (argc < 4) return usage();
  const char* command = argv[1];
  const int w = std::atoi(argv[2]);
  const int h = std::atoi(argv[3]);
  if (w <= 0 || h <= 0) return usage();
  if (std::strcmp(command, "border") == 0 && argc == 7) {
    return border(w, h, std::atoi(argv[4]), std::atoi(argv[5]), argv[6]);
  }
  if (std::strcmp(command, "runs") == 0 && argc == 6) {
    return runs(w, h, std::atoi(argv[4]), argv[5]);
  }
  if (std::strcmp(command, "colour") == 0 && argc == 7) {
    return colour(w, h, std::atoi(argv[4]), argv[5], argv[6]);
  }
  if (std::strcmp(command, "overlay") == 0 && argc == 7) {
    return overlay(w, h, std::atoi(argv[4]), argv[5], argv[6]);
  }
  if (std::strcmp(command, "bands") == 0 && (argc == 7 || argc == 8)) {
    return bands(w, h, std::atoi(argv[4]), argv[5], argv[6], argc == 8 ? argv[7] : nullptr);
  }
  if (std::strcmp(command, "mean") == 0 && argc == 9) {
    return mean(w, h, std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]),
                std::atoi(argv[7]), argv[8]);
  }
  if (std::strcmp(command, "alpha") == 0 && argc >= 7) {
    return alpha(w, h, std::atoi(argv[4]), argv[5], argc - 6, argv + 6);
  }
  return usage();
}
