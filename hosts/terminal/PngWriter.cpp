/*
 * Turns a framebuffer into an indexed PNG, in memory or as a file, through libpng's simplified
 * write API. Both writers take the same path: get the function table, refuse an empty picture,
 * build the colour map and image header, write, then free the image. The table lives in
 * function-local statics, so both share one lookup.
 */
#include "hosts/terminal/PngWriter.h"

#include <png.h>

#include <cstdio>
#include <vector>

#include "hosts/terminal/LazyLibrary.h"

namespace {

// libpng, loaded when the first picture is made.
struct Png {
  // The types come from png.h at compile time, while the addresses are looked up at run time.
  decltype(&png_image_write_to_memory) write_to_memory = nullptr;
  decltype(&png_image_write_to_file) write_to_file = nullptr;
  decltype(&png_image_free) free = nullptr;
};

// The lookup runs once and a failure is remembered too; one missing function makes the whole table
// unusable.
const Png* LoadPng() {
  static LazyLibrary library("libpng16.so.16");
  static const Png png = [] {
    Png p;
    p.write_to_memory =
        library.Get<decltype(&png_image_write_to_memory)>("png_image_write_to_memory");
    p.write_to_file = library.Get<decltype(&png_image_write_to_file)>("png_image_write_to_file");
    p.free = library.Get<decltype(&png_image_free)>("png_image_free");
    return p;
  }();
  return png.write_to_memory && png.write_to_file && png.free ? &png : nullptr;
}

std::vector<png_byte> Colormap(const Framebuffer& framebuffer) {
  std::vector<png_byte> colormap;
  for (unsigned color = 0; color < framebuffer.Colors().size(); ++color) {
    const Rgb rgb = framebuffer.Color(color);
    // Three bytes per colour, in the order PNG_FORMAT_RGB_COLORMAP expects: pixel value 2 uses
    // bytes 6 to 8.
    colormap.insert(colormap.end(), {rgb.red, rgb.green, rgb.blue});
  }
  return colormap;
}

png_image IndexedImage(const Framebuffer& framebuffer) {
  // Zeroed first, because libpng wants its opaque pointer null before a write.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(framebuffer.Width());
  image.height = static_cast<png_uint_32>(framebuffer.Height());
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = static_cast<png_uint_32>(framebuffer.Colors().size());
  return image;
}

}  // namespace

bool PngEncoderAvailable() { return LoadPng() != nullptr; }

std::vector<std::uint8_t> EncodePng(const Framebuffer& framebuffer) {
  const Png* png = LoadPng();
  if (png == nullptr || framebuffer.Width() <= 0 || framebuffer.Height() <= 0) return {};
  const std::vector<png_byte> colormap = Colormap(framebuffer);
  png_image image = IndexedImage(framebuffer);
  // In and out: the measuring call sets the bytes needed, the second call takes it as the buffer's
  // capacity and stores the bytes written.
  png_alloc_size_t size = 0;
  // The first call only measures.
  if (png->write_to_memory(&image, nullptr, &size, 0, framebuffer.Pixels().data(),
                           framebuffer.Width(), colormap.data()) == 0) {
    png->free(&image);
    return {};
  }
  std::vector<std::uint8_t> bytes(size);
  const bool written =
      png->write_to_memory(&image, bytes.data(), &size, 0, framebuffer.Pixels().data(),
                           framebuffer.Width(), colormap.data()) != 0;
  png->free(&image);
  if (!written) return {};
  bytes.resize(size);
  return bytes;
}

bool WritePng(const Framebuffer& framebuffer, const std::string& path) {
  const Png* png = LoadPng();
  if (png == nullptr || framebuffer.Width() <= 0 || framebuffer.Height() <= 0) return false;
  const std::vector<png_byte> colormap = Colormap(framebuffer);
  png_image image = IndexedImage(framebuffer);
  // Written beside the target and renamed, so a reader never sees half a picture.
  const std::string partial = path + ".tmp";
  const bool written = png->write_to_file(&image, partial.c_str(), 0, framebuffer.Pixels().data(),
                                          framebuffer.Width(), colormap.data()) != 0;
  png->free(&image);
  // The rename is tried only after a complete write; on either failure the partial file goes and
  // an older picture at path stays.
  if (!written || std::rename(partial.c_str(), path.c_str()) != 0) {
    std::remove(partial.c_str());
    return false;
  }
  return true;
}
