// Placing a modeless window from its stored geometry when it opens.
#include "GUI_Utils.h"

void restoreWindowPlacement(CWnd *window, int x, int y, int width, int height) {
  if (window == nullptr || !::IsWindow(window->GetSafeHwnd()))
    return;
  // A size below the window's own minimum is adjusted by its handling of the move, not here.
  if (x >= 0 || y >= 0) {
    window->MoveWindow(x, y, width, height, TRUE);
    return;
  }
  // Nothing stored yet (both negative): the stored size, centred over the owner or the screen.
  window->MoveWindow(0, 0, width, height, TRUE);
  window->CenterWindow();
}
