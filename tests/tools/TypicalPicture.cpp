// Writes the picture the typical run draws (degree 1; coefficient 1 as a sine; constant 0 plain)
// on a graphics screen of the given size, as a binary PPM in the standard palette: what the
// end-to-end tests compare a real display's pixels with.
//   typical_picture WIDTH HEIGHT OUT.ppm
#include <cstdio>
#include <cstdlib>
#include <string>

#include "flow/ProgramDriver.h"
#include "platform/Graph.h"
#include "platform/Palette.h"
#include "tests/fakes/ConsoleFixture.h"
#include "tests/fakes/MemoryDisplay.h"
#include "tests/fakes/TestMachine.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s WIDTH HEIGHT OUT.ppm\n", argv[0]);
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
  std::fprintf(out, "P6\n%d %d\n255\n", width, height);
  for (const std::uint8_t index : picture.Pixels()) {
    const std::uint32_t rgb = kVgaPalette[index & 0x0Fu];
    const unsigned char bytes[3] = {static_cast<unsigned char>(rgb >> 16),
                                    static_cast<unsigned char>(rgb >> 8),
                                    static_cast<unsigned char>(rgb)};
    std::fwrite(bytes, 1, 3, out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
