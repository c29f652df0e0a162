#include "hosts/terminal/PixelEncoders.h"

#include <sixel.h>

#include <array>
#include <cstdio>
#include <vector>

#include "hosts/terminal/LazyLibrary.h"
#include "hosts/terminal/PngWriter.h"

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

int CollectSixel(char* data, int size, void* priv) {
  static_cast<std::string*>(priv)->append(data, static_cast<std::size_t>(size));
  return size;
}

// libsixel, loaded when the first sixel image is made.
struct Sixel {
  decltype(&sixel_output_new) output_new = nullptr;
  decltype(&sixel_output_unref) output_unref = nullptr;
  decltype(&sixel_dither_new) dither_new = nullptr;
  decltype(&sixel_dither_unref) dither_unref = nullptr;
  decltype(&sixel_dither_set_palette) set_palette = nullptr;
  decltype(&sixel_dither_set_pixelformat) set_pixelformat = nullptr;
  decltype(&sixel_encode) encode = nullptr;
};

const Sixel* LoadSixel() {
  static LazyLibrary library("libsixel.so.1");
  static const Sixel sixel = [] {
    Sixel x;
    x.output_new = library.Get<decltype(x.output_new)>("sixel_output_new");
    x.output_unref = library.Get<decltype(x.output_unref)>("sixel_output_unref");
    x.dither_new = library.Get<decltype(x.dither_new)>("sixel_dither_new");
    x.dither_unref = library.Get<decltype(x.dither_unref)>("sixel_dither_unref");
    x.set_palette = library.Get<decltype(x.set_palette)>("sixel_dither_set_palette");
    x.set_pixelformat = library.Get<decltype(x.set_pixelformat)>("sixel_dither_set_pixelformat");
    x.encode = library.Get<decltype(x.encode)>("sixel_encode");
    return x;
  }();
  const bool complete = sixel.output_new && sixel.output_unref && sixel.dither_new &&
                        sixel.dither_unref && sixel.set_palette && sixel.set_pixelformat &&
                        sixel.encode;
  return complete ? &sixel : nullptr;
}

}  // namespace

bool SixelEncoderAvailable() { return LoadSixel() != nullptr; }

std::string EncodeSixel(const Framebuffer& framebuffer) {
  const Sixel* sixel = LoadSixel();
  if (sixel == nullptr || framebuffer.Width() <= 0 || framebuffer.Height() <= 0) return {};
  std::string out;
  sixel_output_t* output = nullptr;
  sixel_dither_t* dither = nullptr;
  if (SIXEL_FAILED(sixel->output_new(&output, CollectSixel, &out, nullptr))) return {};
  if (SIXEL_FAILED(sixel->dither_new(&dither, 16, nullptr))) {
    sixel->output_unref(output);
    return {};
  }
  std::array<unsigned char, 16 * 3> palette{};
  for (std::size_t i = 0; i < framebuffer.Colors().size(); ++i) {
    const Rgb rgb = framebuffer.Color(static_cast<unsigned>(i));
    palette[i * 3] = rgb.red;
    palette[i * 3 + 1] = rgb.green;
    palette[i * 3 + 2] = rgb.blue;
  }
  sixel->set_palette(dither, palette.data());
  sixel->set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
  std::vector<unsigned char> pixels(framebuffer.Pixels().begin(), framebuffer.Pixels().end());
  for (auto& pixel : pixels) pixel &= 0x0F;  // indices past the palette would read beyond it
  const SIXELSTATUS status =
      sixel->encode(pixels.data(), framebuffer.Width(), framebuffer.Height(), 8, dither, output);
  sixel->dither_unref(dither);
  sixel->output_unref(output);
  if (SIXEL_FAILED(status)) return {};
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
