#include "platform/terminal/PngWriter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

// A PNG writer of our own for the one kind of picture there is: 16 palette colours, 4 bits a
// pixel, compressed with deflate's fixed codes and matches found through a hash chain. A plot is
// mostly black rows, which long matches take care of; that keeps libpng and zlib out of every
// start of the program.
namespace {

constexpr std::size_t kWindow = 32768;
constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxMatch = 258;
constexpr int kChainLimit = 32;  // candidates tried for each position
constexpr std::size_t kHashSize = 1u << 15;

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                         4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                         9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  // Deflate's header fields and extra bits: least significant bit first.
  void Bits(std::uint32_t value, int count) {
    buffer_ |= static_cast<std::uint64_t>(value) << filled_;
    filled_ += count;
    while (filled_ >= 8) {
      out_.push_back(static_cast<std::uint8_t>(buffer_));
      buffer_ >>= 8;
      filled_ -= 8;
    }
  }
  // Huffman codes: most significant bit first.
  void Code(std::uint32_t code, int length) {
    std::uint32_t reversed = 0;
    for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
    Bits(reversed, length);
  }
  void Flush() {
    if (filled_ > 0) out_.push_back(static_cast<std::uint8_t>(buffer_));
    buffer_ = 0;
    filled_ = 0;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t buffer_ = 0;
  int filled_ = 0;
};

// The fixed literal/length code of deflate.
void Symbol(BitWriter& bits, std::uint32_t symbol) {
  if (symbol < 144) {
    bits.Code(0x30 + symbol, 8);
  } else if (symbol < 256) {
    bits.Code(0x190 + symbol - 144, 9);
  } else if (symbol < 280) {
    bits.Code(symbol - 256, 7);
  } else {
    bits.Code(0xC0 + symbol - 280, 8);
  }
}

void Match(BitWriter& bits, std::size_t length, std::size_t distance) {
  std::size_t l = kLengthBase.size() - 1;
  while (kLengthBase[l] > length) --l;
  Symbol(bits, static_cast<std::uint32_t>(257 + l));
  bits.Bits(static_cast<std::uint32_t>(length - kLengthBase[l]), kLengthExtra[l]);
  std::size_t d = kDistanceBase.size() - 1;
  while (kDistanceBase[d] > distance) --d;
  bits.Code(static_cast<std::uint32_t>(d), 5);
  bits.Bits(static_cast<std::uint32_t>(distance - kDistanceBase[d]), kDistanceExtra[d]);
}

std::size_t Hash(const std::vector<std::uint8_t>& data, std::size_t at) {
  const std::uint32_t key = std::uint32_t{data[at]} << 16 | std::uint32_t{data[at + 1]} << 8 |
                            std::uint32_t{data[at + 2]};
  return (key * 2654435761u) >> 17;  // the top 15 bits
}

// A zlib stream: one final deflate block with the fixed codes.
std::vector<std::uint8_t> Zlib(const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> out = {0x78, 0x01};
  BitWriter bits(out);
  bits.Bits(1, 1);  // the final block
  bits.Bits(1, 2);  // fixed codes
  // The chains through the last window's positions only, a ring: a position is overwritten
  // once it lies farther back than any match may reach.
  constexpr std::uint32_t kNone = UINT32_MAX;
  std::vector<std::uint32_t> head(kHashSize, kNone);
  std::vector<std::uint32_t> previous(kWindow, kNone);
  const auto insert = [&](std::size_t at) {
    if (at + kMinMatch > data.size()) return;
    const std::size_t h = Hash(data, at);
    previous[at % kWindow] = head[h];
    head[h] = static_cast<std::uint32_t>(at);
  };
  std::size_t at = 0;
  while (at < data.size()) {
    std::size_t best_length = 0;
    std::size_t best_distance = 0;
    if (at + kMinMatch <= data.size()) {
      const std::size_t limit = std::min(kMaxMatch, data.size() - at);
      std::uint32_t candidate = head[Hash(data, at)];
      for (int tries = 0; candidate != kNone && at - candidate <= kWindow && tries < kChainLimit;
           ++tries, candidate = previous[candidate % kWindow]) {
        std::size_t length = 0;
        while (length < limit && data[candidate + length] == data[at + length]) ++length;
        if (length > best_length) {
          best_length = length;
          best_distance = at - candidate;
          if (length == limit) break;
        }
      }
    }
    if (best_length >= kMinMatch) {
      Match(bits, best_length, best_distance);
      for (std::size_t k = 0; k < best_length; ++k) insert(at + k);
      at += best_length;
    } else {
      Symbol(bits, data[at]);
      insert(at);
      ++at;
    }
  }
  Symbol(bits, 256);  // the end of the block
  bits.Flush();
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const std::uint8_t byte : data) {
    a = (a + byte) % 65521u;
    b = (b + a) % 65521u;
  }
  const std::uint32_t adler = b << 16 | a;
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(adler >> shift));
  return out;
}

std::uint32_t Crc(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
  return crc;
}

void Append32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void Chunk(std::vector<std::uint8_t>& png, std::string_view type,
           const std::vector<std::uint8_t>& data) {
  Append32(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type.begin(), type.end());
  png.insert(png.end(), data.begin(), data.end());
  Append32(png, Crc(png.data() + start, png.size() - start, 0xFFFFFFFFu) ^ 0xFFFFFFFFu);
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const Framebuffer& framebuffer) {
  const int width = framebuffer.Width();
  const int height = framebuffer.Height();
  if (width <= 0 || height <= 0) return {};
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  Append32(header, static_cast<std::uint32_t>(width));
  Append32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {4, 3, 0, 0, 0});  // 4 bits a pixel, palette, no interlace
  Chunk(png, "IHDR", header);
  std::vector<std::uint8_t> palette;
  for (unsigned color = 0; color < kVgaPalette.size(); ++color) {
    const Rgb rgb = PaletteColor(color);
    palette.insert(palette.end(), {rgb.red, rgb.green, rgb.blue});
  }
  Chunk(png, "PLTE", palette);
  // Each row: filter type 0, then two pixels a byte, the left one in the high half.
  const std::size_t row_bytes = (static_cast<std::size_t>(width) + 1) / 2;
  std::vector<std::uint8_t> rows;
  rows.reserve((row_bytes + 1) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    rows.push_back(0);
    for (int x = 0; x < width; x += 2) {
      const unsigned left = framebuffer.At(x, y) & 0x0Fu;
      const unsigned right = x + 1 < width ? framebuffer.At(x + 1, y) & 0x0Fu : 0u;
      rows.push_back(static_cast<std::uint8_t>(left << 4 | right));
    }
  }
  Chunk(png, "IDAT", Zlib(rows));
  Chunk(png, "IEND", {});
  return png;
}

bool WritePng(const Framebuffer& framebuffer, const std::string& path) {
  const std::vector<std::uint8_t> png = EncodePng(framebuffer);
  if (png.empty()) return false;
  // Written beside the target and renamed, so a reader never sees half a picture.
  const std::string partial = path + ".tmp";
  std::FILE* file = std::fopen(partial.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  if (std::fclose(file) != 0 || !written || std::rename(partial.c_str(), path.c_str()) != 0) {
    std::remove(partial.c_str());
    return false;
  }
  return true;
}
