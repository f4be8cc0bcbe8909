// The Join Room dialog: a forced member picks or names a room before the main window is used.
#pragma once

#include <afxwin.h>

class CUIScheme;
class NEB_CNetworksToolbar;

class CfrmJoinNetwork : public CDialog {
public:
  CfrmJoinNetwork(CUIScheme *scheme, CWnd *parent);
  ~CfrmJoinNetwork() override;
  INT_PTR DoModal() override; // IDCANCEL when the user chose Exit
  NEB_CNetworksToolbar *selector() const { return m_pSelector; }

protected:
  void DoDataExchange(CDataExchange *dx) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnDestroy();
  afx_msg void OnEditChange();
  DECLARE_MESSAGE_MAP()

private:
  void refill();
  void validate();
  CString selectorText() const;

  CButton m_ok, m_exit;
  NEB_CNetworksToolbar *m_pSelector = nullptr;
  CUIScheme *m_pScheme = nullptr;
  UINT m_uNetworkChange = 0, m_uMaxLength = 0;
};
