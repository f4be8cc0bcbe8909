// The control library's helper functions as the engine calls them (GUI_Utils.h): each one is
// the control library's own function (GUIUtil.h, NEB_CTextFormat.h, the command bar module)
// under the engine's signature, so that every window and the engine share one behaviour.
#include "GUI_Utils.h"

#include "GUIUtil.h"
#include "NEBCmdBar32.h"
#include "NEB_CTextFormat.h"
#include "shellapi.h"

namespace {
// The product's code in the identification of the program's web pages.
const TCHAR kProductCode[] = TEXT("0001");
} // namespace

BOOL shellOpen(const CString &target) {
  SHELLEXECUTEINFO info{};
  info.cbSize = sizeof info;
  info.lpVerb = TEXT("open");
  info.lpFile = target;
  info.nShow = SW_SHOW;
  return ShellExecuteEx(&info);
}

BOOL shellOpenWithErrorBox(const CString &target) {
  return shellOpenWithErrorBox(static_cast<LPCTSTR>(target)) > 32 ? TRUE : FALSE;
}

void showHelpTopic(const CString &anchor) { showHelpTopic(static_cast<LPCTSTR>(anchor)); }

void showHelpContents() { showHelpTopic(TEXT("")); }

bool ensureFolderExists(const CString &path) { return ensureFolderExists(static_cast<LPCTSTR>(path)); }

void getLogFolder(CString &folder) { folder = getLogFolder(); }

void getProductCodeText(CString &text) { text = kProductCode; }

void getVersionText(CString &text) { text = getVersionText(); }

void getOSCodeText(CString &text) { text = getOSCodeText(); }

void getUserModeCode(CString &text) { text = getBrandCodeText(); }

void buildWebPageQuery(CString &address, UINT pattern) {
  CString format;
  format.LoadString(pattern);
  CString pieces[4];
  getProductCodeText(pieces[0]);
  getVersionText(pieces[1]);
  getOSCodeText(pieces[2]);
  getUserModeCode(pieces[3]);
  address = fillInserts(format, {pieces[0], pieces[1], pieces[2], pieces[3]});
}

// Every character that would end or change a query value is escaped, not only blanks and quotes.
void joinStrings(CString &out, const CString &text) { out = escapeUrlText(text); }

CString makeValidFileName(const CString &name) { return makeValidFileName(static_cast<LPCTSTR>(name)); }

void setCommandBarTraceHook(CommandBarTraceHook hook) { SetNEBCmdBarTraceCallback(hook); }

void findHyperlinks(CString &out, const CString &text, int flag) { out = toMarkupText(text, flag); }
