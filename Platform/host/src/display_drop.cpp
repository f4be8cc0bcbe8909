// A drag from another program. Entering and moving are answered at once (the target's
// effect goes back to the dragging program with the event); the drop's data is read while
// the display still offers it, and the target hears the drop after the display's events.
#include "display_drop.h"
#include "display_clipboard.h"

#include "shellapi.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace uihost {
namespace {
constexpr DWORD kAltKey = 0x20; // MK_ALT: the Alt key held during a drag

DWORD keyStateOf(const QDropEvent *e) {
  DWORD keys = 0;
  Qt::MouseButtons b = e->buttons();
  Qt::KeyboardModifiers m = e->modifiers();
  if (b & Qt::LeftButton) keys |= MK_LBUTTON;
  if (b & Qt::RightButton) keys |= MK_RBUTTON;
  if (b & Qt::MiddleButton) keys |= MK_MBUTTON;
  if (m & Qt::ShiftModifier) keys |= MK_SHIFT;
  if (m & Qt::ControlModifier) keys |= MK_CONTROL;
  if (m & Qt::AltModifier) keys |= kAltKey;
  return keys;
}

// Copy, move and link have the same bits on both sides.
DWORD effectsOf(Qt::DropActions actions) {
  return DWORD(actions) & (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
}

POINT screenPointOf(const QDropEvent *e, const QPoint &origin) {
  QPointF p = e->position();
  return POINT{LONG(origin.x() + int(p.x())), LONG(origin.y() + int(p.y()))};
}
} // namespace

shell::DragData DisplayDrop::dataOf(const QMimeData &mime) {
  shell::DragData data;
  for (const QUrl &u : mime.urls())
    if (u.isLocalFile()) data.files.push_back(u.toLocalFile().toStdU16String());
  win32ui::ClipboardContents c = DisplayClipboard::fromMime(mime);
  if (c.hasText) {
    std::vector<BYTE> bytes((c.text.size() + 1) * 2, 0);
    std::copy(reinterpret_cast<const BYTE *>(c.text.data()),
              reinterpret_cast<const BYTE *>(c.text.data() + c.text.size()), bytes.begin());
    data.formats[CF_UNICODETEXT] = std::move(bytes);
  }
  for (auto &f : c.formats)
    if (f.first != CF_HDROP) data.formats[f.first] = std::move(f.second);
  return data;
}

void DisplayDrop::answer(QDropEvent *e, DWORD effect) {
  m_effect = effect;
  if (!effect) {
    e->ignore();
    return;
  }
  e->setDropAction(effect & DROPEFFECT_COPY   ? Qt::CopyAction
                   : effect & DROPEFFECT_MOVE ? Qt::MoveAction
                                              : Qt::LinkAction);
  e->accept();
}

void DisplayDrop::enter(QDropEvent *e, const QPoint &origin) {
  leave();
  IDataObject *data = e->mimeData() ? shell::createDataObject(dataOf(*e->mimeData())) : nullptr;
  if (!data) {
    e->ignore();
    return;
  }
  m_drag = std::make_shared<shell::ExternalDrag>(data, effectsOf(e->possibleActions()));
  data->Release(); // the drag holds it
  answer(e, m_drag->enter(screenPointOf(e, origin), keyStateOf(e)));
}

void DisplayDrop::move(QDropEvent *e, const QPoint &origin) {
  if (!m_drag) return enter(e, origin);
  answer(e, m_drag->over(screenPointOf(e, origin), keyStateOf(e)));
}

void DisplayDrop::leave() {
  if (m_drag) m_drag->leave();
  m_drag.reset();
  m_effect = DROPEFFECT_NONE;
}

void DisplayDrop::drop(QDropEvent *e, const QPoint &origin) {
  if (!m_drag) enter(e, origin);
  if (!m_drag) return;
  // the dragging program learns the last effect the target gave; the target drops after
  std::shared_ptr<shell::ExternalDrag> drag = std::move(m_drag);
  answer(e, m_effect);
  POINT pt = screenPointOf(e, origin);
  DWORD keys = keyStateOf(e);
  m_effect = DROPEFFECT_NONE;
  m_queue([drag, pt, keys] { drag->drop(pt, keys); });
}

} // namespace uihost
