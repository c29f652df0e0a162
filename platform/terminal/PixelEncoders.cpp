#include "platform/terminal/PixelEncoders.h"

#include <array>
#include <cstdio>
#include <vector>

#include "platform/terminal/PngWriter.h"

namespace terminal_graphics {
namespace {

constexpr std::size_t kKittyChunk = 4096;

void AppendNumber(std::string& out, std::int64_t n) {
  char text[24];
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(n));
  out += text;
}

const char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 |
                                std::uint32_t{bytes[i + 2]};
    out += kBase64Digits[group >> 18];
    out += kBase64Digits[(group >> 12) & 0x3F];
    out += kBase64Digits[(group >> 6) & 0x3F];
    out += kBase64Digits[group & 0x3F];
  }
  const std::size_t left = bytes.size() - i;
  if (left > 0) {
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (left == 2) group |= std::uint32_t{bytes[i + 1]} << 8;
    out += kBase64Digits[group >> 18];
    out += kBase64Digits[(group >> 12) & 0x3F];
    out += left == 2 ? kBase64Digits[(group >> 6) & 0x3F] : '=';
    out += '=';
  }
  return out;
}

// A sixel character repeated: "!n" once a run is long enough to be shorter that way.
void AppendRun(std::string& out, char sixel, int count) {
  if (count > 3) {
    out += '!';
    AppendNumber(out, count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

}  // namespace

// Written here rather than with a general sixel library: with a fixed palette of 16 colours there
// is nothing to quantise or dither, and the program starts without loading one.
std::string EncodeSixel(const Framebuffer& framebuffer) {
  const int width = framebuffer.Width();
  const int height = framebuffer.Height();
  if (width <= 0 || height <= 0) return {};
  // P2=1: what no colour paints stays as it was, so the last band's rows below the picture
  // cover nothing. Every pixel of the picture is painted, black ones too.
  std::string out = "\x1bP0;1;0q\"1;1;";
  AppendNumber(out, width);
  out += ';';
  AppendNumber(out, height);
  for (unsigned color = 0; color < kVgaPalette.size(); ++color) {
    const Rgb rgb = PaletteColor(color);
    out += '#';
    AppendNumber(out, color);
    out += ";2";
    for (const std::uint8_t level : {rgb.red, rgb.green, rgb.blue}) {
      out += ';';
      AppendNumber(out, (level * 100 + 127) / 255);  // percent, rounded
    }
  }
  // Each band of six rows: one line a colour it holds, its six bits a column.
  std::vector<std::array<std::uint8_t, 16>> bits(static_cast<std::size_t>(width));
  for (int top = 0; top < height; top += 6) {
    std::array<bool, 16> present{};
    for (auto& column : bits) column.fill(0);
    for (int row = 0; row < 6 && top + row < height; ++row) {
      for (int x = 0; x < width; ++x) {
        const unsigned color = framebuffer.At(x, top + row) & 0x0Fu;
        bits[static_cast<std::size_t>(x)][color] |= static_cast<std::uint8_t>(1u << row);
        present[color] = true;
      }
    }
    bool first = true;
    for (unsigned color = 0; color < present.size(); ++color) {
      if (!present[color]) continue;
      if (!first) out += '$';  // back to the band's left edge
      first = false;
      out += '#';
      AppendNumber(out, color);
      int last = width;  // columns after the last painted one are left out
      while (last > 0 && bits[static_cast<std::size_t>(last - 1)][color] == 0) --last;
      for (int x = 0; x < last;) {
        const std::uint8_t six = bits[static_cast<std::size_t>(x)][color];
        int run = 1;
        while (x + run < last && bits[static_cast<std::size_t>(x + run)][color] == six) ++run;
        AppendRun(out, static_cast<char>('?' + six), run);
        x += run;
      }
    }
    if (top + 6 < height) out += '-';
  }
  out += "\x1b\\";
  return out;
}

std::string EncodeKitty(const Framebuffer& framebuffer, std::uint32_t image_id) {
  // As PNG: a plot is mostly black, so a few kilobytes instead of a megabyte of RGB, which
  // matters over SSH.
  const std::vector<std::uint8_t> png = EncodePng(framebuffer);
  if (png.empty()) return {};
  const std::string payload = Base64(png);
  std::string out;
  out.reserve(payload.size() + payload.size() / kKittyChunk * 16 + 64);
  for (std::size_t offset = 0; offset < payload.size(); offset += kKittyChunk) {
    out += "\x1b_G";
    if (offset == 0) {
      // q=2: no replies; C=1: the cursor stays, so a full-height image scrolls nothing.
      out += "a=T,f=100,i=";
      AppendNumber(out, image_id);
      out += ",C=1,";
    }
    out += "q=2,m=";
    out += offset + kKittyChunk < payload.size() ? '1' : '0';
    out += ';';
    out.append(payload, offset, kKittyChunk);
    out += "\x1b\\";
  }
  return out;
}

}  // namespace terminal_graphics
