// The pixel encoders: sixel and kitty images, and the PNG that carries kitty's, each read back
// by a decoder of the test's own (libpng for the PNG).
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "hosts/terminal/PixelEncoders.h"
#include "hosts/terminal/PngWriter.h"
#include "hosts/terminal/TerminalGraphics.h"

namespace {

// The pixels and palette of a sixel image, decoded independently of the encoder.
struct SixelImage {
  int width = 0;
  int height = 0;
  std::map<int, std::string> palette;  // number -> "r;g;b" in percent
  // (x, y) to colour number; a pixel the data never paints has no entry.
  std::map<std::pair<int, int>, int> pixels;
};

// Walks the data from just after the 'q' that opens the image to the ESC that ends it. The walk
// keeps the state a terminal would: column x, the top row of the current band and the selected
// colour. Each painted bit goes into the map, so a later colour replaces an earlier one at the
// same pixel.
SixelImage DecodeSixel(std::string_view data) {
  SixelImage image;
  std::size_t i = data.find('q') + 1;
  // Reads digits at i and stops on the first other character, so each caller must step over the
  // separator itself; with no digit it returns 0 and i stays.
  auto number = [&] {
    int n = 0;
    while (i < data.size() && data[i] >= '0' && data[i] <= '9') n = n * 10 + (data[i++] - '0');
    return n;
  };
  int x = 0, band = 0, color = 0;
  while (i < data.size() && data[i] != '\x1b') {
    const char c = data[i];
    if (c == '"') {  // raster attributes: aspect, aspect, width, height
      ++i;
      number(), ++i, number(), ++i;
      image.width = number();
      ++i;
      image.height = number();
    } else if (c == '#') {
      ++i;
      color = number();
      // "#3" only selects colour 3, while "#3;2;0;67;67" also defines it. For the latter i stands
      // on the ';' after the 3, and the text kept is "0;67;67".
      if (i < data.size() && data[i] == ';') {
        const std::size_t start = i + 3;  // skip ";2;"
        i = start;
        number(), ++i, number(), ++i, number();
        image.palette[color] = std::string(data.substr(start, i - start));
      }
    } else if (c == '$') {
      // Back to the left edge of the same band, where another colour can be laid over it.
      x = 0, ++i;
    } else if (c == '-') {
      x = 0, band += 6, ++i;
    } else {
      int repeat = 1;
      if (c == '!') {
        ++i;
        repeat = number();
      }
      // Six pixels, top row in bit 0: '~' is 126 - 63 = 63, all six rows, while '?' is 0 and only
      // moves x on. So "!5~" paints five full columns.
      const int bits = data[i++] - '?';
      for (int r = 0; r < repeat; ++r, ++x) {
        for (int bit = 0; bit < 6; ++bit) {
          if (bits & (1 << bit)) image.pixels[{x, band + bit}] = color;
        }
      }
    }
  }
  return image;
}

TEST(SixelTest, ImageCarriesEveryPixelInThePalette) {
  Framebuffer framebuffer(9, 8);  // two bands, the second partial
  for (int x = 0; x < 9; ++x) framebuffer.Set(x, 4, 3);
  for (int y = 0; y < 8; ++y) framebuffer.Set(4, y, 3);
  framebuffer.Set(2, 1, 15);
  framebuffer.Set(8, 7, 15);
  framebuffer.Set(0, 6, 4 + 16);  // out-of-palette numbers wrap, never read past the palette
  const std::string bytes = terminal_graphics::EncodeSixel(framebuffer);
  ASSERT_TRUE(bytes.starts_with("\x1bP")) << bytes;
  ASSERT_TRUE(bytes.ends_with("\x1b\\"));
  SixelImage image = DecodeSixel(bytes);
  EXPECT_EQ(image.width, 9);
  EXPECT_EQ(image.height, 8);
  EXPECT_EQ(image.palette[0], "0;0;0");
  EXPECT_EQ(image.palette[3], "0;67;67");
  EXPECT_EQ(image.palette[4], "67;0;0");
  EXPECT_EQ(image.palette[15], "100;100;100");
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 9; ++x) {
      SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
      const auto it = image.pixels.find({x, y});
      // A pixel that was never painted counts as 0, so the encoder is free to leave black out. The
      // mask turns the 20 set at (0, 6) into the expected 4.
      EXPECT_EQ(it == image.pixels.end() ? 0 : it->second, framebuffer.At(x, y) & 0x0F);
    }
  }
  EXPECT_EQ(terminal_graphics::EncodeSixel(Framebuffer()), "");
}

// Collects six bits a character and gives out a byte as soon as eight are there. For "TW", 19 << 6
// | 22 is 1238 with 12 bits; shifting by the 4 left over gives 77. Used bits stay in the upper
// part of group, where the cast to a byte drops them.
std::vector<std::uint8_t> DecodeBase64(std::string_view text) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::uint8_t> bytes;
  std::uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    group = group << 6 | static_cast<std::uint32_t>(digits.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<std::uint8_t>(group >> bits));
    }
  }
  return bytes;
}

// The kitty payload's PNG read back as RGB, three bytes a pixel.
std::vector<std::uint8_t> DecodePngRgb(const std::vector<std::uint8_t>& png, int& width,
                                       int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // On failure the vector is empty and the caller's width and height keep their values, the zeros
  // they were set to.
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) return {};
  // Set after the header is read, which fills in the image's own format, and before
  // PNG_IMAGE_SIZE, which depends on it. libpng then converts the stored pixels to RGB, and the
  // row stride of 0 below means rows without padding.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return rgb;
}

TEST(KittyTest, TinyImageIsOneCommand) {
  Framebuffer framebuffer(2, 1);
  framebuffer.Set(0, 0, 15);
  framebuffer.Set(1, 0, 3);
  const std::string bytes = terminal_graphics::EncodeKitty(framebuffer, 7);
  const std::string_view head = "\x1b_Ga=T,f=100,i=7,C=1,q=2,m=0;";
  ASSERT_TRUE(bytes.starts_with(head)) << bytes;
  ASSERT_TRUE(bytes.ends_with("\x1b\\"));
  int width = 0, height = 0;
  const auto rgb = DecodePngRgb(
      DecodeBase64(bytes.substr(head.size(), bytes.size() - head.size() - 2)), width, height);
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 1);
  EXPECT_EQ(rgb, (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0x00, 0xAA, 0xAA}));
  EXPECT_EQ(terminal_graphics::EncodeKitty(Framebuffer(), 7), "");
}

TEST(KittyTest, PayloadIsSentInChunksOf4096) {
  struct ChunkCase {
    int width, height;
    std::size_t chunks;
  };
  // Noise compresses poorly, so the larger pictures need several chunks (0: more than one).
  const ChunkCase cases[] = {{8, 8, 1}, {128, 128, 0}, {640, 480, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    Framebuffer framebuffer(c.width, c.height);
    std::uint32_t noise = 1;
    for (int i = 0; i < c.width * c.height; ++i) {
      // A fixed seed gives the same picture on every run. The colour comes from bits 16 to 19,
      // since the lowest bits of such a generator repeat after a few steps.
      noise = noise * 1103515245u + 12345u;
      framebuffer.Set(i % c.width, i / c.width, static_cast<std::uint8_t>((noise >> 16) & 15u));
    }
    const std::string bytes = terminal_graphics::EncodeKitty(framebuffer, 1);
    std::vector<std::string_view> commands;
    for (std::size_t at = 0; at < bytes.size();) {
      ASSERT_EQ(bytes.compare(at, 3, "\x1b_G"), 0);
      const std::size_t end = bytes.find("\x1b\\", at);
      ASSERT_NE(end, std::string::npos);
      commands.push_back(std::string_view(bytes).substr(at + 3, end - at - 3));
      at = end + 2;
    }
    if (c.chunks > 0) {
      ASSERT_EQ(commands.size(), c.chunks);
    } else {
      ASSERT_GT(commands.size(), 1u);
    }
    std::string payload;
    for (std::size_t k = 0; k < commands.size(); ++k) {
      const std::size_t semicolon = commands[k].find(';');
      const std::string_view keys = commands[k].substr(0, semicolon);
      const std::string_view data = commands[k].substr(semicolon + 1);
      const bool last = k + 1 == commands.size();
      EXPECT_TRUE(keys.ends_with(last ? "m=0" : "m=1")) << keys;
      EXPECT_EQ(keys.find("a=T") != std::string_view::npos, k == 0) << keys;
      if (!last) {
        EXPECT_EQ(data.size(), 4096u);
      }
      // The pieces are joined before decoding, because the PNG runs across the command borders.
      payload += data;
    }
    int width = 0, height = 0;
    const std::vector<std::uint8_t> rgb = DecodePngRgb(DecodeBase64(payload), width, height);
    ASSERT_EQ(width, c.width);
    ASSERT_EQ(height, c.height);
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(c.width * c.height * 3));
    // Compares every 97th pixel; 97 shares no factor with the widths, so in the two larger
    // pictures the samples move through all columns. In the 8 x 8 picture that is pixel 0 alone.
    for (std::size_t i = 0; i < framebuffer.Pixels().size(); i += 97) {
      const std::uint32_t color = kVgaPalette[framebuffer.Pixels()[i]];
      EXPECT_EQ(rgb[i * 3], color >> 16);
      EXPECT_EQ(rgb[i * 3 + 1], (color >> 8) & 0xFF);
      EXPECT_EQ(rgb[i * 3 + 2], color & 0xFF);
    }
  }
}

// A plot's picture: cyan axes through the centre, a white sine, black elsewhere.
Framebuffer PlotLike(int width, int height) {
  Framebuffer picture(width, height);
  for (int x = 0; x < width; ++x) picture.Set(x, height / 2, 3);
  for (int y = 0; y < height; ++y) picture.Set(width / 2, y, 3);
  // Drawn after the axes, so the sine covers them where they cross. Rows grow downwards, hence the
  // minus: at 640 x 480 the curve stays between rows 220 and 260.
  for (int x = 1; x < width - 10; ++x) {
    const int y =
        height / 2 - static_cast<int>(std::lround(20.0 * std::sin((x - width / 2) / 19.0)));
    picture.Set(x, y, 15);
  }
  return picture;
}

TEST(PngTest, EveryPictureReadsBackPixelForPixel) {
  struct PngCase {
    const char* name;
    Framebuffer picture;
    std::size_t largest;  // bytes; 0: no bound
  };
  std::vector<PngCase> cases;
  Framebuffer one(1, 1);
  one.Set(0, 0, 15);
  cases.push_back({"one pixel", one, 0});
  Framebuffer odd(3, 2);  // half a byte left over in each row
  odd.Set(2, 0, 9);
  odd.Set(2, 1, 12);
  odd.Set(0, 1, 7 + 16);  // numbers past the palette wrap
  cases.push_back({"odd width", odd, 0});
  cases.push_back({"all black 640 x 480", Framebuffer(640, 480), 1500});
  // Far longer than the 32 KB a match may reach back.
  cases.push_back({"plot 640 x 480", PlotLike(640, 480), 6000});
  Framebuffer noise(257, 300);
  std::uint32_t state = 7;
  for (int y = 0; y < noise.Height(); ++y) {
    for (int x = 0; x < noise.Width(); ++x) {
      state = state * 1103515245u + 12345u;
      noise.Set(x, y, static_cast<std::uint8_t>((state >> 16) & 15u));
    }
  }
  cases.push_back({"noise", noise, 0});
  // Rows that repeat just beyond the window: 16,385 bytes a row, the same row two rows back.
  Framebuffer wide(32767, 6);
  for (int y = 0; y < wide.Height(); ++y) {
    for (int x = 0; x < wide.Width(); ++x) {
      // Neighbouring rows differ by the 3, so the nearest equal row is two back: 2 x 16,385 =
      // 32,770 bytes, two more than the 32,768 a match can reach.
      wide.Set(x, y, static_cast<std::uint8_t>((x * 7 + (y % 2) * 3 + x / 5) & 15));
    }
  }
  cases.push_back({"repeats past the window", wide, 0});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> png = EncodePng(c.picture);
    if (c.largest > 0) {
      EXPECT_LE(png.size(), c.largest);
    }
    int width = 0, height = 0;
    const std::vector<std::uint8_t> rgb = DecodePngRgb(png, width, height);
    ASSERT_EQ(width, c.picture.Width());
    ASSERT_EQ(height, c.picture.Height());
    ASSERT_EQ(rgb.size(), c.picture.Pixels().size() * 3);
    // Wrong pixels are counted, so a broken picture gives one failure with its count instead of
    // one for each pixel.
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < c.picture.Pixels().size(); ++i) {
      const Rgb want = c.picture.Color(c.picture.Pixels()[i]);
      wrong +=
          rgb[i * 3] != want.red || rgb[i * 3 + 1] != want.green || rgb[i * 3 + 2] != want.blue;
    }
    EXPECT_EQ(wrong, 0u);
  }
  EXPECT_TRUE(EncodePng(Framebuffer()).empty());
}

TEST(SixelTest, PlotIsSmallAndExact) {
  const Framebuffer picture = PlotLike(640, 480);
  const std::string bytes = terminal_graphics::EncodeSixel(picture);
  EXPECT_LE(bytes.size(), 5900u);
  const SixelImage image = DecodeSixel(bytes);
  std::size_t wrong = 0;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const auto it = image.pixels.find({x, y});
      wrong += (it == image.pixels.end() ? 0 : it->second) != picture.At(x, y);
    }
  }
  EXPECT_EQ(wrong, 0u);
  // 480 rows are exactly 80 bands of 6, so a pixel at row 480 or further down could only come from
  // a band too many.
  EXPECT_TRUE(std::none_of(image.pixels.begin(), image.pixels.end(), [](const auto& p) {
    return p.first.second >= 480;
  })) << "the last band paints nothing below the picture";
}

}  // namespace
