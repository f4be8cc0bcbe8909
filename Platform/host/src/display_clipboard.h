// The process's clipboard on the display's: text as UTF-8 text, bitmaps as image/png, file
// lists (CF_HDROP) as text/uri-list, registered formats as application/x-marvane-<name>.
#pragma once

#include "win32_ctl.h"

#include <QObject>

class QMimeData;

namespace uihost {

class DisplayClipboard : public QObject {
public:
  explicit DisplayClipboard(DWORD displayThread);
  // Called inside the display's poll: puts what the process copied on the display.
  void serve();

  // Conversions between a layer clipboard and the display's data (tested without a display).
  static QMimeData *toMime(const win32ui::ClipboardContents &contents);
  static win32ui::ClipboardContents fromMime(const QMimeData &mime);

private:
  void opening();

  DWORD m_thread;
  bool m_publish = false;
  bool m_othersChanged = true; // what the display holds has not been taken in yet
};

} // namespace uihost
