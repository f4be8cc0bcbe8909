// The stand-in main window as an object: what the printed operations of FakeGui.cpp need
// besides themselves. Programs that link the real main window leave it out.
#ifndef FAKEGUI_REAL_MAIN_WINDOW
#include "CfrmMain.h"

BEGIN_MESSAGE_MAP(CfrmMain, CDialog)
END_MESSAGE_MAP()

CfrmMain::CfrmMain() = default;
CfrmMain::~CfrmMain() = default;
bool CfrmMain::addUser(const CUserInfo &) { return true; }
LRESULT CfrmMain::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return CDialog::DefWindowProc(message, wParam, lParam);
}
BOOL CfrmMain::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  return CDialog::OnNotify(wParam, lParam, result);
}
BOOL CfrmMain::PreTranslateMessage(MSG *msg) { return CDialog::PreTranslateMessage(msg); }
BOOL CfrmMain::OnCmdMsg(UINT nID, int nCode, void *pExtra, void *pHandlerInfo) {
  return CDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
void CfrmMain::OnOK() {}
void CfrmMain::OnCancel() {}
#endif
