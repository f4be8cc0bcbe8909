// The properties of the top-level X windows of a display, as a desktop's task bar and window
// switcher read them: names, classes, icons and the stacking order; and the screen's pixels.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

class XProperties {
public:
  explicit XProperties(const std::string &display) : m_c(xcb_connect(display.c_str(), nullptr)) {}
  ~XProperties() { xcb_disconnect(m_c); }
  XProperties(const XProperties &) = delete;
  XProperties &operator=(const XProperties &) = delete;
  // The windows under the root (with no window manager, every top-level window).
  std::vector<xcb_window_t> windows() {
    std::vector<xcb_window_t> out;
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, root), nullptr);
    if (!tree) return out;
    xcb_window_t *children = xcb_query_tree_children(tree);
    out.assign(children, children + xcb_query_tree_children_length(tree));
    std::free(tree);
    return out;
  }
  std::string bytes(xcb_window_t w, const char *name) {
    xcb_get_property_reply_t *r =
        xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
    std::string out;
    // the value's length in bytes, whatever its format
    if (r) out.assign(static_cast<const char *>(xcb_get_property_value(r)), size_t(xcb_get_property_value_length(r)));
    std::free(r);
    return out;
  }
  // Whether a window's property that lists atoms (_NET_WM_ALLOWED_ACTIONS) holds the one named.
  bool listsAtom(xcb_window_t w, const char *property, const char *name) {
    return holds(bytes(w, property), atom(name));
  }
  // The client windows bottom to top: the window manager's list, else the windows under the root.
  std::vector<xcb_window_t> stacking() {
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    std::string list = bytes(root, "_NET_CLIENT_LIST_STACKING");
    if (list.empty()) return windows();
    std::vector<xcb_window_t> out(list.size() / 4);
    std::memcpy(out.data(), list.data(), out.size() * 4);
    return out;
  }
  // Whether the window manager's list of client windows holds `w`.
  bool isListed(xcb_window_t w) {
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    return holds(bytes(root, "_NET_CLIENT_LIST_STACKING"), w);
  }
  // Whether a window manager runs (it names its check window on the root).
  bool managed() {
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    return !bytes(root, "_NET_SUPPORTING_WM_CHECK").empty();
  }
  // Whether the window manager has got to its event loop: it answers a request for the frame a
  // window would have (setting the window's _NET_FRAME_EXTENTS) there, after it has taken the
  // windows already shown. It names itself on the root earlier, while it still starts, and a
  // window mapped then may be left unmanaged for good.
  // Keep the object while the display lives: the window manager still works through the
  // requests queued before its answer, and once this connection ended, a window another program
  // makes could take the probe's id and be moved and shrunk as the probe.
  bool managerAnswers() {
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
    if (m_probe == XCB_WINDOW_NONE) {
      m_probe = xcb_generate_id(m_c);
      xcb_create_window(m_c, 0, m_probe, screen->root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                        0, nullptr);
    }
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = m_probe;
    request.type = atom("_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(m_c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&request));
    xcb_flush(m_c);
    return !bytes(m_probe, "_NET_FRAME_EXTENTS").empty();
  }
  // Whether a window is on the screen (mapped with all its ancestors); false when it is gone.
  bool viewable(xcb_window_t w) {
    xcb_get_window_attributes_reply_t *r = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr);
    const bool shown = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(r);
    return shown;
  }
  // The window that has the input focus.
  xcb_window_t focus() {
    xcb_get_input_focus_reply_t *r = xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr);
    xcb_window_t w = r ? r->focus : 0;
    std::free(r);
    return w;
  }
  // The window that owns a selection (a notification area's "_NET_SYSTEM_TRAY_S0"), 0 when none
  // does.
  xcb_window_t selectionOwner(const char *selection) {
    xcb_get_selection_owner_reply_t *r =
        xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, atom(selection)), nullptr);
    xcb_window_t w = r ? r->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(r);
    return w;
  }
  // The window whose _NET_WM_NAME is `title`, 0 when none.
  xcb_window_t named(const std::string &title) {
    for (xcb_window_t w : stacking())
      if (bytes(w, "_NET_WM_NAME") == title) return w;
    return 0;
  }

  // The colour the screen shows at a point (0xRRGGBB), as a screenshot would have it; -1 when it
  // cannot be read.
  long pixel(int x, int y) {
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    xcb_get_image_reply_t *r = xcb_get_image_reply(
        m_c, xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(x), int16_t(y), 1, 1, ~0u), nullptr);
    long out = -1;
    if (r && r->depth == 24 && xcb_get_image_data_length(r) >= 4) {
      uint32_t value = 0;
      std::memcpy(&value, xcb_get_image_data(r), 4);
      out = long(value & 0xFFFFFF);
    }
    std::free(r);
    return out;
  }
  // The colours (0xRRGGBB) of a rectangle of the screen, row by row, in one request; empty when
  // they cannot be read.
  std::vector<uint32_t> pixels(int x, int y, int width, int height) {
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    xcb_get_image_reply_t *r = xcb_get_image_reply(
        m_c, xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(x), int16_t(y), uint16_t(width),
                           uint16_t(height), ~0u),
        nullptr);
    std::vector<uint32_t> out;
    if (r && r->depth == 24 && xcb_get_image_data_length(r) >= 4 * width * height) {
      out.resize(size_t(width) * size_t(height));
      std::memcpy(out.data(), xcb_get_image_data(r), out.size() * 4);
      for (uint32_t &value : out) value &= 0xFFFFFF;
    }
    std::free(r);
    return out;
  }
private:
  xcb_atom_t atom(const char *name) {
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }
  // Whether a property's list of 32-bit values (atoms, windows) holds `wanted`.
  static bool holds(const std::string &list, uint32_t wanted) {
    for (size_t at = 0; at + 4 <= list.size(); at += 4) {
      uint32_t value = 0;
      std::memcpy(&value, list.data() + at, 4);
      if (value == wanted) return true;
    }
    return false;
  }
  xcb_connection_t *m_c;
  xcb_window_t m_probe = XCB_WINDOW_NONE; // an unmapped window the window manager is asked about
};

} // namespace testsupport
