#include "hosts/terminal/PixelEncoders.h"

#include <algorithm>
#include <array>
#include <vector>

#include "hosts/codec/AppendNumber.h"
#include "hosts/terminal/PngWriter.h"
#include "platform/Palette.h"

namespace terminal_graphics {
namespace {

constexpr std::size_t kKittyChunk = 4096;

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

// Sixel data: one character per column of a six-row band, 63 plus the column's bits, top row
// first; "!n" repeats the next one n times.
void AppendSixels(std::string& out, std::uint8_t bits, int count) {
  const char sixel = static_cast<char>('?' + bits);
  if (count >= 4) {
    out += '!';
    AppendNumber(out, count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

// One colour's pass over a band, up to its last lit column.
void AppendBandRow(std::string& out, const std::uint8_t* bits, int width) {
  int end = width;
  while (end > 0 && bits[end - 1] == 0) --end;
  for (int x = 0; x < end;) {
    int run = 1;
    while (x + run < end && bits[x + run] == bits[x]) ++run;
    AppendSixels(out, bits[x], run);
    x += run;
  }
}

}  // namespace

std::string EncodeSixel(const Framebuffer& framebuffer) {
  const int width = framebuffer.Width();
  const int height = framebuffer.Height();
  if (width <= 0 || height <= 0) return {};
  const std::uint8_t* pixels = framebuffer.Pixels().data();
  std::array<bool, 16> used{};
  for (std::size_t i = 0; i < framebuffer.Pixels().size(); ++i) used[pixels[i] & 0x0Fu] = true;
  std::string out = "\x1bPq\"1;1;";
  AppendNumber(out, width);
  out += ';';
  AppendNumber(out, height);
  // Only the colours the picture has are defined, in percent, as the format counts.
  for (unsigned color = 0; color < used.size(); ++color) {
    if (!used[color]) continue;
    const Rgb rgb = framebuffer.Color(color);
    out += '#';
    AppendNumber(out, color);
    out += ";2";
    for (const int channel : {rgb.red, rgb.green, rgb.blue}) {
      out += ';';
      AppendNumber(out, (channel * 100 + 127) / 255);
    }
  }
  // Each band: its commonest colour over the whole band in one run, then every other colour it
  // has over that, only where that colour is. A later colour's lit bits replace what is there,
  // and a bit left unlit keeps it, so every pixel ends in its own colour.
  const auto row_length = static_cast<std::size_t>(width);
  std::vector<std::uint8_t> bits(used.size() * row_length);
  for (int top = 0; top < height; top += 6) {
    const int rows = std::min(6, height - top);
    std::array<int, 16> count{};
    std::fill(bits.begin(), bits.end(), std::uint8_t{0});
    for (int r = 0; r < rows; ++r) {
      const std::uint8_t* row = pixels + static_cast<std::size_t>(top + r) * row_length;
      for (std::size_t x = 0; x < row_length; ++x) {
        const unsigned color = row[x] & 0x0Fu;
        bits[color * row_length + x] |= static_cast<std::uint8_t>(1u << r);
        ++count[color];
      }
    }
    const auto base =
        static_cast<unsigned>(std::max_element(count.begin(), count.end()) - count.begin());
    out += '#';
    AppendNumber(out, base);
    // A short last band lights only the rows the picture has.
    AppendSixels(out, static_cast<std::uint8_t>((1u << rows) - 1u), width);
    for (unsigned color = 0; color < count.size(); ++color) {
      if (color == base || count[color] == 0) continue;
      out += "$#";
      AppendNumber(out, color);
      AppendBandRow(out, &bits[color * row_length], width);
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
