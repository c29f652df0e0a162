#include "platform/VideoBios.h"

#include "platform/Console.h"

void Intr(std::uint8_t number, Registers& regs) {
  if (number != kVideoInterrupt) return;
  switch (regs.AH()) {
    case kSetCursorType:
      console::SetCursorShape(regs.CX);
      break;
    case kReadCursorType:
      // The shape is one for all pages; the model has only page 0, so other pages stay at (0, 0).
      regs.CX = console::CursorShape();
      if (regs.BH() == 0) {
        regs.DH() = console::Text().cursor_row;
        regs.DL() = console::Text().cursor_column;
      } else {
        regs.DX = 0;
      }
      break;
    default:
      break;
  }
}
