// What names a layer window to the desktop: its X class and role, and its icon.
#pragma once

#include "win32_ui.h"

#include <QIcon>

#include <string>

class QWindow;

namespace uihost {

// The program's file name ("marvane-desktop" for the client).
std::string programName();
// Gives the created X window of `hwnd` the class of this program (instance and class both the
// program's file name, "marvane-desktop" for the client) and the window's role (its window
// class: "dialog" for dialog boxes).
void nameWindow(QWindow &window, HWND hwnd);
// The icon the desktop shows for a window: its own (WM_GETICON), its class's, its owner's, and
// else the program's icon 1; null when there is none.
HICON iconFor(HWND hwnd);
// The layer's icon as the display's.
QIcon displayIcon(HICON icon);

} // namespace uihost
