// A layer window on the display.
#include "host_window.h"
#include "display_drop.h"
#include "window_identity.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cstring>

namespace uihost {

HostWindow::HostWindow(HWND hwnd, Qt::WindowFlags flags, std::function<void(Input)> queue, DisplayDrop *drops)
    : m_hwnd(hwnd), m_type(flags), m_queue(std::move(queue)), m_drops(drops) {
  setFlags(flags | Qt::FramelessWindowHint);
}

void HostWindow::setType(Qt::WindowFlags type) {
  m_type = type;
  setFlags(type | Qt::FramelessWindowHint);
  m_maximiseOffered = -1;
}

void HostWindow::offerMaximise(bool maximise) {
  if (m_maximiseOffered == int(maximise) || !handle()) return;
  offerFunctions(*this, maximise);
  m_maximiseOffered = int(maximise);
}

bool HostWindow::setPixels(const QImage &pixels) {
  if (pixels == m_pixels) return false;
  m_pixels = pixels;
  update();
  return true;
}

bool HostWindow::copyPixels(const QImage &screen, const QRect &place) {
  // a new size, or a place reaching off the screen: a fresh copy, as the first one is
  if (m_scale > 1 || m_pixels.size() != place.size() || m_pixels.format() != screen.format() ||
      !screen.rect().contains(place))
    return setPixels(screen.copy(place));
  const qsizetype rowBytes = qsizetype(place.width()) * (screen.depth() / 8);
  const qsizetype offset = qsizetype(place.left()) * (screen.depth() / 8);
  int first = -1, last = -1;
  for (int y = 0; y < place.height(); ++y) {
    const uchar *from = screen.constScanLine(place.top() + y) + offset;
    if (std::memcmp(from, m_pixels.constScanLine(y), size_t(rowBytes)) == 0) continue;
    std::memcpy(m_pixels.scanLine(y), from, size_t(rowBytes));
    if (first < 0) first = y;
    last = y;
  }
  if (first < 0) return false;
  update(QRect(0, first, place.width(), last - first + 1));
  return true;
}

void HostWindow::paintEvent(QPaintEvent *) {
  QPainter p(this);
  if (m_scale > 1) p.drawImage(QRect(QPoint(0, 0), m_pixels.size() * m_scale), m_pixels); // whole pixels, unsmoothed
  else p.drawImage(0, 0, m_pixels);
}

POINT HostWindow::layerPoint(const QPointF &local, const QPointF &global) const {
  if (m_scale > 0) return POINT{LONG(local.x()) / m_scale, LONG(local.y()) / m_scale};
  return POINT{LONG(global.x()), LONG(global.y())};
}

namespace {
UINT buttonMessage(Qt::MouseButton b, bool down) {
  switch (b) {
  case Qt::LeftButton: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
  case Qt::RightButton: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
  case Qt::MiddleButton: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
  default: return 0;
  }
}
} // namespace

namespace {
// The modifiers the display says are held with an event (those of `own`, the key the event is
// about, left as the layer counts them): the layer lets go of any it still counts as down.
void followModifiers(Qt::KeyboardModifiers held, int own = 0) {
  win32ui::forgetModifiersNotHeld((held & Qt::ShiftModifier) || own == VK_SHIFT,
                                  (held & Qt::ControlModifier) || own == VK_CONTROL,
                                  (held & Qt::AltModifier) || own == VK_MENU);
}
} // namespace

void HostWindow::mouse(QMouseEvent *e, bool down) {
  UINT msg = buttonMessage(e->button(), down);
  if (!msg) return;
  POINT pt = layerPoint(e->position(), e->globalPosition());
  const Qt::KeyboardModifiers held = e->modifiers();
  // Every window shows its part of the layer's screen, drawn in the layer's stacking: what the
  // user sees at the point is the layer's window there, whichever window the server gave the
  // press to (the window manager stacks its own windows as it pleases).
  m_queue([msg, pt, held] {
    followModifiers(held);
    win32ui::injectMouse(msg, pt);
  });
}

void HostWindow::mousePressEvent(QMouseEvent *e) { mouse(e, true); }
void HostWindow::mouseReleaseEvent(QMouseEvent *e) { mouse(e, false); }
// The layer tells double clicks itself, from the times and places of the presses: the display's
// double click comes after the second press, which the layer has had already (a third press
// there would click on what the double click opened).
void HostWindow::mouseDoubleClickEvent(QMouseEvent *e) { e->accept(); }

void HostWindow::mouseMoveEvent(QMouseEvent *e) {
  POINT pt = layerPoint(e->position(), e->globalPosition());
  const Qt::MouseButtons held = e->buttons();
  m_queue([pt, held] {
    // a release the server gave elsewhere (to a window manager, or while no window of ours
    // had the pointer) still ends a drag: the layer hears it before the move
    static const struct {
      Qt::MouseButton button;
      int vk;
      UINT up;
    } kButtons[] = {{Qt::LeftButton, VK_LBUTTON, WM_LBUTTONUP}, {Qt::RightButton, VK_RBUTTON, WM_RBUTTONUP},
                    {Qt::MiddleButton, VK_MBUTTON, WM_MBUTTONUP}};
    for (const auto &b : kButtons)
      if (!(held & b.button) && (GetAsyncKeyState(b.vk) & 0x8000)) win32ui::injectMouse(b.up, pt);
    win32ui::injectMouse(WM_MOUSEMOVE, pt);
  });
}

void HostWindow::wheelEvent(QWheelEvent *e) {
  int delta = e->angleDelta().y(); // eighths of a degree: 120 a notch, as WHEEL_DELTA
  POINT pt = layerPoint(e->position(), e->globalPosition());
  if (delta) m_queue([delta, pt] { win32ui::injectWheel(delta, pt); });
}

void HostWindow::key(QKeyEvent *e, bool down) {
  int vk = virtualKeyOf(e->key(), e->text());
  QString text = e->text();
  std::u16string chars(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
  if (!vk) {
    if (down && !chars.empty()) m_queue([chars] { win32ui::injectText(chars); });
    return;
  }
  const Qt::KeyboardModifiers held = e->modifiers();
  m_queue([vk, down, chars, held] {
    followModifiers(held, vk);
    win32ui::injectKey(vk, down, down ? chars : std::u16string());
  });
}

void HostWindow::keyPressEvent(QKeyEvent *e) { key(e, true); }
void HostWindow::keyReleaseEvent(QKeyEvent *e) { key(e, false); }

bool HostWindow::event(QEvent *e) {
  if (e->type() == QEvent::InputMethodQuery) {
    // the window takes composed text: dead keys and input methods work on it
    auto *q = static_cast<QInputMethodQueryEvent *>(e);
    if (q->queries() & Qt::ImEnabled) q->setValue(Qt::ImEnabled, true);
    if (q->queries() & Qt::ImHints) q->setValue(Qt::ImHints, int(Qt::ImhNone));
    q->accept();
    return true;
  }
  if (e->type() == QEvent::FocusIn) {
    // keys released while another window had the keyboard (the window manager's Alt+F4) were
    // never heard here: the keyboard is asked what it holds now
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    m_queue([held] { followModifiers(held); });
  }
  if (e->type() == QEvent::InputMethod) {
    // text an input method composed arrives whole
    QString text = static_cast<QInputMethodEvent *>(e)->commitString();
    std::u16string chars(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
    if (!chars.empty()) m_queue([chars] { win32ui::injectText(chars); });
    return true;
  }
  if (m_drops && !m_scale) {
    switch (e->type()) {
    case QEvent::DragEnter: m_drops->enter(static_cast<QDropEvent *>(e), geometry().topLeft()); return true;
    case QEvent::DragMove: m_drops->move(static_cast<QDropEvent *>(e), geometry().topLeft()); return true;
    case QEvent::DragLeave: m_drops->leave(); return true;
    case QEvent::Drop: m_drops->drop(static_cast<QDropEvent *>(e), geometry().topLeft()); return true;
    default: break;
    }
  }
  return QRasterWindow::event(e);
}

// The window manager's close (its Alt+F4, its task bar's Close) is the user's close of the
// window: the window hears SC_CLOSE and decides. Its X window stays until the window is gone,
// never destroyed under a window that goes on (that would show it again as a new X window).
void HostWindow::closeEvent(QCloseEvent *e) {
  if (!m_hwnd) return QRasterWindow::closeEvent(e); // the handheld's screen
  e->ignore();
  const HWND hwnd = m_hwnd;
  m_queue([hwnd] {
    // a window behind its modal dialog takes no commands, as on the desktop
    if (IsWindow(hwnd) && IsWindowEnabled(hwnd)) PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  });
}

int virtualKeyOf(int key, const QString &text) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
  switch (key) {
  case Qt::Key_Return:
  case Qt::Key_Enter: return VK_RETURN;
  case Qt::Key_Escape: return VK_ESCAPE;
  case Qt::Key_Tab:
  case Qt::Key_Backtab: return VK_TAB;
  case Qt::Key_Backspace: return VK_BACK;
  case Qt::Key_Delete: return VK_DELETE;
  case Qt::Key_Insert: return VK_INSERT;
  case Qt::Key_Home: return VK_HOME;
  case Qt::Key_End: return VK_END;
  case Qt::Key_PageUp: return VK_PRIOR;
  case Qt::Key_PageDown: return VK_NEXT;
  case Qt::Key_Left: return VK_LEFT;
  case Qt::Key_Right: return VK_RIGHT;
  case Qt::Key_Up: return VK_UP;
  case Qt::Key_Down: return VK_DOWN;
  case Qt::Key_Shift: return VK_SHIFT;
  case Qt::Key_Control: return VK_CONTROL;
  case Qt::Key_Alt: return VK_MENU;
  case Qt::Key_Space: return VK_SPACE;
  case Qt::Key_CapsLock: return VK_CAPITAL;
  case Qt::Key_NumLock: return VK_NUMLOCK;
  case Qt::Key_Pause: return VK_PAUSE;
  case Qt::Key_Menu: return VK_APPS;
  case Qt::Key_Minus: return VK_OEM_MINUS;
  case Qt::Key_Equal: return VK_OEM_PLUS;
  case Qt::Key_Comma: return VK_OEM_COMMA;
  case Qt::Key_Period: return VK_OEM_PERIOD;
  case Qt::Key_Semicolon: return VK_OEM_1;
  case Qt::Key_Slash: return VK_OEM_2;
  case Qt::Key_QuoteLeft: return VK_OEM_3;
  case Qt::Key_BracketLeft: return VK_OEM_4;
  case Qt::Key_Backslash: return VK_OEM_5;
  case Qt::Key_BracketRight: return VK_OEM_6;
  case Qt::Key_Apostrophe: return VK_OEM_7;
  default: break;
  }
  // dead keys make no character yet; the key after them brings the composed one
  if (key >= Qt::Key_Dead_Grave && key <= Qt::Key_Dead_Grave + 0x5F) return VK_OEM_7;
  // any other key that writes: the layout's text carries the character
  return text.isEmpty() ? 0 : kPacketKey;
}

} // namespace uihost
