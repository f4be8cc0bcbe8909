// The File Transfer page of the Options sheet: the received files folder, the file request
// time-out and whether peers may ask for files over e-mail (hidden when this device cannot send
// e-mail, disabled when the frame's "EnforceEmailSupportOff" is set).
#pragma once

#include "CCEScrollingPage.h"

class CFileOptions : public CCEScrollingPage {
public:
  CFileOptions();

  int m_nTimeoutSeconds = 30;
  CString m_strReceiveFolder;
  int m_bEmailOption = 0;
  int m_bEmailAvailable = 0;
  int m_bEmailLocked = 0;

protected:
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
  bool folderAccepted();
};
