#include "flow/MainMenu.h"

#include <cstdint>

#include "menukit/CursorShape.h"
#include "menukit/FramedMenu.h"
#include "platform/Console.h"
#include "platform/Halt.h"
#include "platform/Keyboard.h"
#include "platform/ReadKey.h"
#include "platform/TextIO.h"

namespace {

constexpr String kTitle = Cp852("Főmenü");
constexpr String kPlotItem = Cp852("Függvényábrázolás");
constexpr String kUsageItem = Cp852("Használat");
constexpr String kEndItem = Cp852("Vége");
constexpr String kGoodbye = Cp852("Viszlát!");

enum : std::uint8_t { kLeftWithEsc = 0, kPlot = 1, kUsage = 2, kEnd = 3 };

void ClearScreen() {
  TextColor(7);
  TextBackground(0);
  ClrScr();
}

// A result screen stays until Enter or Esc; every other key is read and dropped.
std::uint8_t AwaitEnterOrEsc() {
  std::uint8_t key = 0;
  do {
    key = ReadKey();
  } while (key != keyboard::kEnter && key != keyboard::kEscape);
  return key;
}

}  // namespace

void MainMenu() {
  ClearScreen();
  const MenuColors colors{.ItemColor = 14,
                          .ItemBackground = 1,
                          .FrameColor = 7,
                          .FrameBackground = 1,
                          .ChosenColor = 14,
                          .ChosenBackground = 5};
  MenuItems items{};
  items[0] = kPlotItem;
  items[1] = kUsageItem;
  items[2] = kEndItem;
  // Kept between showings, so the menu comes back with the last pick highlighted.
  std::uint8_t choice = kPlot;
  for (;;) {
    FramedMenu(30, 10, 1, colors, items, 3, kTitle, choice);
    // The cursor stays hidden from here on, through the questions that follow.
    HideCursor();
    ClearScreen();
    GotoXY(20, 5);
    switch (choice) {
      case kLeftWithEsc:
        GotoXY(37, 12);
        Write(kGoodbye);
        break;
      case kPlot:
        return;
      case kUsage:
        for (int k = 0; k < 4; ++k) Write(' ');
        break;
      case kEnd:
        Halt(0);
      default:
        break;
    }
    const std::uint8_t key = AwaitEnterOrEsc();
    ClrScr();
    if (key == keyboard::kEscape) return;
  }
}
