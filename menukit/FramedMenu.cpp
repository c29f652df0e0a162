#include "menukit/FramedMenu.h"

#include <algorithm>

#include "menukit/CursorShape.h"
#include "menukit/FrameStyles.h"
#include "platform/Console.h"
#include "platform/Keyboard.h"
#include "platform/ReadKey.h"
#include "platform/TextIO.h"

namespace {

// Positions in a frame style, counted from 0.
enum FramePart : std::size_t {
  kTopLeft,
  kTopEdge,
  kTopRight,
  kRightEdge,
  kBottomRight,
  kBottomEdge,
  kBottomLeft,
  kLeftEdge,
  kTitleLeft,
  kTitleRight,
};

// Columns and rows are bytes, so a position past 255 wraps round.
std::uint8_t Byte(int value) { return static_cast<std::uint8_t>(value); }

// The caller keeps Style and Count in range; outside it the menu still reads only its own
// tables, so a wrong style draws blanks and items past 25 are empty.
const FrameStyle& StyleOf(std::uint8_t Style) {
  return Style < kFrameStyles.size() ? kFrameStyles[Style] : kFrameStyles[0];
}
const MenuItem& ItemOf(const MenuItems& Items, int i) {
  static const MenuItem kNoItem;
  return i <= static_cast<int>(Items.size()) ? Items[static_cast<std::size_t>(i - 1)] : kNoItem;
}

void WriteCode(std::uint8_t code) { Write(static_cast<char>(code)); }

// A top or bottom line: the frame line buffer keeps 80 characters and drops the rest.
void WriteFrameLine(const FrameStyle& frame, FramePart left, FramePart edge, FramePart right,
                    std::uint8_t Width) {
  ShortString<80> line;
  line.Append(frame[left]);
  for (int k = 0; k < Width; ++k) line.Append(frame[edge]);
  line.Append(frame[right]);
  Write(line);
}

void DrawItemRows(std::uint8_t X, std::uint8_t Y, const MenuColors& Colors, const MenuItems& Items,
                  std::uint8_t Count, std::uint8_t Width, std::uint8_t Choice) {
  for (int i = 1; i <= Count; ++i) {
    GotoXY(Byte(X + 1), Byte(Y + i));
    if (Choice == i) {
      TextColor(Colors.ChosenColor);
      TextBackground(Colors.ChosenBackground);
    } else {
      TextColor(Colors.ItemColor);
      TextBackground(Colors.ItemBackground);
    }
    const MenuItem& item = ItemOf(Items, i);
    String row;
    row.Append(' ');
    row.Append(item);
    Write(row);
    for (int k = 0; k < Width - item.Length() - 1; ++k) Write(' ');
  }
}

}  // namespace

void FramedMenu(std::uint8_t X, std::uint8_t Y, std::uint8_t Style, MenuColors Colors,
                MenuItems Items, std::uint8_t Count, String Title, std::uint8_t& Choice) {
  // The menu kit keeps at most 80 characters of the title.
  const ShortString<80> kept_title = Title;
  const FrameStyle& frame = StyleOf(Style);
  HideCursor();

  int widest = kept_title.Length();
  for (int i = 1; i <= Count; ++i) widest = std::max<int>(widest, ItemOf(Items, i).Length());
  const std::uint8_t Width = Byte(widest + 2);

  TextColor(Colors.FrameColor);
  TextBackground(Colors.FrameBackground);
  GotoXY(X, Y);
  WriteFrameLine(frame, kTopLeft, kTopEdge, kTopRight, Width);

  // Centred with the odd column to the left; the bracketed title is written whole.
  GotoXY(Byte(X + (Width - kept_title.Length()) / 2), Y);
  String bracketed;
  bracketed.Append(frame[kTitleLeft]);
  bracketed.Append(kept_title);
  bracketed.Append(frame[kTitleRight]);
  Write(bracketed);

  for (int i = 1; i <= Count; ++i) {
    GotoXY(X, Byte(Y + i));
    WriteCode(frame[kLeftEdge]);
    GotoXY(Byte(X + Width + 1), Byte(Y + i));
    WriteCode(frame[kRightEdge]);
  }

  GotoXY(X, Byte(Y + Count + 1));
  WriteFrameLine(frame, kBottomLeft, kBottomEdge, kBottomRight, Width);

  if (Choice == 0) Choice = 1;
  bool picked = false;
  while (!picked) {
    DrawItemRows(X, Y, Colors, Items, Count, Width, Choice);
    // Keys the menu does not know are dropped without drawing anything.
    bool moved = false;
    while (!moved && !picked) {
      const std::uint8_t key = ReadKey();
      if (key == keyboard::kEnter) {
        picked = true;
      } else if (key == keyboard::kEscape) {
        Choice = 0;
        picked = true;
      } else if (key == 0) {
        moved = true;
        switch (ReadKey()) {
          case keyboard::kUp:
            Choice = Choice == 1 ? Count : Byte(Choice - 1);
            break;
          case keyboard::kDown:
            Choice = Choice == Count ? 1 : Byte(Choice + 1);
            break;
          case keyboard::kHome:
            Choice = 1;
            break;
          case keyboard::kEnd:
            Choice = Count;
            break;
          default:
            moved = false;
            break;
        }
      }
    }
  }
  RestoreCursor();
}
