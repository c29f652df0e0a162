#include "hosts/window-helper/WindowIcon.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The drawing in the icon's own 64-unit square.
struct Point {
  double x, y;
};
struct Stroke {
  std::vector<Point> line;
  double width;
  std::uint32_t rgb;
};

Point Bezier(Point p0, Point p1, Point p2, Point p3, double t) {
  const double u = 1 - t;
  const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

std::vector<Stroke> Drawing() {
  constexpr std::uint32_t kCyan = 0x00AAAA, kWhite = 0xFFFFFF;
  std::vector<Stroke> strokes = {
      {{{4, 32}, {60, 32}}, 2, kCyan},             // x axis
      {{{32, 60}, {32, 4}}, 2, kCyan},             // y axis
      {{{55, 28}, {60, 32}, {55, 36}}, 2, kCyan},  // arrowheads
      {{{28, 9}, {32, 4}, {36, 9}}, 2, kCyan},
  };
  // The curve: three cubic pieces, each after the first starting with the mirror of the last
  // control point, as a smooth path does.
  const std::array<std::array<Point, 4>, 3> pieces = {{
      {{{4, 32}, {10, 12}, {18, 12}, {24, 32}}},
      {{{24, 32}, {30, 52}, {38, 52}, {44, 32}}},
      {{{44, 32}, {50, 12}, {54, 12}, {60, 28}}},
  }};
  Stroke curve{{}, 3, kWhite};
  for (const auto& piece : pieces) {
    for (int i = curve.line.empty() ? 0 : 1; i <= 24; ++i) {
      curve.line.push_back(Bezier(piece[0], piece[1], piece[2], piece[3], i / 24.0));
    }
  }
  strokes.push_back(curve);
  return strokes;
}

double DistanceToSegment(Point p, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double t =
      std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// How much of a pixel a shape covers, from the distance of the pixel's centre to its edge
// (negative inside), in pixels.
double Coverage(double distance) { return std::clamp(0.5 - distance, 0.0, 1.0); }

std::uint32_t Mix(std::uint32_t under, std::uint32_t over, double amount) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double a = (under >> shift) & 0xFF, b = (over >> shift) & 0xFF;
    out |= static_cast<std::uint32_t>(std::lround(a + (b - a) * amount)) << shift;
  }
  return out;
}

}  // namespace

std::vector<std::uint32_t> IconPixels(int size) {
  const std::vector<Stroke> strokes = Drawing();
  const double units = 64.0 / size;  // drawing units per pixel
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) *
                                    static_cast<std::size_t>(size));
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const Point p{(x + 0.5) * units, (y + 0.5) * units};
      // The black square with rounded corners (radius 6).
      const double cx = std::max(std::abs(p.x - 32) - 26, 0.0);
      const double cy = std::max(std::abs(p.y - 32) - 26, 0.0);
      const double alpha = Coverage((std::hypot(cx, cy) - 6) / units);
      std::uint32_t rgb = 0;
      for (const Stroke& stroke : strokes) {
        double nearest = 1e9;
        for (std::size_t i = 1; i < stroke.line.size(); ++i) {
          nearest = std::min(nearest, DistanceToSegment(p, stroke.line[i - 1], stroke.line[i]));
        }
        rgb = Mix(rgb, stroke.rgb, Coverage((nearest - stroke.width / 2) / units));
      }
      pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
             static_cast<std::size_t>(x)] =
          static_cast<std::uint32_t>(std::lround(alpha * 255)) << 24 | rgb;
    }
  }
  return pixels;
}
