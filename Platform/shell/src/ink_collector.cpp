// The pen-ink platform: the collector hooks its window's procedure while enabled and turns
// the button-down, move and button-up messages into strokes.
#include "inkcollector.h"

#include <QGuiApplication>
#include <QInputDevice>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Points kept in one ink object: a stroke beyond that is cut, so that endless scribbling
// cannot take the machine's memory.
const size_t kMaxPoints = 1000000;
const int kPenWidth = 2;

// Supplies the reference counting and interface lookup for the ink objects below. Each derived
// class answers to IUnknown and its single Interface, nothing else.
template <class Interface> class InkObject : public Interface {
public:
  STDMETHODIMP QueryInterface(REFIID riid, void **object) override {
    if (!object)
      return E_POINTER;
    if (riid == IID_IUnknown || riid == __uuidof(Interface)) {
      *object = static_cast<Interface *>(this);
      // The caller receives its own reference and must release it.
      this->AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++m_refs); }
  STDMETHODIMP_(ULONG) Release() override {
    // The new count is kept in a local because the object, m_refs included, is gone after the
    // delete.
    ULONG left = ULONG(--m_refs);
    if (left == 0)
      delete this;
    return left;
  }

protected:
  // Virtual, so the delete in Release reaches the derived destructor; protected, so outside code
  // has to go through Release.
  virtual ~InkObject() = default;

private:
  // Starts at 1: whoever creates the object already owns a reference.
  std::atomic<long> m_refs{1};
};

class Strokes : public InkObject<IInkStrokes> {
public:
  STDMETHODIMP GetCount(long *count) override {
    if (!count)
      return E_POINTER;
    *count = long(m_strokes.size());
    return S_OK;
  }
  STDMETHODIMP DeleteStrokes() override {
    m_strokes.clear();
    m_points = 0;
    return S_OK;
  }
  // Hands out a pointer into the stroke's own storage, not a copy. The caller must not free it,
  // and DeleteStrokes makes it invalid.
  STDMETHODIMP GetStroke(long index, long *pointCount, const POINT **points) override {
    if (!pointCount || !points)
      return E_POINTER;
    if (index < 0 || size_t(index) >= m_strokes.size())
      return E_INVALIDARG;
    *pointCount = long(m_strokes[size_t(index)].size());
    *points = m_strokes[size_t(index)].data();
    return S_OK;
  }
  // False when the ink is full.
  bool add(std::vector<POINT> stroke) {
    // A refused stroke leaves the ink unchanged, and Collector::end then skips the Stroke event.
    if (stroke.empty() || m_points >= kMaxPoints)
      return false;
    // Keeps the head of a stroke that does not fit: with 999,990 points stored, a 25-point stroke
    // is cut to its first 10. The subtraction cannot wrap, since m_points is below the limit here.
    if (stroke.size() > kMaxPoints - m_points)
      stroke.resize(kMaxPoints - m_points);
    m_points += stroke.size();
    m_strokes.push_back(std::move(stroke));
    return true;
  }
  // Counts points not yet added: with 999,990 stored and 10 in the pending stroke, the ink is full
  // and the collector takes no more moves.
  bool full(size_t more) const { return m_points + more >= kMaxPoints; }

private:
  std::vector<std::vector<POINT>> m_strokes;
  // Sum of the sizes of all strokes, so the limit check need not walk them; it must change
  // together with m_strokes.
  size_t m_points = 0;
};

void drawStroke(HDC dc, const POINT *points, long count, int dx, int dy) {
  if (count <= 0)
    return;
  MoveToEx(dc, points[0].x + dx, points[0].y + dy, nullptr);
  // A single point would never enter the loop below, so it gets a line one pixel long.
  if (count == 1)
    LineTo(dc, points[0].x + dx + 1, points[0].y + dy); // a dot
  for (long i = 1; i < count; ++i)
    LineTo(dc, points[i].x + dx, points[i].y + dy);
}

void drawInk(HDC dc, IInkStrokes *ink, int dx, int dy) {
  HPEN pen = CreatePen(PS_SOLID, kPenWidth, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, pen);
  long strokes = 0;
  ink->GetCount(&strokes);
  for (long s = 0; s < strokes; ++s) {
    long count = 0;
    const POINT *points = nullptr;
    if (SUCCEEDED(ink->GetStroke(s, &count, &points)))
      drawStroke(dc, points, count, dx, dy);
  }
  // The pen must be out of the device context before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(pen);
}

class Renderer : public InkObject<IInkRenderer> {
public:
  // Unites one small rectangle per point, widened by half the pen width. Ink without points gives
  // an empty rectangle and S_FALSE.
  STDMETHODIMP GetBoundingBox(IInkStrokes *ink, RECT *box) override {
    if (!ink || !box)
      return E_POINTER;
    *box = RECT{0, 0, 0, 0};
    long strokes = 0;
    ink->GetCount(&strokes);
    bool any = false;
    for (long s = 0; s < strokes; ++s) {
      long count = 0;
      const POINT *points = nullptr;
      if (FAILED(ink->GetStroke(s, &count, &points)))
        continue;
      for (long i = 0; i < count; ++i) {
        // Right and bottom are exclusive, hence the extra 1: point (10, 20) with pen width 2 gives
        // left 9, top 19, right 12, bottom 22.
        RECT dot{points[i].x - kPenWidth / 2, points[i].y - kPenWidth / 2, points[i].x + kPenWidth / 2 + 1,
                 points[i].y + kPenWidth / 2 + 1};
        // The first point replaces the zero rectangle; merging with it would stretch the box to
        // the origin.
        if (!any)
          *box = dot;
        else
          *box = RECT{std::min(box->left, dot.left), std::min(box->top, dot.top), std::max(box->right, dot.right),
                      std::max(box->bottom, dot.bottom)};
        any = true;
      }
    }
    return any ? S_OK : S_FALSE;
  }
  STDMETHODIMP Draw(HDC dc, IInkStrokes *ink, int dx, int dy) override {
    if (!dc || !ink)
      return E_POINTER;
    drawInk(dc, ink, dx, dy);
    return S_OK;
  }
};

// An empty collection: the count is zero, so every index given to Item is invalid.
class Recognizers : public InkObject<IInkRecognizers> {
public:
  STDMETHODIMP GetCount(long *count) override {
    if (!count)
      return E_POINTER;
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP Item(long, IUnknown **recognizer) override {
    if (!recognizer)
      return E_POINTER;
    *recognizer = nullptr;
    return E_INVALIDARG;
  }
};

class Collector;
std::mutex g_hookedLock;
// A window procedure gets only the window handle, so this map leads back to the collector. Entries
// hold no reference; unhook, which the destructor also calls, removes them.
std::map<HWND, Collector *> g_hooked;

LRESULT collectorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Messages arrive through collectorProc and handle. A button press starts m_stroke, moves extend
// it, and release or lost capture hands it to m_ink and tells the sinks.
class Collector : public InkObject<IInkCollector> {
public:
  STDMETHODIMP Advise(IInkCollectorEvents *sink, DWORD *cookie) override {
    if (!sink || !cookie)
      return E_POINTER;
    *cookie = ++m_lastCookie;
    m_sinks.push_back({*cookie, sink});
    return S_OK;
  }
  STDMETHODIMP Unadvise(DWORD cookie) override {
    auto found = std::find_if(m_sinks.begin(), m_sinks.end(), [&](const auto &each) { return each.first == cookie; });
    if (found == m_sinks.end())
      return CONNECT_E_NOCONNECTION;
    m_sinks.erase(found);
    return S_OK;
  }
  STDMETHODIMP PutInk(IInkStrokes *ink) override {
    // The collector keeps strokes only in ink objects of its own kind.
    Strokes *strokes = dynamic_cast<Strokes *>(ink);
    if (ink && !strokes)
      return E_INVALIDARG;
    // The new ink is referenced before the old one is released, so setting the same ink again
    // cannot destroy it.
    if (strokes)
      strokes->AddRef();
    if (m_ink)
      m_ink->Release();
    m_ink = strokes;
    return S_OK;
  }
  STDMETHODIMP PutWindow(HWND window) override {
    if (window && !IsWindow(window))
      return E_INVALIDARG;
    // Read before unhook clears m_hooked, so an enabled collector carries on at the new window.
    // With a null window, hook does nothing and the collector ends up disabled.
    bool enabled = m_hooked != nullptr;
    unhook();
    m_window = window;
    if (enabled)
      hook();
    return S_OK;
  }
  STDMETHODIMP PutEnabled(BOOL enabled) override {
    if (enabled && (!m_window || !m_ink))
      return E_UNEXPECTED;
    if (enabled)
      hook();
    else
      unhook();
    return S_OK;
  }
  STDMETHODIMP GetRenderer(IInkRenderer **renderer) override {
    if (!renderer)
      return E_POINTER;
    *renderer = new Renderer();
    return S_OK;
  }

  LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A sink called below may move the collector to another window, which overwrites m_original;
    // this message still belongs to the procedure read here.
    WNDPROC original = m_original;
    switch (message) {
    case WM_LBUTTONDOWN:
      // The casts to short keep the sign: during capture the pointer can be left of or above the
      // window, and a low word of 0xFFFB must become -5, not 65531.
      begin(POINT{short(LOWORD(lParam)), short(HIWORD(lParam))});
      return 0;
    case WM_MOUSEMOVE:
      if (m_writing)
        extend(POINT{short(LOWORD(lParam)), short(HIWORD(lParam))});
      break;
    case WM_LBUTTONUP:
      if (m_writing)
        end(&IInkCollectorEvents::CursorButtonUp);
      return 0;
    // Capture was lost or cancelled before the button came up. The points so far are still stored,
    // but sinks hear CursorOutOfRange instead of CursorButtonUp.
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
      if (m_writing)
        end(&IInkCollectorEvents::CursorOutOfRange);
      break;
    case WM_PAINT: {
      // The window paints itself first, so the ink lands on top of its content.
      LRESULT result = CallWindowProc(original, window, message, wParam, lParam);
      paintStrokes();
      return result;
    }
    // The window is going away, so its map entry must go before the handle value can be reused.
    case WM_NCDESTROY:
      unhook();
      break;
    default:
      break;
    }
    return CallWindowProc(original, window, message, wParam, lParam);
  }

protected:
  ~Collector() override {
    unhook();
    if (m_ink)
      m_ink->Release();
  }

private:
  void hook() {
    if (m_hooked || !m_window)
      return;
    std::lock_guard<std::mutex> guard(g_hookedLock);
    if (g_hooked.count(m_window))
      return; // one collector per window
    m_original = reinterpret_cast<WNDPROC>(GetWindowLongPtr(m_window, GWLP_WNDPROC));
    // Registered before the procedure is swapped, so collectorProc can find the collector from its
    // first message.
    g_hooked[m_window] = this;
    SetWindowLongPtr(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&collectorProc));
    m_hooked = m_window;
  }
  void unhook() {
    if (!m_hooked)
      return;
    // Drops an unfinished stroke without any event. This must come before the lock: ReleaseCapture
    // sends WM_CAPTURECHANGED straight back to collectorProc, which takes the same non-recursive
    // mutex. With m_writing already false, that message ends nothing.
    if (m_writing) {
      m_writing = false;
      m_stroke.clear();
      if (GetCapture() == m_hooked)
        ReleaseCapture();
    }
    std::lock_guard<std::mutex> guard(g_hookedLock);
    if (IsWindow(m_hooked))
      SetWindowLongPtr(m_hooked, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_original));
    g_hooked.erase(m_hooked);
    m_hooked = nullptr;
  }
  // Takes the event as a member pointer, so one loop serves them all. Sinks are called in Advise
  // order and their results are ignored.
  void fire(HRESULT (STDMETHODCALLTYPE IInkCollectorEvents::*event)()) {
    // A sink may unadvise inside its handler: call a copy.
    std::vector<std::pair<DWORD, IInkCollectorEvents *>> sinks = m_sinks;
    for (auto &each : sinks)
      (each.second->*event)();
  }
  void begin(POINT point) {
    if (m_writing || !m_ink)
      return;
    m_writing = true;
    m_stroke.assign(1, point);
    // Keeps moves and the button-up coming when the pointer leaves the window.
    SetCapture(m_hooked);
    fire(&IInkCollectorEvents::CursorButtonDown);
    drawSegment(point, point);
  }
  void extend(POINT point) {
    // A copy, because push_back may reallocate and leave a reference dangling.
    const POINT last = m_stroke.back();
    // Repeated positions add nothing to the line, and a full ink freezes the stroke until the
    // button is released.
    if ((point.x == last.x && point.y == last.y) || m_ink->full(m_stroke.size()))
      return;
    m_stroke.push_back(point);
    drawSegment(last, point);
  }
  void end(HRESULT (STDMETHODCALLTYPE IInkCollectorEvents::*how)()) {
    // Cleared first, since ReleaseCapture below sends WM_CAPTURECHANGED, which would otherwise end
    // the stroke a second time.
    m_writing = false;
    std::vector<POINT> stroke;
    stroke.swap(m_stroke);
    if (GetCapture() == m_hooked)
      ReleaseCapture();
    // Stroke fires only once the ink holds the stroke, so a sink can read it there. The cursor
    // event follows even when the ink refused it.
    if (m_ink && m_ink->add(std::move(stroke)))
      fire(&IInkCollectorEvents::Stroke);
    fire(how);
  }
  // Draws the newest piece at once, without waiting for a repaint.
  void drawSegment(POINT from, POINT to) {
    HDC dc = GetDC(m_hooked);
    if (!dc)
      return;
    HPEN pen = CreatePen(PS_SOLID, kPenWidth, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    POINT points[2] = {from, to};
    drawStroke(dc, points, from.x == to.x && from.y == to.y ? 1 : 2, 0, 0);
    SelectObject(dc, old);
    DeleteObject(pen);
    ReleaseDC(m_hooked, dc);
  }
  void paintStrokes() {
    HDC dc = GetDC(m_hooked);
    if (!dc)
      return;
    if (m_ink)
      drawInk(dc, m_ink, 0, 0);
    // The stroke in progress is not in m_ink yet, so a repaint has to draw it separately.
    if (m_writing && !m_stroke.empty()) {
      HPEN pen = CreatePen(PS_SOLID, kPenWidth, RGB(0, 0, 0));
      HGDIOBJ old = SelectObject(dc, pen);
      drawStroke(dc, m_stroke.data(), long(m_stroke.size()), 0, 0);
      SelectObject(dc, old);
      DeleteObject(pen);
    }
    ReleaseDC(m_hooked, dc);
  }

  std::vector<std::pair<DWORD, IInkCollectorEvents *>> m_sinks;
  DWORD m_lastCookie = 0;
  Strokes *m_ink = nullptr;
  HWND m_window = nullptr;
  // Non-null exactly while the procedure is hooked; m_window is the window chosen, hooked or not.
  HWND m_hooked = nullptr;
  WNDPROC m_original = nullptr;
  bool m_writing = false;
  std::vector<POINT> m_stroke;
};

LRESULT collectorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Collector *collector = nullptr;
  {
    // The lock covers just the lookup: handle may reach unhook, which locks the same mutex.
    std::lock_guard<std::mutex> guard(g_hookedLock);
    auto found = g_hooked.find(window);
    if (found != g_hooked.end())
      collector = found->second;
  }
  if (!collector)
    return DefWindowProc(window, message, wParam, lParam);
  collector->AddRef(); // a handler may release the last other reference
  LRESULT result = collector->handle(window, message, wParam, lParam);
  collector->Release();
  return result;
}

} // namespace

HRESULT InkCreateInstance(REFCLSID clsid, REFIID iid, void **object) {
  if (!object)
    return E_POINTER;
  *object = nullptr;
  IUnknown *made = nullptr;
  if (clsid == CLSID_InkCollector)
    made = static_cast<IInkCollector *>(new Collector());
  else if (clsid == CLSID_InkStrokes)
    made = static_cast<IInkStrokes *>(new Strokes());
  else if (clsid == CLSID_InkRecognizers)
    made = static_cast<IInkRecognizers *>(new Recognizers());
  else
    return REGDB_E_CLASSNOTREG;
  // On success the count goes from 1 to 2 and the Release leaves the caller's reference. For an
  // unsupported interface it drops from 1 to 0 and the object is destroyed.
  HRESULT result = made->QueryInterface(iid, object);
  made->Release();
  return result;
}

// Looks for a stylus, airbrush or puck among the devices Qt knows; mice and touch screens do not
// count. Without an application object the answer is false.
bool InkPenDevicePresent() {
  if (!QGuiApplication::instance())
    return false;
  for (const QInputDevice *device : QInputDevice::devices()) {
    QInputDevice::DeviceType type = device->type();
    if (type == QInputDevice::DeviceType::Stylus || type == QInputDevice::DeviceType::Airbrush ||
        type == QInputDevice::DeviceType::Puck)
      return true;
  }
  return false;
}
