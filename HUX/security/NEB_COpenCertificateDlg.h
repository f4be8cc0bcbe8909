// The file dialog for certificates: opening a peer's certificate during an authentication, or
// saving the local one. While open it is listed in the engine's open windows under its title;
// close() ends it from outside, and DoModal then answers 3, neither OK (1) nor Cancel (2).
#pragma once

#include <afxdlgs.h>

class CAppEngine;

class NEB_COpenCertificateDlg : public CFileDialog {
public:
  // `transaction` marks the authentication the dialog belongs to (0 for the export).
  NEB_COpenCertificateDlg(BOOL open, const CString &defaultExtension, const CString &defaultName, DWORD flags,
                          const CString &filter, CWnd *parent, UINT transaction, UINT user, CAppEngine *engine);
  ~NEB_COpenCertificateDlg() override;

  INT_PTR DoModal() override;
  // Ends a running dialog with result 3; nothing when it is not open.
  void close();
  UINT getTransaction() const { return m_hTransaction; }
  // The dialog's visible window while it is open, else null.
  HWND getFrameWindow() const { return m_hFrame; }

  // Set by the caller before DoModal.
  CString m_strTitle;
  CString m_strInitialFolder;

protected:
  BOOL OnInitDialog() override;
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

private:
  void forgetFrame();

  UINT m_hTransaction;
  UINT m_hUser;
  CAppEngine *m_pEngine;
  HWND m_hFrame = nullptr;
};
