#include "platform/VideoBios.h"

#include "platform/Console.h"

void Intr(std::uint8_t number, Registers& regs) {
  if (number != kVideoInterrupt) return;
  auto& screen = console::Screen();
  switch (regs.AH()) {
    case kSetCursorType:
      screen.cursor_shape = regs.CX;
      break;
    case kReadCursorType:
      // The shape is one for all pages; the model has only page 0, so other pages stay at (0, 0).
      regs.CX = screen.cursor_shape;
      if (regs.BH() == 0) {
        regs.DH() = screen.cursor_row;
        regs.DL() = screen.cursor_column;
      } else {
        regs.DX = 0;
      }
      break;
    default:
      break;
  }
}
