// The first-start dialog: the custom name peers see, the e-mail address and the phone number,
// the own vCard made from here, and the privacy policy behind a link. After IDOK the caller
// reads the three texts.
#pragma once

#include <afxwin.h>

#include "NEB_CEdit.h"

#include <functional>

class CAppEngine;

class CfrmFirstTime : public CDialog {
public:
  enum { IDD = 1020 };

  CfrmFirstTime(CWnd *parent, const CString &title, const CString &friendlyName, const CString &email,
                const CString &phone, CAppEngine *engine);
  INT_PTR DoModal() override;

  // A host without a screen may answer the run itself (true, with the result; the texts as
  // the answer leaves them); none installed, or false: the dialog shows.
  using ModalAnswer = std::function<bool(CfrmFirstTime &dialog, INT_PTR &result)>;
  static void setModalAnswer(ModalAnswer answer);

  CString m_strEmail;
  CString m_strFriendlyName;
  CString m_strPhone;
  CString m_strTitle;

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  void OnInputChanged();
  void OnCreateVCard();
  void OnPrivacyLink(NMHDR *header, LRESULT *result);
  DECLARE_MESSAGE_MAP()

private:
  void checkInput();
  void makePrivacyLink();

  CStatic m_cVCardText;
  CButton m_cCreateVCard;
  CButton m_cOK;
  CButton m_cCancel;
  CString m_strWelcome;
  CAppEngine *m_pEngine;
  NEB_CEdit m_cPrivacy;
  bool m_bFilling = false; // the texts are being written to the controls
};
