// NEB_CInkTextInput: the edit pane, its layout and what it passes on to its parent.
#include "NEB_CInkTextInput.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

// Combines a text edit control with an optional pane for handwriting, whose strokes can be saved
// as a bitmap file. WM_CREATE makes the edit control and tries to set up the ink objects; if that
// fails, the window works as a plain edit pane. m_bInkAvailable says whether the ink objects may
// be used, m_bInkMode whether the pane is shown, and layout() divides the client area accordingly.
// Stroke messages from the pane stop and start a timer that leads to recognizeInk, while text
// changes and keys go on to the parent. releaseInk undoes the set-up and can run repeatedly.
BEGIN_MESSAGE_MAP(NEB_CInkTextInput, CWnd)
END_MESSAGE_MAP()

namespace {
// Pictures larger than this are not made: their memory would be the user's whole machine.
const int64_t kMaxPixels = 64ll * 1024 * 1024;
// The background the caller leaves to the window colour.
const COLORREF kNoColour = 0xFF000000;

// Clearing the pointer makes a second release do nothing, which releaseInk relies on when both
// WM_DESTROY and the destructor call it.
template <class Interface> void releaseOf(Interface *&object) {
  if (object) object->Release();
  object = nullptr;
}

// Requests outside 1 to 24 take the screen's depth, and the result is rounded up to 16, 24 or 32:
// 8 becomes 16, 18 becomes 24, and 0 on a 32-bit screen becomes 32. A request for 32 on a 16-bit
// screen also gives 16.
int fileBits(int requested, int screenBits) {
  int bits = requested >= 1 && requested <= 24 ? requested : screenBits;
  if (bits < 16) return 16;
  if (bits > 16 && bits < 24) return 24;
  return bits > 24 ? 32 : bits;
}

// Low byte first, as bitmap files need it: 0x1234 is stored as 34 12.
void put16(std::vector<uint8_t> &out, unsigned value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}
void put32(std::vector<uint8_t> &out, uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// One pixel (0x00RRGGBB) in the file's depth, appended.
void putPixel(std::vector<uint8_t> &out, uint32_t pixel, int bits) {
  const unsigned r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  if (bits == 16) {
    // Five bits per colour with the top bit clear: r = 255, g = 128, b = 0 gives 31 << 10 | 16 <<
    // 5 | 0 = 0x7E00.
    put16(out, ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
    return;
  }
  out.push_back(uint8_t(b));
  out.push_back(uint8_t(g));
  out.push_back(uint8_t(r));
  if (bits == 32) out.push_back(0);
}

// Replaces the file at path. The old one is removed first, so it is gone even when the new one
// cannot be written; a partly written file is deleted again.
bool writeWhole(const char *path, const std::vector<uint8_t> &bytes) {
  ::unlink(path);
  // O_EXCL makes the open fail if something has reappeared at the path since the unlink, so an
  // existing file or link is not written through.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take only part of the bytes, so the loop goes on from done; an interrupted call is
    // repeated, and a result of 0 ends the loop rather than spinning.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  // Some write errors are reported only by close, so its result counts too.
  const bool written = ::close(fd) == 0 && done == bytes.size();
  if (!written) ::unlink(path);
  return written;
}
} // namespace

NEB_CInkTextInput::NEB_CInkTextInput() {
  // The object lives as long as this one, but its window exists only after setUpInk, so other
  // methods can use the pointer without a null check.
  m_pInkWnd = new CInkInputWnd();
  m_msgBeginStroke = ::RegisterWindowMessage(TEXT("WM_BEGINSTROKE"));
  m_msgEndStroke = ::RegisterWindowMessage(TEXT("WM_ENDSTROKE"));
}

NEB_CInkTextInput::~NEB_CInkTextInput() {
  // Destroyed here, while WM_DESTROY still reaches this class's DefWindowProc. m_pInkWnd is
  // deleted last because releaseInk uses it.
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
  releaseInk();
  delete m_pInkWnd;
}

BOOL NEB_CInkTextInput::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  return CreateEx(WS_EX_CONTROLPARENT, AfxRegisterWndClass(CS_PARENTDC), TEXT(""), style, rect, parent, id);
}

// The collector, the ink window, the ink object and the renderer; the recognizers may be none.
bool NEB_CInkTextInput::setUpInk() {
  // The chain stops at the first failure, and releaseInk then clears away whatever had been made.
  // The recognizer collection itself must exist, though it may be empty.
  if (FAILED(InkCreateInstance(CLSID_InkCollector, IID_IInkCollector, reinterpret_cast<void **>(&m_pCollector))) ||
      !m_pInkWnd->create(this, ID_INK) ||
      FAILED(InkCreateInstance(CLSID_InkRecognizers, IID_IInkRecognizers, reinterpret_cast<void **>(&m_pRecognizers))) ||
      FAILED(InkCreateInstance(CLSID_InkStrokes, IID_IInkStrokes, reinterpret_cast<void **>(&m_pInk)))) {
    releaseInk();
    return false;
  }
  m_pInkWnd->connect(m_pCollector); // a sink that cannot connect only hears nothing
  // The ink and the window are set before collecting is enabled.
  if (FAILED(m_pCollector->PutInk(m_pInk)) || FAILED(m_pCollector->PutWindow(m_pInkWnd->m_hWnd)) ||
      FAILED(m_pCollector->PutEnabled(TRUE)) || FAILED(m_pCollector->GetRenderer(&m_pRenderer))) {
    releaseInk();
    return false;
  }
  return true;
}

void NEB_CInkTextInput::releaseInk() {
  // The event sink goes first and collecting is switched off before the window is destroyed, so
  // the collector is no longer working on a window that is being taken down.
  m_pInkWnd->disconnect();
  if (m_pCollector) {
    m_pCollector->PutEnabled(FALSE);
    m_pCollector->PutInk(nullptr);
  }
  if (m_pInkWnd->m_hWnd && ::IsWindow(m_pInkWnd->m_hWnd)) m_pInkWnd->DestroyWindow();
  releaseOf(m_pRenderer);
  releaseOf(m_pCollector);
  releaseOf(m_pRecognizers);
  releaseOf(m_pInk);
}

long NEB_CInkTextInput::strokeCount() const {
  long count = 0;
  if (m_bInkAvailable && m_pInk) m_pInk->GetCount(&count);
  return count;
}

// Returns the value passed in when the mode is set or already was, and 0 when ink is not
// available. Leaving ink mode discards the strokes.
int NEB_CInkTextInput::setInkMode(int on) {
  if (!m_bInkAvailable) return 0;
  const bool mode = on != 0;
  if (mode == m_bInkMode) return on;
  m_bInkMode = mode;
  if (!mode) clearInk();
  layout();
  return on;
}

int NEB_CInkTextInput::hasInk() const { return strokeCount() > 0 ? 1 : 0; }

void NEB_CInkTextInput::clearInk() {
  if (!m_bInkAvailable) return;
  // Without this a pending timer would still call for recognition of strokes that are gone.
  stopTimer();
  m_pInk->DeleteStrokes();
  if (m_pInkWnd->m_hWnd) m_pInkWnd->Invalidate();
}

// Switching it on at once handles strokes already drawn, as no further stroke end may come to
// start the timer.
void NEB_CInkTextInput::setAutoRecognize(int on) {
  if (!m_bInkAvailable || (on != 0) == m_bAutoRecognize) return;
  m_bAutoRecognize = on != 0;
  if (!m_bAutoRecognize)
    stopTimer();
  else
    recognizeInk();
}

int NEB_CInkTextInput::canRecognize() const {
  long recognizers = 0;
  return m_bInkAvailable && m_pRecognizers && SUCCEEDED(m_pRecognizers->GetCount(&recognizers)) && recognizers > 0 ? 1
                                                                                                                      : 0;
}

// Without a recognizer nothing is recognised: the strokes stay, to be sent as a picture.
void NEB_CInkTextInput::recognizeInk() {
  if (!m_bInkMode || !hasInk()) return;
  stopTimer();
  long recognizers = 0;
  if (!m_pRecognizers || FAILED(m_pRecognizers->GetCount(&recognizers)) || recognizers < 1) return;
  // A recognizer's text would go in here; this platform has none to offer.
  clearInk();
}

int NEB_CInkTextInput::saveInkAsBitmap(LPCTSTR path, int bitsPerPixel, COLORREF background) {
  if (!path || !hasInk() || !m_pRenderer) return 0;
  RECT box{};
  // Only S_OK is accepted, so other success codes count as having no box.
  if (m_pRenderer->GetBoundingBox(m_pInk, &box) != S_OK) return 0;
  // A margin of 2 pixels, cut off at 0: a box from (1, 10) to (50, 40) becomes (0, 8) to (52, 42).
  box.left = std::max<LONG>(box.left - 2, 0);
  box.top = std::max<LONG>(box.top - 2, 0);
  box.right += 2;
  box.bottom += 2;
  // The limit applies to right x bottom, not to the box's own area, because writeBitmap draws from
  // (0, 0). The 64-bit product cannot wrap; 8192 x 8192 is exactly the limit and still passes.
  if (box.right <= box.left || box.bottom <= box.top || int64_t(box.right) * box.bottom > kMaxPixels) return 0;
  HDC screen = ::GetDC(nullptr);
  const int bits = fileBits(bitsPerPixel, GetDeviceCaps(screen, BITSPIXEL));
  ::ReleaseDC(nullptr, screen);
  return writeBitmap(path, box, bits, background == kNoColour ? ::GetSysColor(COLOR_WINDOW) : background) ? 1 : 0;
}

// The strokes drawn over the background in a work bitmap from (0, 0), the box's part of it
// written bottom-up as a Windows bitmap file of the depth.
bool NEB_CInkTextInput::writeBitmap(const CString &path, const RECT &box, int bits, COLORREF background) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP work = CreateBitmap(box.right, box.bottom, 1, 32, nullptr);
  std::vector<uint32_t> pixels(size_t(box.right) * size_t(box.bottom));
  bool read = false;
  if (dc && work) {
    HGDIOBJ old = SelectObject(dc, work);
    HBRUSH brush = CreateSolidBrush(background);
    RECT all{0, 0, box.right, box.bottom};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    m_pRenderer->Draw(dc, m_pInk, 0, 0);
    // GetDIBits requires that the bitmap is not selected into a device context.
    SelectObject(dc, old);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = box.right;
    // A negative height asks for the top row first, so row y starts at y * box.right in pixels.
    info.bmiHeader.biHeight = -box.bottom;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    read = GetDIBits(dc, work, 0, UINT(box.bottom), pixels.data(), &info, DIB_RGB_COLORS) == box.bottom;
  }
  if (work) DeleteObject(work);
  if (dc) DeleteDC(dc);
  if (!read) return false;

  HDC screen = ::GetDC(nullptr);
  // Dots per inch to pixels per metre, rounded by adding half the divisor: 96 gives (960000 + 127)
  // / 254 = 3780.
  const uint32_t xPerMetre = uint32_t((GetDeviceCaps(screen, LOGPIXELSX) * 10000 + 127) / 254);
  const uint32_t yPerMetre = uint32_t((GetDeviceCaps(screen, LOGPIXELSY) * 10000 + 127) / 254);
  ::ReleaseDC(nullptr, screen);
  const uint32_t width = uint32_t(box.right - box.left), height = uint32_t(box.bottom - box.top);
  // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits need 15 bytes and take 16.
  const uint32_t row = ((width * uint32_t(bits) + 7) / 8 + 3) / 4 * 4, image = row * height;
  std::vector<uint8_t> file;
  file.reserve(54 + image);
  file.push_back('B');
  file.push_back('M');
  // The two headers take 14 + 40 = 54 bytes, which is also the offset of the pixels. The positive
  // height marks the rows as bottom-up.
  for (uint32_t value : {image + 54, 0u, 54u, 40u, width, height}) put32(file, value);
  put16(file, 1);
  put16(file, unsigned(bits));
  for (uint32_t value : {0u, image, xPerMetre, yPerMetre, 0u, 0u}) put32(file, value);
  // The last row is written first. The test before the decrement lets the unsigned counter end
  // after row 0.
  for (uint32_t y = height; y-- > 0;) {
    const size_t start = file.size();
    // The work bitmap is box.right wide, not width: with left 10, top 20 and right 110, row 0
    // starts at 20 * 110 + 10 = 2210.
    const uint32_t *line = pixels.data() + size_t(box.top + LONG(y)) * size_t(box.right) + box.left;
    for (uint32_t x = 0; x < width; ++x) putPixel(file, line[x] & 0xFFFFFF, bits);
    file.resize(start + row, 0);
  }
  return writeWhole(static_cast<LPCTSTR>(path), file);
}

void NEB_CInkTextInput::getWindowText(CString &text) const {
  text.Empty();
  if (m_edit.m_hWnd) m_edit.GetWindowText(text);
}

void NEB_CInkTextInput::setWindowText(LPCTSTR text) {
  if (m_edit.m_hWnd) ::SetWindowText(m_edit.m_hWnd, text);
}

// Like setWindowText, this is dropped when there is no edit control yet; the limit is not
// remembered for later.
void NEB_CInkTextInput::setLimitText(UINT count) {
  if (m_edit.m_hWnd) m_edit.SendMessage(EM_LIMITTEXT, count);
}

void NEB_CInkTextInput::stopTimer() {
  if (m_timer && m_hWnd) KillTimer(m_timer);
  m_timer = 0;
}

void NEB_CInkTextInput::layout() {
  if (!m_edit.m_hWnd) return;
  RECT c{};
  GetClientRect(&c);
  // In ink mode the edit control takes the top 30 pixels and the pane starts at 32, so a client
  // area 200 high leaves it 168. The gap of 2 is filled by WM_ERASEBKGND.
  if (m_bInkMode && !::IsRectEmpty(&c)) {
    m_edit.MoveWindow(c.left, c.top, c.right - c.left, 30);
    m_pInkWnd->SetWindowPos(nullptr, c.left, c.top + 32, c.right - c.left, c.bottom - c.top - 32,
                            SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  } else {
    m_edit.MoveWindow(&c);
    if (m_bInkAvailable) m_pInkWnd->ShowWindow(SW_HIDE);
  }
}

LRESULT NEB_CInkTextInput::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Registered message numbers are known only at run time, so they cannot be case labels below.
  if (message == m_msgBeginStroke) {
    if (::GetFocus() != m_edit.m_hWnd) m_edit.SetFocus();
    // Recognition waits while the user is writing; the delay starts anew when the stroke ends.
    stopTimer();
  } else if (message == m_msgEndStroke) {
    if (m_bAutoRecognize && hasInk()) m_timer = SetTimer(TIMER_RECOGNIZE, m_uDelay, nullptr);
  }
  switch (message) {
  case WM_CREATE: {
    if (CWnd::DefWindowProc(message, wParam, lParam) == -1) return -1;
    ModifyStyleEx(0, WS_EX_CLIENTEDGE, SWP_FRAMECHANGED);
    // 0x50210044: child, visible, tab stop, vertical scroll bar, multi-line, vertical scrolling
    m_edit.SubclassWindow(::CreateWindowEx(0, TEXT("Edit"), TEXT(""), 0x50210044u, 0, 0, 0, 0, m_hWnd,
                                           reinterpret_cast<HMENU>(UINT_PTR(ID_EDIT)), AfxGetInstanceHandle(), nullptr));
    // The flags are cleared before setUpInk, and m_bInkAvailable becomes true only once all of it
    // has succeeded. Ink mode itself starts off.
    m_bInkAvailable = m_bInkMode = m_bAutoRecognize = false;
    m_bInkAvailable = inkAllowed() && setUpInk();
    layout();
    return 0;
  }
  case WM_SIZE: layout(); break;
  case WM_ERASEBKGND: {
    HDC dc = HDC(wParam);
    RECT client{}, edit{};
    GetClientRect(&client);
    m_edit.GetWindowRect(&edit);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&edit), 2);
    // The children's areas are cut out so that the fill does not paint over them. The context
    // belongs to the caller, so its clipping is restored afterwards.
    const int saved = ::SaveDC(dc);
    ::ExcludeClipRect(dc, edit.left, edit.top, edit.right, edit.bottom);
    if (m_bInkMode) {
      RECT ink{};
      m_pInkWnd->GetWindowRect(&ink);
      ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&ink), 2);
      ::ExcludeClipRect(dc, ink.left, ink.top, ink.right, ink.bottom);
    }
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNSHADOW));
    ::RestoreDC(dc, saved);
    return 1;
  }
  case WM_SETFOCUS: {
    LRESULT r = CWnd::DefWindowProc(message, wParam, lParam);
    if (m_edit.m_hWnd) m_edit.SetFocus();
    return r;
  }
  case WM_TIMER:
    if (wParam == TIMER_RECOGNIZE) {
      // Window timers repeat, and recognizeInk may return before it stops this one, for instance
      // when there are no strokes.
      stopTimer();
      recognizeInk();
      return 0;
    }
    break;
  case WM_COMMAND:
    // Changes in either child are sent on under this window's own id and handle, so the parent
    // sees a single control.
    if ((LOWORD(wParam) == ID_EDIT || LOWORD(wParam) == ID_INK) && HIWORD(wParam) == EN_CHANGE) {
      ::SendMessage(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), EN_CHANGE), LPARAM(m_hWnd));
      return 0;
    }
    break;
  case WM_KEYDOWN:
  case WM_KEYUP:
  case WM_NEXTDLGCTL: return ::SendMessage(::GetParent(m_hWnd), message, wParam, lParam);
  case WM_SETFONT:
    if (m_edit.m_hWnd) m_edit.SendMessage(WM_SETFONT, wParam, lParam);
    break;
  case WM_DESTROY: {
    LRESULT r = CWnd::DefWindowProc(message, wParam, lParam);
    if (m_bInkAvailable) {
      // Cleared before the release, because methods such as clearInk use m_pInk on the strength of
      // m_bInkAvailable alone.
      m_bInkAvailable = m_bInkMode = false;
      releaseInk();
    }
    stopTimer();
    return r;
  }
  default: break;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}
