// The Rooms dialog: the name of a new room, or the new name of a room.
#pragma once

#include <afxwin.h>

class CAppEngine;
class CUIScheme;

class CfrmModifyNetworks : public CDialog {
public:
  enum EMode { CREATE = 0, RENAME = 1 };
  // `room`: the room to rename, or the initial text; `switchAtOnce` 1 enters a new room without
  // looking for one of that name.
  CfrmModifyNetworks(CWnd *parent, CAppEngine *engine, CUIScheme *scheme, int mode, const CString &room,
                     int switchAtOnce);
  INT_PTR DoModal() override;
  void getRoomName(CString &room) const { room = m_strRoom; }

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnNameChange();
  DECLARE_MESSAGE_MAP()

private:
  bool roomExists(const CString &name, bool anyCase) const;
  void refuse(const CString &name, UINT caption);

  CButton m_cancel, m_ok;
  CEdit m_edit;
  CStatic m_prompt;
  CAppEngine *m_pEngine = nullptr;
  CUIScheme *m_pScheme = nullptr;
  int m_nMode = CREATE;
  CString m_strRoom;
  BYTE m_bSwitchAtOnce = 0;
};
