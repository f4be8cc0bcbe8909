// The Organize Rooms dialog: the rooms, with create, rename and delete.
#pragma once

#include <afxwin.h>

// Declares a modal dialog that pairs an MFC button row with a separate list control; list
// notifications and button clicks arrive through the message map, and the engine, scheme and list
// are held as plain pointers.
class CAppEngine;
class CUIScheme;
class NEB_CListCtrl;

class CfrmNetworksManager : public CDialog {
public:
  CfrmNetworksManager(CWnd *parent, CAppEngine *engine, CUIScheme *scheme);
  ~CfrmNetworksManager() override;
  INT_PTR DoModal() override;
  // The pointer is handed out unchecked and its member initialiser is null, so callers must allow
  // for null.
  NEB_CListCtrl *list() const { return m_pList; }

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  afx_msg int OnCreate(CREATESTRUCT *cs);
  afx_msg void OnDestroy();
  afx_msg void OnCreateRoom();
  afx_msg void OnRenameRoom();
  afx_msg void OnDeleteRooms();
  afx_msg void OnListSelChanged(NMHDR *header, LRESULT *result);
  DECLARE_MESSAGE_MAP()

private:
  void fill();
  void updateButtons();
  bool listAlive() const;

  CButton m_close;
  CStatic m_text;
  CButton m_rename, m_delete, m_create;
  CAppEngine *m_pEngine = nullptr;
  CUIScheme *m_pScheme = nullptr;
  NEB_CListCtrl *m_pList = nullptr;
};
