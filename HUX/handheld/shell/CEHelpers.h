// Free functions of the handheld client that many of its windows use: marked-up text, HTML and
// plain text; file addresses; path parts and shortening to a pixel width; number, date, time
// and fingerprint texts; cleaning of user input; menu handles; a banded background; starting
// the browser. None keeps state. Local paths are POSIX ('/'); a peer's paths keep '\', so the
// path functions take both.
#pragma once

#include "NEB_PDS_Types.h"
#include "afxwin.h"

// -- text conversion
// A string of the program's table, and one with its "%s" filled.
CString LoadedString(UINT id);
CString FormattedString(UINT id, const CString &value);
CString HtmlToPlainText(const CString &line);
CString EscapeHtml(const CString &text);
// '%' as "%25" and a blank as "%20" (the text only goes into file: addresses).
CString EscapeUrlPath(const CString &path);
CString MakeFileUrl(const CString &path);
CString StripControlChars(const CString &text, BOOL trim);
BOOL HasVisibleChars(const CString &text);
// At most count characters of the text, never half of a surrogate pair.
CString FirstCharacters(const CString &text, int count);
CString StripFileNameChars(const CString &text);

// -- paths
CString GetFolderOfPath(const CString &path, BOOL slash);
CString GetFileNameOfPath(const CString &path);

// -- fitting to a pixel width (a negative width leaves the text whole)
CSize FitTextWithEllipsis(CString &text, CDC *dc, int maxWidth, BOOL plain);
CSize FitPathWithEllipsis(CString &path, CDC *dc, int maxWidth);

// -- numbers, dates, fingerprints
void FormatFileSize(CString &digits);
CString FormatDateTime(const SYSTEMTIME &utc);
CString FormatTimeRange(const SYSTEMTIME &start, const SYSTEMTIME &end, const CString &separator);
CString FormatMeetingRequest(const NEB_PDS_TMeetingRequest &request);
CString FormatFingerprint(const BYTE *bytes);

// -- menus by handle
BOOL IsMenuHandle(HMENU menu);
int GetMenuItemCountByHandle(HMENU menu);
int GetMenuStringByHandle(HMENU menu, UINT item, CString &text, UINT flags);
UINT GetMenuItemIDByHandle(HMENU menu, int position);
UINT GetMenuStateByHandle(HMENU menu, UINT item, UINT flags);
BOOL TrackPopupMenuByHandle(HMENU menu, UINT flags, int x, int y, CWnd *owner, LPCRECT rect);
HMENU CopyMenu(HMENU menu);

// -- painting: a dialog's title band above the rest of its client area, each in its brush
void FillBandedBackground(HDC dc, const RECT &client, int bandHeight, HBRUSH band, HBRUSH rest);
// The height a single-line edit needs to show a line of its font whole: the font's ascent and
// descent, the pixel the edit leaves above the line, and the edit's borders.
int EditHeightForFont(HWND edit);

// -- browser: http, https, ftp and mailto addresses, and file: addresses of an existing file
// below the program's or the application data folder, go to the shell as one argument; anything
// else opens nothing (and is traced). TRUE when the shell took it. With a window, it starts as
// StartOpener starts it.
BOOL LaunchBrowser(const CString &url, HWND watcher = nullptr);
// Hands the target to the shell's program for it, as one argument, with the shell's flags `mask`;
// FALSE when it could not start. With a window, the program is watched (WatchOpener) and the wait
// cursor shows while it decides; a target whose program still decides is not handed over again
// (TRUE, nothing started), so that repeated taps start it once and its failure is told once.
BOOL StartOpener(const CString &target, DWORD mask, HWND window, UINT companion);
// Whether the program of a target started with a window still decides.
bool OpenersDeciding();
// Watches the program the shell started to open the target, on a thread of its own: when it ends,
// however late, the target no longer decides and the window is posted WM_OPENER_ENDED with
// `companion` (the string id of the program's name) and whether it failed. The handle is closed
// either way.
void WatchOpener(HANDLE process, HWND window, UINT companion, const CString &target);
// The registered number of WM_OPENER_ENDED (wParam: the program's name string id; lParam: 1 when
// the program ended refusing the target, else 0).
UINT OpenerEndedMessage();
