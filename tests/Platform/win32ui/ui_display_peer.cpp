// A program on a real X display, driven by the display tests (with "handheld", the handheld's
// screen of one full-screen window with a button, enlarged in one window; see handheld()): a dialog with an icon, an edit, a
// button, a drop-down list and a list, and a topmost tool window over the dialog's
// corner. It prints "ready <left> <top> <right> <bottom>" and the places of its controls,
// then answers one command a line on standard input:
//   text | clicks | dropped | top | focus | pixels | copy <text> | paste | drops | askondrop | source |
//   drag <file>;<file> | tray | trayagain | traymsgs | popups <n> | tip | heap | hold | resume | keys | quit
// (copy puts the text, two files, a private format and a 3 x 2 bitmap on the clipboard; paste prints what
// the clipboard holds as "paste <text>|<file>;<file>|<private bytes in hex>|<w>x<h> <pixels>"; the dialog
// accepts files, and drops prints the files of its last WM_DROPFILES and the point as
// "drops <file>;<file> <x> <y>" (the point on the screen; askondrop gives the dialog a drop target
// instead, whose Drop asks in a box "Files Dropped" first, its answer following as
// "answered <id>"); source shows a plain window of the display at
// (600,420)-(720,520) and answers once it is on the server; drag answers "dragging", drags
// the files from there while the button is held, prints "action <action>" whenever the
// target's answer changes and "dragged <action>" at the end; tray adds a notification icon
// and answers "tray 1", or "tray 0" when that fails (trayagain removes it first and answers
// alike); traymsgs lists the mouse messages its callback brought; popups shows and closes n
// windows one after the other; tip shows a tool popup that is not topmost; menu <kind> opens a
// menu at (200,200) and answers "menu <kind>": "popup" the layer's popup menu (TrackPopupMenuEx,
// as the tray's and the handheld's command bar's are), "own" a topmost popup of the dialog that
// holds the mouse itself and runs its own loop (as the desktop's command bar menus do); half a
// second later, while the menu is open, a topmost window "Notice" that takes no activation comes
// over the menu's right part; menuchoice prints "menuchoice <item> <clicks on the notice>" (item 0
// while no item was chosen); heap prints the bytes the program has allocated; hold answers
// "holding" and keeps the program from its queue, as a busy program is, until resume, which
// answers "resumed"; keys lists the letter keys the program took, in order, with a "+" where it
// took the message it posts to itself on taking A)
#include "oleidl.h"
#include "shellapi.h"
#include "ui_host.h"
#include "win32_ctl.h"
#include "win32_error.h"
#include "win32_menu.h"
#include "win32_system.h"
#include "win32_ui.h"

#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QRasterWindow>
#include <QUrl>
#include <QImage>
#include <QInputMethod>

#include <malloc.h>
#include <QVariant>
#include <QWindow>
#include <QPixmap>
#include <QScreen>

#include <condition_variable>
#include <deque>
#include <cstdio>
#include <cstring>
#include <vector>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace {
HWND g_dialog, g_edit, g_button, g_combo, g_list, g_tool;
int g_clicks = 0;
std::string g_drops = "none";
QRasterWindow *g_source;
std::mutex g_lock;
std::deque<std::string> g_commands;
constexpr UINT kCommand = WM_APP + 1;
constexpr UINT kAnsweredA = WM_APP + 2; // posted by the program on taking the key A
std::condition_variable g_resumed;
bool g_holding = false;
std::string g_keys;
constexpr UINT kTrayCallback = WM_APP + 2;
std::string g_trayMessages;

constexpr UINT kOpenMenu = WM_APP + 3;
constexpr UINT_PTR kNoticeTimer = 77;
int g_menuChoice = 0, g_noticeClicks = 0;
HWND g_notice;

LRESULT noticeProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_LBUTTONDOWN) ++g_noticeClicks;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// A menu that runs its own loop: a press inside chooses the row under it (items of 20 pixels,
// from 201), one outside chooses nothing; either ends it.
LRESULT ownMenuProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_LBUTTONDOWN) {
    RECT r;
    GetClientRect(hwnd, &r);
    const POINT at{SHORT(LOWORD(lp)), SHORT(HIWORD(lp))};
    g_menuChoice = PtInRect(&r, at) ? 201 + at.y / 20 : 0;
    ReleaseCapture();
    DestroyWindow(hwnd);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void registerClass(const char16_t *name, WNDPROC proc, int colour) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = reinterpret_cast<LPCWSTR>(name);
  wc.hbrBackground = GetSysColorBrush(colour);
  RegisterClassW(&wc);
}

void openMenu(HWND owner, int kind) {
  static const bool registered = [] {
    registerClass(u"PeerNotice", noticeProc, COLOR_INFOBK);
    registerClass(u"PeerOwnMenu", ownMenuProc, COLOR_WINDOW);
    return true;
  }();
  (void)registered;
  if (g_notice) DestroyWindow(g_notice);
  g_notice = nullptr;
  g_menuChoice = 0;
  SetTimer(owner, kNoticeTimer, 500, nullptr);
  if (kind == 0) {
    HMENU menu = CreatePopupMenu();
    for (int i = 1; i <= 6; ++i)
      AppendMenuW(menu, MF_STRING, UINT_PTR(100 + i),
                  reinterpret_cast<LPCWSTR>(QString("Item %1 of the menu").arg(i).utf16()));
    g_menuChoice = TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, 200, 200, owner, nullptr);
    DestroyMenu(menu);
    return;
  }
  HWND own = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, reinterpret_cast<LPCWSTR>(u"PeerOwnMenu"),
                             reinterpret_cast<LPCWSTR>(u""), WS_POPUP, 200, 200, 150, 120, owner, nullptr, nullptr,
                             nullptr);
  ShowWindow(own, SW_SHOWNOACTIVATE);
  SetCapture(own);
  MSG msg;
  while (IsWindow(own) && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

LRESULT dialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kOpenMenu) {
    openMenu(hwnd, int(wp));
    return 0;
  }
  if (msg == WM_TIMER && wp == kNoticeTimer) {
    KillTimer(hwnd, kNoticeTimer);
    HWND notice = g_notice = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
                                  reinterpret_cast<LPCWSTR>(u"PeerNotice"), reinterpret_cast<LPCWSTR>(u"Notice"),
                                  WS_POPUP, 260, 220, 240, 140, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(notice, SW_SHOWNOACTIVATE);
    SetWindowPos(notice, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return 0;
  }
  if (msg == WM_COMMAND && HWND(lp) == g_button && HIWORD(wp) == BN_CLICKED) ++g_clicks;
  if (msg == kTrayCallback && wp == 7) g_trayMessages += " " + std::to_string(lp);
  if (msg == WM_DROPFILES) {
    HDROP drop = HDROP(wp);
    g_drops.clear();
    for (UINT i = 0, n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0); i < n; ++i) {
      char16_t name[MAX_PATH] = {};
      DragQueryFileW(drop, i, reinterpret_cast<LPWSTR>(name), MAX_PATH);
      g_drops += (i ? ";" : "") + QString::fromUtf16(name).toStdString();
    }
    POINT pt{};
    DragQueryPoint(drop, &pt);
    ClientToScreen(hwnd, &pt);
    g_drops += " " + std::to_string(pt.x) + " " + std::to_string(pt.y);
    DragFinish(drop);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// The dialog's drop target after askondrop: it takes files as copies, as the product's lists do,
// and its Drop asks in a box whether to take them before it answers.
struct AskingTarget : IDropTarget {
  STDMETHODIMP QueryInterface(REFIID, void **out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP DragEnter(IDataObject *, DWORD, POINTL, DWORD *effect) override {
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  STDMETHODIMP DragOver(DWORD, POINTL, DWORD *effect) override {
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  STDMETHODIMP DragLeave() override { return S_OK; }
  STDMETHODIMP Drop(IDataObject *data, DWORD, POINTL pt, DWORD *effect) override {
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&format, &medium))) return E_FAIL;
    HDROP drop = HDROP(medium.hGlobal);
    std::string files;
    for (UINT i = 0, n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0); i < n; ++i) {
      char16_t name[MAX_PATH] = {};
      DragQueryFileW(drop, i, reinterpret_cast<LPWSTR>(name), MAX_PATH);
      files += (i ? ";" : "") + QString::fromUtf16(name).toStdString();
    }
    ReleaseStgMedium(&medium);
    const int answer = MessageBoxW(g_dialog, reinterpret_cast<LPCWSTR>(u"Take these files?"),
                                   reinterpret_cast<LPCWSTR>(u"Files Dropped"), MB_OKCANCEL);
    g_drops = files + " " + std::to_string(pt.x) + " " + std::to_string(pt.y) + " answered " + std::to_string(answer);
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
} g_askingTarget;

LRESULT toolProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ERASEBKGND) {
    RECT r;
    GetClientRect(hwnd, &r);
    HBRUSH b = CreateSolidBrush(RGB(200, 40, 40));
    FillRect(HDC(wp), &r, b);
    DeleteObject(b);
    return 1;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND make(DWORD ex, const char *cls, const char *text, DWORD style, int x, int y, int cx, int cy, HWND parent,
          int id) {
  return CreateWindowExA(ex, cls, text, style, x, y, cx, cy, parent, reinterpret_cast<HMENU>(intptr_t(id)), nullptr,
                         nullptr);
}

void printRect(const char *what, HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  std::printf("%s %ld %ld %ld %ld\n", what, long(r.left), long(r.top), long(r.right), long(r.bottom));
}

bool g_handheld = false;

// The handheld's screen window on the display (null until it is there).
QWindow *screenWindow() {
  for (QWindow *w : QGuiApplication::topLevelWindows())
    if (w->isVisible() && w->isExposed()) return w;
  return nullptr;
}

// The X server's pixels of the handheld's window against its screen, enlarged.
std::string compareScaled() {
  QWindow *w = screenWindow();
  if (!w) return "pixels none";
  QRect g = w->geometry();
  int scale = g.width() / 240;
  QImage x = QGuiApplication::primaryScreen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
  uihost::Image layer = uihost::captureScreen();
  int differ = 0;
  for (int y = 0; y < g.height(); ++y)
    for (int xx = 0; xx < g.width(); ++xx)
      if ((x.pixel(xx, y) & 0xFFFFFF) != layer.at(xx / scale, y / scale)) ++differ;
  return differ ? "pixels differ " + std::to_string(differ) : "pixels same";
}

// The X server's pixels of each shown window against the layer's own rendering.
std::string comparePixels() {
  if (g_handheld) return compareScaled();
  QScreen *screen = QGuiApplication::primaryScreen();
  int differ = 0;
  for (HWND h : {g_dialog, g_tool}) {
    RECT r;
    GetWindowRect(h, &r);
    QImage x = screen->grabWindow(0, r.left, r.top, r.right - r.left, r.bottom - r.top)
                   .toImage()
                   .convertToFormat(QImage::Format_RGB32);
    uihost::Image layer = uihost::captureRect(r);
    if (x.width() != layer.width || x.height() != layer.height) return "pixels size";
    for (int y = 0; y < layer.height; ++y)
      for (int xx = 0; xx < layer.width; ++xx)
        if ((x.pixel(xx, y) & 0xFFFFFF) != layer.at(xx, y)) ++differ;
  }
  return differ ? "pixels differ " + std::to_string(differ) : "pixels same";
}

HGLOBAL block(const void *data, size_t bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, bytes);
  std::memcpy(h, data, bytes);
  return h;
}

std::string copy(const std::string &text) {
  if (!OpenClipboard(g_dialog)) return "copy busy";
  EmptyClipboard();
  std::u16string wide = QString::fromStdString(text).toStdU16String();
  SetClipboardData(CF_UNICODETEXT, block(wide.c_str(), (wide.size() + 1) * 2));
  // a file list: the header (names at byte 20, wide), then the names
  std::u16string names = QString::fromUtf8("/tmp/Gr\xC3\xBC\xC3\x9F" "e one.txt").toStdU16String();
  names.push_back(0);
  names += u"/tmp/two";
  names.push_back(0);
  names.push_back(0);
  std::vector<BYTE> files(20 + names.size() * 2, 0);
  uint32_t offset = 20, wideFlag = 1;
  std::memcpy(files.data(), &offset, 4);
  std::memcpy(files.data() + 16, &wideFlag, 4);
  std::memcpy(files.data() + 20, names.data(), names.size() * 2);
  SetClipboardData(CF_HDROP, block(files.data(), files.size()));
  const BYTE note[] = {1, 2, 0, 3};
  SetClipboardData(RegisterClipboardFormatA("Marvane Note"), block(note, sizeof note));
  const uint32_t picture[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x102030, 0xFFFFFF, 0x000000}; // 3 x 2, top row first
  SetClipboardData(CF_BITMAP, CreateBitmap(3, 2, 1, 32, picture));
  CloseClipboard();
  return "copied";
}

std::string paste() {
  if (!OpenClipboard(g_dialog)) return "paste busy";
  std::string out = "paste ";
  if (auto *t = static_cast<const char16_t *>(GetClipboardData(CF_UNICODETEXT)))
    out += QString::fromUtf16(t).toStdString();
  out += "|";
  if (auto *f = static_cast<const BYTE *>(GetClipboardData(CF_HDROP))) {
    uint32_t offset;
    std::memcpy(&offset, f, 4);
    const char16_t *p = reinterpret_cast<const char16_t *>(f + offset);
    for (bool first = true; *p; first = false) {
      std::u16string name(p);
      out += (first ? "" : ";") + QString::fromStdU16String(name).toStdString();
      p += name.size() + 1;
    }
  }
  out += "|";
  UINT note = RegisterClipboardFormatA("Marvane Note");
  if (auto *n = static_cast<const BYTE *>(GetClipboardData(note))) {
    for (size_t i = 0; i < GlobalSize(HGLOBAL(n)); ++i) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02x", n[i]);
      out += hex;
    }
  }
  out += "|";
  if (auto bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP))) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    GetDIBits(nullptr, bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS);
    int w = info.bmiHeader.biWidth, h = info.bmiHeader.biHeight;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biBitCount = 32;
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    GetDIBits(nullptr, bitmap, 0, UINT(h), pixels.data(), &info, DIB_RGB_COLORS);
    out += std::to_string(w) + "x" + std::to_string(h);
    for (uint32_t p : pixels) {
      char hex[8];
      std::snprintf(hex, sizeof hex, " %06x", p & 0xFFFFFF);
      out += hex;
    }
  }
  CloseClipboard();
  return out;
}

// The layer's monitors: "monitors <count> <left>,<top>,<right>,<bottom> work <...> [primary]; ...".
std::string monitors() {
  std::string out = "monitors " + std::to_string(GetSystemMetrics(SM_CMONITORS));
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR m, HDC, LPRECT, LPARAM lp) -> BOOL {
        MONITORINFO mi{sizeof mi, {}, {}, 0};
        GetMonitorInfoA(m, &mi);
        auto box = [](const RECT &r) {
          return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
                 std::to_string(r.bottom);
        };
        *reinterpret_cast<std::string *>(lp) += " " + box(mi.rcMonitor) + " work " + box(mi.rcWork) +
                                                 ((mi.dwFlags & MONITORINFOF_PRIMARY) ? " primary" : "") + ";";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

// A class of plain windows on the tips' background colour; false when it could not be registered.
bool registerTipClass(const char16_t *name) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = name;
  wc.hbrBackground = GetSysColorBrush(COLOR_INFOBK);
  return RegisterClassW(&wc) != 0;
}

// Windows shown on the server and closed again, one after the other, as pagers are: each with
// the dialog's icon (its owner's), each on the server before it closes.
std::string popups(int count) {
  static const bool registered = registerTipClass(u"PeerPopup");
  if (!registered) return "popups unregistered";
  for (int i = 0; i < count; ++i) {
    HWND popup = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"PeerPopup", u"Popup", WS_POPUP | WS_VISIBLE,
                                 400, 300, 120, 80, g_dialog, nullptr, nullptr, nullptr);
    uihost::pump();
    DestroyWindow(popup);
    uihost::pump();
  }
  return "popups " + std::to_string(count);
}

// A tool popup that is not topmost, as a command bar's drop-down is, shown until the program
// ends; it answers once the display has shown it.
std::string tip() {
  static const bool registered = registerTipClass(u"PeerTip");
  if (!registered) return "tip unregistered";
  if (!CreateWindowExW(WS_EX_TOOLWINDOW, u"PeerTip", u"", WS_POPUP | WS_VISIBLE, 400, 300, 120, 40, g_dialog, nullptr,
                       nullptr, nullptr))
    return "tip failed";
  uihost::pump();
  return "tip";
}

void answer(const std::string &cmd) {
  std::string out;
  if (cmd == "monitors") {
    out = monitors();
  } else if (cmd == "text") {
    char buf[256] = {};
    GetWindowTextA(g_edit, buf, sizeof buf);
    out = std::string("text ") + buf;
  } else if (cmd == "clicks") {
    out = "clicks " + std::to_string(g_clicks);
  } else if (cmd == "dropped") {
    out = "dropped " + std::to_string(SendMessageA(g_combo, CB_GETDROPPEDSTATE, 0, 0));
  } else if (cmd == "top") {
    out = "top " + std::to_string(SendMessageA(g_list, LB_GETTOPINDEX, 0, 0));
  } else if (cmd == "focus") {
    out = std::string("focus ") + (QGuiApplication::focusWindow() ? "1" : "0") +
          (QGuiApplication::focusObject() && QGuiApplication::inputMethod()->queryFocusObject(Qt::ImEnabled, QVariant()).toBool() ? " im" : "");
  } else if (cmd == "pixels") {
    out = comparePixels();
  } else if (cmd.rfind("copy ", 0) == 0) {
    out = copy(cmd.substr(5));
  } else if (cmd == "paste") {
    out = paste();
  } else if (cmd == "drops") {
    out = "drops " + g_drops;
  } else if (cmd == "askondrop") {
    out = SUCCEEDED(RegisterDragDrop(g_dialog, &g_askingTarget)) ? "asking" : "not asking";
  } else if (cmd == "source") {
    if (!g_source) {
      g_source = new QRasterWindow;
      g_source->setFlags(Qt::Window | Qt::FramelessWindowHint);
      g_source->setGeometry(600, 420, 120, 100);
      g_source->show();
    }
    out = g_source->isExposed() ? "source ready" : "source waiting";
  } else if (cmd.rfind("drag ", 0) == 0) {
    std::printf("dragging\n");
    std::fflush(stdout);
    QList<QUrl> urls;
    for (const QString &f : QString::fromStdString(cmd.substr(5)).split(';')) urls.push_back(QUrl::fromLocalFile(f));
    auto *mime = new QMimeData;
    mime->setUrls(urls);
    QDrag drag(g_source);
    drag.setMimeData(mime);
    QObject::connect(&drag, &QDrag::actionChanged, [](Qt::DropAction a) {
      std::printf("action %d\n", int(a));
      std::fflush(stdout);
    });
    out = "dragged " + std::to_string(int(drag.exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction)));
  } else if (cmd == "tray" || cmd == "trayagain") {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = g_dialog;
    data.uID = 7;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kTrayCallback;
    // as the product loads its tray icon: the group's small image, asked for at 16 x 16
    data.hIcon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(7), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    std::memcpy(data.szTip, u"Peer", 10);
    if (cmd == "trayagain") Shell_NotifyIconW(NIM_DELETE, &data);
    out = cmd + " " + std::to_string(Shell_NotifyIconW(NIM_ADD, &data));
    DestroyIcon(data.hIcon);
  } else if (cmd == "traymsgs") {
    out = "traymsgs" + g_trayMessages;
  } else if (cmd == "tip") {
    out = tip();
  } else if (cmd.rfind("popups ", 0) == 0) {
    out = popups(std::atoi(cmd.c_str() + 7));
  } else if (cmd == "menu popup" || cmd == "menu own") {
    PostMessageW(g_dialog, kOpenMenu, cmd == "menu own" ? 1 : 0, 0);
    out = cmd;
  } else if (cmd == "menuchoice") {
    out = "menuchoice " + std::to_string(g_menuChoice) + " " + std::to_string(g_noticeClicks);
  } else if (cmd == "heap") {
    out = "heap " + std::to_string(mallinfo2().uordblks);
  } else if (cmd == "hold") {
    std::lock_guard<std::mutex> g(g_lock);
    g_holding = true;
    out = "holding";
  } else if (cmd == "keys") {
    out = "keys " + g_keys;
  } else if (cmd == "quit") {
    PostQuitMessage(0);
    return;
  }
  std::printf("%s\n", out.c_str());
  std::fflush(stdout);
}
} // namespace

int desktop();
void serve();

// The handheld: a full-screen window with a button on its 240 x 320 screen. Prints
// "ready <left> <top> <scale>" of the window that shows the screen, and the button's place.
int handheld() {
  g_handheld = true;
  win32::setWindowsVersion(win32::handheldDefaultVersion());
  uihost::start(240, 320);
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    std::printf("no display\n");
    return 3;
  }
  WNDCLASSW wc{};
  wc.lpfnWndProc = dialogProc;
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = reinterpret_cast<LPCWSTR>(u"PeerDialog");
  RegisterClassW(&wc);
  g_dialog = make(0, "PeerDialog", "Handheld", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, 0);
  g_button = make(0, "BUTTON", "Press", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 60, 140, 120, 40, g_dialog, 2);
  QWindow *shown = nullptr;
  for (int i = 0; i < 1000 && !(shown = screenWindow()); ++i) {
    uihost::pump();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  if (!shown) return 4;
  QRect g = shown->geometry();
  std::printf("ready %d %d %d\n", g.x(), g.y(), g.width() / 240);
  printRect("button", g_button);
  std::fflush(stdout);
  return 0;
}

int main(int argc, char **argv) {
  if (argc > 1 && std::strcmp(argv[1], "handheld") == 0) {
    if (int failed = handheld()) return failed;
  } else if (int failed = desktop()) {
    return failed;
  }
  serve();
  return 0;
}

int desktop() {
  uihost::start(640, 480);
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    std::printf("no display\n");
    return 3;
  }
  WNDCLASSW wc{};
  wc.lpfnWndProc = dialogProc;
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = reinterpret_cast<LPCWSTR>(u"PeerDialog");
  RegisterClassW(&wc);
  wc.lpfnWndProc = toolProc;
  wc.lpszClassName = reinterpret_cast<LPCWSTR>(u"PeerTool");
  RegisterClassW(&wc);
  g_dialog = make(0, "PeerDialog", "Display", WS_POPUP | WS_CAPTION | WS_SYSMENU, 100, 80, 360, 260, nullptr, 0);
  g_edit = make(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10, 200, 22, g_dialog, 1);
  g_button = make(0, "BUTTON", "Press", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 220, 10, 80, 24, g_dialog, 2);
  g_combo = make(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL, 10, 45, 150, 120, g_dialog, 3);
  g_list = make(WS_EX_CLIENTEDGE, "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY, 10, 80, 150, 120,
                g_dialog, 4);
  for (int i = 0; i < 6; ++i) SendMessageA(g_combo, CB_ADDSTRING, 0, LPARAM(("Choice " + std::to_string(i)).c_str()));
  for (int i = 0; i < 60; ++i) SendMessageA(g_list, LB_ADDSTRING, 0, LPARAM(("Line " + std::to_string(i)).c_str()));
  DragAcceptFiles(g_dialog, TRUE);
  SendMessageW(g_dialog, WM_SETICON, ICON_BIG, LPARAM(LoadIconW(nullptr, MAKEINTRESOURCEW(32512))));
  ShowWindow(g_dialog, SW_SHOW);
  SetFocus(g_edit);
  g_tool = make(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "PeerTool", "", WS_POPUP | WS_VISIBLE, 400, 60, 80, 60, nullptr, 0);
  printRect("ready", g_dialog);
  printRect("edit", g_edit);
  printRect("button", g_button);
  printRect("combo", g_combo);
  printRect("list", g_list);
  printRect("tool", g_tool);
  std::fflush(stdout);
  return 0;
}

void serve() {

  DWORD mainThread = GetCurrentThreadId();
  std::thread([mainThread] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line == "resume") { // the program is held: answered from here
        {
          std::lock_guard<std::mutex> g(g_lock);
          g_holding = false;
        }
        g_resumed.notify_all();
        std::printf("resumed\n");
        std::fflush(stdout);
        continue;
      }
      {
        std::lock_guard<std::mutex> g(g_lock);
        g_commands.push_back(line);
      }
      PostThreadMessageA(mainThread, kCommand, 0, 0);
      if (line == "quit") break;
    }
  }).detach();

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == kCommand && !msg.hwnd) {
      std::string cmd;
      {
        std::lock_guard<std::mutex> g(g_lock);
        cmd = g_commands.front();
        g_commands.pop_front();
      }
      answer(cmd);
      if (cmd == "hold") {
        std::unique_lock<std::mutex> g(g_lock);
        g_resumed.wait(g, [] { return !g_holding; });
      }
      continue;
    }
    if (msg.message == kAnsweredA && !msg.hwnd) {
      g_keys += '+';
      continue;
    }
    if (msg.message == WM_KEYDOWN && msg.wParam >= 'A' && msg.wParam <= 'Z') {
      g_keys += char(msg.wParam);
      if (msg.wParam == 'A') PostThreadMessageA(mainThread, kAnsweredA, 0, 0);
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}
