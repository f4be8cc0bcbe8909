#include "psOptions.h"

#include "CAppEngine.h"
#include "CAppPreferences.h"
#include "CUIScheme.h"
#include "GUIUtil.h"
#include "LUM_MMS_Types.h"
#include "ppOptionsCommon.h"
#include "psOptionsPages.h"

IMPLEMENT_DYNAMIC(CpsOptions, CTreePropSheet)

CpsOptions::CpsOptions(LPCTSTR caption, CAppEngine *engine, CUIScheme *scheme, CGSI *gsi,
                       CAppPreferences *preferences, CWnd *parent, UINT startPage)
    : CTreePropSheet(caption, parent, startPage), m_pEngine(engine), m_pScheme(scheme), m_pPreferences(preferences) {
  m_uUserUpdate = ::RegisterWindowMessage(TEXT("WM_NEB_USERUPDATE"));
  m_uRemoveUserFromACL = ::RegisterWindowMessage(TEXT("WM_NEB_REMOVEUSERFROMACL"));
  addPages(engine, gsi, preferences);
}

CpsOptions::~CpsOptions() {
  if (GetSafeHwnd() != nullptr)
    DestroyWindow();
  for (CPropertyPage *&page : m_pages) {
    delete page;
    page = nullptr;
  }
}

// The sheet opens on My Information; rows whose page is not built add nothing.
void CpsOptions::addPages(CAppEngine *engine, CGSI *gsi, CAppPreferences *preferences) {
  const options::PageContext context{engine, gsi, preferences, m_pScheme};
  for (int row : options::wantedRows(options::Availability::ask(engine, gsi), preferences)) {
    const options::PageRow &entry = options::pageRow(row);
    if (entry.make == nullptr)
      continue;
    m_pages[row] = entry.make(context);
    AddPage(m_pages[row]);
    if (row == options::Row_MyInformation)
      SetActivePage(m_pages[row]);
  }
}

void CpsOptions::selectSecurityPage() {
  if (CPropertyPage *security = m_pages[options::Row_Security])
    SetActivePage(security);
}

CPropertyPage *CpsOptions::pageOfRow(int row) const {
  return row >= 0 && row < kPageRows ? m_pages[row] : nullptr;
}

int CpsOptions::rowOfActivePage() const {
  CPropertyPage *active = GetActivePage();
  for (int row = 0; row < kPageRows; ++row)
    if (active != nullptr && m_pages[row] == active)
      return row;
  return -1;
}

// The property sheet's modal run (owner disabled, the sheet driven by its own loop, the owner
// enabled and active again at the end), with the sheet made topmost before its loop starts
// when dialogs are to stay on top.
INT_PTR CpsOptions::DoModal() {
  HWND owner = m_pParentWnd != nullptr ? ::GetAncestor(m_pParentWnd->GetSafeHwnd(), GA_ROOT) : nullptr;
  if (owner == nullptr && AfxGetMainWnd() != nullptr)
    owner = AfxGetMainWnd()->GetSafeHwnd();
  const bool enabledOwner = owner != nullptr && ::IsWindowEnabled(owner);
  if (enabledOwner)
    ::EnableWindow(owner, FALSE);
  m_modal = true;
  m_nModalResult = -1;
  m_nFlags |= WF_CONTINUEMODAL;
  if (Create(owner != nullptr ? CWnd::FromHandle(owner) : nullptr, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME)) {
    if (m_pPreferences != nullptr && m_pPreferences->getDialogsOnTop())
      ::SetWindowPos(GetSafeHwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    if (m_nFlags & WF_CONTINUEMODAL)
      RunModalLoop(MLF_SHOWONIDLE);
    if (GetSafeHwnd() != nullptr)
      ShowWindow(SW_HIDE);
  }
  m_nFlags &= ~WF_CONTINUEMODAL;
  if (enabledOwner && ::IsWindow(owner)) {
    ::EnableWindow(owner, TRUE);
    ::SetActiveWindow(owner);
  }
  if (GetSafeHwnd() != nullptr)
    DestroyWindow();
  m_modal = false;
  return m_nModalResult;
}

// The sheet's window font is the scheme's, so the kit's controls take it when they are made.
void CpsOptions::sendDialogFont() {
  HFONT font = options::dialogFont(m_pScheme);
  if (font == nullptr)
    return;
  SendMessage(WM_SETFONT, WPARAM(font), FALSE);
  options::sendFontToChildren(this, m_pScheme);
}

LRESULT CpsOptions::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && wParam == IDHELP) {
    const int row = rowOfActivePage();
    showHelpTopic(row >= 0 ? options::pageRow(row).helpAnchor : "");
    return 0;
  }
  if (message == m_uUserUpdate && m_uUserUpdate != 0) {
    auto *info = reinterpret_cast<LUM_MMS_TUserInfo *>(wParam);
    if (info != nullptr) {
      const CString name = m_pEngine != nullptr ? m_pEngine->getDisplayName(*info) : CString();
      for (int row : options::relayRows())
        if (m_pages[row] != nullptr && options::pageRow(row).updateUser != nullptr)
          options::pageRow(row).updateUser(m_pages[row], info, name);
    }
    return 0;
  }
  if (message == m_uRemoveUserFromACL && m_uRemoveUserFromACL != 0) {
    for (int row : options::relayRows())
      if (m_pages[row] != nullptr && options::pageRow(row).removeUser != nullptr)
        options::pageRow(row).removeUser(m_pages[row], int(wParam));
    return 0;
  }
  if (message == WM_INITDIALOG) {
    sendDialogFont();
  }
  return CTreePropSheet::DefWindowProc(message, wParam, lParam);
}
