// Task bars, window switchers and window managers tell windows apart by the X class, the role
// and the icon; the caption is the title (set with the window's pixels).
#include "window_identity.h"

#include "../../gdi/src/gdi_internal.h"

#include "win32_res.h"
#include "win32_system.h"

#include <QGuiApplication>
#include <QImage>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace uihost {
std::string programName() {
  char path[4096] = {};
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string name(path, n);
  size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  return name.empty() ? std::string("marvane") : name;
}

namespace {

// The role: the window class's name; generated class names of the frame classes say only "window".
std::string roleOf(HWND hwnd) {
  char cls[256] = {};
  GetClassNameA(hwnd, cls, sizeof cls);
  std::string role = cls;
  if (role == "#32770") return "dialog";
  if (role.empty() || role.rfind("Afx", 0) == 0) return "window";
  return role;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name) {
  xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
  xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

} // namespace

void nameWindow(QWindow &window, HWND hwnd) {
  auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  xcb_connection_t *c = x11->connection();
  const auto id = xcb_window_t(window.winId());
  static const std::string program = programName();
  std::string wmClass = program + '\0' + program + '\0';
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, uint32_t(wmClass.size()),
                      wmClass.data());
  static const xcb_atom_t roleAtom = atom(c, "WM_WINDOW_ROLE");
  std::string role = roleOf(hwnd);
  if (roleAtom != XCB_ATOM_NONE)
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, roleAtom, XCB_ATOM_STRING, 8, uint32_t(role.size()), role.data());
  xcb_flush(c);
}

void offerFunctions(QWindow &window, bool maximise) {
  auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  xcb_connection_t *c = x11->connection();
  static const xcb_atom_t hints = atom(c, "_MOTIF_WM_HINTS");
  if (hints == XCB_ATOM_NONE) return;
  enum : uint32_t { kFunctions = 1, kDecorations = 2 };
  enum : uint32_t { kResize = 2, kMove = 4, kMinimise = 8, kMaximise = 16, kClose = 32 };
  // flags, functions, decorations, input mode, status
  const uint32_t value[5] = {kFunctions | kDecorations, kResize | kMove | kMinimise | kClose | (maximise ? kMaximise : 0u),
                             0, 0, 0};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), hints, hints, 32, 5, value);
  xcb_flush(c);
}

void restackAbove(QWindow &window, QWindow &below) {
  auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  xcb_connection_t *c = x11->connection();
  static const xcb_atom_t restack = atom(c, "_NET_RESTACK_WINDOW");
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_client_message_event_t e{};
  e.response_type = XCB_CLIENT_MESSAGE;
  e.format = 32;
  e.window = xcb_window_t(window.winId());
  e.type = restack;
  e.data.data32[0] = 2; // from the user's own choice, as a pager asks
  e.data.data32[1] = xcb_window_t(below.winId());
  e.data.data32[2] = XCB_STACK_MODE_ABOVE;
  xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char *>(&e));
  xcb_flush(c);
}

void stackBelow(QWindow &window, QWindow &above) {
  auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  xcb_connection_t *c = x11->connection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  // the sibling must be a window of the root: `above` itself, or its frame
  xcb_window_t sibling = xcb_window_t(above.winId());
  for (int depth = 0; depth < 8; ++depth) {
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, sibling), nullptr);
    const xcb_window_t parent = tree ? tree->parent : xcb_window_t(XCB_WINDOW_NONE);
    std::free(tree);
    if (parent == XCB_WINDOW_NONE) return;
    if (parent == root) break;
    sibling = parent;
  }
  const uint32_t values[] = {sibling, XCB_STACK_MODE_BELOW};
  xcb_configure_window(c, xcb_window_t(window.winId()), XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                       values);
  xcb_flush(c);
}

HICON iconFor(HWND hwnd) {
  for (HWND h = hwnd; h; h = GetWindow(h, GW_OWNER)) {
    if (auto big = reinterpret_cast<HICON>(SendMessageW(h, WM_GETICON, ICON_BIG, 0))) return big;
    if (auto small = reinterpret_cast<HICON>(SendMessageW(h, WM_GETICON, ICON_SMALL, 0))) return small;
    if (auto cls = reinterpret_cast<HICON>(GetClassLongPtrW(h, GCLP_HICON))) return cls;
  }
  static HICON program = static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, 0));
  return program;
}

namespace {
// The pictures made of the layer's icons, by icon, with the key of the icon's colour image: an
// icon freed and another made at the same handle has a new image.
struct ShownIcon {
  qint64 colorKey;
  QIcon picture;
};
std::map<HICON, ShownIcon> &shownIcons() {
  static auto *icons = new std::map<HICON, ShownIcon>;
  return *icons;
}

// Pictures of icons that are gone or changed are let go.
void forgetStaleIcons() {
  auto &icons = shownIcons();
  for (auto it = icons.begin(); it != icons.end();) {
    auto *i = gdi::as<gdi::Icon>(reinterpret_cast<HGDIOBJ>(it->first), gdi::Kind::Icon);
    if (!i || i->color.cacheKey() != it->second.colorKey) it = icons.erase(it);
    else ++it;
  }
}
} // namespace

QIcon displayIcon(HICON icon) {
  std::lock_guard<std::recursive_mutex> g(gdi::lock());
  // Every window that shows an icon gets the one picture made of it: a picture per window would
  // fill Qt's pixmap cache with copies of the same icon (one per pager, say).
  forgetStaleIcons();
  auto *i = gdi::as<gdi::Icon>(reinterpret_cast<HGDIOBJ>(icon), gdi::Kind::Icon);
  if (!i || i->color.isNull()) return QIcon();
  auto known = shownIcons().find(icon);
  if (known != shownIcons().end()) return known->second.picture;
  QImage image = i->color.convertToFormat(QImage::Format_ARGB32);
  const bool masked = i->mask.size() == image.size();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (masked && (i->mask.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF) image.setPixel(x, y, 0);
  QIcon picture(QPixmap::fromImage(image));
  shownIcons()[icon] = ShownIcon{i->color.cacheKey(), picture};
  return picture;
}

} // namespace uihost
