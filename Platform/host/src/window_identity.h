// What the desktop is told of a layer window: its X class and role, its icon, its place in the
// stacking.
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
// Tells the window manager which of its commands the window takes (_MOTIF_WM_HINTS; no
// decorations of its own, the layer draws the frame): move, size, minimise and close, and
// maximise only when `maximise` (a window without a maximise box).
void offerFunctions(QWindow &window, bool maximise);
// Asks the window manager to stack `window` right above `below` (a window manager refuses a
// plain raise of a window that does not have the focus, such as an owned window whose owner
// was activated); without one, nobody hears it.
void restackAbove(QWindow &window, QWindow &below);
// Stacks a window the window manager leaves alone (a pager, a menu) right below `above`, or
// below the frame the window manager put `above` in.
void stackBelow(QWindow &window, QWindow &above);
// The icon the desktop shows for a window: its own (WM_GETICON), its class's, its owner's, and
// else the program's icon 1; null when there is none.
HICON iconFor(HWND hwnd);
// The layer's icon as the display's.
QIcon displayIcon(HICON icon);

} // namespace uihost
