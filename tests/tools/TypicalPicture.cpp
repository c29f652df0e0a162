// Writes the picture the typical run draws (degree 1; coefficient 1 as a sine; constant 0 plain)
// on a graphics screen of the given size, as a binary PPM in the standard palette: what the
// end-to-end tests compare a real display's pixels with; with --indices, the colour numbers
// themselves, one byte a pixel, as a display is given them (the window benches' picture).
// --palette prints the graphics mode's colours instead, 0xRRGGBB in hex, one a line, for the
// tests that name pixels by colour number.
//   typical_picture WIDTH HEIGHT OUT.ppm [--indices]
//   typical_picture --palette
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "flow/ProgramDriver.h"
#include "platform/Graph.h"
#include "platform/GraphicsMode.h"
#include "tests/fakes/ConsoleFixture.h"
#include "tests/fakes/MemoryDisplay.h"
#include "tests/fakes/TestMachine.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--palette") {
    for (const std::uint32_t rgb : *kGraphicsMode.palette) std::printf("%06x\n", rgb);
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
  }
  const bool indices = argc == 5 && std::string_view(argv[4]) == "--indices";
  if (argc != 4 && !indices) {
    std::fprintf(stderr, "usage: %s WIDTH HEIGHT OUT.ppm [--indices] | --palette\n", argv[0]);
    return 2;
  }
  const int width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return 2;
  ScriptedKeyboard keys;
  keys.Type("\r1\r1\r1\r0\r0\rx");
  TestMachine machine(keys, {.displays = MemoryDisplays(width, height)});
  try {
    MainSequence();
  } catch (const HaltCalled& end) {
    if (end.code != 0) return 1;
  }
  const Framebuffer& picture = MemoryDisplayShown().last_frame;
  if (picture.Width() != width || picture.Height() != height) return 1;
  std::FILE* out = std::fopen(argv[3], "wb");
  if (out == nullptr) return 1;
  if (indices) {
    const auto& pixels = picture.Pixels();
    std::fwrite(pixels.data(), 1, pixels.size(), out);
    return std::fclose(out) == 0 ? 0 : 1;
  }
  std::fprintf(out, "P6\n%d %d\n255\n", width, height);
  for (const std::uint8_t index : picture.Pixels()) {
    const Rgb rgb = picture.Color(index);
    const unsigned char bytes[3] = {rgb.red, rgb.green, rgb.blue};
    std::fwrite(bytes, 1, 3, out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
