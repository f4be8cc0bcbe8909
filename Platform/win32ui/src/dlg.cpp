// Dialogs from templates, the default dialog procedure, modal loops and navigation.
#include "win32_dlg.h"
#include "wm_internal.h"
#include "win32_ctl.h"

#include "win32_error.h"
#include "win32_string.h"
#include "win32_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

// Builds dialog windows from binary templates, runs them modally or modeless, and supplies their
// default message handling and keyboard navigation. The public create calls parse a template,
// create the hidden window and its controls, send WM_INITDIALOG and only then show the result; the
// modal ones go on to a message loop that lasts until EndDialog sets a flag. Per-dialog state
// lives in a map keyed by window handle, filled at creation and erased at WM_NCDESTROY. Since
// almost every message sent here can run program code that destroys the dialog, handles are looked
// up again after such calls.
bool findResourceData(HINSTANCE inst, const void *type, const void *name, bool wide, const uint8_t **data,
                      size_t *size);

namespace wm {
namespace {

// What the dialog manager keeps for a dialog beside its 30 extra bytes.
struct DlgInfo {
  // The font reported by WM_GETFONT; WM_SETFONT replaces it without deleting the earlier one.
  HFONT font = nullptr;
  // The font made from the template: the only one the dialog deletes. A font given later with
  // WM_SETFONT stays its sender's, who may share it with other windows.
  HFONT templateFont = nullptr;
  // Pixels per 4 horizontal and per 8 vertical dialog units, fixed at creation; MapDialogRect
  // converts with them later.
  int baseX = 0, baseY = 0;
  // The button Enter presses when no push button has the focus. DM_SETDEFID changes it.
  WORD defId = IDOK;
  // The control that gets the focus back on the next activation. It may have been destroyed
  // meanwhile, so it is checked with get() before use.
  HWND savedFocus = nullptr;
  // Set by EndDialog, which doesn't destroy the window itself: runModal sees the flag and does
  // that. Creation also tests it, so a dialog ended during WM_INITDIALOG is never shown.
  bool ended = false;
  // Means something only once ended is true; otherwise runModal returns -1.
  INT_PTR result = 0;
  HWND disabledOwner = nullptr; // the owner a modal loop disabled
};

// The map is allocated once and never freed, so windows still destroyed during process exit find
// it intact.
std::map<HWND, DlgInfo> &infos() {
  static auto *m = new std::map<HWND, DlgInfo>;
  return *m;
}

// Returns null for a window that no longer exists and makes a default entry for a live one without
// any. Map entries don't move when others are added, so the pointer stays good until WM_NCDESTROY
// erases the entry; fetch it again after any message that could destroy the dialog.
DlgInfo *info(HWND dlg) {
  Guard g(lock());
  if (!get(dlg)) return nullptr;
  return &infos()[dlg];
}

// Base units of a font: the alphabet's average width and the cell height.
void unitsOf(HFONT font, int &x, int &y) {
  // Without a font the system's base units serve, packed as width in the low word and height in
  // the high word.
  if (!font) {
    LONG u = GetDialogBaseUnits();
    x = LOWORD(u);
    y = HIWORD(u);
    return;
  }
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE s;
  GetTextExtentPoint32A(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &s);
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  DeleteDC(dc);
  // The text holds 52 letters, so this is the width over 52, rounded: 338 pixels give 338 / 26 =
  // 13, then (13 + 1) / 2 = 7, where the exact average is 6.5.
  x = (s.cx / 26 + 1) / 2;
  y = tm.tmHeight;
}

// Template reading, checked against the end of the data.
struct Reader {
  const uint8_t *start, *p, *end;
  bool ok = true;
  // Failure is sticky: after one short read ok stays false and every later read returns 0 or an
  // empty string. The parser can therefore read straight through and test ok once at the end.
  bool need(size_t n) {
    if (!ok || size_t(end - p) < n) ok = false;
    return ok;
  }
  // Copied with memcpy because a field may lie at any address, aligned or not.
  WORD word() {
    if (!need(2)) return 0;
    WORD v;
    memcpy(&v, p, 2);
    p += 2;
    return v;
  }
  DWORD dword() {
    if (!need(4)) return 0;
    DWORD v;
    memcpy(&v, p, 4);
    p += 4;
    return v;
  }
  BYTE byte() {
    if (!need(1)) return 0;
    return *p++;
  }
  // Reads 16-bit units up to a zero, which is consumed but not stored. If the data ends first, the
  // part read so far is returned and ok is false.
  u16 string() {
    u16 s;
    for (;;) {
      WORD c = word();
      if (!ok || c == 0) break;
      s.push_back(char16_t(c));
    }
    return s;
  }
  // a string, or an ordinal (0xFFFF then the number), or nothing (0)
  void stringOrOrdinal(u16 &s, WORD &ordinal) {
    ordinal = 0;
    s.clear();
    if (!need(2)) return;
    // Only peeked at: a string's first character must still be there for string() to read. A first
    // word of 0 goes that way too, giving an empty string and ordinal 0.
    WORD first;
    memcpy(&first, p, 2);
    if (first == 0xFFFF) {
      p += 2;
      ordinal = word();
    } else {
      s = string();
    }
  }
  // Alignment counts from the start of the template, not from the memory address, so the data
  // itself may begin anywhere. Offset 22 skips 2 bytes, offset 24 none.
  void align4() {
    size_t off = size_t(p - start);
    size_t pad = (4 - off % 4) % 4;
    if (need(pad)) p += pad;
  }
};

// One control as the template describes it, with position and size in dialog units. The class and
// the title each come as a string or as an ordinal; the ordinal is 0 when a string was given.
struct ItemTemplate {
  DWORD style = 0, exStyle = 0, helpId = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  u16 cls, title;
  WORD clsOrdinal = 0, titleOrdinal = 0;
  std::vector<uint8_t> data;
};

// The dialog's own part of the template, in dialog units like its items. Both layouts, classic and
// extended, are parsed into this form; fields that the classic layout lacks keep their defaults.
struct Template {
  bool ex = false;
  DWORD style = 0, exStyle = 0, helpId = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  u16 menu, cls, title, face;
  WORD menuOrdinal = 0, clsOrdinal = 0;
  WORD pointSize = 0, weight = FW_NORMAL;
  BYTE italic = 0, charset = DEFAULT_CHARSET;
  std::vector<ItemTemplate> items;
};

// Fills t and returns false if the data ended too early; t may then be partly filled and must not
// be used.
bool parseTemplate(const uint8_t *data, size_t size, Template &t) {
  Reader r{data, data, data + size};
  WORD ver = r.word(), sig = r.word();
  // The first two words only tell the layouts apart. In a classic template they are already the
  // style, so reading starts again from the beginning.
  r.p = data;
  t.ex = ver == 1 && sig == 0xFFFF;
  WORD count;
  if (t.ex) {
    // Steps over the version and signature words again; the extended layout also has the extended
    // style before the style, the reverse of the classic one.
    r.word();
    r.word();
    t.helpId = r.dword();
    t.exStyle = r.dword();
    t.style = r.dword();
  } else {
    t.style = r.dword();
    t.exStyle = r.dword();
  }
  count = r.word();
  t.x = short(r.word());
  t.y = short(r.word());
  t.cx = short(r.word());
  t.cy = short(r.word());
  r.stringOrOrdinal(t.menu, t.menuOrdinal);
  r.stringOrOrdinal(t.cls, t.clsOrdinal);
  t.title = r.string();
  // The font fields are present in the data only with this style bit. Reading them without it
  // would shift everything that follows.
  if (t.style & DS_SETFONT) {
    t.pointSize = r.word();
    if (t.ex) {
      t.weight = r.word();
      t.italic = r.byte();
      t.charset = r.byte();
    }
    t.face = r.string();
  }
  // Testing ok here stops a large count from looping on after the data has run out.
  for (WORD i = 0; i < count && r.ok; ++i) {
    r.align4();
    ItemTemplate it;
    if (t.ex) {
      it.helpId = r.dword();
      it.exStyle = r.dword();
      it.style = r.dword();
    } else {
      it.style = r.dword();
      it.exStyle = r.dword();
    }
    it.x = short(r.word());
    it.y = short(r.word());
    it.cx = short(r.word());
    it.cy = short(r.word());
    // The id is 32 bits wide in the extended layout and 16 in the classic one.
    it.id = t.ex ? r.dword() : r.word();
    r.stringOrOrdinal(it.cls, it.clsOrdinal);
    r.stringOrOrdinal(it.title, it.titleOrdinal);
    WORD extra = r.word();
    // The creation data is stepped over only if all of it is there; otherwise need() marks the
    // whole template as bad.
    if (extra && r.need(extra)) {
      it.data.assign(r.p, r.p + extra);
      r.p += extra;
    }
    t.items.push_back(std::move(it));
  }
  return r.ok;
}

// The predefined class numbers of dialog templates. An unknown number gives an empty name, which
// is then passed to CreateWindowExW as it is.
u16 atomClass(WORD ordinal) {
  switch (ordinal) {
  case 0x80: return u"Button";
  case 0x81: return u"Edit";
  case 0x82: return u"Static";
  case 0x83: return u"ListBox";
  case 0x84: return u"ScrollBar";
  case 0x85: return u"ComboBox";
  default: return u"";
  }
}

LRESULT dialogClassProc(HWND h, UINT m, WPARAM wp, LPARAM lp) { return defDlgProc(h, m, wp, lp, true); }

// Called before each creation, but registers once per process even with several threads. The extra
// window bytes hold the DWLP_ slots that defDlgProc reads, so a dialog window class needs at least
// DLGWINDOWEXTRA of them.
void registerDialogClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSW wc{};
    wc.style = CS_DBLCLKS | CS_SAVEBITS;
    wc.lpfnWndProc = dialogClassProc;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.lpszClassName = u"#32770";
    RegisterClassW(&wc);
  });
}

int scale(int v, int units, int div) { return MulDiv(v, units, div); }

// A resource dialog's initial data (DLGINIT): entries of control id, message, length and
// a narrow string, ending at id 0. The list and combo "add string" messages of the
// classic layout fill those controls before WM_INITDIALOG. Checked against the data's
// size: a damaged block adds what came before the damage.
void applyInitialData(HWND dlg, const uint8_t *p, size_t size) {
  size_t at = 0;
  // An entry header takes 8 bytes. With id 100, message 0x0403, length 4 and the bytes of "One"
  // with its zero, "One" is added to combo box 100 and the next entry starts 12 bytes on.
  while (at + 8 <= size) {
    WORD id = WORD(p[at] | p[at + 1] << 8), msg = WORD(p[at + 2] | p[at + 3] << 8);
    uint32_t len = uint32_t(p[at + 4] | p[at + 5] << 8 | p[at + 6] << 16 | uint32_t(p[at + 7]) << 24);
    if (id == 0) return;
    at += 8;
    // at is never beyond size here, so the subtraction can't wrap, as at + len could.
    if (len > size - at) return;
    std::string text(reinterpret_cast<const char *>(p + at), len);
    // Cuts the text at its first zero, since the stored length may include the terminator.
    text.resize(strnlen(text.c_str(), text.size()));
    at += len;
    // Other messages give 0: the entry is skipped, but its bytes have already been stepped over,
    // so the following ones are still read correctly.
    UINT add = msg == 0x0401 ? LB_ADDSTRING : (msg == 0x0403 || msg == 0x1234) ? CB_ADDSTRING : 0;
    if (add) SendDlgItemMessageA(dlg, id, add, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

// The work area of the owner's monitor (the primary one without an owner).
RECT workAreaOf(HWND owner) {
  MONITORINFO mi{sizeof mi, {}, {}, 0};
  if (!GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY), &mi))
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &mi.rcWork, 0);
  return mi.rcWork;
}

HFONT templateFont(const Template &t, LONG height) {
  LOGFONTW lf{};
  // Callers pass a negative height, which asks for a character height rather than a cell height.
  lf.lfHeight = height;
  lf.lfWeight = t.weight ? t.weight : FW_NORMAL;
  lf.lfItalic = t.italic;
  lf.lfCharSet = t.charset;
  // A face name is cut to 31 characters; the zeroed structure supplies the terminator.
  size_t n = std::min<size_t>(t.face.size(), LF_FACESIZE - 1);
  memcpy(lf.lfFaceName, t.face.data(), n * sizeof(WCHAR));
  return CreateFontIndirectW(&lf);
}

// The template's font, measured. Where the face standing in for the template's is wider than the
// one it was laid out with, so that the client area would not fit the work area, the font steps
// down a pixel at a time, to 6 points at the least: every control and its text shrink together,
// and the dialog's controls stay on the screen.
HFONT fittingFont(const Template &t, const RECT &work, int &bx, int &by) {
  // Points become pixels at 96 dpi: 8 points give 11, and the 6-point floor is 8, so heights 11,
  // 10, 9 and 8 are tried. A template that asks for less than the floor gets its own size and no
  // steps.
  const LONG wanted = MulDiv(t.pointSize, 96, 72), smallest = std::min<LONG>(wanted, MulDiv(6, 96, 72));
  for (LONG height = wanted;; --height) {
    HFONT font = templateFont(t, -height);
    unitsOf(font, bx, by);
    const bool fits = scale(t.cx, bx, 4) <= work.right - work.left && scale(t.cy, by, 8) <= work.bottom - work.top;
    // The last font is returned even if the dialog still doesn't fit. bx and by always belong to
    // the returned font; if it couldn't be made, they are the system's base units.
    if (fits || height <= smallest || !font) return font;
    DeleteObject(font);
  }
}

// Returns the finished dialog, or null if the template is bad, a window can't be created, or a
// handler destroyed the dialog on the way. initData fills lists before WM_INITDIALOG; narrow marks
// the dialog and its controls as made through an A function.
HWND createFromTemplate(HINSTANCE inst, const uint8_t *data, size_t size, HWND parent, DLGPROC proc, LPARAM param,
                        bool modal, HWND *disabledOwner, const uint8_t *initData = nullptr, size_t initSize = 0,
                        bool narrow = false) {
  win32ui::startup();
  registerDialogClass();
  Template t;
  if (!data || !parseTemplate(data, size, t)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  DWORD style = t.style, exStyle = t.exStyle;
  if (style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;
  // A system-modal dialog stays above every other window.
  if (style & DS_SYSMODAL) exStyle |= WS_EX_TOPMOST;
  // A dialog used as a page inside another loses its caption, and the control-parent style lets
  // controls() step into it, so Tab reaches its children.
  if (style & DS_CONTROL) {
    style &= ~(WS_CAPTION | WS_SYSMENU);
    exStyle |= WS_EX_CONTROLPARENT;
  }
  HWND owner = parent;
  // A child window can't own a popup, so its top-level window takes its place. That is also the
  // window a modal dialog disables, and the one the template's position counts from.
  if (!(style & WS_CHILD) && owner && get(owner)) owner = GetAncestor(owner, GA_ROOT);
  HFONT font = nullptr;
  int bx, by;
  if (!(t.style & DS_SETFONT))
    unitsOf(nullptr, bx, by);
  else if (style & WS_CHILD)
    unitsOf(font = templateFont(t, -MulDiv(t.pointSize, 96, 72)), bx, by);
  else
    font = fittingFont(t, workAreaOf(owner), bx, by);
  // Template sizes are for the client area, so the frame is added afterwards. With base units 6
  // and 13, 200 by 80 units become 300 by 130 pixels.
  RECT r{0, 0, scale(t.cx, bx, 4), scale(t.cy, by, 8)};
  AdjustWindowRectEx(&r, style & ~WS_VISIBLE, FALSE, exStyle);
  int w = r.right - r.left, h = r.bottom - r.top;
  POINT pos{scale(t.x, bx, 4), scale(t.y, by, 8)};
  if (!(style & WS_CHILD)) {
    if (style & DS_CENTER) {
      // on the work area of the owner's monitor
      RECT work = workAreaOf(owner);
      pos.x = work.left + (work.right - work.left - w) / 2;
      pos.y = work.top + (work.bottom - work.top - h) / 2;
    } else if (!(style & DS_ABSALIGN) && owner) {
      ClientToScreen(owner, &pos);
    }
    pos.x += r.left - r.left; // the template places the client area's corner
    // moved onto the work area where it would stick out (its close box, its right-hand controls)
    RECT work = workAreaOf(owner);
    // The outer max wins when the dialog is larger than the work area: at width 900 on an area
    // from 0 to 800, min gives at most -100 and max brings it back to 0, keeping the top left
    // corner in view.
    pos.x = std::max<LONG>(work.left, std::min<LONG>(pos.x, work.right - w));
    pos.y = std::max<LONG>(work.top, std::min<LONG>(pos.y, work.bottom - h));
  }
  u16 cls = !t.cls.empty() ? t.cls : (t.clsOrdinal ? atomClass(t.clsOrdinal) : u16(u"#32770"));
  // Created without WS_VISIBLE, so that the user doesn't see the controls appear one by one; the
  // template's own visible bit is acted on at the end.
  HWND dlg = CreateWindowExW(exStyle, reinterpret_cast<LPCWSTR>(cls.c_str()), reinterpret_cast<LPCWSTR>(t.title.c_str()),
                             style & ~WS_VISIBLE, pos.x, pos.y, w, h, owner, nullptr, inst,
                             reinterpret_cast<LPVOID>(param));
  if (!dlg) {
    // No entry owns the font yet. Once templateFont is set below, WM_NCDESTROY deletes it instead.
    if (font) DeleteObject(font);
    return nullptr;
  }
  {
    Guard g(lock());
    get(dlg)->dialog = true;
    DlgInfo &di = infos()[dlg];
    di.font = font;
    di.templateFont = font;
    di.baseX = bx;
    di.baseY = by;
  }
  if (narrow) {
    Guard g(lock());
    get(dlg)->narrow = true;
  }
  // the template's menu is attached; the window draws no bar for it
  if (!t.menu.empty() || t.menuOrdinal)
    SetMenu(dlg, LoadMenuW(inst, t.menu.empty() ? MAKEINTRESOURCEW(t.menuOrdinal)
                                                : reinterpret_cast<LPCWSTR>(t.menu.c_str())));
  // Set only now, so the dialog procedure doesn't see the messages of the window's creation;
  // WM_SETFONT is the first one sent to it from here.
  SetWindowLongPtrW(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  if (font) SendMessageW(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  if (!get(dlg)) return nullptr;
  for (const ItemTemplate &it : t.items) {
    u16 icls = !it.cls.empty() ? it.cls : atomClass(it.clsOrdinal);
    u16 title = it.title;
    // An ordinal title travels as two characters, 0xFFFF and the number: for 101, the string is
    // 0xFFFF, 101.
    if (it.titleOrdinal) title = u16(1, char16_t(0xFFFF)) + char16_t(it.titleOrdinal);
    // Points into the parsed template, which goes away when this function returns: a control must
    // use or copy the data while it is being created.
    LPVOID create = it.data.empty() ? nullptr : const_cast<uint8_t *>(it.data.data());
    HWND c = CreateWindowExW(it.exStyle | WS_EX_NOPARENTNOTIFY, reinterpret_cast<LPCWSTR>(icls.c_str()),
                             reinterpret_cast<LPCWSTR>(title.c_str()), it.style | WS_CHILD, scale(it.x, bx, 4),
                             scale(it.y, by, 8), scale(it.cx, bx, 4), scale(it.cy, by, 8), dlg,
                             reinterpret_cast<HMENU>(uintptr_t(it.id)), inst, create);
    // Creating a control runs message handlers, which may have destroyed the dialog and this
    // control with it.
    if (!get(dlg)) return nullptr;
    if (!c) {
      // With this style a control that can't be created is left out; without it the whole dialog
      // fails.
      if (t.style & DS_NOFAILCREATE) continue;
      DestroyWindow(dlg);
      return nullptr;
    }
    if (narrow) {
      Guard g(lock());
      get(c)->narrow = true;
    }
    if (font) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  }
  // the default id is the first default push button of the template (IDOK without one)
  for (const ItemTemplate &it : t.items) {
    u16 icls = !it.cls.empty() ? fold(it.cls) : fold(atomClass(it.clsOrdinal));
    // The low four bits of a button's style are its type; the rest are flags that must not disturb
    // the comparison.
    if (icls == u"BUTTON" && (it.style & 0x0F) == BS_DEFPUSHBUTTON) {
      if (DlgInfo *di = info(dlg)) di->defId = WORD(it.id);
      break;
    }
  }
  // a modal dialog's owner is disabled before the dialog starts
  if (modal && owner && IsWindowEnabled(owner)) {
    EnableWindow(owner, FALSE);
    if (DlgInfo *di = info(dlg)) di->disabledOwner = owner;
    if (disabledOwner) *disabledOwner = owner;
  }
  if (initData) applyInitialData(dlg, initData, initSize);
  if (!get(dlg)) return nullptr;
  HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
  // A nonzero answer asks for the focus to go to the first tab stop; zero means the procedure has
  // placed the focus itself.
  LRESULT focus = SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  if (!get(dlg)) return nullptr;
  DlgInfo *di = info(dlg);
  if (focus && first && get(first) && di && !di->ended) {
    SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
  }
  if (!get(dlg)) return nullptr;
  di = info(dlg);
  // the control that has the focus now keeps it when the dialog is activated
  if (HWND f = GetFocus(); di && f && IsChild(dlg, f)) di->savedFocus = f;
  if ((t.style & WS_VISIBLE) && di && !di->ended) {
    ShowWindow(dlg, SW_SHOWNORMAL);
    if (style & DS_SETFOREGROUND) SetForegroundWindow(dlg);
  }
  return dlg;
}

// Runs the dialog until it ends, then destroys it and returns EndDialog's value. A null dialog, a
// WM_QUIT or a dialog destroyed without EndDialog all give -1.
INT_PTR runModal(HWND dlg) {
  if (!dlg) return -1;
  DlgInfo *di = info(dlg);
  // A modal dialog is shown even if its template lacks WS_VISIBLE, unless it has already ended.
  if (di && !di->ended && !IsWindowVisible(dlg)) ShowWindow(dlg, SW_SHOWNORMAL);
  MSG msg;
  for (;;) {
    di = info(dlg);
    // ends when EndDialog ran, or when the dialog (or its owner with it) was destroyed
    if (!di || di->ended) break;
    BOOL r = GetMessageW(&msg, nullptr, 0, 0);
    if (r == 0) {
      // The quit message was meant for the program's outer loop, so it is posted again with its
      // exit code before this loop ends.
      PostQuitMessage(int(msg.wParam));
      break;
    }
    if (!get(dlg)) break;
    if (!IsDialogMessageW(dlg, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  INT_PTR result = -1;
  HWND disabled = nullptr;
  {
    Guard g(lock());
    auto it = infos().find(dlg);
    // The result is copied out before DestroyWindow, because WM_NCDESTROY erases the entry. After
    // EndDialog disabledOwner is already null, so the owner is enabled here only when the loop
    // stopped another way.
    if (it != infos().end() && get(dlg)) {
      result = it->second.ended ? it->second.result : -1;
      disabled = it->second.disabledOwner;
      it->second.disabledOwner = nullptr;
    }
  }
  if (disabled && get(disabled)) EnableWindow(disabled, TRUE);
  if (get(dlg)) DestroyWindow(dlg);
  return result;
}

// True for push buttons, whether default or not. Standard check boxes and radio buttons report
// neither flag.
bool isButtonCode(LRESULT code) { return code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON); }

// Controls in tab order: children in order, entering WS_EX_CONTROLPARENT children.
void controls(HWND parent, std::vector<HWND> &out) {
  std::vector<HWND> kids;
  {
    Guard g(lock());
    Wnd *p = get(parent);
    if (!p) return;
    for (Wnd *c : p->children) kids.push_back(c->handle);
  }
  for (HWND k : kids) {
    Wnd *c = get(k);
    if (!c) continue;
    if ((c->exStyle & WS_EX_CONTROLPARENT) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED)) controls(k, out);
    else out.push_back(k);
  }
}

// Looks at the window's own style only, not at its parents'; controls() already leaves out what
// lies in hidden or disabled containers.
bool usable(HWND h) {
  Wnd *w = get(h);
  return w && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED);
}

void setDefaultLook(HWND dlg, HWND newFocus) {
  // a focused push button draws as the default; elsewhere the default id's button does
  DlgInfo *di = info(dlg);
  if (!di) return;
  std::vector<HWND> all;
  controls(dlg, all);
  HWND defBtn = GetDlgItem(dlg, di->defId);
  bool focusIsButton = newFocus && IsChild(dlg, newFocus) && isButtonCode(SendMessageW(newFocus, WM_GETDLGCODE, 0, 0));
  for (HWND c : all) {
    LRESULT code = SendMessageW(c, WM_GETDLGCODE, 0, 0);
    if (!isButtonCode(code)) continue;
    bool shouldBeDefault = focusIsButton ? c == newFocus : c == defBtn;
    bool isDefault = code & DLGC_DEFPUSHBUTTON;
    // Only buttons whose look is wrong get the message, which saves the others a redraw. With OK
    // as the default id and the focus on Help, Help turns default and OK plain; once the focus is
    // in an edit, they change back.
    if (shouldBeDefault != isDefault)
      SendMessageW(c, BM_SETSTYLE, shouldBeDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  }
}

// The common way to move the focus inside a dialog. Controls that support a selection, such as
// edits, get all their text selected, so typing replaces it, and the default button's look follows
// the focus.
void focusControl(HWND dlg, HWND ctl) {
  if (!ctl) return;
  LRESULT code = SendMessageW(ctl, WM_GETDLGCODE, 0, 0);
  SetFocus(ctl);
  if (code & DLGC_HASSETSEL) SendMessageW(ctl, EM_SETSEL, 0, -1);
  setDefaultLook(dlg, ctl);
}

// Sends the command even if the dialog has no control with this id, with a null handle then:
// Escape reports IDCANCEL in a dialog without a Cancel button.
void pressCommand(HWND dlg, int id) {
  HWND ctl = GetDlgItem(dlg, id);
  if (ctl && !IsWindowEnabled(ctl)) return; // a disabled button takes no key
  SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(ctl));
}

// want must already be upper case. Only the first single "&" counts and a doubled one is a
// literal: in "Save && E&xit" the letter is X.
bool hasMnemonic(HWND c, WCHAR want) {
  WCHAR text[256];
  GetWindowTextW(c, text, 256);
  for (size_t i = 0; text[i]; ++i) {
    if (text[i] != u'&') continue;
    if (text[i + 1] == u'&') {
      ++i;
      continue;
    }
    return towupper(text[i + 1]) == want;
  }
  return false;
}

// The controls whose text has "&c" for the character, the first one after the focus
// first: a letter that several controls share moves on to the next of them each time.
std::vector<HWND> mnemonicControls(HWND dlg, WCHAR ch) {
  std::vector<HWND> all;
  controls(dlg, all);
  WCHAR want = towupper(ch);
  std::vector<HWND> found;
  size_t start = 0;
  HWND focus = GetFocus();
  for (size_t i = 0; i < all.size(); ++i) {
    if (usable(all[i]) && hasMnemonic(all[i], want)) found.push_back(all[i]);
    // Counts the matches up to and including the focused control, so the rotation begins just
    // after it. If A, B and C all match and B has the focus, start is 2 and the order is C, A, B.
    // With the focus on C, 3 % 3 leaves A first. The max avoids dividing by zero when nothing
    // matches.
    if (all[i] == focus) start = found.size();
  }
  std::rotate(found.begin(), found.begin() + long(start % std::max<size_t>(found.size(), 1)), found.end());
  return found;
}
} // namespace

// The dialog procedure goes first; if it returns 0 the default handling below runs. A nonzero
// return means the message was handled, and the real result is then taken from DWLP_MSGRESULT,
// apart from the messages listed, whose return value is itself the result.
LRESULT defDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dlg, DWLP_DLGPROC));
  if (proc) {
    // Cleared so that a procedure that returns TRUE without setting a result gives 0. The slot is
    // shared by all messages of the dialog, so a procedure should set it just before it returns: a
    // message nested inside clears it again.
    SetWindowLongPtrW(dlg, DWLP_MSGRESULT, 0);
    INT_PTR r = proc(dlg, msg, wp, lp);
    // A destroyed dialog has no result slot left to read.
    if (!get(dlg)) return r;
    if (r) {
      switch (msg) {
      case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
      case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC: case WM_INITDIALOG:
        return r;
      default:
        return GetWindowLongPtrW(dlg, DWLP_MSGRESULT);
      }
    }
  }
  switch (msg) {
  case WM_INITDIALOG:
    return 0;
  case WM_ERASEBKGND: {
    // the background the dialog asks itself for, as its controls do
    auto brush = reinterpret_cast<HBRUSH>(SendMessageW(dlg, WM_CTLCOLORDLG, wp, reinterpret_cast<LPARAM>(dlg)));
    if (!brush) brush = GetSysColorBrush(COLOR_3DFACE);
    RECT r;
    GetClientRect(dlg, &r);
    FillRect(reinterpret_cast<HDC>(wp), &r, brush);
    return 1;
  }
  case WM_SETFONT:
    if (DlgInfo *di = info(dlg)) di->font = reinterpret_cast<HFONT>(wp);
    return 0;
  case WM_GETFONT: {
    DlgInfo *di = info(dlg);
    return di ? reinterpret_cast<LRESULT>(di->font) : 0;
  }
  case DM_GETDEFID: {
    DlgInfo *di = info(dlg);
    return di ? MAKELONG(di->defId, DC_HASDEFID) : 0;
  }
  case DM_SETDEFID:
    if (DlgInfo *di = info(dlg)) {
      di->defId = WORD(wp);
      setDefaultLook(dlg, GetFocus());
    }
    return TRUE;
  case WM_NEXTDLGCTL: {
    // With a nonzero low word in lp, wp is the control to focus; otherwise wp is a direction,
    // where nonzero means the previous tab stop.
    HWND target = LOWORD(lp) ? reinterpret_cast<HWND>(wp) : GetNextDlgTabItem(dlg, GetFocus(), wp != 0);
    focusControl(dlg, target);
    return 0;
  }
  case WM_ACTIVATE:
    if (LOWORD(wp) == WA_INACTIVE) {
      // The focus is remembered only if it lies inside this dialog, so a focus elsewhere doesn't
      // overwrite the saved control.
      HWND f = GetFocus();
      if (DlgInfo *di = info(dlg))
        if (f && IsChild(dlg, f)) di->savedFocus = f;
    } else {
      DlgInfo *di = info(dlg);
      HWND f = di && di->savedFocus && get(di->savedFocus) && IsChild(dlg, di->savedFocus)
                   ? di->savedFocus
                   : GetNextDlgTabItem(dlg, nullptr, FALSE);
      if (f) focusControl(dlg, f);
      else SetFocus(dlg);
    }
    return 0;
  // The dialog doesn't keep the focus for itself if it has a control to pass it to; without any
  // tab stop or saved control it stays where it is.
  case WM_SETFOCUS: {
    DlgInfo *di = info(dlg);
    HWND f = di && di->savedFocus && get(di->savedFocus) ? di->savedFocus : GetNextDlgTabItem(dlg, nullptr, FALSE);
    if (f && f != dlg) focusControl(dlg, f);
    return 0;
  }
  case WM_CLOSE:
    // Closing acts as Cancel and destroys nothing: the dialog procedure decides what IDCANCEL
    // does, and a disabled Cancel button makes the close box do nothing.
    pressCommand(dlg, IDCANCEL);
    return 0;
  case WM_NCDESTROY: {
    Guard g(lock());
    // Looked up with find, not info(), which would make an entry if there were none. After the
    // erase, pointers from info() for this dialog are invalid.
    auto it = infos().find(dlg);
    if (it != infos().end()) {
      if (it->second.templateFont) DeleteObject(it->second.templateFont);
      infos().erase(it);
    }
    return defWindowProc(dlg, msg, wp, lp, unicode);
  }
  default:
    return defWindowProc(dlg, msg, wp, lp, unicode);
  }
}

} // namespace wm

using namespace wm;

HWND CreateDialogIndirectParamW(HINSTANCE inst, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc, LPARAM param) {
  // a template in memory carries no size: its own counts bound what is read
  return createFromTemplate(inst, reinterpret_cast<const uint8_t *>(tmpl), 1u << 20, parent, proc, param, false, nullptr);
}
// The template is read exactly as in the W version, with 16-bit strings; only the narrow mark
// differs.
HWND CreateDialogIndirectParamA(HINSTANCE inst, LPCDLGTEMPLATEA tmpl, HWND parent, DLGPROC proc, LPARAM param) {
  return createFromTemplate(inst, reinterpret_cast<const uint8_t *>(tmpl), 1u << 20, parent, proc, param, false, nullptr,
                            nullptr, 0, true);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE inst, LPCDLGTEMPLATEW tmpl, HWND owner, DLGPROC proc, LPARAM param) {
  // No null check is needed, since runModal answers -1 for a null dialog.
  HWND dlg = createFromTemplate(inst, reinterpret_cast<const uint8_t *>(tmpl), 1u << 20, owner, proc, param, true,
                                nullptr);
  return runModal(dlg);
}
INT_PTR DialogBoxIndirectParamA(HINSTANCE inst, LPCDLGTEMPLATEA tmpl, HWND owner, DLGPROC proc, LPARAM param) {
  HWND dlg = createFromTemplate(inst, reinterpret_cast<const uint8_t *>(tmpl), 1u << 20, owner, proc, param, true,
                                nullptr, nullptr, 0, true);
  return runModal(dlg);
}

namespace {
// Predefined resource types are small numbers carried in the pointer, not addresses to read from.
const void *RT_DIALOG_ID = reinterpret_cast<const void *>(uintptr_t(5));
const void *RT_DLGINIT_ID = reinterpret_cast<const void *>(uintptr_t(240));
// Finds the template and the initial data under the same name. The dialog must exist; the initial
// data is optional, and without it the lists simply start empty.
HWND dialogFromResource(HINSTANCE inst, const void *name, bool wide, HWND parent, DLGPROC proc, LPARAM param,
                        bool modal) {
  const uint8_t *data = nullptr;
  size_t size = 0;
  if (!findResourceData(inst, RT_DIALOG_ID, name, wide, &data, &size)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const uint8_t *init = nullptr;
  size_t initSize = 0;
  if (!findResourceData(inst, RT_DLGINIT_ID, name, wide, &init, &initSize)) init = nullptr;
  return createFromTemplate(inst, data, size, parent, proc, param, modal, nullptr, init, initSize, !wide);
}
} // namespace

HWND CreateDialogParamW(HINSTANCE inst, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  return dialogFromResource(inst, name, true, parent, proc, param, false);
}
HWND CreateDialogParamA(HINSTANCE inst, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  return dialogFromResource(inst, name, false, parent, proc, param, false);
}
// Returns -1 if the dialog can't be created, so a procedure that ends its dialog with -1 can't be
// told apart from a failure.
INT_PTR DialogBoxParamW(HINSTANCE inst, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  HWND dlg = dialogFromResource(inst, name, true, owner, proc, param, true);
  return dlg ? runModal(dlg) : -1;
}
INT_PTR DialogBoxParamA(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  HWND dlg = dialogFromResource(inst, name, false, owner, proc, param, true);
  return dlg ? runModal(dlg) : -1;
}

// Marks the dialog as ended and hides it; runModal destroys it once control is back in the loop. A
// modeless dialog is therefore only hidden and still needs DestroyWindow.
BOOL EndDialog(HWND dlg, INT_PTR result) {
  DlgInfo *di = info(dlg);
  if (!di) return FALSE;
  di->ended = true;
  di->result = result;
  // Copied and cleared before the calls below, which send messages: di isn't used after them, and
  // runModal won't enable the owner a second time.
  HWND owner = di->disabledOwner;
  di->disabledOwner = nullptr;
  // the owner is enabled before the dialog goes, so that activation returns to it
  if (owner && get(owner)) EnableWindow(owner, TRUE);
  if (get(dlg) && IsWindowVisible(dlg))
    SetWindowPos(dlg, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (get(dlg) && GetActiveWindow() == dlg && owner && get(owner)) SetActiveWindow(owner);
  PostMessageW(dlg, WM_NULL, 0, 0); // wakes the modal loop
  return TRUE;
}

LRESULT DefDlgProcW(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) { return defDlgProc(dlg, msg, wParam, lParam, true); }
LRESULT DefDlgProcA(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  return defDlgProc(dlg, msg, wParam, lParam, false);
}

// Wraps around at both ends. A null ctl gives the first or the last tab stop, and a dialog without
// any tab stop returns ctl unchanged.
HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) {
  std::vector<HWND> all;
  controls(dlg, all);
  std::vector<HWND> stops;
  for (HWND c : all)
    if (usable(c) && (GetWindowLongW(c, GWL_STYLE) & WS_TABSTOP)) stops.push_back(c);
  if (stops.empty()) return ctl;
  auto it = ctl ? std::find(stops.begin(), stops.end(), ctl) : stops.end();
  if (it == stops.end()) {
    if (!ctl) return previous ? stops.back() : stops.front();
    // a control without a tab stop: go from its place in the full order
    auto pos = std::find(all.begin(), all.end(), ctl);
    if (pos == all.end()) return previous ? stops.back() : stops.front();
    size_t n = all.size(), i = size_t(pos - all.begin());
    for (size_t k = 1; k <= n; ++k) {
      // Adding n before subtracting keeps the unsigned index from going below zero: from place 0
      // of 5 the previous one is (0 + 5 - 1) % 5 = 4. Labels depend on this search, as they have
      // no tab stop but lie before the control they name.
      HWND c = all[previous ? (i + n - k) % n : (i + k) % n];
      if (std::find(stops.begin(), stops.end(), c) != stops.end()) return c;
    }
    return ctl;
  }
  size_t n = stops.size(), i = size_t(it - stops.begin());
  return stops[previous ? (i + n - 1) % n : (i + 1) % n];
}

HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous) {
  std::vector<HWND> all;
  controls(dlg, all);
  // A null ctl, or one that isn't in the dialog's order, is returned as it is.
  auto pos = std::find(all.begin(), all.end(), ctl);
  if (pos == all.end()) return ctl;
  size_t i = size_t(pos - all.begin());
  // the group runs from a WS_GROUP control to the next one
  size_t start = i;
  while (start > 0 && !(GetWindowLongW(all[start], GWL_STYLE) & WS_GROUP)) --start;
  size_t end = i + 1;
  while (end < all.size() && !(GetWindowLongW(all[end], GWL_STYLE) & WS_GROUP)) ++end;
  size_t n = end - start;
  for (size_t k = 1; k < n; ++k) {
    // Moves in a circle within the group. For places 2 to 4, next from 4 is 2 + (2 + 1) % 3 = 2,
    // and previous from 2 is 2 + (0 + 3 - 1) % 3 = 4. Hidden and disabled controls are passed
    // over.
    size_t j = previous ? start + (i - start + n - k) % n : start + (i - start + k) % n;
    if (usable(all[j])) return all[j];
  }
  return ctl;
}

// Converts dialog units to pixels with the units measured at creation: with base units 6 and 13, x
// = 40 becomes 60 and y = 16 becomes 26.
BOOL MapDialogRect(HWND dlg, LPRECT rect) {
  DlgInfo *di = info(dlg);
  if (!di || !rect) return FALSE;
  rect->left = MulDiv(rect->left, di->baseX, 4);
  rect->right = MulDiv(rect->right, di->baseX, 4);
  rect->top = MulDiv(rect->top, di->baseY, 8);
  rect->bottom = MulDiv(rect->bottom, di->baseY, 8);
  return TRUE;
}

namespace {
// TRUE means the message is finished with, either used for navigation or dispatched here, so the
// caller must not dispatch it again. FALSE is for messages of windows outside the dialog.
BOOL isDialogMessage(HWND dlg, LPMSG msg) {
  if (!msg || !get(dlg)) return FALSE;
  if (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd)) return FALSE;
  if (msg->message == WM_KEYDOWN || msg->message == WM_CHAR || msg->message == WM_SYSCHAR) {
    // The message itself is passed along, so a control can claim one key and leave the others to
    // the dialog.
    LRESULT code = SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    if (!get(dlg)) return TRUE;
    bool wantsAll = code & DLGC_WANTALLKEYS;
    if (msg->message == WM_KEYDOWN && !wantsAll) {
      HWND focus = GetFocus();
      switch (msg->wParam) {
      case VK_TAB:
        // Leaving the switch sends the key on to the control through the dispatch at the end.
        if (code & DLGC_WANTTAB) break;
        SendMessageW(dlg, WM_NEXTDLGCTL, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, 0);
        return TRUE;
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN: {
        if (code & DLGC_WANTARROWS) break;
        HWND next = GetNextDlgGroupItem(dlg, focus, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
        if (next && next != focus) {
          focusControl(dlg, next);
          // An arrow key within a group of radio buttons also selects the one it reaches.
          if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessageW(next, BM_CLICK, 0, 0);
        }
        return TRUE;
      }
      case VK_RETURN: {
        int id = LOWORD(SendMessageW(dlg, DM_GETDEFID, 0, 0));
        // A focused push button takes Enter in place of the default button; from any other control
        // the default id is used.
        if (focus && IsChild(dlg, focus) && isButtonCode(code)) id = GetDlgCtrlID(focus);
        pressCommand(dlg, id);
        return TRUE;
      }
      case VK_ESCAPE:
        pressCommand(dlg, IDCANCEL);
        return TRUE;
      default:
        break;
      }
    }
    // Alt with a letter is always tried as a mnemonic, a plain letter only if the control doesn't
    // take characters itself. An Alt letter without a match is dispatched as usual, unlike a plain
    // one.
    if ((msg->message == WM_CHAR && !(code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS))) || msg->message == WM_SYSCHAR) {
      std::vector<HWND> matches = mnemonicControls(dlg, WCHAR(msg->wParam));
      if (!matches.empty()) {
        HWND target = matches.front();
        LRESULT tcode = SendMessageW(target, WM_GETDLGCODE, 0, 0);
        if (tcode & DLGC_STATIC) {
          // a label moves the focus to the control after it
          HWND next = GetNextDlgTabItem(dlg, target, FALSE);
          if (next) focusControl(dlg, next);
        } else if (tcode & DLGC_BUTTON || isButtonCode(tcode)) {
          // a button whose letter others share only takes the focus: the user goes on
          focusControl(dlg, target);
          if (matches.size() == 1) SendMessageW(target, BM_CLICK, 0, 0);
        } else {
          focusControl(dlg, target);
        }
        return TRUE;
      }
      if (msg->message == WM_CHAR) return TRUE; // a character no control wants goes nowhere
    }
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}
} // namespace

BOOL IsDialogMessageW(HWND dlg, LPMSG msg) { return isDialogMessage(dlg, msg); }
BOOL IsDialogMessageA(HWND dlg, LPMSG msg) { return isDialogMessage(dlg, msg); }

// A missing control gives 0, the same as a control that answers 0.
LRESULT SendDlgItemMessageW(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SendMessageW(c, msg, wp, lp) : 0;
}
LRESULT SendDlgItemMessageA(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SendMessageA(c, msg, wp, lp) : 0;
}
BOOL SetDlgItemTextW(HWND dlg, int id, LPCWSTR text) { return SetWindowTextW(GetDlgItem(dlg, id), text); }
BOOL SetDlgItemTextA(HWND dlg, int id, LPCSTR text) { return SetWindowTextA(GetDlgItem(dlg, id), text); }
UINT GetDlgItemTextW(HWND dlg, int id, LPWSTR text, int count) {
  // Emptied first, so the buffer holds a valid string even if no text is copied.
  if (text && count > 0) text[0] = 0;
  return UINT(GetWindowTextW(GetDlgItem(dlg, id), text, count));
}
UINT GetDlgItemTextA(HWND dlg, int id, LPSTR text, int count) {
  if (text && count > 0) text[0] = 0;
  return UINT(GetWindowTextA(GetDlgItem(dlg, id), text, count));
}
// The same bits give different text: 0xFFFFFFFF is written as -1 when signed and 4294967295
// otherwise. Either form fits in 16 characters.
BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned) {
  char buf[16];
  snprintf(buf, sizeof buf, isSigned ? "%d" : "%u", isSigned ? int(value) : value);
  return SetDlgItemTextA(dlg, id, buf);
}
UINT GetDlgItemInt(HWND dlg, int id, BOOL *ok, BOOL isSigned) {
  char buf[32];
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  char *end = nullptr;
  // strtoll sets errno on overflow but never clears it, so an old error would spoil the test.
  errno = 0;
  long long v = strtoll(buf, &end, 10);
  // The whole text must be a number within the range asked for: "12a" and an empty text fail, and
  // "-5" passes only when signed, coming back as the same 32 bits. Failure returns 0, so only ok
  // tells it from a real 0.
  bool good = end != buf && *end == 0 && errno == 0 && (isSigned ? (v >= INT32_MIN && v <= INT32_MAX) : (v >= 0 && v <= UINT32_MAX));
  if (ok) *ok = good;
  return good ? UINT(v) : 0;
}
BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
  SendDlgItemMessageW(dlg, id, BM_SETCHECK, check, 0);
  return TRUE;
}
// A missing button counts as unchecked, since the result is then 0.
UINT IsDlgButtonChecked(HWND dlg, int id) { return UINT(SendDlgItemMessageW(dlg, id, BM_GETCHECK, 0, 0)); }

// If check lies outside the range, every button in it ends up unchecked; ids without a control are
// skipped.
BOOL CheckRadioButton(HWND dlg, int first, int last, int check) {
  // every button of the range is told, checked or not, in id order
  for (int id = first; id <= last; ++id)
    if (HWND b = GetDlgItem(dlg, id)) SendMessageW(b, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}
