// A desktop's notification area for the display tests: it takes the system tray selection
// of screen 0 on the display named by DISPLAY, prints "tray ready", and for each icon that
// asks to be docked places the icon's window in its own row at the screen's top right and
// prints "docked <x> <y>" (the icon's centre on the screen). It ends with its standard input.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {
xcb_atom_t atom(xcb_connection_t *c, const char *name) {
  xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
  xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(r);
  return a;
}
constexpr int kIcon = 24, kWidth = 120, kTop = 0;
constexpr uint32_t kRequestDock = 0;
} // namespace

int main() {
  int screenNumber = 0;
  xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(c)) return 2;
  xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const int left = screen->width_in_pixels - kWidth;
  xcb_window_t tray = xcb_generate_id(c);
  uint32_t values[] = {screen->white_pixel, 1, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, tray, screen->root, int16_t(left), kTop, kWidth, kIcon, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  xcb_map_window(c, tray);
  xcb_atom_t selection = atom(c, "_NET_SYSTEM_TRAY_S0"), manager = atom(c, "MANAGER"),
             opcode = atom(c, "_NET_SYSTEM_TRAY_OPCODE");
  xcb_set_selection_owner(c, tray, selection, XCB_CURRENT_TIME);
  xcb_get_selection_owner_reply_t *owner =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
  bool ours = owner && owner->owner == tray;
  std::free(owner);
  if (!ours) return 3;
  // the clients that wait for a tray hear of it
  xcb_client_message_event_t announce{};
  announce.response_type = XCB_CLIENT_MESSAGE;
  announce.format = 32;
  announce.window = screen->root;
  announce.type = manager;
  announce.data.data32[0] = XCB_CURRENT_TIME;
  announce.data.data32[1] = selection;
  announce.data.data32[2] = tray;
  xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char *>(&announce));
  xcb_flush(c);
  std::printf("tray ready\n");
  std::fflush(stdout);

  int docked = 0;
  for (;;) {
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {0, POLLIN, 0}};
    xcb_generic_event_t *e;
    while ((e = xcb_poll_for_event(c))) {
      auto *m = reinterpret_cast<xcb_client_message_event_t *>(e);
      if ((e->response_type & 0x7F) == XCB_CLIENT_MESSAGE && m->type == opcode && m->data.data32[1] == kRequestDock) {
        xcb_window_t icon = m->data.data32[2];
        int x = docked++ * kIcon;
        xcb_reparent_window(c, icon, tray, int16_t(x), 0);
        uint32_t size[] = {kIcon, kIcon};
        xcb_configure_window(c, icon, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        xcb_map_window(c, icon);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // done before we tell

        std::printf("docked %d %d\n", left + x + kIcon / 2, kTop + kIcon / 2);
        std::fflush(stdout);
      }
      std::free(e);
    }
    if (xcb_connection_has_error(c)) return 4;
    if (poll(fds, 2, -1) < 0) return 5;
    if (fds[1].revents) {
      char buf[64];
      if (read(0, buf, sizeof buf) <= 0) break;
    }
  }
  xcb_disconnect(c);
  return 0;
}
