#pragma once
// Software interrupts as the program calls them: a register record in and out. Only the video
// BIOS cursor services exist, and they work on the console model's cursor.

#include <cstdint>

// A byte half of a word register, usable like a byte field: r.AH() = 0x01.
class ByteHalf {
 public:
  constexpr ByteHalf(std::uint16_t& word, int shift) : word_(word), shift_(shift) {}
  constexpr ByteHalf& operator=(std::uint8_t value) {
    const unsigned keep = ~(0xFFu << shift_) & 0xFFFFu;
    word_ = static_cast<std::uint16_t>((word_ & keep) | (unsigned{value} << shift_));
    return *this;
  }
  constexpr operator std::uint8_t() const {  // NOLINT: reads like the byte field it stands for
    return static_cast<std::uint8_t>(word_ >> shift_);
  }

 private:
  std::uint16_t& word_;
  int shift_;
};

// The processor's registers in the order the interrupt call keeps them; AL..DH are the low and
// high bytes of AX..DX.
struct Registers {
  std::uint16_t AX = 0, BX = 0, CX = 0, DX = 0, BP = 0, SI = 0, DI = 0, DS = 0, ES = 0, Flags = 0;

  constexpr ByteHalf AL() { return {AX, 0}; }
  constexpr ByteHalf AH() { return {AX, 8}; }
  constexpr ByteHalf BL() { return {BX, 0}; }
  constexpr ByteHalf BH() { return {BX, 8}; }
  constexpr ByteHalf CL() { return {CX, 0}; }
  constexpr ByteHalf CH() { return {CX, 8}; }
  constexpr ByteHalf DL() { return {DX, 0}; }
  constexpr ByteHalf DH() { return {DX, 8}; }
};

inline constexpr std::uint8_t kVideoInterrupt = 0x10;
inline constexpr std::uint8_t kSetCursorType = 0x01;   // CX = shape
inline constexpr std::uint8_t kReadCursorType = 0x03;  // BH = page; CX = shape, DH/DL = row/column

// Raises software interrupt number with the registers in regs and leaves their values after it
// in regs. Interrupts and services not emulated change nothing.
void Intr(std::uint8_t number, Registers& regs);
