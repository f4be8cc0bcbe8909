// The HTML view of the chat transcript: a window class that shows a file of HTML fragments
// (line breaks, fonts with face, size and colour, bold, italic, images beside the file, links
// and the four entities of text), scrolls it vertically, reports clicks on links, and lets the
// mouse select text that Ctrl+C or WM_COPY puts on the clipboard.
#pragma once

#include "commctrl.h"
#include "windows.h"
#include "win32_ui.h"

#define HTMLVIEW_CLASSA "QHTM_Window_Class_001"
#define HTMLVIEW_CLASSW u"QHTM_Window_Class_001"

// Registers the view's window class for the program; the program calls it once at start.
BOOL InitHtmlViewKit(HINSTANCE instance);

#define HTMLVIEW_LOADFILE (WM_USER + 2)  // lParam: the file's path (in the window's width)
#define HTMLVIEW_SETOPTION (WM_USER + 3) // wParam: option, lParam: value; accepted, changes nothing
#define HTMLVIEW_GETVPOS (WM_USER + 6)   // answers the vertical position in pixels
#define HTMLVIEW_SETVPOS (WM_USER + 7)   // wParam: the vertical position in pixels

// A click on a link goes to the parent as WM_NOTIFY with this code. A parent that answers 0
// lets the view open the link with ShellExecute, which it does only for http, https, ftp and
// mailto; anything else is never opened.
#define HTMLVIEW_LINKCLICK (0u - 2100u)
typedef struct {
  NMHDR hdr;
  const char16_t *href; // UTF-16, alive during the notification
} NMHTMLVIEWLINK;

// Opens a link of one of the schemes above; false for any other.
BOOL HtmlView_OpenLink(const char16_t *href);
