// The My vCard page of the Options sheet: the user's own business card, which the membership
// service keeps. Three fields are edited on the page, the work address and the other details in
// two small dialogs; Import replaces the stored card by a ".vcf" file, Export copies it to one.
// The card is written whenever the user leaves the page with a change, even if the sheet is
// then cancelled.
#pragma once

#include "CCEScrollingPage.h"

#include "CCEVCardFieldsDlg.h"

struct LUM_MMS_IService;
struct LUM_MMS_TVCardInfo;

class CVCardUserInfo : public CCEScrollingPage {
public:
  CVCardUserInfo();
  ~CVCardUserInfo() override;

  // The card's fields as the sheet fills them and the page edits them.
  void setCard(const LUM_MMS_TVCardInfo &card);
  CString m_strFullName;
  CString m_strEMail;
  CString m_strTelephone;
  CString m_strAddress[CCEVCardFieldsDlg::FieldCount]; // CCEVCardAddressDlg's order
  CString m_strDetails[CCEVCardFieldsDlg::FieldCount]; // CCEVCardDetailsDlg's order
  LUM_MMS_IService *m_pMMS = nullptr;
  BOOL m_bCardChanged = FALSE;

protected:
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
  void loadFromStore();
  void writeControls();
  void readPage();
  bool save();
  void onEditChange(UINT id);
  void editAddress();
  void editDetails();
  void exportCard();
  void importCard();
  bool exportTo(const CString &target);
  bool mayReplace(const CString &target, const CString &chosen);
};
