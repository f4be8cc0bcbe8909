// The file dialog for certificates: opening a peer's certificate during an authentication, or
// saving the local one. DoModal answers 1 (OK), 2 (Cancel) or 3 when close() ended it.
#pragma once

#include <afxwin.h>

class CAppEngine;

class NEB_COpenCertificateDlg {
public:
  NEB_COpenCertificateDlg(BOOL open, const CString &defaultExtension, const CString &defaultName, DWORD flags,
                          const CString &filter, CWnd *parent, UINT transaction, UINT user, CAppEngine *engine);
  virtual ~NEB_COpenCertificateDlg() = default;

  INT_PTR DoModal();
  // Ends a running dialog with result 3.
  void close();
  CString GetPathName() const { return m_strPath; }
  UINT getTransaction() const { return m_hTransaction; }

  CString m_strTitle;
  CString m_strInitialFolder;

protected:
  BOOL m_bOpen;
  CString m_strDefaultExtension;
  CString m_strDefaultName;
  DWORD m_dwFlags;
  CString m_strFilter;
  CWnd *m_pParent;
  UINT m_hTransaction;
  UINT m_hUser;
  CAppEngine *m_pEngine;
  CString m_strPath;
  bool m_bClosed = false;
};
