// The My Info page of the Options sheet: the local user's custom name, e-mail address and phone
// number, and the name by which this device shows the other users. The sheet fills the fields
// and writes them back on OK; the page itself offers to carry a changed e-mail address and
// phone number into the user's own vCard when the page is left.
#pragma once

#include "CCEScrollingPage.h"

struct LUM_MMS_IService;

class CUserOptions : public CCEScrollingPage {
public:
  CUserOptions();
  ~CUserOptions() override;

  CString m_strCustomName;
  CString m_strPhone;
  CString m_strEMail;
  // Set when other users' names are forced to certificate names: the choice is not offered.
  int m_bDisplayEnforced = 0;
  int m_bSecurityInstalled = 0;
  LUM_MMS_IService *m_pMMS = nullptr;
  int m_bPhoneChanged = 0;
  int m_bEMailChanged = 0;
  // 0 custom name, 1 login name, 2 computer name, 3 certificate name; -1 until filled.
  int m_nDisplaySetting = -1;

protected:
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
  void centreComputerName();
  void readControls();
  bool refuse(UINT editId, UINT textId, UINT captionId);
  bool checked();
  void offerVCardUpdate();

  CString m_strFilledEMail;
  CString m_strFilledPhone;
};
