#pragma once
// The graphics framebuffer as bytes for a terminal: character cells whose dots are the pixels
// (braille, half blocks) or real pixels (sixel, the kitty graphics protocol). Pure: nothing here
// touches the terminal, so the terminal display only chooses, sends and remembers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/codec/CellPainter.h"
#include "hosts/terminal/TerminalSize.h"
#include "platform/Framebuffer.h"
#include "platform/GraphicsMode.h"

class FontCoverage;

namespace terminal_graphics {

// Full blocks: one dot a cell, for a console font with the full block but no half blocks.
enum class Method { kBraille, kHalfBlocks, kFullBlocks, kSixel, kKitty };

// The largest picture any method gives, whatever the terminal's size: the whole mode.
inline constexpr int kMaxWidth = kGraphicsMode.width;
inline constexpr int kMaxHeight = kGraphicsMode.height;

struct Mode {
  Method method = Method::kBraille;
  int width = 0;  // pixels, or dots of the cells
  int height = 0;
};

// The mode a method gives on a terminal of this size, one unit one visible dot. A pixel method
// on a terminal that does not tell its pixel size falls back to braille cells.
Mode ChooseMode(Method method, const terminal::Size& size);

// The area of a mode that a terminal of this size shows (a resize may have made it smaller).
struct Visible {
  int width = 0;
  int height = 0;
};
Visible VisibleArea(const Mode& mode, const terminal::Size& size);

// The method known from the environment alone (multiplexers, the Linux console); nullopt when
// the terminal has to be asked.
std::optional<Method> MethodWithoutQuery(std::string_view term, bool inside_tmux);
// The question to the terminal: the kitty graphics query, then the primary device attributes.
inline constexpr std::string_view kDetectionQuery =
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c";
// The cell method a console font can draw: half blocks become full blocks where the font has
// the full block but not both halves. Any other method, or no font known, stays as it is.
Method FitToFont(Method method, const FontCoverage* font);
// True once the replies hold the device attributes (every terminal answers those, last).
bool DetectionComplete(std::string_view replies);
// The method the replies ask for; typed keys may be mixed in.
Method MethodFromReplies(std::string_view replies);

using terminal::Cell;
using terminal::CellGrid;

// The columns and rows of cells a cell method (braille, half or full blocks) makes of a picture
// of this size.
struct GridSize {
  int columns = 0;
  int rows = 0;
};
GridSize CellsOf(Method method, int width, int height);
// A picture in the cells of a cell method, into a grid kept from frame to frame (which keeps its
// storage). Braille: 2 x 4 pixels a cell, one dot each; the cell's colour is the highest colour
// among its lit dots. Half blocks: 1 x 2 pixels a cell with the upper, lower and full block, both
// colours exact. Full blocks: a lit pixel is a full block in its colour.
void PictureCells(Method method, const Framebuffer& framebuffer, CellGrid& grid);
CellGrid PictureCells(Method method, const Framebuffer& framebuffer);

// How the cell methods start a frame: black ground, so erased cells take black.
inline constexpr std::string_view kCellClear = "\x1b[0;40m\x1b[H\x1b[2J";

}  // namespace terminal_graphics
