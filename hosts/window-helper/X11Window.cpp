// fuggveny-window-x11: the window on an X server, a plain xcb client. fuggveny-window
// (HelperMain.cpp) becomes this program when DISPLAY is set, with the socket and the picture on
// fds 3 and 4, so a Wayland window maps none of the X libraries and this none of Wayland's.
// Pixels go through shared memory where the server has it (and is on this machine), else as
// plain images in pieces the server accepts; keys through xkbcommon, as on Wayland.

#include <poll.h>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "hosts/codec/EnvironmentHas.h"
#include "hosts/window-helper/HelperLink.h"
#include "hosts/window-helper/WindowIcon.h"
#include "hosts/window-helper/WindowKeys.h"
#include "hosts/window/WindowProtocol.h"
#include "platform/Palette.h"

namespace {

using window_protocol::kHeight;
using window_protocol::Kind;
using window_protocol::kWidth;

enum Atom : std::size_t {
  kWmProtocols,
  kWmDeleteWindow,
  kNetWmName,
  kUtf8String,
  kNetWmPid,
  kNetWmIcon,
  kNetWorkarea,
  kNetActiveWindow,
  kAtomCount
};
constexpr std::array<const char*, kAtomCount> kAtomNames = {
    "WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME",  "UTF8_STRING",
    "_NET_WM_PID",  "_NET_WM_ICON",     "_NET_WORKAREA", "_NET_ACTIVE_WINDOW"};

constexpr char kName[] = "fuggveny";
// WM_CLASS: instance and class, each ended by a zero byte. The program's name, as its desktop
// entry and its Wayland app id, so a task bar shows it as fuggveny.
constexpr char kClass[] = "fuggveny\0fuggveny";

// The window's pixels in the server's format, one scaled picture, shared with the server when it
// can read our memory.
struct Image {
  std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;             // bytes per row
  int scale = 0;              // 0: nothing painted yet
  xcb_shm_seg_t segment = 0;  // 0: not shared, put as plain images
  int shm_id = -1;
  std::vector<std::uint8_t> heap;
};

class X11Window {
 public:
  explicit X11Window(const std::uint8_t* picture) : picture_(picture) {}
  ~X11Window();
  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;

  // Connects and creates the (unmapped) window; false when no X server answers.
  bool Open();
  // Until the program quits; the helper's exit status.
  int Run();

 private:
  bool ChoosePixels();
  // The picture's palette as the server's pixels, from the frame the program sent.
  void MatchColors();
  void CreateWindow(const std::array<xcb_atom_t, kAtomCount>& atoms, int width, int height);
  void Show();
  void Draw();
  void Paint(int scale);
  bool MakeImage(int scale);
  void DropImage();
  void Put(int x, int y);
  void Sync();
  void Handle(const xcb_generic_event_t& event);
  void LoadKeymap();
  void SetIcon();

  const std::uint8_t* picture_;
  xcb_connection_t* connection_ = nullptr;
  const xcb_screen_t* screen_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_gcontext_t gc_ = 0;
  std::array<xcb_atom_t, kAtomCount> atoms_{};
  std::array<std::uint32_t, 16> colours_{};  // the palette in the server's pixel format
  xcb_visualtype_t visual_{};
  bool swap_ = false;  // the server's byte order is not ours
  int bytes_per_pixel_ = 4;
  bool has_shm_ = false;
  Image image_;
  int width_ = 0;  // the window's size, as last configured
  int height_ = 0;
  bool shown_ = false;
  bool redraw_ = false;
  bool icon_set_ = false;
  xkb_context* xkb_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
  keyboard::KeyQueue keys_;
};

X11Window::~X11Window() {
  DropImage();
  if (state_ != nullptr) xkb_state_unref(state_);
  if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
  if (xkb_ != nullptr) xkb_context_unref(xkb_);
  if (connection_ != nullptr) xcb_disconnect(connection_);
}

template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;
template <typename Reply>
Owned<Reply> Own(Reply* reply) {
  return Owned<Reply>(reply, &std::free);
}

// The palette as the screen's visual stores it: each colour scaled into its mask, in the
// server's byte order.
std::uint32_t PixelValue(Rgb rgb, const xcb_visualtype_t& visual) {
  const auto place = [](std::uint8_t value, std::uint32_t mask) {
    if (mask == 0) return std::uint32_t{0};
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const std::uint32_t scaled =
        bits >= 8 ? std::uint32_t{value} << (bits - 8) : std::uint32_t{value} >> (8 - bits);
    return (scaled << shift) & mask;
  };
  return place(rgb.red, visual.red_mask) | place(rgb.green, visual.green_mask) |
         place(rgb.blue, visual.blue_mask);
}

bool X11Window::ChoosePixels() {
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  int bits = 0;
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
    if (it.data->depth == screen_->root_depth) bits = it.data->bits_per_pixel;
  }
  const xcb_visualtype_t* visual = nullptr;
  for (auto depths = xcb_screen_allowed_depths_iterator(screen_); depths.rem > 0;
       xcb_depth_next(&depths)) {
    for (auto it = xcb_depth_visuals_iterator(depths.data); it.rem > 0; xcb_visualtype_next(&it)) {
      if (it.data->visual_id == screen_->root_visual) visual = it.data;
    }
  }
  // True colour in 16 or 32 bits a pixel: every desktop of the last twenty years.
  if (visual == nullptr || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR ||
      (bits != 16 && bits != 32)) {
    return false;
  }
  bytes_per_pixel_ = bits / 8;
  visual_ = *visual;
  swap_ = (setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST) !=
          (std::endian::native == std::endian::big);
  return true;
}

void X11Window::MatchColors() {
  const Palette palette = helper_link::PictureColors(picture_);
  for (std::size_t i = 0; i < colours_.size(); ++i) {
    std::uint32_t value = PixelValue(PaletteColor(palette, static_cast<unsigned>(i)), visual_);
    if (swap_) {
      value = bytes_per_pixel_ == 4 ? __builtin_bswap32(value)
                                    : __builtin_bswap16(static_cast<std::uint16_t>(value));
    }
    colours_[i] = value;
  }
}

bool X11Window::Open() {
  int screen_number = 0;
  connection_ = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(connection_) != 0) return false;
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  auto screens = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return false;
  screen_ = screens.data;
  if (!ChoosePixels()) return false;

  // Every question at once, then the answers: one round trip for all of them.
  std::array<xcb_intern_atom_cookie_t, kAtomCount> cookies{};
  for (std::size_t i = 0; i < kAtomCount; ++i) {
    cookies[i] = xcb_intern_atom(
        connection_, 0, static_cast<std::uint16_t>(std::strlen(kAtomNames[i])), kAtomNames[i]);
  }
  xcb_prefetch_extension_data(connection_, &xcb_shm_id);
  for (std::size_t i = 0; i < kAtomCount; ++i) {
    if (auto reply = Own(xcb_intern_atom_reply(connection_, cookies[i], nullptr))) {
      atoms_[i] = reply->atom;
    }
  }
  // The room a desktop leaves for windows (panels taken off), else the whole screen.
  int room_width = screen_->width_in_pixels;
  int room_height = screen_->height_in_pixels;
  if (atoms_[kNetWorkarea] != XCB_ATOM_NONE) {
    auto reply =
        Own(xcb_get_property_reply(connection_,
                                   xcb_get_property(connection_, 0, screen_->root,
                                                    atoms_[kNetWorkarea], XCB_ATOM_CARDINAL, 0, 4),
                                   nullptr));
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 16) {
      const auto* area = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
      if (area[2] > 0 && area[3] > 0) {
        room_width = static_cast<int>(std::min<std::uint32_t>(area[2], 65535));
        room_height = static_cast<int>(std::min<std::uint32_t>(area[3], 65535));
      }
    }
  }
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection_, &xcb_shm_id);
  has_shm_ = shm != nullptr && shm->present != 0;
  const int scale = helper_link::Place(room_width, room_height).scale;
  CreateWindow(atoms_, kWidth * scale, kHeight * scale);
  return xcb_connection_has_error(connection_) == 0;
}

void X11Window::CreateWindow(const std::array<xcb_atom_t, kAtomCount>& atoms, int width,
                             int height) {
  width_ = width;
  height_ = height;
  window_ = xcb_generate_id(connection_);
  // No background: the server would clear the window before each exposure and the picture
  // would flicker; the margins are painted black here.
  const std::uint32_t values[] = {
      XCB_BACK_PIXMAP_NONE, screen_->black_pixel,
      XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_KEY_PRESS};
  // Centred on the screen, where a desktop without a window manager leaves it.
  const auto x = static_cast<std::int16_t>(std::max((screen_->width_in_pixels - width) / 2, 0));
  const auto y = static_cast<std::int16_t>(std::max((screen_->height_in_pixels - height) / 2, 0));
  xcb_create_window(connection_, screen_->root_depth, window_, screen_->root, x, y,
                    static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                    XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK, values);
  const auto text = [&](xcb_atom_t property, xcb_atom_t type, const char* value,
                        std::size_t length) {
    if (property == XCB_ATOM_NONE || type == XCB_ATOM_NONE) return;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, property, type, 8,
                        static_cast<std::uint32_t>(length), value);
  };
  const auto cardinals = [&](xcb_atom_t property, xcb_atom_t type, const std::uint32_t* value,
                             std::size_t count) {
    if (property == XCB_ATOM_NONE) return;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, property, type, 32,
                        static_cast<std::uint32_t>(count), value);
  };
  text(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, kName, std::strlen(kName));
  text(atoms[kNetWmName], atoms[kUtf8String], kName, std::strlen(kName));
  text(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, kClass, sizeof kClass);
  // Closing the window is a key for the program, not the end of the connection.
  cardinals(atoms[kWmProtocols], XCB_ATOM_ATOM, &atoms[kWmDeleteWindow], 1);
  // Input from the window manager's focus (WM_HINTS: input, normal state).
  const std::uint32_t hints[9] = {1 | 2, 1, 1, 0, 0, 0, 0, 0, 0};
  cardinals(XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, hints, 9);
  // WM_NORMAL_HINTS: the place and size are the program's choice (PPosition | PSize).
  std::uint32_t size_hints[18] = {4 | 8};
  size_hints[1] = static_cast<std::uint32_t>(x);
  size_hints[2] = static_cast<std::uint32_t>(y);
  size_hints[3] = static_cast<std::uint32_t>(width);
  size_hints[4] = static_cast<std::uint32_t>(height);
  cardinals(XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, size_hints, 18);
  // The process behind the window, with the machine it runs on, for a desktop's "force quit".
  const auto pid = static_cast<std::uint32_t>(getpid());
  cardinals(atoms[kNetWmPid], XCB_ATOM_CARDINAL, &pid, 1);
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) {
    text(XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, host, std::strlen(host));
  }
  gc_ = xcb_generate_id(connection_);
  const std::uint32_t gc_values[] = {screen_->black_pixel, 0};
  xcb_create_gc(connection_, gc_, window_, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES,
                gc_values);
}

void X11Window::DropImage() {
  if (image_.segment != 0) {
    xcb_shm_detach(connection_, image_.segment);
    image_.segment = 0;
  }
  if (image_.shm_id >= 0) shmdt(image_.pixels);
  image_ = Image{};
}

// Room for the picture at scale: shared with the server where it can, else in our own memory.
bool X11Window::MakeImage(int scale) {
  if (image_.scale == scale) return true;
  DropImage();
  image_.width = kWidth * scale;
  image_.height = kHeight * scale;
  image_.stride = image_.width * bytes_per_pixel_;
  const auto bytes =
      static_cast<std::size_t>(image_.stride) * static_cast<std::size_t>(image_.height);
  if (has_shm_) {
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void* mapped = id >= 0 ? shmat(id, nullptr, 0) : reinterpret_cast<void*>(-1);
    if (mapped != reinterpret_cast<void*>(-1)) {
      const xcb_shm_seg_t segment = xcb_generate_id(connection_);
      // A server on another machine, or in another namespace, cannot attach: then plain images.
      xcb_generic_error_t* error = xcb_request_check(
          connection_,
          xcb_shm_attach_checked(connection_, segment, static_cast<std::uint32_t>(id), 1));
      if (error == nullptr) {
        image_.segment = segment;
        image_.shm_id = id;
        image_.pixels = static_cast<std::uint8_t*>(mapped);
      } else {
        std::free(error);
        shmdt(mapped);
        has_shm_ = false;
      }
    }
    // Both ends are attached (or it failed): the segment goes with the last of them.
    if (id >= 0) shmctl(id, IPC_RMID, nullptr);
  }
  if (image_.segment == 0) {
    image_.heap.assign(bytes, 0);
    image_.pixels = image_.heap.data();
  }
  image_.scale = scale;
  return true;
}

// The picture at scale, in the server's pixels.
void X11Window::Paint(int scale) {
  MakeImage(scale);
  MatchColors();
  for (int y = 0; y < kHeight; ++y) {
    const std::uint8_t* source = picture_ + static_cast<std::ptrdiff_t>(y) * kWidth;
    std::uint8_t* first = image_.pixels + static_cast<std::ptrdiff_t>(y) * scale * image_.stride;
    if (bytes_per_pixel_ == 4) {
      auto* out = reinterpret_cast<std::uint32_t*>(first);
      for (int x = 0; x < kWidth; ++x) {
        const std::uint32_t value = colours_[source[x] & 0x0Fu];
        for (int dx = 0; dx < scale; ++dx) *out++ = value;
      }
    } else {
      auto* out = reinterpret_cast<std::uint16_t*>(first);
      for (int x = 0; x < kWidth; ++x) {
        const auto value = static_cast<std::uint16_t>(colours_[source[x] & 0x0Fu]);
        for (int dx = 0; dx < scale; ++dx) *out++ = value;
      }
    }
    for (int dy = 1; dy < scale; ++dy) {
      std::memcpy(first + static_cast<std::ptrdiff_t>(dy) * image_.stride, first,
                  static_cast<std::size_t>(image_.stride));
    }
  }
}

void X11Window::Put(int x, int y) {
  const auto depth = screen_->root_depth;
  if (image_.segment != 0) {
    xcb_shm_put_image(
        connection_, window_, gc_, static_cast<std::uint16_t>(image_.width),
        static_cast<std::uint16_t>(image_.height), 0, 0, static_cast<std::uint16_t>(image_.width),
        static_cast<std::uint16_t>(image_.height), static_cast<std::int16_t>(x),
        static_cast<std::int16_t>(y), depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, image_.segment, 0);
    return;
  }
  // As many rows a request as the core protocol's limit takes (in 4-byte units; 256 KiB at most),
  // so no round trip is spent asking for big requests.
  const std::size_t most = std::size_t{xcb_get_setup(connection_)->maximum_request_length} * 4;
  const std::size_t room =
      most > sizeof(xcb_put_image_request_t) ? most - sizeof(xcb_put_image_request_t) : 0;
  const int rows = std::max(1, static_cast<int>(room / static_cast<std::size_t>(image_.stride)));
  for (int row = 0; row < image_.height; row += rows) {
    const int count = std::min(rows, image_.height - row);
    xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_,
                  static_cast<std::uint16_t>(image_.width), static_cast<std::uint16_t>(count),
                  static_cast<std::int16_t>(x), static_cast<std::int16_t>(y + row), 0, depth,
                  static_cast<std::uint32_t>(count * image_.stride),
                  image_.pixels + static_cast<std::ptrdiff_t>(row) * image_.stride);
  }
}

// Waits until the server has done all that was asked: the picture is on the screen, and the
// shared image may be written again.
void X11Window::Sync() {
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

// The picture at the largest whole scale the window has room for, centred on black.
void X11Window::Draw() {
  redraw_ = false;
  const auto place = helper_link::Place(width_, height_);
  if (image_.scale != place.scale) Paint(place.scale);
  const int right = place.x + image_.width;
  const int bottom = place.y + image_.height;
  std::array<xcb_rectangle_t, 4> margins{};
  std::uint32_t count = 0;
  const auto margin = [&](int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    margins[count++] = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                        static_cast<std::uint16_t>(std::min(w, 65535)),
                        static_cast<std::uint16_t>(std::min(h, 65535))};
  };
  margin(0, 0, width_, place.y);
  margin(0, bottom, width_, height_ - bottom);
  margin(0, place.y, place.x, image_.height);
  margin(right, place.y, width_ - right, image_.height);
  if (count > 0) xcb_poly_fill_rectangle(connection_, window_, gc_, count, margins.data());
  Put(place.x, place.y);
  Sync();
}

void X11Window::Show() {
  if (!shown_) {
    // Mapped only now, so the window never appears without its picture.
    shown_ = true;
    xcb_map_window(connection_, window_);
    if (atoms_[kNetActiveWindow] != XCB_ATOM_NONE) {
      // Asks a window manager to raise and focus it (1: from an application).
      xcb_client_message_event_t event{};
      event.response_type = XCB_CLIENT_MESSAGE;
      event.format = 32;
      event.window = window_;
      event.type = atoms_[kNetActiveWindow];
      event.data.data32[0] = 1;
      xcb_send_event(connection_, 0, screen_->root,
                     XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                     reinterpret_cast<const char*>(&event));
    }
  }
  Paint(helper_link::Place(width_, height_).scale);
  Draw();
}

void X11Window::LoadKeymap() {
  if (xkb_ == nullptr) {
    if (xkb_x11_setup_xkb_extension(
            connection_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr) == 0) {
      return;
    }
    xkb_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (xkb_ == nullptr) return;
  }
  const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection_);
  if (device < 0) return;
  xkb_keymap* keymap =
      xkb_x11_keymap_new_from_device(xkb_, connection_, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == nullptr) return;
  if (state_ != nullptr) xkb_state_unref(state_);
  if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
  keymap_ = keymap;
  state_ = xkb_x11_state_new_from_device(keymap, connection_, device);
}

void X11Window::SetIcon() {
  if (atoms_[kNetWmIcon] == XCB_ATOM_NONE) return;
  constexpr int kSize = 64;
  std::vector<std::uint32_t> icon = IconPixels(kSize);
  icon.insert(icon.begin(), {kSize, kSize});
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atoms_[kNetWmIcon],
                      XCB_ATOM_CARDINAL, 32, static_cast<std::uint32_t>(icon.size()), icon.data());
}

[[noreturn]] void Closed() {
  helper_link::Send(Kind::kClosed);
  std::_Exit(0);
}

void X11Window::Handle(const xcb_generic_event_t& event) {
  switch (event.response_type & 0x7F) {
    case 0: {
      // Another client destroyed our window: for the program that is the window closed. Other
      // protocol errors are not worth dying for.
      const auto& error = reinterpret_cast<const xcb_generic_error_t&>(event);
      if (error.error_code == XCB_WINDOW || error.error_code == XCB_DRAWABLE) Closed();
      return;
    }
    case XCB_KEY_PRESS: {
      const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
      // The keymap is read at the first key: a few round trips no picture should wait for.
      if (state_ == nullptr) LoadKeymap();
      if (state_ == nullptr) return;
      // The event's own modifiers and group, so a key means what it meant when pressed.
      xkb_state_update_mask(state_, key.state & 0xFFu, 0, 0, 0, 0, (key.state >> 13) & 3u);
      TranslateXkbKey(state_, key.detail, keys_);
      return;
    }
    case XCB_EXPOSE:
      if (reinterpret_cast<const xcb_expose_event_t&>(event).count == 0) redraw_ = true;
      return;
    case XCB_CONFIGURE_NOTIFY: {
      const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
      if (configure.width != width_ || configure.height != height_) {
        width_ = configure.width;
        height_ = configure.height;
        redraw_ = true;
      }
      return;
    }
    case XCB_DESTROY_NOTIFY:
      Closed();
    case XCB_CLIENT_MESSAGE: {
      const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
      if (message.type == atoms_[kWmProtocols] &&
          message.data.data32[0] == atoms_[kWmDeleteWindow]) {
        keys_.PushKey(keyboard::kEscape);  // closing counts as a key
      }
      return;
    }
    case XCB_MAPPING_NOTIFY:
      // Another layout: read again at the next key.
      if (reinterpret_cast<const xcb_mapping_notify_event_t&>(event).request !=
              XCB_MAPPING_POINTER &&
          state_ != nullptr) {
        xkb_state_unref(state_);
        state_ = nullptr;
      }
      return;
    default:
      return;
  }
}

int X11Window::Run() {
  helper_link::Send(Kind::kReady);
  const int x_fd = xcb_get_file_descriptor(connection_);
  for (;;) {
    // Events first: a round trip (a draw) may have read some into xcb's queue, where a poll of
    // the socket would not see them.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      Handle(*event);
      std::free(event);
    }
    // The server gone: the program takes 1 as the display lost.
    if (xcb_connection_has_error(connection_) != 0) return 1;
    helper_link::SendKeys(keys_);
    if (redraw_ && shown_) {
      Draw();
      continue;
    }
    xcb_flush(connection_);
    pollfd fds[2] = {{x_fd, POLLIN, 0}, {window_protocol::kSocketFd, POLLIN, 0}};
    // The icon is drawn once frames have stopped coming for a moment: no picture waits for it.
    const int ready = poll(fds, 2, shown_ && !icon_set_ ? 50 : -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (ready == 0) {
      icon_set_ = true;
      SetIcon();
    }
    if (fds[1].revents != 0) {
      if (helper_link::Receive() != Kind::kFrame) return 0;
      Show();
      helper_link::Send(Kind::kShown);
    }
  }
}

}  // namespace

int main() {
  // The program's end is ours too, even if the socket's end is never read.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const std::uint8_t* picture = helper_link::MapPicture();
  if (picture != nullptr) {
    X11Window window(picture);
    if (window.Open()) return window.Run();
  }
  // No X server after all: a Wayland compositor may still give a window.
  if (picture != nullptr && EnvironmentHas("WAYLAND_DISPLAY")) {
    helper_link::Become("fuggveny-window", "--no-x11");
  }
  helper_link::Send(Kind::kNoDisplay);
  return 1;
}
