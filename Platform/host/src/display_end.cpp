// The display's end. Qt finds a broken X connection inside its event processing, warns and calls
// exit(), and Xlib under it may find it first and exit() too: exit() would run the libraries'
// static destructors while the services' threads still run. The warning (or Xlib's error
// handler) is the last moment the program has, so the session ends from there.
#include "display_end.h"
#include "session_events.h"

#include "win32_system.h"
#include "win32_ui.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <xcb/xcb.h>
#include <X11/Xlib.h>

namespace uihost::display {
namespace {
DWORD g_displayThread = 0;
QtMessageHandler g_nextHandler = nullptr;

bool connectionBroken() {
  auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
  return connection && xcb_connection_has_error(connection) != 0;
}

[[noreturn]] void endWithoutDisplay() {
  static bool ending = false;
  if (ending) { // a window's end made Qt or Xlib speak again: the first end goes on
    for (;;) pause();
  }
  ending = true;
  win32ui::setDisplayPoll(nullptr);
  session::end();
  const char *name = std::getenv("DISPLAY");
  std::fprintf(stderr, "%s: the X display %s went away; the client ended as at the end of the session\n",
               program_invocation_short_name, name ? name : "");
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);
}

void onQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &text) {
  if (type == QtWarningMsg && GetCurrentThreadId() == g_displayThread && connectionBroken()) endWithoutDisplay();
  if (g_nextHandler) g_nextHandler(type, context, text);
  else std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

// Another thread that finds the connection broken waits for the display's thread, which ends
// the process at its next poll.
int onXlibBroken(Display *) {
  if (GetCurrentThreadId() == g_displayThread) endWithoutDisplay();
  for (;;) pause();
}
} // namespace

void watchDisplayEnd() {
  g_displayThread = GetCurrentThreadId();
  g_nextHandler = qInstallMessageHandler(onQtMessage);
  XSetIOErrorHandler(onXlibBroken);
}

} // namespace uihost::display
