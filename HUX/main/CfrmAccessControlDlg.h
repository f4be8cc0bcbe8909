// "Control Access": who may use every folder and printer the user shares, either all
// authenticated users or the users and groups of one access list, both kept by the membership
// service's resource manager.
#pragma once

#include <afxwin.h>

#include "LUM_MMS_TACLEntry.h"

#include <vector>

class CAppEngine;
class NEB_CListCtrl;

class CfrmAccessControlDlg : public CDialog {
public:
  enum { IDD = 1101 };
  enum { ID_EVERYONE = 2311, ID_LISTED = 2312, ID_ADD = 2313, ID_REMOVE = 2314, ID_GROUPBOX = 2315, ID_LIST = 2316 };

  CfrmAccessControlDlg(CAppEngine *engine, CWnd *parent);
  ~CfrmAccessControlDlg() override;

  NEB_CListCtrl *list() const { return m_pList; }

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnAdd();
  afx_msg void OnRemove();
  afx_msg void OnChoice();
  afx_msg void OnListSelChanged(NMHDR *header, LRESULT *result);
  DECLARE_MESSAGE_MAP()

private:
  RECT childRect(int id) const;
  void loadList();
  bool addEntry(const CString &text, int handle);
  void updateButtons();
  std::vector<LUM_MMS_TACLEntry> entriesToStore() const;

  CAppEngine *m_pEngine;
  int m_nChoice = -1;
  NEB_CListCtrl *m_pList;
  CButton m_btnAdd, m_btnRemove;
  // The list as read, and which of its entries the list cannot show (users the engine cannot
  // name); those are written back where they were.
  std::vector<LUM_MMS_TACLEntry> m_stored;
  std::vector<bool> m_hidden;
  // What was stored could not be read: writing would replace it with what the dialog guessed.
  bool m_bReadFailed = false;
};
