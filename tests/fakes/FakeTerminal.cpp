/*
 * Replays terminal output onto a row-major grid of cells, so tests can read back what the screen
 * would show. Feed walks the bytes: plain and UTF-8 characters go to Print, escape sequences to
 * Escape, and carriage returns and line feeds move the cursor directly. Cursor, pending wrap and
 * colours persist between calls, but an escape sequence must arrive whole within one Feed.
 * Unsupported input is recorded as a test failure and the replay goes on.
 */
#include "tests/fakes/FakeTerminal.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/CodePage852.h"

FakeTerminal::FakeTerminal(int columns, int rows)
    : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns * rows)) {}

void FakeTerminal::Feed(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1b) {
      i = Escape(bytes, i);
    } else if (c >= 0x80) {
      // The lead byte gives the length, and the mask strips its marker bits. For E2 94 80 the
      // length is 3 and the mask 0x0F, leaving 2; the two continuation bytes then make it 0x94 and
      // 0x2500.
      const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      char32_t cp = c & (0x7Fu >> length);
      for (int k = 1; k < length && i + static_cast<std::size_t>(k) < bytes.size(); ++k) {
        cp = cp << 6 | (static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]) & 0x3Fu);
      }
      Print(cp);
      i += static_cast<std::size_t>(length);
    } else if (c >= 0x20) {
      Print(c);
      ++i;
    } else if (c == '\r') {
      column_ = 0;
      wrap_pending_ = false;
      ++i;
    } else if (c == '\n') {
      // A line feed keeps the column; only a carriage return resets it. Scrolling is accepted
      // here, whereas a wrap in Print that runs past the bottom row fails the test.
      if (++row_ >= rows_) {
        row_ = rows_ - 1;  // the shell's prompt line at the bottom makes room by scrolling
        std::rotate(cells_.begin(), cells_.begin() + columns_, cells_.end());
        std::fill(cells_.end() - columns_, cells_.end(), Shown{});
      }
      wrap_pending_ = false;
      ++i;
    } else {
      ADD_FAILURE() << "control byte " << int{c};
      ++i;
    }
  }
}

std::string FakeTerminal::Row(int row) const {
  std::string text;
  for (int column = 0; column < columns_; ++column) {
    codepage852::AppendUtf8(text, At(column, row).glyph);
  }
  // On a blank row the search returns npos, and npos + 1 is 0, so the whole string is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void FakeTerminal::Print(char32_t glyph) {
  // A glyph in the last column leaves the cursor there, and only the next glyph wraps. The bottom
  // right cell can therefore be filled without scrolling.
  if (wrap_pending_) {
    wrap_pending_ = false;
    column_ = 0;
    if (++row_ >= rows_) {
      ADD_FAILURE() << "the terminal scrolled";
      row_ = rows_ - 1;
    }
  }
  cells_[static_cast<std::size_t>(row_ * columns_ + column_)] = {glyph, fg_, bg_, blink_};
  if (column_ + 1 < columns_) {
    ++column_;
  } else {
    wrap_pending_ = true;
  }
}

std::size_t FakeTerminal::Escape(std::string_view bytes, std::size_t i) {
  if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
    ADD_FAILURE() << "not a CSI sequence";
    return bytes.size();
  }
  // Starting with one zero makes a bare ESC[m act as a reset and a bare ESC[J erase from the
  // cursor.
  std::vector<int> params{0};
  bool given = false;
  std::size_t k = i + 2;
  const bool private_mode = k < bytes.size() && bytes[k] == '?';
  if (private_mode) ++k;
  for (; k < bytes.size() && ((bytes[k] >= '0' && bytes[k] <= '9') || bytes[k] == ';'); ++k) {
    if (bytes[k] == ';') {
      params.push_back(0);
    } else {
      params.back() = params.back() * 10 + (bytes[k] - '0');
      given = true;
    }
  }
  if (k >= bytes.size()) {
    ADD_FAILURE() << "cut sequence";
    return bytes.size();
  }
  const char final = bytes[k];
  // A missing or zero count means 1.
  const int n = given && params[0] > 0 ? params[0] : 1;
  if (private_mode) {
    EXPECT_EQ(params[0], 25) << "only the cursor's visibility";
    EXPECT_TRUE(final == 'l' || final == 'h');
    cursor_visible_ = final == 'h';
  } else if (final == 'H') {
    // Positions arrive counted from 1 and are clamped to the grid: 5;10 becomes row 4, column 9.
    row_ = std::min(n, rows_) - 1;
    column_ = params.size() > 1 && params[1] > 0 ? std::min(params[1], columns_) - 1 : 0;
    wrap_pending_ = false;
  } else if (final == 'C') {
    column_ = std::min(column_ + n, columns_ - 1);
    wrap_pending_ = false;
  } else if (final == 'X') {
    for (int c = column_; c < std::min(column_ + n, columns_); ++c) {
      cells_[static_cast<std::size_t>(row_ * columns_ + c)] = {U' ', fg_, bg_, false};
    }
  } else if (final == 'J') {
    // 2: the whole screen; 0 (or none): from the cursor to the end.
    const std::size_t from =
        params[0] == 2 ? 0 : static_cast<std::size_t>(row_ * columns_ + column_);
    EXPECT_TRUE(params[0] == 2 || params[0] == 0);
    for (std::size_t c = from; c < cells_.size(); ++c) cells_[c] = {U' ', fg_, bg_, false};
  } else if (final == 'm') {
    // Parameters apply in order, so 0;31 resets first and then sets red.
    for (int p : params) {
      if (p == 0) {
        fg_ = bg_ = base_fg_ = -1;
        blink_ = bold_ = false;
      }
      if (p == 5) blink_ = true;
      if (p == 25) blink_ = false;
      if (p >= 30 && p <= 37) fg_ = p - 30;
      if (p >= 90 && p <= 97) fg_ = p - 90 + 8;
      if (p >= 40 && p <= 47) bg_ = p - 40;
      if (p >= 100 && p <= 107) bg_ = p - 100 + 8;
      if (linux_console_) {
        if (p == 1 || (p >= 90 && p <= 97)) bold_ = true;
        if (p == 22) bold_ = false;
        if (p >= 30 && p <= 37) base_fg_ = p - 30;
        if (p >= 90 && p <= 97) base_fg_ = p - 90;
        if (p >= 100 && p <= 107) bg_ = p - 100;
      }
    }
    // Worked out after all parameters, so the order of bold and colour doesn't matter: 1;31 and
    // 31;1 both give 9, and a later 22 brings it back to 1.
    if (linux_console_ && base_fg_ >= 0) fg_ = base_fg_ + (bold_ ? 8 : 0);
  } else {
    ADD_FAILURE() << "unexpected sequence ending in " << final;
  }
  return k + 1;
}
