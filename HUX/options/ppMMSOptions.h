// "My Information": how the local user is shown to peers (custom name, e-mail, phone, which name
// peers see) and the user's own vCard.
#pragma once

#include "ppLiveFacade.h"

#include <afxdlgs.h>

class CAppEngine;
class CAppPreferences;
class CGSI;
class CUIScheme;

class CppMMSOptions : public CPropertyPage {
public:
  enum { IDD = 6110 };
  enum {
    ID_CUSTOM_NAME = 2431, ID_LOGIN = 2432, ID_COMPUTER = 2433, ID_VCARD_LABEL = 2434, ID_VCARD = 2435,
    ID_EMAIL = 2436, ID_PHONE = 2437, ID_SHOW_GROUP = 2438, ID_SHOW_CUSTOM = 2439, ID_SHOW_LOGIN = 2440,
    ID_SHOW_COMPUTER = 2441, ID_SHOW_NOTES = 2442, ID_SHOW_CERTIFICATE = 2443
  };
  enum : UINT {
    IDS_NAME_REQUIRED = 6129, IDS_NAME_REQUIRED_CAPTION = 6130, IDS_EMAIL_REQUIRED = 6131,
    IDS_EMAIL_REQUIRED_CAPTION = 6132, IDS_UPDATE_VCARD = 6133, IDS_UPDATE_VCARD_CAPTION = 6134
  };

  CppMMSOptions(CAppEngine *engine, CGSI *gsi, CAppPreferences *preferences, CUIScheme *scheme);
  ~CppMMSOptions() override;

  // The radio index of a stored name type, and the name type stored for an index.
  static int choiceOfNameType(int stored, bool notes, bool security);
  static int nameTypeOfChoice(int choice, bool notes);

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  BOOL OnSetActive() override;
  afx_msg void OnEmailChanged();
  afx_msg void OnPhoneChanged();
  afx_msg void OnChanged();
  afx_msg void OnMyVCard();
  DECLARE_MESSAGE_MAP()

private:
  void fitNameChoices(bool notes, bool security);
  void offerVCardUpdate();

  CString m_strCustomName, m_strEmail, m_strPhone, m_strLogin, m_strComputer;
  int m_nChoice = -1;
  int m_nEnforce = 0; // 0 none, 1 Notes, 2 certificate name
  bool m_bNotes = false;
  int m_bPhoneChanged = 0, m_bEmailChanged = 0;
  CEdit m_cCustomName, m_cEmail, m_cPhone;
  CStatic m_cVCardLabel;
  CButton m_cVCard;
  CAppEngine *m_pEngine;
  CppLiveFacade m_pGSI;
  CAppPreferences *m_pPreferences;
  CUIScheme *m_pScheme;
};
