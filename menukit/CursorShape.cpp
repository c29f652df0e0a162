#include "menukit/CursorShape.h"

#include "platform/VideoBios.h"

std::uint16_t SavedCursorShape;

namespace {

void SetCursorShape(std::uint16_t Shape) {
  Registers regs;
  regs.AH() = kSetCursorType;
  regs.BH() = 0x00;
  regs.CX = Shape;
  Intr(kVideoInterrupt, regs);
}

std::uint16_t GetCursorShape() {
  Registers regs;
  regs.AH() = kReadCursorType;
  regs.BH() = 0x00;  // display page 0
  Intr(kVideoInterrupt, regs);
  return regs.CX;
}

}  // namespace

void HideCursor() {
  const std::uint16_t shape = GetCursorShape();
  // Only exactly 0x2000 counts as hidden, so a second hide keeps the shape the first one saved.
  if (shape == kHiddenCursorShape) return;
  SavedCursorShape = shape;
  SetCursorShape(kHiddenCursorShape);
}

void RestoreCursor() { SetCursorShape(SavedCursorShape); }
