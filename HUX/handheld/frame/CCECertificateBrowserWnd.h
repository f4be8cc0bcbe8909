// The certificate browser: a pane listing the peers' certificates the membership service
// trusts, showing one in detail and removing the selected ones. Its close box asks the frame
// to hide it ("WM_SHAREDFILEDIALOGREPLY" with 1018).
#pragma once

#include "LUM_MMS_IService.h"
#include "NEB_CButton.h"
#include "NEB_CInfoTip.h"
#include "NEB_CListCtrl.h"
#include "afxwin.h"

class CCECertificateBrowserWnd : public CWnd {
public:
  CCECertificateBrowserWnd();
  ~CCECertificateBrowserWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  // The list again from the service's trusted store.
  void refresh();

  // For tests.
  NEB_CListCtrl &list() { return m_list; }
  NEB_CButton &viewButton() { return m_view; }
  NEB_CButton &removeButton() { return m_remove; }

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  void PostNcDestroy() override {}

private:
  void createControls();
  void layout(int width, int height);
  void paint();
  void clearList();
  void updateButtons();
  void viewCertificate();
  void removeCertificates();
  bool removeOne(int index, CString &stillAuthenticated);

  CWnd *m_pOwner = nullptr;
  LUM_MMS_IService *m_pMMS = nullptr;
  CString m_strTitle;
  HBRUSH m_hTitleBrush = nullptr;
  HBRUSH m_hBodyBrush = nullptr;
  NEB_CButton m_closeBox;
  NEB_CListCtrl m_list;
  NEB_CButton m_refresh;
  NEB_CButton m_view;
  NEB_CButton m_remove;
  NEB_CInfoTip m_tip;
};
