#include "hosts/codec/Charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/CodePage852.h"

namespace {

// DEC special graphics and the plain fallback for the box-drawing glyphs code page 852 has.
struct LineGlyph {
  char32_t cp;
  char line_drawing;
  char ascii;
};
constexpr LineGlyph kLineGlyphs[] = {
    {0x2500, 'q', '-'}, {0x2550, 'q', '='}, {0x2502, 'x', '|'}, {0x2551, 'x', '|'},
    {0x250C, 'l', '+'}, {0x2554, 'l', '+'}, {0x2510, 'k', '+'}, {0x2557, 'k', '+'},
    {0x2514, 'm', '+'}, {0x255A, 'm', '+'}, {0x2518, 'j', '+'}, {0x255D, 'j', '+'},
    {0x251C, 't', '+'}, {0x2560, 't', '+'}, {0x2524, 'u', '+'}, {0x2563, 'u', '+'},
    {0x252C, 'w', '+'}, {0x2566, 'w', '+'}, {0x2534, 'v', '+'}, {0x2569, 'v', '+'},
    {0x253C, 'n', '+'}, {0x256C, 'n', '+'}, {0x2591, 'a', '#'}, {0x2592, 'a', '#'},
    {0x2593, 'a', '#'}, {0x2588, 0, '#'},   {0x2584, 0, '#'},   {0x2580, 0, '#'},
    {0x25A0, 0, '#'},
};

constexpr std::string_view kLineDrawingOn = "\x1b(0";
constexpr std::string_view kLineDrawingOff = "\x1b(B";

bool IsUtf8Name(std::string_view name) {
  return name == "UTF-8" || name == "utf-8" || name == "UTF8" || name == "utf8";
}

// The locale the environment names, as setlocale(LC_CTYPE, "") would pick it.
std::string_view EnvironmentLocale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

// A locale name's codeset ("hu_HU.UTF-8@euro" gives "UTF-8") names UTF-8.
bool NamesUtf8(std::string_view locale) {
  const std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view codeset = locale.substr(dot + 1);
  return IsUtf8Name(codeset.substr(0, codeset.find('@')));
}

}  // namespace

Charset Charset::ForCodeset(std::string_view codeset, Lines lines) {
  Charset charset;
  if (codeset.empty() || IsUtf8Name(codeset) || codeset == "ANSI_X3.4-1968") return charset;
  const std::string name(codeset);
  iconv_t to_unicode = iconv_open("UTF-32LE", name.c_str());
  if (to_unicode == reinterpret_cast<iconv_t>(-1)) return charset;
  // What each byte of the set is; bytes that are no character alone (the lead bytes of a
  // multibyte set, unassigned ones) stay 0.
  std::array<char32_t, 256> set{};
  for (int b = 0x80; b < 0x100; ++b) {
    char in = static_cast<char>(b);
    unsigned char out[8] = {};
    char* in_ptr = &in;
    char* out_ptr = reinterpret_cast<char*>(out);
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    iconv(to_unicode, nullptr, nullptr, nullptr, nullptr);
    if (iconv(to_unicode, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1) ||
        sizeof out - out_left != 4) {
      continue;
    }
    const char32_t cp = static_cast<char32_t>(out[0]) | static_cast<char32_t>(out[1]) << 8 |
                        static_cast<char32_t>(out[2]) << 16 | static_cast<char32_t>(out[3]) << 24;
    // C1 controls are never glyphs.
    if (cp >= 0xA0) set[static_cast<std::size_t>(b)] = cp;
  }
  iconv_close(to_unicode);

  charset.utf8_ = false;
  charset.lines_ = lines;
  for (int b = 0; b < 0x100; ++b) {
    const auto index = static_cast<std::size_t>(b);
    if (b < 0x80) {
      charset.typed_[index] = static_cast<std::int16_t>(b);
      continue;
    }
    charset.typed_[index] = -1;
    if (set[index] == 0) continue;
    charset.typed_[index] = static_cast<std::int16_t>(codepage852::FromUnicode(set[index]));
    charset.bytes_.emplace_back(set[index], static_cast<std::uint8_t>(b));
  }
  std::sort(charset.bytes_.begin(), charset.bytes_.end());
  return charset;
}

std::string LocaleCodeset() {
  // Most desktops name a UTF-8 locale: loading the locale's files only to be told so costs a
  // third of a megabyte of every run.
  if (NamesUtf8(EnvironmentLocale())) return "UTF-8";
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  std::string codeset;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* name = nl_langinfo(CODESET);
    codeset = name != nullptr ? name : "";
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return codeset;
}

Charset Charset::FromLocale() { return ForCodeset(LocaleCodeset()); }

void Charset::AppendGlyph(std::string& out, char32_t glyph) const {
  if (utf8_) {
    codepage852::AppendUtf8(out, glyph);
    return;
  }
  if (glyph < 0x80) {
    out += static_cast<char>(glyph);
    return;
  }
  const auto found =
      std::lower_bound(bytes_.begin(), bytes_.end(), std::pair<char32_t, std::uint8_t>{glyph, 0});
  if (found != bytes_.end() && found->first == glyph) {
    out += static_cast<char>(found->second);
    return;
  }
  // Braille dots (the graph drawn in cells): a mark where any dot is set.
  if (glyph >= 0x2800 && glyph <= 0x28FF) {
    out += glyph == 0x2800 ? ' ' : '*';
    return;
  }
  for (const LineGlyph& line : kLineGlyphs) {
    if (line.cp != glyph) continue;
    if (lines_ == Lines::kAscii || line.line_drawing == 0) {
      out += line.ascii;
      return;
    }
    // A run of line-drawing glyphs shares one switch into the set and one back.
    if (out.ends_with(kLineDrawingOff)) {
      out.resize(out.size() - kLineDrawingOff.size());
    } else {
      out += kLineDrawingOn;
    }
    out += line.line_drawing;
    out += kLineDrawingOff;
    return;
  }
  out += '?';
}
