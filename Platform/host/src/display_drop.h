// Drags from other programs (XDND) to the layer's drop targets and to windows that accept
// files (WM_DROPFILES).
#pragma once

#include "oleidl.h"

#include <functional>
#include <memory>

class QDropEvent;
class QMimeData;
class QPoint;

namespace uihost {

class DisplayDrop {
public:
  // queue runs a step once the display's poll that took the drop has returned (a drop target
  // may open a dialog, whose loop must find the display served)
  explicit DisplayDrop(std::function<void(std::function<void()>)> queue) : m_queue(std::move(queue)) {}
  // The display's drag events over a window whose top left corner is at origin on the screen;
  // each answers the target's effect on the event (accepted with the matching action, or
  // ignored).
  void enter(QDropEvent *e, const QPoint &origin);
  void move(QDropEvent *e, const QPoint &origin);
  void leave();
  void drop(QDropEvent *e, const QPoint &origin);

  // What a drag carries, as the layer's targets read it: local files, text as
  // CF_UNICODETEXT and registered formats (application/x-marvane-<name>).
  static shell::DragData dataOf(const QMimeData &mime);

private:
  void answer(QDropEvent *e, DWORD effect);

  std::function<void(std::function<void()>)> m_queue;
  std::shared_ptr<shell::ExternalDrag> m_drag;
  DWORD m_effect = DROPEFFECT_NONE;
};

} // namespace uihost
