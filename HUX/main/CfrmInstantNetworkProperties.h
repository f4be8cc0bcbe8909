// The dialog that creates or edits one instant-network profile: name, SSID and a WEP key
// typed directly or made from a pass phrase. It changes only the record it was given; the
// list of profiles that opened it stores it.
#pragma once

#include "CInstantNetworkNames.h"
#include "NEB_CEntryEdit.h"
#include "NEB_CPlaceholderEdit.h"
#include "NEB_VREN_IVREN.h"

#include <afxwin.h>

class CfrmInstantNetworkProperties : public CDialog {
public:
  enum { IDD = 102 };
  enum { MODE_MODIFY = 0, MODE_CREATE = 1 };

  CfrmInstantNetworkProperties(CWnd *parent, CInstantNetworkNames *names);
  // Runs the dialog over the record; IDOK when the record was changed.
  virtual INT_PTR editProfile(NEB_VREN_TNetworkInfo *record, int mode);

protected:
  void DoDataExchange(CDataExchange *dx) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnWepClicked();
  void OnDirectClicked();
  void OnPassphraseClicked();
  void OnKeyLengthChanged();
  DECLARE_MESSAGE_MAP()

private:
  bool validate();
  void store();
  void refresh();
  void clearKeys();
  void setKeyMasked(bool masked);
  bool refuse(UINT text, const CString &caption, CWnd &focus);
  bool isChecked(UINT id) const { return ::IsDlgButtonChecked(m_hWnd, int(id)) == BST_CHECKED; }
  int selectedKeyLength() const;

  CButton m_cOK;
  NEB_CEntryEdit m_cName;
  CStatic m_cConfirmLabel;
  NEB_CPlaceholderEdit m_cConfirm;
  CStatic m_cKeyLabel;
  NEB_CPlaceholderEdit m_cKey;
  CButton m_cDirect;
  CButton m_cPassphrase;
  CComboBox m_cKeyLength;
  CStatic m_cKeyLengthLabel;
  CButton m_cGroup;
  CButton m_cWep;
  NEB_CEntryEdit m_cSSID;
  CWnd *m_pPage;
  CInstantNetworkNames *m_pNames;
  NEB_VREN_TNetworkInfo *m_pRecord = nullptr;
  int m_nMode = MODE_MODIFY;
  int m_nKeyLengthIndex = -1;
  int m_bPassphrase = 0;
  int m_bMasked = 0;
};
