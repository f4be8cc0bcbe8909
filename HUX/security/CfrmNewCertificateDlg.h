// "Generate Security Certificate": the user's full name and the computer name that go into the
// local user's new certificate. Both texts are preset by the caller and, after IDOK
// ("&Generate"), hold the cleaned names: control characters gone, outer blanks trimmed.
#pragma once

#include <afxwin.h>

#include <functional>

class CUIScheme;

class CfrmNewCertificateDlg : public CDialog {
public:
  enum { IDD = 1029, ID_USER_NAME = 2149, ID_COMPUTER_NAME = 2150, ID_USER_LABEL = 2151, ID_COMPUTER_LABEL = 2152 };
  // Characters each name may hold (the certificate's fields).
  static const int kMaxChars = 60;

  // `mode` is kept for the caller's trace only.
  CfrmNewCertificateDlg(int mode, CUIScheme *scheme, CWnd *parent);
  ~CfrmNewCertificateDlg() override;
  INT_PTR DoModal() override;

  // A host without a screen may answer the run itself (true, with the result; the names as the
  // answer leaves them); none installed, or false: the dialog shows.
  using ModalAnswer = std::function<bool(CfrmNewCertificateDlg &dialog, INT_PTR &result)>;
  static void setModalAnswer(ModalAnswer answer);

  // Whether a name has a character other than blanks and control characters.
  static bool hasVisibleCharacter(const CString &name);
  // The name without control characters (C0, DEL, C1) and without blanks at either end.
  static CString cleanName(const CString &name);

  int getMode() const { return m_nMode; }

  CString m_strUserName;
  CString m_strDeviceName; // preset with the computer name before DoModal

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnNameChanged();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

private:
  void validate();

  int m_nMode;
  CUIScheme *m_pScheme;
  HFONT m_hBoldFont = nullptr;
};
