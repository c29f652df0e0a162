/* The window helper's anchor on Wayland: the least an xdg-shell client does to show the same
   picture from shared memory. It speaks the helper's protocol (Anchor.h): says ready once its
   surface is configured, and on a frame fills one buffer, attaches and commits it, and says shown
   once the compositor has it; a quit ends it. */
#define _GNU_SOURCE
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "Anchor.h"
#include "xdg-shell-client-protocol.h"

/* These stay NULL until on_global binds them; main goes on only when all three are set. */
static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct xdg_wm_base* wm_base;
static int configured;

/* Runs once for each global the compositor announces, in whatever order they come. Each match is
   bound at version 1, which every compositor offering that interface supports, so the announced
   version can be ignored. */
static void on_global(void* data, struct wl_registry* registry, uint32_t name,
                      const char* interface, uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, wl_compositor_interface.name) == 0) {
    compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 1);
  } else if (strcmp(interface, wl_shm_interface.name) == 0) {
    shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
  } else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
    wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
  }
}
static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}
static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

/* The pong must carry the ping's own serial, as the compositor matches the answer by it. */
static void on_ping(void* data, struct xdg_wm_base* base, uint32_t serial) {
  (void)data;
  xdg_wm_base_pong(base, serial);
}
static const struct xdg_wm_base_listener wm_base_listener = {on_ping};

/* xdg-shell wants the configure acknowledged before a buffer is committed; the flag then lets main
   leave its waiting loop. */
static void on_configure(void* data, struct xdg_surface* surface, uint32_t serial) {
  (void)data;
  xdg_surface_ack_configure(surface, serial);
  configured = 1;
}
static const struct xdg_surface_listener surface_listener = {on_configure};

int main(int argc, char** argv) {
  uint32_t palette[16];
  if (!AnchorPalette(argc, argv, palette)) return 2;
  const uint8_t* picture = AnchorPicture();
  struct wl_display* display = wl_display_connect(NULL);
  if (picture == MAP_FAILED || display == NULL) {
    /* A missing picture and an unreachable display give the same answer. */
    say('N');
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  /* The round trip returns after the compositor has handled the registry request, so the globals
     it offers have gone through on_global before the test below. Without it all three pointers
     would still be NULL. */
  wl_display_roundtrip(display);
  if (compositor == NULL || shm == NULL || wm_base == NULL) {
    say('N');
    return 1;
  }
  xdg_wm_base_add_listener(wm_base, &wm_base_listener, NULL);
  struct wl_surface* surface = wl_compositor_create_surface(compositor);
  struct xdg_surface* shell_surface = xdg_wm_base_get_xdg_surface(wm_base, surface);
  xdg_surface_add_listener(shell_surface, &surface_listener, NULL);
  struct xdg_toplevel* toplevel = xdg_surface_get_toplevel(shell_surface);
  xdg_toplevel_set_title(toplevel, "anchor");
  /* This commit has no buffer on purpose: it asks for the first configure event, and xdg-shell
     makes it an error to attach a buffer before that event. */
  wl_surface_commit(surface);
  while (!configured && wl_display_dispatch(display) >= 0) {
  }
  say('R');
  const size_t bytes = (size_t)kAnchorWidth * kAnchorHeight * 4;
  const int fd = memfd_create("anchor", MFD_CLOEXEC);
  /* A new memfd is empty, so it needs its full length before the mapping is written: 640 x 480 x 4
     = 1228800 bytes. */
  if (fd < 0 || ftruncate(fd, (off_t)bytes) != 0) return 1;
  uint32_t* pixels = mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, (int32_t)bytes);
  /* A row is 640 x 4 = 2560 bytes. XRGB8888 ignores the top byte, so the palette's 0xRRGGBB values
     go in unchanged. */
  struct wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, kAnchorWidth, kAnchorHeight,
                                                       kAnchorWidth * 4, WL_SHM_FORMAT_XRGB8888);
  while (hear() == 'F') {
    for (size_t i = 0; i < (size_t)kAnchorWidth * kAnchorHeight; ++i) {
      /* The mask keeps the index within the 16 palette entries whatever byte the picture holds. */
      pixels[i] = palette[picture[i] & 15u];
    }
    wl_surface_attach(surface, buffer, 0, 0);
    /* The damage tells the compositor which area to take anew; without it a changed picture might
       not be redrawn. */
    wl_surface_damage(surface, 0, 0, kAnchorWidth, kAnchorHeight);
    wl_surface_commit(surface);
    /* Requests wait in the client's own queue until flushed, and the next hear blocks on another
       socket, which would not send them. */
    wl_display_flush(display);
    say('S');
  }
  wl_display_disconnect(display);
  return 0;
}
