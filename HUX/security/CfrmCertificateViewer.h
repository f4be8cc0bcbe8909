// "Security Certificate Browser": the trusted peer certificates, one row each, identified by
// the certificate's UID (compared without regard to case). Each command posts
// "WM_CERTVIEWER_COMMAND" with its control id to the security manager's window, which calls
// back the operations below; closing the window posts 2142.
#pragma once

#include <afxcmn.h>
#include <afxcoll.h>
#include <afxwin.h>

#include "LUM_MMS_TCertificateInfo.h"

#include <string>

class CAppEngine;
class CSecurityManager;
class CUIScheme;

class CfrmCertificateViewer : public CDialog {
public:
  enum {
    IDD = 1028,
    ID_MY_CERTIFICATE = 2140,
    ID_REMOVE = 2141,
    ID_CLOSE = 2142,
    ID_REFRESH = 2143,
    ID_VIEW = 2144,
    ID_LIST = 2148
  };

  // Creates the window modelessly over `parent`.
  CfrmCertificateViewer(CWnd *parent, CSecurityManager *manager, CUIScheme *scheme, CAppEngine *engine);
  ~CfrmCertificateViewer() override;

  // Empties the list and fills it anew, nothing selected.
  void RefreshCertificateList(int count, const LUM_MMS_TCertificateInfo *infos);
  // The UID text of the selected row when exactly one is selected, or null.
  const char *getSelectedCertificate();
  // Appends the UIDs of all selected rows, in list order.
  void getSelectedCertificates(CStringList &uids);
  // Asks whether to remove that row's certificate; true for Yes, false for No or no such row.
  bool confirmRemoveCertificate(const CString &uid);
  // Deletes the row; false when there is none.
  bool removeCertificateItem(const CString &uid);
  // The row's certificate in a dialog of its own; nothing when there is no such row.
  void ViewCertificate(const CString &uid);
  // What a command does: posts its id to the manager's window.
  bool postCommand(UINT id);

  CListCtrl &list() { return m_list; }
  // The text that ViewCertificate shows for a row.
  CString detailsText(int row) const;

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  void OnCancel() override {}
  void OnOK() override {}
  afx_msg void OnClose();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

private:
  int findRow(const CString &uid) const;
  const std::u16string *rowUid(int row) const;
  CString rowText(int row, int column) const;
  bool isSelected(int row) const;
  void freeRows();
  void updateButtons();

  CSecurityManager *m_pManager;
  CUIScheme *m_pScheme;
  CAppEngine *m_pEngine;
  CListCtrl m_list;
  CString m_strSelected;
  UINT m_uCommandMessage;
};
