#include "hosts/terminal/ConsoleFont.h"

#include <linux/kd.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <vector>

namespace terminal {

std::optional<FontCoverage> ReadConsoleFont(int fd) {
  // Asked with no room, the kernel says how many entries there are; the map may grow meanwhile.
  std::vector<unipair> entries;
  for (int attempt = 0; attempt < 4; ++attempt) {
    unimapdesc map{};
    map.entry_ct = static_cast<unsigned short>(entries.size());
    map.entries = entries.empty() ? nullptr : entries.data();
    if (ioctl(fd, GIO_UNIMAP, &map) == 0) {
      std::vector<char32_t> glyphs;
      glyphs.reserve(map.entry_ct);
      for (std::size_t i = 0; i < map.entry_ct && i < entries.size(); ++i) {
        glyphs.push_back(entries[i].unicode);
      }
      if (glyphs.empty()) return std::nullopt;  // no map: nothing known, nothing replaced
      return FontCoverage(std::move(glyphs));
    }
    if (errno != ENOMEM || map.entry_ct <= entries.size()) return std::nullopt;
    entries.resize(map.entry_ct);
  }
  return std::nullopt;
}

}  // namespace terminal
