/*
 * Shows the shared picture in a Wayland window and sends its keys to the program. Listener
 * callbacks only record what the compositor reports (size, scale, keymap, released buffers) in one
 * Client; Draw later paints a free buffer from that state and commits it. The main loop waits on
 * the compositor and the program's socket together: a frame message draws and is answered with
 * kShown, any other message ends the run. Setup has a fixed order: bind the globals, create the
 * surface, wait for its first configure, then report kReady.
 */
#include "hosts/window-helper/WaylandWindow.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "hosts/window-helper/HelperLink.h"
#include "hosts/window-helper/WindowKeys.h"
#include "platform/Palette.h"
#include "xdg-shell-client-protocol.h"

namespace {

using window_protocol::kHeight;
using window_protocol::Kind;
using window_protocol::kWidth;

// One shared-memory buffer the compositor reads the window's pixels from.
struct Buffer {
  wl_buffer* buffer = nullptr;
  std::uint32_t* pixels = nullptr;
  // In pixels, not logical units. The length of the mapping is computed from these two, so they
  // change only together with pixels.
  int width = 0;
  int height = 0;
  bool busy = false;  // the compositor still reads it
};

// An output (monitor) with what the window needs of it: its mode for the first size, and its
// scale, since a buffer drawn for scale 1 would be enlarged (and on many desktops blurred) there.
struct Output {
  wl_output* output = nullptr;
  int width = 0;  // the current mode, in the output's own pixels
  int height = 0;
  int scale = 1;
  int pending_scale = 1;  // until the output's "done"
  bool entered = false;   // the window is (partly) on it
};

// The state of the one window. Listeners receive its address as their data pointer, so it must not
// move while the display is connected.
struct Client {
  const std::uint8_t* picture = nullptr;
  wl_display* display = nullptr;
  wl_compositor* compositor = nullptr;
  std::uint32_t compositor_version = 0;
  wl_shm* shm = nullptr;
  xdg_wm_base* wm_base = nullptr;
  wl_seat* seat = nullptr;
  wl_keyboard* keyboard = nullptr;
  std::vector<Output> outputs;  // reserved up front: listeners hold pointers into it
  wl_surface* surface = nullptr;
  xdg_surface* shell_surface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  xkb_context* xkb = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* state = nullptr;
  Buffer buffers[2];
  int width = 0;  // the window's size as last configured, in the desktop's (logical) units
  int height = 0;
  int scale = 1;  // buffer pixels per logical unit
  // The size from the toplevel's configure, waiting for the surface's configure to put it into
  // force. 0 leaves the choice to this side.
  int pending_width = 0;
  int pending_height = 0;
  // Set by the first configure; xdg-shell forbids attaching a buffer before it.
  bool configured = false;
  // Set by the program's first frame; Draw does nothing until then.
  bool shown = false;
  // A draw is owed: the size changed, the window entered or left an output, or both buffers were
  // busy.
  bool redraw = false;
  keyboard::KeyQueue keys;
};

// For failures before kReady: the program is told there is no display, and the process ends
// without running destructors or exit handlers.
void Fail() {
  helper_link::Send(Kind::kNoDisplay);
  std::_Exit(1);
}

// --- buffers

void OnRelease(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }
const wl_buffer_listener kBufferListener = {OnRelease};

// Must run before the stored size is overwritten, since munmap needs the old one. The final reset
// leaves null pointers, so a second call does nothing.
void DropBuffer(Buffer& buffer) {
  if (buffer.buffer != nullptr) wl_buffer_destroy(buffer.buffer);
  if (buffer.pixels != nullptr) {
    munmap(buffer.pixels,
           static_cast<std::size_t>(buffer.width) * static_cast<std::size_t>(buffer.height) * 4);
  }
  buffer = Buffer{};
}

// Replaces the buffer with one of the given pixel size, in memory shared with the compositor. The
// old one is dropped first, so after false the buffer is empty. At 4 bytes a pixel, 1280 x 960
// takes 4,915,200 bytes.
bool MakeBuffer(Client& client, Buffer& buffer, int width, int height) {
  DropBuffer(buffer);
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  const int fd = memfd_create("fuggveny-window", MFD_CLOEXEC);
  if (fd < 0) return false;
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    close(fd);
    return false;
  }
  void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) {
    close(fd);
    return false;
  }
  wl_shm_pool* pool = wl_shm_create_pool(client.shm, fd, static_cast<std::int32_t>(size));
  buffer.buffer =
      wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
  // Pool and descriptor can both go now: the wl_buffer keeps the memory alive for the compositor,
  // and the mapping keeps it for this process.
  wl_shm_pool_destroy(pool);
  close(fd);
  buffer.pixels = static_cast<std::uint32_t*>(mapped);
  buffer.width = width;
  buffer.height = height;
  // The listener keeps this Buffer's address, which stays valid because the buffers are a fixed
  // array inside Client.
  wl_buffer_add_listener(buffer.buffer, &kBufferListener, &buffer);
  return true;
}

// The picture at the largest whole scale that fits, centred on black.
void Paint(const Client& client, Buffer& buffer) {
  // For a 640 x 480 picture in a 1920 x 1080 buffer the scale is min(3, 2) = 2, and the picture
  // starts at x = (1920 - 1280) / 2 = 320, y = (1080 - 960) / 2 = 60.
  const auto place = helper_link::Place(buffer.width, buffer.height);
  std::fill_n(buffer.pixels,
              static_cast<std::size_t>(buffer.width) * static_cast<std::size_t>(buffer.height),
              0xFF000000u);
  const Palette colors = helper_link::PictureColors(client.picture);
  for (int y = 0; y < kHeight; ++y) {
    for (int dy = 0; dy < place.scale; ++dy) {
      const int row = place.y + y * place.scale + dy;
      // A buffer smaller than the picture gives negative offsets. At 600 pixels wide a 640-pixel
      // picture starts at -20, so 20 columns are cut off on each side; rows are cut the same way
      // here.
      if (row < 0 || row >= buffer.height) continue;
      std::uint32_t* out = buffer.pixels + static_cast<std::ptrdiff_t>(row) * buffer.width;
      for (int x = 0; x < kWidth; ++x) {
        // The mask keeps the index in 0..15 whatever byte the shared picture holds.
        const std::uint32_t rgb = 0xFF000000u | colors[client.picture[y * kWidth + x] & 0x0Fu];
        for (int dx = 0; dx < place.scale; ++dx) {
          const int column = place.x + x * place.scale + dx;
          if (column >= 0 && column < buffer.width) out[column] = rgb;
        }
      }
    }
  }
}

// The largest scale of the outputs the window is on (before it is on one: the first output's), so
// the picture is drawn in the screen's own pixels and no compositor enlarges it.
int WantedScale(const Client& client) {
  // 0 means the window is on no known output yet. If there is no output at all it stays 0, and the
  // clamp below makes it 1. On two outputs of scale 1 and 2 the result is 2.
  int scale = 0;
  for (const Output& output : client.outputs) {
    if (output.entered) scale = std::max(scale, output.scale);
  }
  if (scale == 0 && !client.outputs.empty()) scale = client.outputs.front().scale;
  // wl_surface.set_buffer_scale is there from version 3 on.
  return client.compositor_version >= 3 ? std::clamp(scale, 1, 8) : 1;
}

// Paints the current picture into a buffer the compositor is not reading and commits it. It needs
// both a first frame and a first configure; called earlier, it leaves redraw as it was.
void Draw(Client& client) {
  if (!client.shown || !client.configured) return;
  client.redraw = false;
  const int scale = WantedScale(client);
  // Logical size times scale: a 640 x 480 window at scale 2 needs a 1280 x 960 buffer.
  const int width = client.width * scale;
  const int height = client.height * scale;
  Buffer* free = nullptr;
  for (Buffer& buffer : client.buffers) {
    // With both free the second is taken. Each buffer's size is checked only when it is chosen, so
    // the other may keep an old size until its turn.
    if (!buffer.busy) free = &buffer;
  }
  if (free == nullptr) {
    client.redraw = true;  // drawn again once the compositor gives one back
    return;
  }
  if ((free->width != width || free->height != height) &&
      !MakeBuffer(client, *free, width, height)) {
    return;
  }
  Paint(client, *free);
  // The scale is pending surface state: it takes effect at the commit below, together with the
  // buffer drawn for it.
  if (scale != client.scale) {
    wl_surface_set_buffer_scale(client.surface, scale);
    client.scale = scale;
  }
  wl_surface_attach(client.surface, free->buffer, 0, 0);
  wl_surface_damage_buffer(client.surface, 0, 0, width, height);
  wl_surface_commit(client.surface);
  // From the commit on the compositor may read these pixels, so they must not be written until
  // OnRelease clears the flag.
  free->busy = true;
}

// --- the shell

void OnPing(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
// A desktop takes a client that leaves its pings unanswered as hung.
const xdg_wm_base_listener kWmBaseListener = {OnPing};

// Closes a configure sequence: the pending size becomes the window's. The acknowledgement must
// come before the commit that answers it, and that commit is left to Draw in the main loop, so
// several configures handled in one pass cost one redraw.
void OnSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
  auto& client = *static_cast<Client*>(data);
  xdg_surface_ack_configure(surface, serial);
  int width = client.pending_width;
  int height = client.pending_height;
  if (width <= 0 || height <= 0) {
    // The size is ours to choose: the largest whole scale the first output has room for, in its
    // logical units (its pixels over its scale), as the desktop sizes everything else there.
    int scale = 1;
    if (!client.outputs.empty() && client.outputs.front().width > 0) {
      const Output& output = client.outputs.front();
      const int units = std::max(output.scale, 1);
      // A 3840 x 2160 output at scale 2 has 1920 x 1080 units, where a 640 x 480 picture fits
      // twice: the window becomes 1280 x 960 units, drawn as 2560 x 1920 pixels. With no mode
      // known the scale stays 1.
      scale = helper_link::Place(output.width / units, output.height / units).scale;
    }
    width = kWidth * scale;
    height = kHeight * scale;
  }
  if (!client.configured || width != client.width || height != client.height) client.redraw = true;
  client.width = width;
  client.height = height;
  client.configured = true;
}
const xdg_surface_listener kSurfaceListener = {OnSurfaceConfigure};

void OnToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height,
                         wl_array*) {
  auto& client = *static_cast<Client*>(data);
  client.pending_width = width;
  client.pending_height = height;
}
void OnToplevelClose(void* data, xdg_toplevel*) {
  static_cast<Client*>(data)->keys.PushKey(keyboard::kEscape);  // closing counts as a key
}
// These two events belong to later versions of xdg_wm_base than the version 1 bound in OnGlobal;
// the entries only complete the listener table.
void OnToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void OnToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure, OnToplevelClose,
                                                 OnToplevelBounds, OnToplevelCapabilities};

// --- the keyboard

void OnKeymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
  auto& client = *static_cast<Client*>(data);
  // The descriptor belongs to the receiver, so it is closed on every path.
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
    close(fd);
    return;
  }
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (mapped == MAP_FAILED) return;
  // The size may include a terminating zero: strnlen stops before it and never reads past the
  // mapping.
  xkb_keymap* keymap = xkb_keymap_new_from_buffer(
      client.xkb, static_cast<const char*>(mapped), strnlen(static_cast<const char*>(mapped), size),
      XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  munmap(mapped, size);
  // A keymap that does not compile leaves the previous one in use.
  if (keymap == nullptr) return;
  // A new keymap replaces the old one whole, state and all.
  if (client.state != nullptr) xkb_state_unref(client.state);
  if (client.keymap != nullptr) xkb_keymap_unref(client.keymap);
  client.keymap = keymap;
  client.state = xkb_state_new(keymap);
}

// Ignored events still need a handler: libwayland aborts when an event arrives for a null entry.
void OnEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void OnLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}

void OnKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
           std::uint32_t key_state) {
  auto& client = *static_cast<Client*>(data);
  // Releases are ignored, and before the first keymap there is nothing to translate a key with.
  if (client.state == nullptr || key_state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
  // The offset is 8: Esc is 1 in evdev and 9 in XKB.
  TranslateXkbKey(client.state, key + 8, client.keys);  // evdev numbers to XKB's
}

void OnModifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                 std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
  auto& client = *static_cast<Client*>(data);
  if (client.state != nullptr) {
    // The compositor sends the whole modifier state, not single changes. Without this the state
    // OnKey translates with would know no Shift, Ctrl or layout switch.
    xkb_state_update_mask(client.state, depressed, latched, locked, 0, 0, group);
  }
}

// Wayland leaves key repeat to the client; the rate is not used, so a held key counts once.
void OnRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

const wl_keyboard_listener kKeyboardListener = {OnKeymap, OnEnter,     OnLeave,
                                                OnKey,    OnModifiers, OnRepeatInfo};

// A keyboard can come and go while the window is up. The null checks keep one wl_keyboard at a
// time, and a new one brings its own keymap event.
void OnSeatCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
  auto& client = *static_cast<Client*>(data);
  const bool has_keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  if (has_keyboard && client.keyboard == nullptr) {
    client.keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(client.keyboard, &kKeyboardListener, &client);
  } else if (!has_keyboard && client.keyboard != nullptr) {
    wl_keyboard_destroy(client.keyboard);
    client.keyboard = nullptr;
  }
}
void OnSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {OnSeatCapabilities, OnSeatName};

// --- the outputs: size and scale

void OnGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                std::int32_t, const char*, const char*, std::int32_t) {}
void OnMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
            std::int32_t) {
  auto& output = *static_cast<Output*>(data);
  // An output may report several modes; only the current one gives the size.
  if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
    output.width = width;
    output.height = height;
  }
}
void OnScale(void* data, wl_output*, std::int32_t factor) {
  static_cast<Output*>(data)->pending_scale = factor;
}
// An output's changes count together once it says "done". One bound at version 1 sends neither
// scale nor "done" and stays at scale 1.
void OnDone(void* data, wl_output*) {
  auto& output = *static_cast<Output*>(data);
  output.scale = output.pending_scale;
}
void OnOutputText(void*, wl_output*, const char*) {}
const wl_output_listener kOutputListener = {OnGeometry, OnMode,       OnDone,
                                            OnScale,    OnOutputText, OnOutputText};

// The returned pointer stays valid because the list never grows past its reserved capacity.
Output* FindOutput(Client& client, const wl_output* which) {
  for (Output& output : client.outputs) {
    if (output.output == which) return &output;
  }
  return nullptr;
}

// The window moved onto or off an output: its scale may be another now.
void OnSurfaceEnter(void* data, wl_surface*, wl_output* which) {
  auto& client = *static_cast<Client*>(data);
  if (Output* output = FindOutput(client, which)) output->entered = true;
  client.redraw = true;
}
void OnSurfaceLeave(void* data, wl_surface*, wl_output* which) {
  auto& client = *static_cast<Client*>(data);
  if (Output* output = FindOutput(client, which)) output->entered = false;
  client.redraw = true;
}
const wl_surface_listener kSurfaceEnterListener = {OnSurfaceEnter, OnSurfaceLeave};

// --- the globals

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
  auto& client = *static_cast<Client*>(data);
  // Binding above the offered version is a protocol error, and above most would bring events the
  // listeners do not know. A compositor offering version 6 with most at 4 is bound at 4.
  const auto bind = [&](const wl_interface* kind, std::uint32_t most) {
    return wl_registry_bind(registry, name, kind, std::min(version, most));
  };
  if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
    client.compositor_version = std::min<std::uint32_t>(version, 4);
    client.compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    client.shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
    client.wm_base = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
    xdg_wm_base_add_listener(client.wm_base, &kWmBaseListener, &client);
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && client.seat == nullptr) {
    client.seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
    wl_seat_add_listener(client.seat, &kSeatListener, &client);
  } else if (std::strcmp(interface, wl_output_interface.name) == 0 &&
             client.outputs.size() < client.outputs.capacity()) {
    // There is room in the reserved capacity, so emplace_back moves nothing and the earlier
    // outputs' listeners keep valid pointers.
    Output& output = client.outputs.emplace_back();
    output.output = static_cast<wl_output*>(bind(&wl_output_interface, 2));
    wl_output_add_listener(output.output, &kOutputListener, &output);
  }
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// Sends what was asked of the compositor; a compositor gone ends the helper with 1, which the
// program takes as a lost display, as on X.
void Flush(Client& client) {
  while (wl_display_flush(client.display) < 0) {
    // EAGAIN means the socket is full: wait until it can be written, then send the rest.
    if (errno != EAGAIN) std::_Exit(1);
    pollfd fd{wl_display_get_fd(client.display), POLLOUT, 0};
    poll(&fd, 1, -1);
  }
}

// Completes a successful wl_display_prepare_read, which must be followed by exactly one read or
// cancel. The callbacks run only in the dispatch at the end.
void Dispatch(Client& client, bool readable) {
  if (readable) {
    if (wl_display_read_events(client.display) < 0) std::_Exit(1);
  } else {
    wl_display_cancel_read(client.display);
  }
  if (wl_display_dispatch_pending(client.display) < 0) std::_Exit(1);
}

}  // namespace

// The picture must be mapped and stay so for the whole run. Returns 0 when the program ends the
// window and 1 when poll fails; a lost compositor ends the process from inside.
int RunWaylandWindow(const std::uint8_t* picture) {
  Client client;
  client.picture = picture;
  client.outputs.reserve(16);  // more monitors than that are left out
  client.display = wl_display_connect(nullptr);
  if (client.display == nullptr) Fail();
  client.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  wl_registry* registry = wl_display_get_registry(client.display);
  wl_registry_add_listener(registry, &kRegistryListener, &client);
  // Twice: the globals, then what binding them sends (the seat's keyboard, the output's mode).
  if (wl_display_roundtrip(client.display) < 0 || wl_display_roundtrip(client.display) < 0) Fail();
  // A seat is not required: without a keyboard the window still shows the picture.
  if (client.compositor == nullptr || client.shm == nullptr || client.wm_base == nullptr ||
      client.xkb == nullptr) {
    Fail();
  }
  client.surface = wl_compositor_create_surface(client.compositor);
  wl_surface_add_listener(client.surface, &kSurfaceEnterListener, &client);
  client.shell_surface = xdg_wm_base_get_xdg_surface(client.wm_base, client.surface);
  xdg_surface_add_listener(client.shell_surface, &kSurfaceListener, &client);
  client.toplevel = xdg_surface_get_toplevel(client.shell_surface);
  xdg_toplevel_add_listener(client.toplevel, &kToplevelListener, &client);
  xdg_toplevel_set_title(client.toplevel, "fuggveny");
  xdg_toplevel_set_app_id(client.toplevel, "fuggveny");
  // No buffer yet: the window is not shown until the first frame.
  wl_surface_commit(client.surface);
  // The commit without a buffer asks for the first configure; its size must be known before
  // anything is drawn.
  while (!client.configured) {
    if (wl_display_dispatch(client.display) < 0) Fail();
  }
  helper_link::Send(Kind::kReady);

  const int display_fd = wl_display_get_fd(client.display);
  for (;;) {
    // This fails while events are still queued. They are dispatched first, or poll could sleep
    // although an event has already been read.
    while (wl_display_prepare_read(client.display) != 0) {
      if (wl_display_dispatch_pending(client.display) < 0) std::_Exit(1);
    }
    // Requests still in the local buffer would get no answer, so they go out before the wait.
    Flush(client);
    pollfd fds[2] = {{display_fd, POLLIN, 0}, {window_protocol::kSocketFd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      wl_display_cancel_read(client.display);
      if (errno == EINTR) continue;
      return 1;
    }
    if ((fds[0].revents & (POLLERR | POLLHUP)) != 0 && (fds[0].revents & POLLIN) == 0) {
      std::_Exit(1);  // the compositor went away
    }
    // The compositor's events come first, so a buffer released in this pass is free for the frame
    // handled below.
    Dispatch(client, (fds[0].revents & POLLIN) != 0);
    if (fds[1].revents != 0) {
      if (helper_link::Receive() != Kind::kFrame) break;
      client.shown = true;
      Draw(client);
      // Flushed before the answer, so what Draw committed has left this process when the program
      // reads kShown.
      Flush(client);
      helper_link::Send(Kind::kShown);
    }
    helper_link::SendKeys(client.keys);
    // An output's scale changed (a setting, or the window moved to another monitor).
    if (client.redraw || (client.shown && WantedScale(client) != client.scale)) Draw(client);
  }
  for (Buffer& buffer : client.buffers) DropBuffer(buffer);
  // xdg-shell requires this order: the toplevel before its xdg_surface, and that before the
  // wl_surface.
  xdg_toplevel_destroy(client.toplevel);
  xdg_surface_destroy(client.shell_surface);
  wl_surface_destroy(client.surface);
  // Disconnecting does not send what is still queued, so the destroy requests are flushed first.
  wl_display_flush(client.display);
  wl_display_disconnect(client.display);
  return 0;
}
