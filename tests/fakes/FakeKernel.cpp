/*
 * Plays the kernel's part for a display: a virtual terminal, a DRM card with one screen and a
 * framebuffer device, all held in plain memory. Open gives out fixed descriptors, Ioctl passes
 * each request to the handler of its descriptor, and Map exposes the pixel vectors that Shown and
 * FbPixel later read back. As on a real card, a buffer has to be created and registered before
 * SETCRTC can show it, and the caller must be master. Mode switches and changes of mastership are
 * among the steps written to log, so a test can check their order.
 */
#include "tests/fakes/FakeKernel.h"

#include <linux/fb.h>
#include <linux/kd.h>
#include <linux/vt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The card has a single connector, encoder and CRTC. Requests that name another one fail, so a
// caller has to use the ids it was given by the queries.
constexpr std::uint32_t kConnector = 31;
constexpr std::uint32_t kEncoder = 41;
constexpr std::uint32_t kCrtc = 51;
constexpr std::uint32_t kOurFb = 8;
constexpr std::uint32_t kHandle = 3;

// DRM structures carry user pointers as 64-bit integers; this turns one back into a pointer.
template <typename T>
T* At(std::uint64_t pointer) {
  return reinterpret_cast<T*>(static_cast<std::uintptr_t>(pointer));
}

// Fails the way a system call does, with the reason in errno and -1 as the result.
int Fail(int error) {
  errno = error;
  return -1;
}

// KDSETMODE and VT_RELDISP pass a number in the place of the pointer, so the argument must not be
// dereferenced.
unsigned long ValueOf(void* arg) { return reinterpret_cast<unsigned long>(arg); }

}  // namespace

// The console runs in the preferred 1024x768, so a program that wants 640x480 has to switch modes
// and later switch back.
FakeKernel::FakeKernel() {
  modes = {Mode(1024, 768, true), Mode(800, 600), Mode(640, 480)};
  console_mode = modes[0];
  crtc_mode = console_mode;
}

drm_mode_modeinfo FakeKernel::Mode(int width, int height, bool preferred) {
  drm_mode_modeinfo mode{};
  mode.hdisplay = static_cast<std::uint16_t>(width);
  mode.vdisplay = static_cast<std::uint16_t>(height);
  mode.vrefresh = 60;
  mode.type = preferred ? DRM_MODE_TYPE_PREFERRED : 0;
  std::snprintf(mode.name, sizeof mode.name, "%dx%d", width, height);
  return mode;
}

int FakeKernel::Open(const char* path, int /*flags*/) {
  const std::string name = path;
  if (name == "/dev/dri/card0" && has_drm) {
    // A card that is there but may not be opened gives EACCES; one that is absent falls through to
    // ENOENT.
    if (!drm_access) return Fail(EACCES);
    drm_closed = false;
    master = !other_master;  // the first client becomes master by itself
    return kDrmFd;
  }
  if (name == "/dev/fb0" && has_fb) {
    const std::size_t pitch =
        static_cast<std::size_t>(fb_width) * static_cast<std::size_t>(fb_bpp / 8);
    // Every open fills the memory afresh, which also wipes what was drawn before and may move it,
    // so earlier mappings no longer hold.
    fb_memory.assign(pitch * static_cast<std::size_t>(fb_height), 0xEE);  // the console's text
    return kFbFd;
  }
  return Fail(ENOENT);
}

// Only the card's descriptor has an effect here. Its close gives up mastership and restores the
// console's picture even if the program did not do so itself.
int FakeKernel::Close(int fd) {
  if (fd == kDrmFd) {
    drm_closed = true;
    master = false;
    // The console takes its screen back when the last client goes.
    crtc_fb = kConsoleFb;
    crtc_mode = console_mode;
    log.push_back("CLOSE drm");
  }
  return 0;
}

// Ignores drm_access: a card the program may not open still exists.
bool FakeKernel::Exists(const char* path) {
  const std::string name = path;
  return (name == "/dev/dri/card0" && has_drm) || (name == "/dev/fb0" && has_fb);
}

bool FakeKernel::CharDevice(int fd, unsigned& major, unsigned& minor) {
  if (fd != kTty) return false;
  major = tty_major;
  minor = tty_minor;
  return true;
}

// Maps a whole buffer or nothing: the length must match exactly, and the card's offset must be the
// one MAP_DUMB gives out. The pointer leads straight into the vector, so it holds only until that
// vector is filled anew.
void* FakeKernel::Map(int fd, std::size_t length, off_t offset) {
  if (fd == kDrmFd && offset == 0x10000 && length == dumb.size()) return dumb.data();
  if (fd == kFbFd && offset == 0 && length == fb_memory.size()) return fb_memory.data();
  errno = EINVAL;
  return nullptr;
}

// The vectors own the memory, so a test can still read the picture after the program has unmapped
// it.
void FakeKernel::Unmap(void* /*address*/, std::size_t /*length*/) {}

int FakeKernel::Ioctl(int fd, unsigned long request, void* arg) {
  if (fd == kTty) return TtyIoctl(request, arg);
  if (fd == kDrmFd && !drm_closed) return DrmIoctl(request, arg);
  if (fd == kFbFd) return FbIoctl(request, arg);
  return Fail(EBADF);
}

int FakeKernel::TtyIoctl(unsigned long request, void* arg) {
  if (!tty_is_vt) return Fail(ENOTTY);
  switch (request) {
    case KDGETMODE:
      *static_cast<int*>(arg) = kd_mode;
      return 0;
    case VT_GETSTATE:
      static_cast<vt_stat*>(arg)->v_active = static_cast<unsigned short>(active_vt);
      return 0;
    case KDSETMODE:
      // Reading the mode is allowed on any virtual terminal, but setting it needs a terminal of
      // our own.
      if (!tty_ours) return Fail(EPERM);
      // Every call, changed or not: the console redraws its text only on a change.
      kd_mode = static_cast<int>(ValueOf(arg));
      log.push_back("KDSETMODE " + std::to_string(kd_mode));
      return 0;
    case VT_GETMODE:
      std::memset(arg, 0, sizeof(vt_mode));
      static_cast<vt_mode*>(arg)->mode = static_cast<char>(vt_switch_mode);
      return 0;
    case VT_SETMODE:
      vt_switch_mode = static_cast<vt_mode*>(arg)->mode;
      log.push_back(vt_switch_mode == VT_PROCESS ? "VT_SETMODE process" : "VT_SETMODE auto");
      return 0;
    case VT_RELDISP:
      log.push_back(ValueOf(arg) == VT_ACKACQ ? "VT_RELDISP ack" : "VT_RELDISP 1");
      return 0;
    default:
      return Fail(ENOTTY);
  }
}

int FakeKernel::DrmIoctl(unsigned long request, void* arg) {
  switch (request) {
    case DRM_IOCTL_SET_MASTER:
      if (other_master) return Fail(EBUSY);
      // Open may already have made the client master; asking again then succeeds without a log
      // entry.
      if (!master) log.push_back("SET_MASTER");
      master = true;
      return 0;
    case DRM_IOCTL_DROP_MASTER:
      if (!master) return Fail(EINVAL);
      master = false;
      log.push_back("DROP_MASTER");
      return 0;
    case DRM_IOCTL_MODE_GETRESOURCES: {
      auto* res = static_cast<drm_mode_card_res*>(arg);
      // The caller's counts tell how much room its arrays have, so they are read before being
      // overwritten with the real counts. A first call with zero counts learns the sizes, a second
      // one fetches the ids.
      if (res->count_crtcs >= 1) *At<std::uint32_t>(res->crtc_id_ptr) = kCrtc;
      if (res->count_connectors >= 1) *At<std::uint32_t>(res->connector_id_ptr) = kConnector;
      res->count_crtcs = 1;
      res->count_connectors = 1;
      res->count_encoders = 1;
      res->count_fbs = 0;
      return 0;
    }
    case DRM_IOCTL_MODE_GETCONNECTOR: {
      auto* c = static_cast<drm_mode_get_connector*>(arg);
      if (c->connector_id != kConnector) return Fail(ENOENT);
      const auto count = static_cast<std::uint32_t>(modes.size());
      // The modes are copied only if all of them fit. With room for 2 of 3 nothing is written, and
      // the count of 3 tells the caller to ask again.
      if (c->count_modes >= count) {
        std::memcpy(At<drm_mode_modeinfo>(c->modes_ptr), modes.data(), count * sizeof modes[0]);
      }
      if (c->count_encoders >= 1) *At<std::uint32_t>(c->encoders_ptr) = kEncoder;
      c->count_modes = connected ? count : 0;
      c->count_encoders = 1;
      c->encoder_id = kEncoder;
      c->connection = connected ? 1 : 2;
      return 0;
    }
    case DRM_IOCTL_MODE_GETENCODER: {
      auto* e = static_cast<drm_mode_get_encoder*>(arg);
      if (e->encoder_id != kEncoder) return Fail(ENOENT);
      e->crtc_id = kCrtc;
      e->possible_crtcs = 1;
      return 0;
    }
    case DRM_IOCTL_MODE_GETCRTC: {
      auto* c = static_cast<drm_mode_crtc*>(arg);
      if (c->crtc_id != kCrtc) return Fail(ENOENT);
      c->fb_id = crtc_fb;
      c->mode = crtc_mode;
      c->mode_valid = 1;
      return 0;
    }
    case DRM_IOCTL_MODE_CREATE_DUMB: {
      auto* d = static_cast<drm_mode_create_dumb*>(arg);
      dumb_width = static_cast<int>(d->width);
      dumb_height = static_cast<int>(d->height);
      // A 640x480 buffer gets rows of 2624 bytes, not 2560, and 1259520 bytes in all. A display
      // that steps by width * 4 instead of the pitch draws a skewed picture.
      d->pitch = d->width * 4 + 64;  // padded rows, as real devices have them
      d->size = static_cast<std::uint64_t>(d->pitch) * d->height;
      d->handle = kHandle;
      dumb_pitch = d->pitch;
      dumb.assign(d->size, 0x55);  // not cleared: the display must clear it
      return 0;
    }
    case DRM_IOCTL_MODE_ADDFB: {
      auto* f = static_cast<drm_mode_fb_cmd*>(arg);
      // Catches a caller that computes the pitch itself instead of passing on the one CREATE_DUMB
      // returned.
      if (f->handle != kHandle || f->pitch != dumb_pitch) return Fail(EINVAL);
      f->fb_id = kOurFb;
      fb_id_ = kOurFb;
      return 0;
    }
    case DRM_IOCTL_MODE_MAP_DUMB:
      static_cast<drm_mode_map_dumb*>(arg)->offset = 0x10000;
      return 0;
    case DRM_IOCTL_MODE_SETCRTC: {
      // Mastership is checked before anything else, so a mode set after DROP_MASTER fails and
      // leaves both the picture and the log unchanged.
      if (!master) return Fail(EACCES);
      auto* c = static_cast<drm_mode_crtc*>(arg);
      if (c->crtc_id != kCrtc || c->count_connectors != 1 ||
          *At<std::uint32_t>(c->set_connectors_ptr) != kConnector) {
        return Fail(EINVAL);
      }
      // Besides the registered buffer, the console's own is accepted, which lets a program put the
      // old picture back.
      if (c->fb_id != kConsoleFb && c->fb_id != fb_id_) return Fail(ENOENT);
      crtc_fb = c->fb_id;
      crtc_mode = c->mode;
      log.push_back("SETCRTC " + std::to_string(c->fb_id) + " " + std::to_string(c->mode.hdisplay) +
                    "x" + std::to_string(c->mode.vdisplay));
      return 0;
    }
    case DRM_IOCTL_MODE_DIRTYFB: {
      if (!dirty_supported) return Fail(ENOSYS);
      auto* d = static_cast<drm_mode_fb_dirty_cmd*>(arg);
      std::string entry = "DIRTYFB";
      // Only the rows of each rectangle are logged: one clip with y1 = 10 and y2 = 20 gives
      // "DIRTYFB 10-20".
      for (std::uint32_t i = 0; i < d->num_clips; ++i) {
        const auto& clip = At<drm_clip_rect>(d->clips_ptr)[i];
        entry += " " + std::to_string(clip.y1) + "-" + std::to_string(clip.y2);
      }
      log.push_back(entry);
      return 0;
    }
    case DRM_IOCTL_MODE_RMFB:
      fb_id_ = 0;
      return 0;
    case DRM_IOCTL_MODE_DESTROY_DUMB:
      // Only noted; the pixels stay in dumb.
      buffer_freed = true;
      return 0;
    default:
      return Fail(ENOTTY);
  }
}

int FakeKernel::FbIoctl(unsigned long request, void* arg) {
  switch (request) {
    case FBIOGET_VSCREENINFO: {
      auto* var = static_cast<fb_var_screeninfo*>(arg);
      *var = fb_var_screeninfo{};
      var->xres = var->xres_virtual = static_cast<std::uint32_t>(fb_width);
      var->yres = var->yres_virtual = static_cast<std::uint32_t>(fb_height);
      var->bits_per_pixel = static_cast<std::uint32_t>(fb_bpp);
      // Each triple is the offset and length of a colour's bits, then the zero msb_right. At 16
      // bits that is 5-6-5 with red on top; FbPixel decodes by the same layout.
      if (fb_bpp == 16) {
        var->red = {11, 5, 0};
        var->green = {5, 6, 0};
        var->blue = {0, 5, 0};
      } else {
        var->red = {16, 8, 0};
        var->green = {8, 8, 0};
        var->blue = {0, 8, 0};
      }
      return 0;
    }
    case FBIOGET_FSCREENINFO: {
      auto* fix = static_cast<fb_fix_screeninfo*>(arg);
      *fix = fb_fix_screeninfo{};
      fix->type = FB_TYPE_PACKED_PIXELS;
      fix->visual = fb_bpp == 8 ? FB_VISUAL_PSEUDOCOLOR : FB_VISUAL_TRUECOLOR;
      fix->line_length = static_cast<std::uint32_t>(fb_width * (fb_bpp / 8));
      fix->smem_len = static_cast<std::uint32_t>(fb_memory.size());
      return 0;
    }
    default:
      return Fail(ENOTTY);
  }
}

// Gives the pixel as 0xRRGGBB whatever the depth, so tests can compare colours directly. The bytes
// are put together lowest first.
std::uint32_t FakeKernel::FbPixel(int x, int y) const {
  const int bytes = fb_bpp / 8;
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(fb_width) +
                          static_cast<std::size_t>(x)) *
                         static_cast<std::size_t>(bytes);
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i)
    value |= static_cast<std::uint32_t>(fb_memory[at + static_cast<std::size_t>(i)]) << (8 * i);
  if (fb_bpp == 16) {
    const std::uint32_t r = (value >> 11) & 0x1F, g = (value >> 5) & 0x3F, b = value & 0x1F;
    // Widens 5 and 6 bits to 8 by repeating the top bits at the bottom, so full intensity stays
    // full: 0x1F becomes 0xFF, and 0x15 becomes 0xAD.
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
  }
  return value & 0xFFFFFF;
}

// Returns what the screen shows now, as 0xRRGGBB without row padding. The size comes from the
// current mode, not the buffer, so the buffer must be at least as large as the mode.
std::vector<std::uint32_t> FakeKernel::Shown(int& width, int& height) const {
  width = crtc_mode.hdisplay;
  height = crtc_mode.vdisplay;
  std::vector<std::uint32_t> pixels(
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  // The console's own picture: not black, so a test tells it from ours.
  if (crtc_fb != kOurFb) return std::vector<std::uint32_t>(pixels.size(), 0xEEEEEE);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint32_t value = 0;
      // Rows are found by the padded pitch, and the top byte, which carries no colour, is masked
      // off below.
      std::memcpy(&value,
                  &dumb[static_cast<std::size_t>(y) * dumb_pitch + static_cast<std::size_t>(x) * 4],
                  4);
      pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
             static_cast<std::size_t>(x)] = value & 0xFFFFFF;
    }
  }
  return pixels;
}
