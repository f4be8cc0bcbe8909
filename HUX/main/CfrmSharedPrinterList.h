// "Shared Printers": the printers the local user shares, and "Add Shared Printer", the dialog in
// which one local printer not yet shared through the system is chosen and named. Like the
// folders manager, it waits, disabled, for the status of its own request.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

#include "CfrmSharingManager.h"
#include "LUM_MMS_IResourceMgr.h"

#include <vector>

class CfrmSelectPrinter : public CDialog {
public:
  enum { IDD = 1105 };
  enum { ID_PRINTERS = 2341, ID_NAME = 2342 };

  explicit CfrmSelectPrinter(CWnd *parent);

  CString getShareName() const;
  CString getFolderPath() const { return m_strPrinter; } // the chosen printer's name
  // The first blank-separated word of a printer name, cut at 80 whole characters.
  static CString shareNameOf(const CString &printer);

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnPrinterChange();
  afx_msg void OnChangeName();
  DECLARE_MESSAGE_MAP()

private:
  void applyChoice();

  CString m_strShareName, m_strPrinter, m_strDefault;
  std::vector<LUM_MMS_TPrinterInfo> m_offered;
  bool m_bLocked = false;
};

class CfrmSharedPrinterList : public CfrmSharingManager {
public:
  enum { IDD = 1104 };
  enum { ID_LIST = 2351, ID_ADD = 2352, ID_REMOVE = 2353, ID_ACCESS = 2354, ID_CLOSE = 2355 };

  static bool isOpen();
  static CfrmSharedPrinterList *getInstance();
  void onShareRequestStatus(const CShareRequestStatusRecord &record);

protected:
  CfrmSharedPrinterList();
  BOOL OnInitDialog() override;
  void PostNcDestroy() override;
  afx_msg void OnAdd();
  afx_msg void OnRemove();
  afx_msg void OnControlaccess();
  afx_msg void OnClose2355();
  afx_msg void OnItemChanged(NMHDR *header, LRESULT *result);
  DECLARE_MESSAGE_MAP()

private:
  void insertRow(int index, const LUM_MMS_TSharedResource &record) override;
  void updateButtons();
};
