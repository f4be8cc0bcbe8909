/*
 * Runs the dialog that edits a chat's subject, with a placeholder text standing in the box while
 * there is no subject. OnInitDialog chooses between the given subject and the placeholder,
 * DefWindowProc ends placeholder mode when the edit box reports it gone, and OnOK uses that mode
 * to tell a real subject from the placeholder.
 */
#include "CfrmSetChatSubject.h"

#include "CAppPreferences.h"

namespace {
constexpr UINT IDS_NO_SUBJECT = 7527;
constexpr int kHiddenBoxHeight = 20;
} // namespace

BEGIN_MESSAGE_MAP(CfrmSetChatSubject, CDialog)
ON_BN_CLICKED(CfrmSetChatSubject::ID_DONT_PROMPT, &CfrmSetChatSubject::OnDontPrompt)
END_MESSAGE_MAP()

CfrmSetChatSubject::CfrmSetChatSubject(BOOL prompt, CWnd *parent) : CDialog(IDD, parent), m_bPrompt(prompt) {}

void CfrmSetChatSubject::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, ID_DONT_PROMPT, m_dontPrompt);
  DDX_Control(dx, ID_SUBJECT, m_subject);
}

BOOL CfrmSetChatSubject::OnInitDialog() {
  // Must come first: the base call runs DoDataExchange, which attaches the two controls used
  // below.
  CDialog::OnInitDialog();
  if (m_bPrompt) {
    m_dontPrompt.SetCheck(BST_UNCHECKED);
    m_dontPrompt.ShowWindow(SW_SHOW);
  } else {
    m_dontPrompt.ShowWindow(SW_HIDE);
    CRect place;
    GetWindowRect(&place);
    // Takes 10 pixels off the top and 10 off the bottom, so the dialog loses the hidden box's 20
    // and keeps its centre.
    place.DeflateRect(0, kHiddenBoxHeight / 2);
    MoveWindow(&place, FALSE);
  }
  // Limits what the user types; text put in by SetWindowText below is not cut to it.
  m_subject.SetLimitText(kSubjectLimit);
  if (!m_strSubject.IsEmpty()) {
    m_subject.setPlaceholderMode(FALSE);
    m_subject.SetWindowText(m_strSubject);
  } else {
    CString none;
    none.LoadString(IDS_NO_SUBJECT);
    m_subject.SetWindowText(none);
    m_subject.setPlaceholderMode(TRUE);
  }
  m_subject.SetSel(0, -1);
  m_subject.SetFocus();
  CAppPreferences *preferences = CAppPreferences::getInstance();
  if (preferences != nullptr && preferences->getDialogsOnTop())
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return FALSE; // the focus is on the subject
}

void CfrmSetChatSubject::OnDontPrompt() {
  CAppPreferences *preferences = CAppPreferences::getInstance();
  // Stored at the click, so the choice holds even when the dialog is then cancelled.
  if (preferences != nullptr)
    preferences->setCHS_PromptForSubject(m_dontPrompt.GetCheck() != BST_CHECKED);
}

LRESULT CfrmSetChatSubject::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == NEB_WM_PLACEHOLDER_GONE && reinterpret_cast<HWND>(lParam) == m_subject.GetSafeHwnd()) {
    m_subject.setPlaceholderMode(FALSE);
    return 0;
  }
  return CDialog::DefWindowProc(message, wParam, lParam);
}

void CfrmSetChatSubject::OnOK() {
  // Without this test the placeholder's words would be returned as the subject.
  if (m_subject.getPlaceholderMode())
    m_strSubject.Empty();
  else
    m_subject.GetWindowText(m_strSubject);
  CDialog::OnOK();
}
