/*
 * Drives the graph calls and compares the resulting pixels, text screen and driver numbers with
 * what each case expects. A test starts from Fresh or StartOver, then goes through DetectGraph and
 * InitGraph, because drawing without an open screen ends the program. Drawn() gives the picture as
 * the program has drawn it so far, while Shown() gives what the display last received, and the two
 * differ until a wait presents the picture. The remaining tests cover how a driver is chosen when
 * displays are missing or fail to open, and read a written PNG back through libpng.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "hosts/terminal/PngWriter.h"
#include "hosts/terminal/TerminalDisplay.h"
#include "hosts/window/WindowDisplay.h"
#include "platform/Console.h"
#include "platform/Graph.h"
#include "platform/ReadKey.h"
#include "platform/TextIO.h"
#include "tests/fakes/GraphFixture.h"
#include "tests/fakes/MemoryDisplay.h"

namespace {

class GraphTest : public GraphScreenTest {
 protected:
  // Call it after Fresh, StartOver or UseScreen, so that it opens the display they set up. The
  // ASSERT leaves only this helper: after a failed open the calling test is marked failed but
  // still runs on.
  static void Open() {
    std::int16_t driver = 0, mode = 0;
    DetectGraph(driver, mode);
    InitGraph(driver, mode, "c:\\tp\\bgi");
    ASSERT_TRUE(graph::IsOpen());
  }
  // Counts pixels whose colour is not 0, so anything drawn in colour 0 looks the same as nothing
  // drawn.
  static int Lit(const Framebuffer& picture) {
    int lit = 0;
    for (std::uint8_t p : picture.Pixels()) lit += p != 0 ? 1 : 0;
    return lit;
  }
};

struct LineCase {
  const char* name;
  std::int16_t x1, y1, x2, y2;
};

// A line has one pixel per step along its longer axis, plus the starting one: from (319,0) to
// (316,8) dx is 3 and dy is 8, so 9 pixels. A single point gives 0 + 1 = 1.
TEST_F(GraphTest, LinesHoldBothEndsOnePixelPerStepWhicheverEndComesFirst) {
  const LineCase cases[] = {
      {"point", 5, 5, 5, 5},
      {"horizontal", 0, 239, 639, 239},
      {"vertical", 319, 0, 319, 479},
      {"diagonal", 634, 239, 631, 236},
      {"steep", 319, 0, 316, 8},
      {"shallow", 10, 10, 100, 13},
      {"steep up", 200, 400, 203, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Open();
    SetColor(3);
    Line(c.x1, c.y1, c.x2, c.y2);
    // Held by value, because the next Fresh and Open start a new picture while this one is still
    // needed for the comparison.
    const Framebuffer forward = Drawn();
    EXPECT_EQ(forward.At(c.x1, c.y1), 3);
    EXPECT_EQ(forward.At(c.x2, c.y2), 3);
    const int dx = std::abs(c.x2 - c.x1), dy = std::abs(c.y2 - c.y1);
    EXPECT_EQ(Lit(forward), std::max(dx, dy) + 1);
    Fresh();
    Open();
    SetColor(3);
    Line(c.x2, c.y2, c.x1, c.y1);
    // Comparing all pixels pins down how ties are rounded. The steep case passes x = 317.5 at y =
    // 4, and both directions must pick the same column there.
    EXPECT_EQ(Drawn().Pixels(), forward.Pixels());
  }
}

TEST_F(GraphTest, LinesAreClippedWithoutMovingTheirVisiblePart) {
  // The same line drawn on a screen 100 pixels larger on every side, shifted by 100: the small
  // screen must show exactly the corresponding window of the large one.
  const LineCase cases[] = {
      {"through the corners", -50, -30, 700, 500}, {"off the left edge", -90, 20, 60, 200},
      {"off the bottom", 300, 400, 350, 570},      {"wholly outside", -90, -90, -10, -50},
      {"x axis overshoot", -100, 239, 739, 239},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // 640 + 200 by 480 + 200 leaves a margin of 100 on each side. The widest case, x from -100 to
    // 739, becomes 0 to 839 and just fits, so nothing in the table is clipped on the large screen.
    UseScreen(840, 680);
    Open();
    Line(static_cast<std::int16_t>(c.x1 + 100), static_cast<std::int16_t>(c.y1 + 100),
         static_cast<std::int16_t>(c.x2 + 100), static_cast<std::int16_t>(c.y2 + 100));
    const Framebuffer large = Drawn();
    Fresh();
    Open();
    Line(c.x1, c.y1, c.x2, c.y2);
    int differences = 0;
    for (int y = 0; y < 480; ++y) {
      // Mismatches are summed into one number, so a wrong line gives one failure and not up to
      // 307200 of them.
      for (int x = 0; x < 640; ++x) differences += Drawn().At(x, y) != large.At(x + 100, y + 100);
    }
    EXPECT_EQ(differences, 0);
  }
  Fresh();
  Open();
  // The longest line the coordinates allow: its extent of 65535 does not fit in 16 bits. It runs
  // along y = x, so 640 by 480 shows x from 0 to 479, which is 480 pixels, in the default colour
  // 15.
  Line(-32768, -32768, 32767, 32767);
  EXPECT_EQ(Lit(Drawn()), 480);
  EXPECT_EQ(Drawn().At(479, 479), 15);
}

TEST_F(GraphTest, PointsOffTheScreenDrawNothingAndColoursAreTakenModulo16) {
  Open();
  // Each point lies just past one edge or at the extremes of the 16-bit range, where wrapped index
  // arithmetic could land back inside the picture.
  for (const auto& [x, y] : std::vector<std::pair<std::int16_t, std::int16_t>>{
           {-1, 0}, {640, 0}, {0, -1}, {0, 480}, {-32768, 32767}, {32767, -32768}}) {
    PutPixel(x, y, 15);
  }
  EXPECT_EQ(Lit(Drawn()), 0);
  PutPixel(639, 479, 15);
  // 19 modulo 16 is 3. SetColor below follows the same rule: 0xFFF4 keeps its low four bits, 4.
  PutPixel(0, 0, 19);
  EXPECT_EQ(Drawn().At(639, 479), 15);
  EXPECT_EQ(Drawn().At(0, 0), 3);
  SetColor(0xFFF4);
  Line(1, 1, 1, 1);
  EXPECT_EQ(Drawn().At(1, 1), 4);
}

// The text and the colour 14 set before the graph opened must both be gone after CloseGraph: the
// first cell is a blank with attribute 0x07 and the cursor is back at 1,1.
TEST_F(GraphTest, OpenScreenIsEmptyAndCloseBringsBackAnEmptyTextScreen) {
  Write(std::string_view("questions"));
  TextColor(14);
  Open();
  EXPECT_EQ(GetMaxX(), 639);
  EXPECT_EQ(GetMaxY(), 479);
  EXPECT_EQ(Lit(Drawn()), 0);
  PutPixel(3, 3, 15);  // default colour
  EXPECT_EQ(Drawn().At(3, 3), 15);
  CloseGraph();
  EXPECT_FALSE(graph::IsOpen());
  EXPECT_EQ(MemoryDisplayShown().closes, 1);
  EXPECT_EQ(ScreenText(), "\n");
  EXPECT_EQ(CellAt(1, 1), (console::TextCell{' ', 0x07}));
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
  CloseGraph();  // nothing open: nothing happens
  EXPECT_EQ(MemoryDisplayShown().closes, 1);
}

TEST_F(GraphTest, ThePictureIsShownAtTheNextWaitOnlyWhenItChanged) {
  Open();
  PutPixel(10, 10, 15);
  // Drawing alone shows nothing; the picture goes out when PresentScreens or a keyboard wait runs.
  EXPECT_EQ(MemoryDisplayShown().presents, 0);
  PresentScreens();
  EXPECT_EQ(MemoryDisplayShown().presents, 1);
  EXPECT_EQ(Shown().At(10, 10), 15);
  PresentScreens();
  PutPixel(-5, 10, 15);  // off the screen: no change
  PresentScreens();
  EXPECT_EQ(MemoryDisplayShown().presents, 1);
  Line(0, 0, 5, 0);
  keys.Type("k");
  EXPECT_TRUE(KeyPressed());  // the wait shows the picture first
  EXPECT_EQ(MemoryDisplayShown().presents, 2);
  EXPECT_EQ(Shown().At(5, 0), 15);
  // The closed screen must not be presented again, so the count stays at 2.
  CloseGraph();
  PresentScreens();
  EXPECT_EQ(MemoryDisplayShown().presents, 2);
}

struct DrawingCase {
  const char* name;
  void (*draw)();
};

TEST_F(GraphTest, WithoutAnOpenScreenTheFirstDrawingEndsWithTheMessageAndExitCode1) {
  const DrawingCase cases[] = {
      {"SetColor", [] { SetColor(3); }},
      {"Line", [] { Line(0, 0, 10, 10); }},
      {"PutPixel", [] { PutPixel(1, 1, 15); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartOver({});  // no display
    Write(std::string_view("last answer: 0"));
    Writeln();
    std::int16_t driver = 0, mode = 0;
    DetectGraph(driver, mode);
    EXPECT_EQ(driver, kGraphNotDetected);
    InitGraph(driver, mode, "c:\\tp\\bgi");
    EXPECT_FALSE(graph::IsOpen());
    // InitGraph itself reports nothing when no adapter was found. The program ends only at the
    // first drawing call, with the message on the line below the earlier output.
    EXPECT_EQ(ExitCodeOf(c.draw), 1);
    EXPECT_EQ(ScreenText(),
              "last answer: 0\n"
              "BGI Error: Graphics not initialized (use InitGraph)\n");
    EXPECT_EQ(WhereY(), 3);
  }
}

// Restores an environment variable when the test is done with it.
class ScopedEnv {
 public:
  // A null value removes the variable. The name is kept as a pointer, so it must outlive the
  // guard; the old value is copied first, because setenv may invalidate what getenv returned.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // An empty old_ means the variable was not set before, which differs from being set to an empty
  // string, so it is removed again.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct DetectCase {
  const char* graphics;
  const char* display;
};

TEST_F(GraphTest, NoneAndAMissingDisplayServerFindNoAdapter) {
  // No display server at all and a dead one: neither is a window. The real helper is asked.
  const DetectCase cases[] = {
      {"none", nullptr},
      {"window", nullptr},
      {"window", ":9999"},
  };
  static constexpr DriverEntry kSystemDisplays[] = {
      {"window", [] { return ProbeWindowDisplayWith(FUGGVENY_TEST_HELPER, WindowDeadlines{}); }},
      {"terminal", ProbeTerminalDisplay},
  };
  // Cleared for all cases, so that a Wayland session on the machine running the tests cannot count
  // as a display server.
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.graphics) + " " + (c.display ? c.display : "(no DISPLAY)"));
    StartOver({.displays = kSystemDisplays, .graphics = c.graphics});
    // Must be in place before DetectGraph runs the probes; it is undone at the end of each round.
    ScopedEnv display("DISPLAY", c.display);
    std::int16_t driver = 0, mode = 0;
    DetectGraph(driver, mode);
    EXPECT_EQ(driver, kGraphNotDetected);
  }
}

// A display that is there but cannot open after all, like a window whose helper fails before it
// has shown anything.
class UnopenableDisplay final : public DisplayDriver {
 public:
  int Width() const override { return 640; }
  int Height() const override { return 480; }
  bool Open(const GraphicsMode&) override { return false; }
  void Present(const Framebuffer&) override {}
  void Close() override {}
};

// Detection only probes, so both cases first report driver 1, the first entry. InitGraph then
// finds that it does not open: "auto" moves on to entry 2, while "window" allows no substitute and
// ends with kGraphNotDetected.
TEST_F(GraphTest, ADisplayThatCannotOpenGivesWayToTheNextUnlessItAloneWasAskedFor) {
  const DriverEntry displays[] = {
      {"window",  // opens never
       []() -> std::unique_ptr<DisplayDriver> { return std::make_unique<UnopenableDisplay>(); }},
      MemoryDisplays(64, 48)[0],
  };
  const struct {
    const char* graphics;
    std::int16_t driver;
  } cases[] = {{"auto", 2}, {"window", kGraphNotDetected}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.graphics);
    StartOver({.displays = displays, .graphics = c.graphics});
    std::int16_t driver = 0, mode = 0;
    DetectGraph(driver, mode);
    EXPECT_EQ(driver, 1);
    InitGraph(driver, mode, "");
    EXPECT_EQ(driver, c.driver);
    EXPECT_EQ(graph::IsOpen(), c.driver > 0);
    // The display that opens is 64 wide, so its last column is 63; without an open screen GetMaxX
    // gives 0.
    EXPECT_EQ(GetMaxX(), c.driver > 0 ? 63 : 0);
    CloseGraph();
  }
}

TEST_F(GraphTest, PictureFileHoldsTheColoursOfThePalette) {
  Framebuffer picture(4, 2);
  picture.Set(0, 0, 3);
  picture.Set(3, 1, 15);
  picture.Set(1, 1, 1);
  const std::string path = ::testing::TempDir() + "graph-test.png";
  ASSERT_TRUE(WritePng(picture, path));
  png_image image{};
  // libpng refuses the read unless the version is set first. The format is set after the header is
  // read and makes libpng deliver three bytes per pixel, however the file stores them.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0);
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0);
  std::remove(path.c_str());
  EXPECT_EQ(image.width, 4u);
  EXPECT_EQ(image.height, 2u);
  const auto at = [&](int x, int y) {
    // Rows are 4 pixels of 3 bytes without padding: pixel (3,1) starts at (4 + 3) * 3 = 21.
    const std::size_t i = static_cast<std::size_t>((y * 4 + x) * 3);
    return (std::uint32_t{rgb[i]} << 16) | (std::uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
  };
  EXPECT_EQ(at(0, 0), 0x00AAAAu);
  EXPECT_EQ(at(3, 1), 0xFFFFFFu);
  EXPECT_EQ(at(1, 1), 0x0000AAu);
  // A pixel never set has colour 0, which the palette maps to black.
  EXPECT_EQ(at(2, 0), 0x000000u);
  EXPECT_FALSE(WritePng(picture, "/nonexistent-directory/x.png"));
}

}  // namespace
