/* The window helper's anchor on X: the least an xcb client does to show the same picture. It
   speaks the helper's protocol (Anchor.h): says ready once its window exists, and on a frame
   maps it, puts the picture in one request (xcb takes big requests by itself) and says shown once
   the server has done it; a quit ends it. Assumes a 24-bit true-colour screen, as Xvfb and every
   desktop give. */
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>

#include "Anchor.h"

int main(int argc, char** argv) {
  uint32_t palette[16];
  if (!AnchorPalette(argc, argv, palette)) return 2;
  const uint8_t* picture = AnchorPicture();
  xcb_connection_t* c = xcb_connect(NULL, NULL);
  if (picture == MAP_FAILED || xcb_connection_has_error(c)) {
    say('N');
    return 1;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_window_t window = xcb_generate_id(c);
  uint32_t values[] = {screen->black_pixel, XCB_EVENT_MASK_EXPOSURE};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root,
                    (int16_t)((screen->width_in_pixels - kAnchorWidth) / 2),
                    (int16_t)((screen->height_in_pixels - kAnchorHeight) / 2), kAnchorWidth,
                    kAnchorHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 6,
                      "anchor");
  xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, window, 0, NULL);
  xcb_flush(c);
  say('R');
  uint32_t* pixels = malloc((size_t)kAnchorWidth * kAnchorHeight * 4);
  while (hear() == 'F') {
    for (size_t i = 0; i < (size_t)kAnchorWidth * kAnchorHeight; ++i) {
      pixels[i] = palette[picture[i] & 15u];
    }
    xcb_map_window(c, window);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, kAnchorWidth, kAnchorHeight, 0, 0, 0,
                  screen->root_depth, (uint32_t)kAnchorWidth * kAnchorHeight * 4,
                  (const uint8_t*)pixels);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
    say('S');
  }
  free(pixels);
  xcb_disconnect(c);
  return 0;
}
