// The virtual console's display against a fake kernel: where the picture goes, which device and
// mode it takes, what it gives back and in which order, VT switching, and when it stands aside.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hosts/console/ConsoleDisplay.h"
#include "hosts/console/KmsScreen.h"
#include "hosts/console/PicturePainter.h"
#include "platform/Palette.h"
#include "tests/fakes/FakeKernel.h"

namespace {

// A VT switch request as the console sends it: a signal whose origin is the kernel. A process
// may queue such a signal to itself, which no other process can do to it.
void FromKernel(int signo) {
  siginfo_t info{};
  info.si_signo = signo;
  // kill or sigqueue would fill in a code of their own, so the raw call is used to set SI_KERNEL.
  // It is aimed at the calling thread.
  info.si_code = SI_KERNEL;
  ASSERT_EQ(syscall(SYS_rt_tgsigqueueinfo, getpid(), gettid(), signo, &info), 0);
}

using console_display::Placement;

// A picture with something in every corner and a line through the middle, as the graph has.
Framebuffer Picture(int width = 640, int height = 480) {
  Framebuffer picture(width, height);
  picture.Set(0, 0, 15);
  picture.Set(width - 1, 0, 3);
  picture.Set(0, height - 1, 4);
  picture.Set(width - 1, height - 1, 14);
  for (int x = 0; x < width; ++x) picture.Set(x, height / 2, 3);
  return picture;
}

// Default for ExpectShows: a device with eight bits for each channel gives the palette colour back
// unchanged.
std::uint32_t Exact(std::uint32_t rgb) { return rgb; }

// A colour as 5-6-5 bits keep it, widened back the way the fake kernel reads it.
std::uint32_t As565(std::uint32_t rgb) {
  // Keeps the top 5, 6 and 5 bits, then fills the low bits of each channel from its high ones.
  // Cyan 0x00AAAA has green 0x2A and blue 0x15, which widen to 0xAA and 0xAD, so 0x00AAAD is
  // expected.
  const std::uint32_t r = (rgb >> 19) & 0x1F, g = (rgb >> 10) & 0x3F, b = (rgb >> 3) & 0x1F;
  return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

// Every device pixel: the picture's colour inside the placement, black outside.
void ExpectShows(const std::vector<std::uint32_t>& shown, int width, int height,
                 const Framebuffer& picture, const Placement& p,
                 std::uint32_t (*as_device)(std::uint32_t) = Exact) {
  // Comparison ends after five wrong pixels, so that a misplaced picture does not report hundreds
  // of thousands of failures.
  int wrong = 0;
  for (int y = 0; y < height && wrong < 5; ++y) {
    for (int x = 0; x < width && wrong < 5; ++x) {
      const int px = (x - p.left) / p.scale;
      const int py = (y - p.top) / p.scale;
      // The left and top edges need their own test because integer division rounds toward zero:
      // with left 320 and scale 2, column 319 also gives px 0. The picture is read only when this
      // holds, which keeps px and py in range.
      const bool inside =
          x >= p.left && y >= p.top && px < picture.Width() && py < picture.Height();
      const std::uint32_t want = inside ? as_device(kVgaPalette[picture.At(px, py)]) : 0;
      const std::uint32_t got = shown[static_cast<std::size_t>(y * width + x)];
      if (got != want) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << got << " not " << want;
        ++wrong;
      }
    }
  }
}

// The entries of the log that start with one of the prefixes, in order.
std::vector<std::string> Only(const std::vector<std::string>& log,
                              std::initializer_list<std::string> prefixes) {
  std::vector<std::string> out;
  for (const std::string& entry : log) {
    for (const std::string& prefix : prefixes) {
      // Matches at the start of the entry only, so "SETCRTC" or "VT_SETMODE auto" select exactly
      // those calls. The break keeps an entry that fits two prefixes from being listed twice.
      if (entry.rfind(prefix, 0) == 0) {
        out.push_back(entry);
        break;
      }
    }
  }
  return out;
}

// Placement holds the unscaled picture size, the scale, then left and top. For 1920x1080 the
// height allows only scale 2, leaving (1920 - 1280) / 2 = 320 and (1080 - 960) / 2 = 60. One
// column short of double width, 1279 stays at scale 1 with left 639 / 2 = 319. A screen smaller
// than the picture gets a placement of its own size at scale 1.
TEST(PicturePlacementTest, LargestWholeScaleCentred) {
  const struct {
    int screen_width, screen_height;
    Placement want;
  } cases[] = {
      {640, 480, {640, 480, 1, 0, 0}},      {1024, 768, {640, 480, 1, 192, 144}},
      {1920, 1080, {640, 480, 2, 320, 60}}, {1280, 1024, {640, 480, 2, 0, 32}},
      {1279, 960, {640, 480, 1, 319, 240}}, {320, 200, {320, 200, 1, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen_width) + "x" + std::to_string(c.screen_height));
    const Placement p = console_display::PlacePicture(c.screen_width, c.screen_height);
    EXPECT_EQ(p.width, c.want.width);
    EXPECT_EQ(p.height, c.want.height);
    EXPECT_EQ(p.scale, c.want.scale);
    EXPECT_EQ(p.left, c.want.left);
    EXPECT_EQ(p.top, c.want.top);
  }
}

TEST(PicturePainterTest, EveryPixelFormatAtScaleTwo) {
  Framebuffer picture(2, 2);
  picture.Set(0, 0, 15);
  picture.Set(1, 0, 3);
  picture.Set(0, 1, 4);
  picture.Set(1, 1, 14);
  // Two by two pixels at scale 2, moved by (1, 1), cover columns and rows 1 to 4 of the 6x6 device
  // and leave a frame one pixel wide.
  const Placement placement{2, 2, 2, 1, 1};
  const struct {
    const char* name;
    // Bytes per pixel, then the shift and bit count of red, green and blue.
    console_display::PixelFormat format;
    std::uint32_t cyan;  // colour 3 as the device stores it
  } cases[] = {
      {"xrgb8888", {4, {16, 8}, {8, 8}, {0, 8}}, 0x00AAAA},
      {"rgb888", {3, {16, 8}, {8, 8}, {0, 8}}, 0x00AAAA},
      {"bgr888", {3, {0, 8}, {8, 8}, {16, 8}}, 0xAAAA00},
      {"rgb565", {2, {11, 5}, {5, 6}, {0, 5}}, (0x00u << 11) | (0x2Au << 5) | 0x15u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int bytes = c.format.bytes_per_pixel;
    const std::size_t pitch = static_cast<std::size_t>(6 * bytes + 5);  // padded rows
    // The filler is neither black nor a picture colour here, so a byte that should have been
    // cleared and was not shows up in the frame checks, and a write into the padding shows up at
    // the end of the row.
    std::vector<std::uint8_t> memory(pitch * 6, 0x77);
    console_display::PixelMemory device{memory.data(), pitch, 6, 6, c.format};
    console_display::ClearToBlack(device);
    console_display::PaintRows(picture, placement, device, 0, 2);
    // Puts a stored pixel together with its lowest byte first, the byte order the painter must
    // write for every width from two to four bytes.
    const auto pixel = [&](int x, int y) {
      std::uint32_t value = 0;
      for (int i = 0; i < bytes; ++i) {
        value |= static_cast<std::uint32_t>(memory[static_cast<std::size_t>(y) * pitch +
                                                   static_cast<std::size_t>(x * bytes + i)])
                 << (8 * i);
      }
      return value;
    };
    // Device pixel (3, 1) maps to picture pixel ((3 - 1) / 2, (1 - 1) / 2) = (1, 0), which is
    // colour 3. In the same way (2, 4) maps to (0, 1), colour 4.
    EXPECT_EQ(pixel(3, 1), c.cyan);
    EXPECT_EQ(pixel(4, 2), c.cyan);  // the same picture pixel, scaled
    EXPECT_EQ(pixel(1, 1), console_display::PackPixel(c.format, 0xFFFFFF));
    EXPECT_EQ(pixel(2, 4), console_display::PackPixel(c.format, 0xAA0000));
    for (int i = 0; i < 6; ++i) {  // the frame around the picture stays black
      EXPECT_EQ(pixel(0, i), 0u);
      EXPECT_EQ(pixel(5, i), 0u);
      EXPECT_EQ(pixel(i, 0), 0u);
      EXPECT_EQ(pixel(i, 5), 0u);
    }
    EXPECT_EQ(memory[pitch - 1], 0x77);  // the padding is not the picture's
  }
}

TEST(KmsModeTest, PrefersVgaSizeThenTheCurrentMode) {
  const auto mode = FakeKernel::Mode;
  // Its size is in none of the lists below, so a result 1280 wide can only have come from the
  // current mode.
  const drm_mode_modeinfo current = mode(1280, 1024, false);
  const struct {
    const char* name;
    std::vector<drm_mode_modeinfo> modes;
    const drm_mode_modeinfo* current;
    int want_width;  // 0: none
  } cases[] = {
      {"640x480 listed", {mode(1920, 1080, true), mode(640, 480, false)}, &current, 640},
      {"else the current", {mode(1920, 1080, true), mode(800, 600, false)}, &current, 1280},
      {"else the preferred", {mode(800, 600, false), mode(1920, 1080, true)}, nullptr, 1920},
      {"else the first", {mode(800, 600, false), mode(1024, 768, false)}, nullptr, 800},
      {"no modes", {}, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    drm_mode_modeinfo chosen{};
    EXPECT_EQ(console_display::ChooseMode(c.modes, c.current, chosen), c.want_width != 0);
    // With no modes the call returns false and the chosen mode is not looked at.
    if (c.want_width != 0) {
      EXPECT_EQ(chosen.hdisplay, c.want_width);
    }
  }
}

class ConsoleDisplayTest : public ::testing::Test {
 protected:
  std::unique_ptr<DisplayDriver> Probe() {
    auto display = console_display::ProbeConsoleDisplay(kernel, FakeKernel::kTty);
    // Forgets what probing did, so the log a test compares starts with its own call to Open.
    kernel.log.clear();
    return display;
  }
  // Lets the display act on waiting switch signals: the tests see the answer to a signal only
  // after this or Close. The timeout of 0 means no waiting, and any keys read are dropped with the
  // queue.
  void Pump(DisplayDriver& display) {
    keyboard::KeyQueue queue;
    display.Keys()->Pump(queue, 0);
  }
  std::vector<std::uint32_t> Shown(int& width, int& height) { return kernel.Shown(width, height); }
  // The whole screen shows the picture at placement p.
  void ExpectShown(const Framebuffer& picture, const Placement& p) {
    int width = 0;
    int height = 0;
    const auto shown = Shown(width, height);
    ExpectShows(shown, width, height, picture, p);
  }

  FakeKernel kernel;
};

TEST_F(ConsoleDisplayTest, KmsShowsThePictureAndGivesTheConsoleBack) {
  auto display = Probe();
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->Width(), 640);
  EXPECT_EQ(display->Height(), 480);
  EXPECT_EQ(kernel.crtc_fb, FakeKernel::kConsoleFb);  // the probe shows nothing
  ASSERT_TRUE(display->Open(kGraphicsMode));
  // In the kernel's numbering KD mode 1 is graphics and 0 is text; switch mode 1 means the process
  // is asked before a VT switch, and 0 that the kernel switches by itself.
  EXPECT_EQ(kernel.kd_mode, 1);
  EXPECT_EQ(kernel.vt_switch_mode, 1);
  const Framebuffer picture = Picture();
  display->Present(picture);
  int width = 0;
  int height = 0;
  const auto shown = Shown(width, height);
  EXPECT_EQ(width, 640);
  ExpectShows(shown, width, height, picture, {640, 480, 1, 0, 0});
  // The first frame sends every row; the second number is the row after the last.
  EXPECT_EQ(Only(kernel.log, {"DIRTYFB"}).back(), "DIRTYFB 0-480");

  display->Close();
  // The console's buffer and mode back on the CRTC before the device is let go, then the text.
  EXPECT_EQ(Only(kernel.log, {"SETCRTC", "DROP", "VT_SETMODE", "KDSETMODE"}),
            (std::vector<std::string>{"KDSETMODE 1", "VT_SETMODE process", "SETCRTC 8 640x480",
                                      "SETCRTC 7 1024x768", "DROP_MASTER", "VT_SETMODE auto",
                                      "KDSETMODE 1", "KDSETMODE 0"}));
  EXPECT_EQ(kernel.kd_mode, 0);
  // Freeing the buffer and closing the device are required only once the display object is gone,
  // not already after Close.
  display.reset();
  EXPECT_TRUE(kernel.buffer_freed);
  EXPECT_TRUE(kernel.drm_closed);
}

TEST_F(ConsoleDisplayTest, KmsWithoutVgaModeScalesTheCurrentOneAndSendsOnlyChangedRows) {
  kernel.modes = {FakeKernel::Mode(1920, 1080, true)};
  // The console and the CRTC start in the one mode the list offers, so there is no 640x480 to
  // choose and the picture has to be doubled.
  kernel.console_mode = kernel.crtc_mode = kernel.modes[0];
  auto display = Probe();
  ASSERT_NE(display, nullptr);
  ASSERT_TRUE(display->Open(kGraphicsMode));
  Framebuffer picture = Picture();
  display->Present(picture);
  int width = 0;
  int height = 0;
  auto shown = Shown(width, height);
  ASSERT_EQ(width, 1920);
  ExpectShows(shown, width, height, picture, {640, 480, 2, 320, 60});

  kernel.log.clear();
  display->Present(picture);
  EXPECT_TRUE(kernel.log.empty());  // nothing changed, nothing sent
  picture.Set(10, 100, 15);
  display->Present(picture);
  // Picture row 100 at scale 2 begins at 60 + 2 * 100 = 260 and fills two device rows, so the
  // range ends before 262.
  EXPECT_EQ(kernel.log, (std::vector<std::string>{"DIRTYFB 260-262"}));
  shown = Shown(width, height);
  ExpectShows(shown, width, height, picture, {640, 480, 2, 320, 60});
}

TEST_F(ConsoleDisplayTest, KmsWithoutDirtyCallStillShows) {
  // The kernel refuses the call that reports changed rows. Present must carry on regardless, since
  // the pixels are already in the mapped buffer.
  kernel.dirty_supported = false;
  auto display = Probe();
  ASSERT_NE(display, nullptr);
  ASSERT_TRUE(display->Open(kGraphicsMode));
  const Framebuffer picture = Picture();
  display->Present(picture);
  ExpectShown(picture, {640, 480, 1, 0, 0});
}

TEST_F(ConsoleDisplayTest, VtSwitchAwayGivesTheDeviceBackAndReturnDrawsAgain) {
  auto display = Probe();
  ASSERT_NE(display, nullptr);
  ASSERT_TRUE(display->Open(kGraphicsMode));
  Framebuffer picture = Picture();
  display->Present(picture);

  kernel.log.clear();
  FromKernel(console_display::kReleaseSignal);
  Pump(*display);
  // The order matters: VT_RELDISP 1 lets the kernel complete the switch, so the console's mode
  // must be back and master dropped before it, or the next VT's owner could find the device still
  // taken.
  EXPECT_EQ(kernel.log,
            (std::vector<std::string>{"SETCRTC 7 1024x768", "DROP_MASTER", "VT_RELDISP 1"}));
  // Away, the picture still changes but nothing is drawn: the other VT owns the screen.
  kernel.log.clear();
  // Changed while away, this pixel is part of the picture compared after the return, so the redraw
  // must use the latest picture presented and not the last one drawn.
  picture.Set(5, 5, 14);
  display->Present(picture);
  EXPECT_TRUE(kernel.log.empty());

  // Back while another client still has the device: acknowledged, drawn once it is free.
  kernel.other_master = true;
  FromKernel(console_display::kAcquireSignal);
  Pump(*display);
  EXPECT_EQ(kernel.log, (std::vector<std::string>{"VT_RELDISP ack"}));
  kernel.other_master = false;
  // No new signal comes before this second pump: the display has to remember that it still owes a
  // redraw and try for master again. The log is not cleared in between, so the ack in it is the
  // one from the first pump.
  Pump(*display);
  EXPECT_EQ(Only(kernel.log, {"SET_MASTER", "SETCRTC", "VT_RELDISP"}),
            (std::vector<std::string>{"VT_RELDISP ack", "SET_MASTER", "SETCRTC 8 640x480"}));
  ExpectShown(picture, {640, 480, 1, 0, 0});
  display->Close();
  EXPECT_EQ(kernel.crtc_fb, FakeKernel::kConsoleFb);
  EXPECT_EQ(kernel.kd_mode, 0);
}

TEST_F(ConsoleDisplayTest, ASwitchSignalFromAnotherProgramIsNoSwitch) {
  auto display = Probe();
  ASSERT_NE(display, nullptr);
  ASSERT_TRUE(display->Open(kGraphicsMode));
  display->Present(Picture());
  kernel.log.clear();
  // kill marks the signal as sent by a process, even from this one, so only the origin differs
  // from a real request. Obeying it would put the console's buffer back and leave entries in the
  // log.
  kill(getpid(), console_display::kReleaseSignal);
  kill(getpid(), console_display::kAcquireSignal);
  Pump(*display);
  EXPECT_TRUE(kernel.log.empty());
  EXPECT_NE(kernel.crtc_fb, FakeKernel::kConsoleFb);
}

TEST_F(ConsoleDisplayTest, SwitchAskedForJustBeforeCloseIsAnswered) {
  auto display = Probe();
  ASSERT_NE(display, nullptr);
  ASSERT_TRUE(display->Open(kGraphicsMode));
  FromKernel(console_display::kReleaseSignal);
  // Nothing is pumped after the signal, so Close itself must answer the request, and do so before
  // handing switching back to the kernel. The log still holds the calls made by Open, which is why
  // the filter names "VT_SETMODE auto" in full.
  display->Close();
  EXPECT_EQ(Only(kernel.log, {"VT_RELDISP", "VT_SETMODE auto"}),
            (std::vector<std::string>{"VT_RELDISP 1", "VT_SETMODE auto"}));
}

TEST_F(ConsoleDisplayTest, FatalSignalRestoresScreenAndTextMode) {
  auto display = Probe();
  ASSERT_NE(display, nullptr);
  ASSERT_TRUE(display->Open(kGraphicsMode));
  display->Present(Picture());
  kernel.log.clear();
  // Called directly, without raising a signal. It takes no argument, so it must find the open
  // display by itself, and it makes the same calls in the same order as Close.
  console_display::RestoreInFatalSignal();
  EXPECT_EQ(Only(kernel.log, {"SETCRTC", "DROP", "VT_SETMODE", "KDSETMODE"}),
            (std::vector<std::string>{"SETCRTC 7 1024x768", "DROP_MASTER", "VT_SETMODE auto",
                                      "KDSETMODE 1", "KDSETMODE 0"}));
  kernel.log.clear();
  console_display::RestoreInFatalSignal();  // only once
  EXPECT_TRUE(kernel.log.empty());
}

TEST_F(ConsoleDisplayTest, JobStopGivesTheShellTheTextAndContinueDrawsAgain) {
  auto display = Probe();
  ASSERT_NE(display, nullptr);
  ASSERT_TRUE(display->Open(kGraphicsMode));
  const Framebuffer picture = Picture();
  display->Present(picture);
  console_display::OnJobStop(true);
  EXPECT_EQ(kernel.crtc_fb, FakeKernel::kConsoleFb);
  EXPECT_EQ(kernel.kd_mode, 0);
  EXPECT_EQ(kernel.vt_switch_mode, 0);
  EXPECT_FALSE(kernel.master);  // a program started from the shell may take the screen
  // No frame is presented after continuing, so the picture checked below must come from what the
  // display kept before the stop.
  console_display::OnJobStop(false);
  EXPECT_EQ(kernel.kd_mode, 1);
  EXPECT_EQ(kernel.vt_switch_mode, 1);
  ExpectShown(picture, {640, 480, 1, 0, 0});
  display->Close();
  EXPECT_EQ(kernel.kd_mode, 0);
}

TEST_F(ConsoleDisplayTest, OpenOnAVtInTheBackgroundWaitsForIt) {
  // Makes another VT the visible one. Open still succeeds and takes over the console's modes, but
  // the CRTC keeps showing the console's buffer until the acquire signal arrives.
  kernel.active_vt = 2;
  auto display = Probe();
  ASSERT_NE(display, nullptr);
  ASSERT_TRUE(display->Open(kGraphicsMode));
  // The picture is a temporary that is gone when this statement ends, so the display needs its own
  // copy to draw from later.
  display->Present(Picture());
  EXPECT_EQ(kernel.crtc_fb, FakeKernel::kConsoleFb);
  FromKernel(console_display::kAcquireSignal);
  Pump(*display);
  ExpectShown(Picture(), {640, 480, 1, 0, 0});
}

TEST_F(ConsoleDisplayTest, FramebufferDeviceWhereThereIsNoDrm) {
  for (int bpp : {16, 24, 32}) {
    SCOPED_TRACE(bpp);
    FakeKernel fresh;
    // Each depth starts from an untouched kernel. The display of the previous round was destroyed
    // at the end of the loop body, before its kernel is overwritten here.
    kernel = fresh;
    kernel.has_drm = false;
    kernel.fb_bpp = bpp;
    auto display = Probe();
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(display->Open(kGraphicsMode));
    const Framebuffer picture = Picture();
    display->Present(picture);
    std::vector<std::uint32_t> shown;
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 800; ++x) shown.push_back(kernel.FbPixel(x, y));
    }
    // The device is 800x600, so the picture stays at scale 1 with margins of (800 - 640) / 2 = 80
    // and (600 - 480) / 2 = 60. At 16 bits the expected colours go through the same loss as the
    // stored ones.
    ExpectShows(shown, 800, 600, picture, {640, 480, 1, 80, 60}, bpp == 16 ? As565 : Exact);
    display->Close();
    EXPECT_EQ(kernel.log,
              (std::vector<std::string>{"KDSETMODE 1", "VT_SETMODE process", "VT_SETMODE auto",
                                        "KDSETMODE 1", "KDSETMODE 0"}));
  }
}

TEST_F(ConsoleDisplayTest, StandsAsideWhereTheScreenIsNotOurs) {
  // Each case spoils a fresh kernel in one respect, except that the last two must also remove DRM
  // to reach the framebuffer device. Where DRM exists but cannot be used, the probe must give up
  // and not fall back to fb0.
  const struct {
    const char* name;
    void (*set)(FakeKernel&);
  } cases[] = {
      {"a pseudo-terminal (SSH, tmux, an emulator)", [](FakeKernel& k) { k.tty_major = 136; }},
      {"the current-console device", [](FakeKernel& k) { k.tty_minor = 0; }},
      {"a tty that is no console", [](FakeKernel& k) { k.tty_is_vt = false; }},
      {"a console not ours to switch", [](FakeKernel& k) { k.tty_ours = false; }},
      {"left in graphics mode by another", [](FakeKernel& k) { k.kd_mode = 1; }},
      {"DRM without access, fb0 there", [](FakeKernel& k) { k.drm_access = false; }},
      {"DRM held by another master", [](FakeKernel& k) { k.other_master = true; }},
      {"DRM with no display connected", [](FakeKernel& k) { k.connected = false; }},
      {"no DRM, fb0 of 8 bits",
       [](FakeKernel& k) {
         k.has_drm = false;
         k.fb_bpp = 8;
       }},
      {"no DRM, no fb0",
       [](FakeKernel& k) {
         k.has_drm = false;
         k.has_fb = false;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeKernel fresh;
    c.set(fresh);
    EXPECT_EQ(console_display::ProbeConsoleDisplay(fresh, FakeKernel::kTty), nullptr);
    EXPECT_EQ(fresh.crtc_fb, FakeKernel::kConsoleFb);
    // Only the name of the "left in graphics mode" case begins with an l; there the mode was 1
    // beforehand and has to stay so.
    EXPECT_EQ(fresh.kd_mode, c.name[0] == 'l' ? 1 : 0);  // nothing changed
    // Holding master is accepted only if the device has been closed, because closing it gives
    // master up.
    EXPECT_FALSE(fresh.master && !fresh.drm_closed);     // no device kept
  }
}

TEST_F(ConsoleDisplayTest, DeviceTakenBeforeOpenFallsThrough) {
  auto display = Probe();
  ASSERT_NE(display, nullptr);
  // Another client takes the device between the probe and Open. Open must then return false with
  // the console in text mode and switching left to the kernel, so that the caller can try another
  // display.
  kernel.master = false;
  kernel.other_master = true;
  EXPECT_FALSE(display->Open(kGraphicsMode));
  EXPECT_EQ(kernel.kd_mode, 0);
  EXPECT_EQ(kernel.vt_switch_mode, 0);
}

}  // namespace
