/*
 * Finds a DRM card with a connected display, allocates a buffer in that card's memory and puts it
 * on the display. ProbeKmsScreen opens the cards in turn and lets Prepare choose connector, CRTC
 * and mode and map the buffer. Show then points the CRTC at it, Draw repaints changed rows and
 * reports them to the driver, and Hide puts back the CRTC state saved by Prepare. Setting a mode
 * needs DRM master, so master_ tracks it between Show and Hide, and a hidden screen gives it up
 * for other clients.
 */
#include "hosts/console/KmsScreen.h"

#include <drm.h>
#include <drm_mode.h>
#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace console_display {
namespace {

// The connector status that means a display is attached (the kernel's connector_status_connected).
constexpr std::uint32_t kConnected = 1;
// Tries card0 to card15; a gap in the numbering is skipped and does not end the search.
constexpr int kMaxCards = 16;

// DRM structures carry user addresses as 64-bit integers. The result holds only until the vector
// is resized or reassigned; an empty list gives 0.
template <typename T>
std::uint64_t Pointer(std::vector<T>& items) {
  return items.empty() ? 0
                       : static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(items.data()));
}

std::uint64_t Pointer(void* item) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(item));
}

struct Resources {
  std::vector<std::uint32_t> crtcs;
  std::vector<std::uint32_t> connectors;
};

// False after a failed call or four rounds of growing lists. If two connectors are counted and
// three reported by the second call, the round is repeated; if one is reported, the list is cut to
// one.
bool ReadResources(KernelCalls& kernel, int fd, Resources& out) {
  // The counts first, then the lists; a display plugged in meanwhile makes them grow: again.
  for (int attempt = 0; attempt < 4; ++attempt) {
    drm_mode_card_res res{};
    if (kernel.Ioctl(fd, DRM_IOCTL_MODE_GETRESOURCES, &res) != 0) return false;
    const std::uint32_t crtcs = res.count_crtcs;
    const std::uint32_t connectors = res.count_connectors;
    out.crtcs.assign(crtcs, 0);
    out.connectors.assign(connectors, 0);
    // A fresh structure keeps the framebuffer and encoder counts at zero, so the kernel fills in
    // only the two lists that have room.
    drm_mode_card_res lists{};
    lists.count_crtcs = crtcs;
    lists.count_connectors = connectors;
    lists.crtc_id_ptr = Pointer(out.crtcs);
    lists.connector_id_ptr = Pointer(out.connectors);
    if (kernel.Ioctl(fd, DRM_IOCTL_MODE_GETRESOURCES, &lists) != 0) return false;
    if (lists.count_crtcs <= crtcs && lists.count_connectors <= connectors) {
      out.crtcs.resize(lists.count_crtcs);
      out.connectors.resize(lists.count_connectors);
      return true;
    }
  }
  return false;
}

struct Connector {
  std::uint32_t id = 0;
  std::uint32_t encoder = 0;  // the one in use, 0 for none
  std::vector<std::uint32_t> encoders;
  std::vector<drm_mode_modeinfo> modes;
};

// False also for a connector with no display or no modes, which the caller simply passes over. The
// output may be partly filled then, so it must not be used.
bool ReadConnector(KernelCalls& kernel, int fd, std::uint32_t id, Connector& out) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    // Asking with no room for modes makes the kernel probe the display (as master).
    drm_mode_get_connector counts{};
    counts.connector_id = id;
    if (kernel.Ioctl(fd, DRM_IOCTL_MODE_GETCONNECTOR, &counts) != 0) return false;
    if (counts.connection != kConnected || counts.count_modes == 0) return false;
    out.id = id;
    out.modes.assign(counts.count_modes, drm_mode_modeinfo{});
    out.encoders.assign(counts.count_encoders, 0);
    drm_mode_get_connector lists{};
    lists.connector_id = id;
    // At least 1 after the check above, so this second call does not ask for another probe.
    lists.count_modes = counts.count_modes;
    lists.count_encoders = counts.count_encoders;
    lists.modes_ptr = Pointer(out.modes);
    lists.encoders_ptr = Pointer(out.encoders);
    if (kernel.Ioctl(fd, DRM_IOCTL_MODE_GETCONNECTOR, &lists) != 0) return false;
    if (lists.count_modes <= counts.count_modes && lists.count_encoders <= counts.count_encoders) {
      out.modes.resize(lists.count_modes);
      out.encoders.resize(lists.count_encoders);
      out.encoder = lists.encoder_id;
      // Checked again because the display may have been unplugged between the two calls.
      return lists.connection == kConnected && !out.modes.empty();
    }
  }
  return false;
}

// The CRTC that drives the connector now, else the first one an encoder of it can use.
std::uint32_t FindCrtc(KernelCalls& kernel, int fd, const Connector& connector,
                       const Resources& resources) {
  // Keeping the CRTC already in use avoids rerouting the display. An encoder with crtc_id 0 drives
  // nothing, and the search below takes over.
  if (connector.encoder != 0) {
    drm_mode_get_encoder encoder{};
    encoder.encoder_id = connector.encoder;
    if (kernel.Ioctl(fd, DRM_IOCTL_MODE_GETENCODER, &encoder) == 0 && encoder.crtc_id != 0) {
      return encoder.crtc_id;
    }
  }
  for (std::uint32_t id : connector.encoders) {
    drm_mode_get_encoder encoder{};
    encoder.encoder_id = id;
    if (kernel.Ioctl(fd, DRM_IOCTL_MODE_GETENCODER, &encoder) != 0) continue;
    // Bit i of possible_crtcs means the i-th entry of the card's CRTC list, not the CRTC with id
    // i: a mask of 2 selects crtcs[1]. The mask has 32 bits, so a shift by 32 or more must not
    // happen.
    for (std::size_t i = 0; i < resources.crtcs.size() && i < 32; ++i) {
      if ((encoder.possible_crtcs & (1u << i)) != 0) return resources.crtcs[i];
    }
  }
  // Zero is no valid object id, so it serves as "none found".
  return 0;
}

// Owns the descriptor, the buffer, its framebuffer id and the mapping. Prepare must succeed before
// Show is called, and Draw does nothing unless the screen is shown.
class KmsScreen final : public PixelScreen {
 public:
  KmsScreen(KernelCalls& kernel, int fd) : kernel_(kernel), fd_(fd) {}
  // Undoes Prepare in reverse and skips what was never made, so it also cleans up after a Prepare
  // that stopped halfway. The descriptor goes last because the other calls need it.
  ~KmsScreen() override {
    if (map_ != nullptr) kernel_.Unmap(map_, map_size_);
    if (fb_id_ != 0) kernel_.Ioctl(fd_, DRM_IOCTL_MODE_RMFB, &fb_id_);
    if (handle_ != 0) {
      drm_mode_destroy_dumb destroy{};
      destroy.handle = handle_;
      kernel_.Ioctl(fd_, DRM_IOCTL_MODE_DESTROY_DUMB, &destroy);
    }
    kernel_.Ioctl(fd_, DRM_IOCTL_DROP_MASTER, nullptr);
    kernel_.Close(fd_);
  }

  // Picks the connector, CRTC and mode and makes the buffer; false when the device has nothing
  // for us.
  bool Prepare();

  const Placement& Where() const override { return placement_; }

  bool Show() override {
    // After a Hide the master role must be won again, which fails while another client holds it;
    // ConsoleDisplay then retries from its Pump.
    if (!master_ && kernel_.Ioctl(fd_, DRM_IOCTL_SET_MASTER, nullptr) != 0) return false;
    master_ = true;
    // Cleared before the CRTC is switched, so the old picture does not flash up when the VT comes
    // back.
    ClearToBlack(memory_);
    drm_mode_crtc set{};
    set.set_connectors_ptr = Pointer(&connector_);
    set.count_connectors = 1;
    set.crtc_id = crtc_;
    set.fb_id = fb_id_;
    set.mode_valid = 1;
    set.mode = mode_;
    if (kernel_.Ioctl(fd_, DRM_IOCTL_MODE_SETCRTC, &set) != 0) return false;
    shown_ = true;
    // The buffer is black now, so the next Draw must not compare with the picture it held before.
    painted_ = Framebuffer();
    Flush(0, memory_.height);
    return true;
  }

  void Draw(const Framebuffer& picture) override {
    if (!shown_) return;
    // Only the rows that changed: a shadow-buffered device copies what it is told is dirty.
    int first = 0;
    int end = placement_.height;
    if (!ChangedRows(painted_, picture, first, end)) return;
    PaintRows(picture, placement_, memory_, first, end);
    painted_ = picture;
    // Turns picture rows into device rows, end exclusive: with top 60 and scale 2, rows 100 to 201
    // become 260 to 462.
    Flush(placement_.top + first * placement_.scale, placement_.top + end * placement_.scale);
  }

  void Hide() override {
    shown_ = false;
    // A second Hide stops here, so the CRTC is not touched without being master.
    if (!master_) return;
    // Must come before the drop, since only the master may set a CRTC.
    RestoreCrtc();
    kernel_.Ioctl(fd_, DRM_IOCTL_DROP_MASTER, nullptr);
    master_ = false;
  }

  // Runs inside a signal handler, so it makes nothing but ioctl calls on members and stack
  // structures, and leaves the flags as they are.
  void HideInSignal() noexcept override {
    if (!master_) return;
    RestoreCrtc();
    kernel_.Ioctl(fd_, DRM_IOCTL_DROP_MASTER, nullptr);
  }

 private:
  void RestoreCrtc() noexcept {
    // What showed before (the console's own buffer) goes back; with none, the CRTC stays as it
    // is and the console takes it back when the device has no master.
    if (saved_.fb_id == 0 || saved_.mode_valid == 0) return;
    // Reading a CRTC does not return its connectors, so ours is added before the saved state is
    // set.
    drm_mode_crtc set = saved_;
    set.set_connectors_ptr = Pointer(&connector_);
    set.count_connectors = 1;
    kernel_.Ioctl(fd_, DRM_IOCTL_MODE_SETCRTC, &set);
  }

  // Takes device rows, bottom exclusive, and marks them dirty over the full width. The limits are
  // applied because the clip fields are unsigned 16-bit: a negative top would wrap to a large row.
  void Flush(int top, int bottom) {
    drm_clip_rect clip{};
    clip.x1 = 0;
    clip.y1 = static_cast<unsigned short>(std::max(top, 0));
    clip.x2 = static_cast<unsigned short>(memory_.width);
    clip.y2 = static_cast<unsigned short>(std::min(bottom, memory_.height));
    drm_mode_fb_dirty_cmd dirty{};
    dirty.fb_id = fb_id_;
    dirty.num_clips = 1;
    dirty.clips_ptr = Pointer(&clip);
    // Devices that scan the buffer out directly have no dirty call: that is no failure.
    kernel_.Ioctl(fd_, DRM_IOCTL_MODE_DIRTYFB, &dirty);
  }

  KernelCalls& kernel_;
  int fd_;
  bool master_ = true;  // the probe made us master
  bool shown_ = false;
  std::uint32_t connector_ = 0;
  std::uint32_t crtc_ = 0;
  drm_mode_modeinfo mode_{};
  // Read once in Prepare, before our buffer is first shown; a later read could save our own buffer
  // as the state to restore.
  drm_mode_crtc saved_{};
  std::uint32_t handle_ = 0;
  std::uint32_t fb_id_ = 0;
  void* map_ = nullptr;
  std::size_t map_size_ = 0;
  PixelMemory memory_;
  Placement placement_;
  Framebuffer painted_;  // what the buffer holds of the picture
};

// Each resource is stored in its member as soon as it exists, so a return of false at any step
// leaves the destructor able to free it.
bool KmsScreen::Prepare() {
  Resources resources;
  if (!ReadResources(kernel_, fd_, resources)) return false;
  Connector connector;
  std::uint32_t crtc = 0;
  // Takes the first connector that has both a display and a usable CRTC; on the break, connector
  // still holds its data.
  for (std::uint32_t id : resources.connectors) {
    if (!ReadConnector(kernel_, fd_, id, connector)) continue;
    crtc = FindCrtc(kernel_, fd_, connector, resources);
    if (crtc != 0) break;
  }
  if (crtc == 0) return false;
  connector_ = connector.id;
  crtc_ = crtc;
  // An input here: it tells the kernel which CRTC to read. It is set again below because a failed
  // read resets the structure, whose zero fb_id then makes RestoreCrtc do nothing.
  saved_.crtc_id = crtc;
  if (kernel_.Ioctl(fd_, DRM_IOCTL_MODE_GETCRTC, &saved_) != 0) saved_ = drm_mode_crtc{};
  saved_.crtc_id = crtc;
  const drm_mode_modeinfo* current = saved_.mode_valid != 0 ? &saved_.mode : nullptr;
  if (!ChooseMode(connector.modes, current, mode_)) return false;

  drm_mode_create_dumb create{};
  create.width = mode_.hdisplay;
  create.height = mode_.vdisplay;
  // 32 bits a pixel, of which the framebuffer below declares 24 as colour; the top byte is unused.
  create.bpp = 32;
  if (kernel_.Ioctl(fd_, DRM_IOCTL_MODE_CREATE_DUMB, &create) != 0) return false;
  handle_ = create.handle;
  drm_mode_fb_cmd fb{};
  fb.width = create.width;
  fb.height = create.height;
  // The driver chooses the pitch and may pad the rows, so it is carried over and not worked out
  // from the width.
  fb.pitch = create.pitch;
  fb.bpp = 32;
  fb.depth = 24;
  fb.handle = create.handle;
  if (kernel_.Ioctl(fd_, DRM_IOCTL_MODE_ADDFB, &fb) != 0) return false;
  fb_id_ = fb.fb_id;
  // The offset returned is a token for mapping this buffer through the card's descriptor, not a
  // position in its memory.
  drm_mode_map_dumb map{};
  map.handle = create.handle;
  if (kernel_.Ioctl(fd_, DRM_IOCTL_MODE_MAP_DUMB, &map) != 0) return false;
  map_size_ = static_cast<std::size_t>(create.size);
  map_ = kernel_.Map(fd_, map_size_, static_cast<off_t>(map.offset));
  if (map_ == nullptr) return false;
  memory_.base = static_cast<std::uint8_t*>(map_);
  memory_.pitch = create.pitch;
  memory_.width = mode_.hdisplay;
  memory_.height = mode_.vdisplay;
  memory_.format = PixelFormat{};  // XRGB8888
  placement_ = PlacePicture(memory_.width, memory_.height);
  return placement_.width > 0 && placement_.height > 0;
}

}  // namespace

// An exact match comes first because the picture then fills the display at scale 1 without
// borders. A display showing 1920 x 1080 that also lists 640 x 480 is switched to the latter;
// without that entry it keeps its mode and the picture is scaled by 2. When false is returned,
// chosen is untouched.
bool ChooseMode(std::span<const drm_mode_modeinfo> modes, const drm_mode_modeinfo* current,
                drm_mode_modeinfo& chosen) {
  for (const drm_mode_modeinfo& mode : modes) {
    if (mode.hdisplay == kPictureWidth && mode.vdisplay == kPictureHeight) {
      chosen = mode;
      return true;
    }
  }
  if (current != nullptr && current->hdisplay > 0 && current->vdisplay > 0) {
    chosen = *current;
    return true;
  }
  for (const drm_mode_modeinfo& mode : modes) {
    if ((mode.type & DRM_MODE_TYPE_PREFERRED) != 0) {
      chosen = mode;
      return true;
    }
  }
  if (modes.empty()) return false;
  chosen = modes.front();
  return true;
}

std::unique_ptr<PixelScreen> ProbeKmsScreen(KernelCalls& kernel, KmsProbe& outcome) {
  outcome = KmsProbe::kNoDevice;
  for (int card = 0; card < kMaxCards; ++card) {
    char path[32];
    std::snprintf(path, sizeof path, "/dev/dri/card%d", card);
    if (!kernel.Exists(path)) continue;
    // Once a card node exists the outcome never returns to kNoDevice, which keeps ConsoleDisplay
    // from falling back to the framebuffer device.
    outcome = KmsProbe::kRefused;
    const int fd = kernel.Open(path, O_RDWR);
    if (fd < 0) continue;
    // Master, or another client (a desktop on another VT) owns the display: then it is not ours.
    if (kernel.Ioctl(fd, DRM_IOCTL_SET_MASTER, nullptr) != 0) {
      kernel.Close(fd);
      continue;
    }
    // The screen owns the descriptor from here on. If Prepare fails, the end of this round
    // destroys it, which drops master and closes the card.
    auto screen = std::make_unique<KmsScreen>(kernel, fd);
    if (screen->Prepare()) {
      outcome = KmsProbe::kReady;
      return screen;
    }
  }
  return nullptr;
}

}  // namespace console_display
