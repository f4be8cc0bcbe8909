// The "Connected Users" window of a connection-sharing host: the peers using the shared
// connection, followed as they connect, disconnect and change presence. Modeless; it deletes
// itself once its window is gone. The two modal network choices are included for the engine.
#pragma once

#include <afxwin.h>

#include "CfrmSelectNetworks.h"
#include "CfrmSelectPrivateNetwork.h"

class CAppEngine;
class CUIScheme;
class CUserInfo;
class NEB_CListCtrl;

class CfrmICSViewer : public CDialog {
public:
  explicit CfrmICSViewer(CUIScheme *scheme);
  ~CfrmICSViewer() override;
  virtual BOOL create(CAppEngine *engine);
  NEB_CListCtrl *list() const { return m_pList; }

protected:
  void DoDataExchange(CDataExchange *dx) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  afx_msg void OnDisconnect();
  afx_msg void OnClose2190();
  afx_msg int OnCreate(CREATESTRUCT *cs);
  afx_msg void OnDestroy();
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO *info);
  afx_msg void OnListSelChanged(NMHDR *header, LRESULT *result);
  DECLARE_MESSAGE_MAP()

private:
  void addClient(CUserInfo client);
  void updateDisconnect();
  void layout();

  CButton m_close, m_disconnect;
  CAppEngine *m_pEngine = nullptr;
  CUIScheme *m_pScheme = nullptr;
  NEB_CListCtrl *m_pList = nullptr;
  UINT m_uClientConnect = 0, m_uUserUpdate = 0;
  BOOL m_bLaidOut = FALSE;
};
