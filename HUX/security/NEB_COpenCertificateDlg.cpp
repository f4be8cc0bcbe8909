// NEB_COpenCertificateDlg: the visible window of the file dialog is the parent of the dialog's
// own (hooked) window; that is what the engine lists and what close() ends.
#include "NEB_COpenCertificateDlg.h"

#include "CAppEngine.h"

BEGIN_MESSAGE_MAP(NEB_COpenCertificateDlg, CFileDialog)
ON_WM_DESTROY()
END_MESSAGE_MAP()

NEB_COpenCertificateDlg::NEB_COpenCertificateDlg(BOOL open, const CString &defaultExtension,
                                                 const CString &defaultName, DWORD flags, const CString &filter,
                                                 CWnd *parent, UINT transaction, UINT user, CAppEngine *engine)
    : CFileDialog(open, defaultExtension.IsEmpty() ? nullptr : static_cast<LPCTSTR>(defaultExtension),
                  defaultName.IsEmpty() ? nullptr : static_cast<LPCTSTR>(defaultName), flags,
                  filter.IsEmpty() ? nullptr : static_cast<LPCTSTR>(filter), parent),
      m_hTransaction(transaction), m_hUser(user), m_pEngine(engine) {}

NEB_COpenCertificateDlg::~NEB_COpenCertificateDlg() { forgetFrame(); }

INT_PTR NEB_COpenCertificateDlg::DoModal() {
  // These pointers refer to the member strings, which must not change while the dialog runs. An
  // empty string becomes null, which leaves the choice to the system dialog.
  m_ofn.lpstrTitle = m_strTitle.IsEmpty() ? nullptr : static_cast<LPCTSTR>(m_strTitle);
  m_ofn.lpstrInitialDir = m_strInitialFolder.IsEmpty() ? nullptr : static_cast<LPCTSTR>(m_strInitialFolder);
  const INT_PTR result = CFileDialog::DoModal();
  // Covers a run that ended without OnDestroy clearing the frame; otherwise it does nothing.
  forgetFrame();
  return result;
}

BOOL NEB_COpenCertificateDlg::OnInitDialog() {
  CFileDialog::OnInitDialog();
  HWND frame = ::GetParent(m_hWnd);
  if (frame != nullptr) {
    // Recorded even without an engine, since close() and getFrameWindow() depend on it.
    m_hFrame = frame;
    if (m_pEngine != nullptr)
      m_pEngine->addOpenWindow(m_strTitle, frame);
  }
  return TRUE;
}

void NEB_COpenCertificateDlg::close() {
  // Ends the outer frame rather than the hooked child, and 3 becomes DoModal's result.
  if (m_hFrame != nullptr && ::IsWindow(m_hFrame))
    ::EndDialog(m_hFrame, 3);
}

void NEB_COpenCertificateDlg::forgetFrame() {
  // OnDestroy, DoModal and the destructor all come here; this test makes sure the engine is told
  // only once.
  if (m_hFrame == nullptr)
    return;
  if (m_pEngine != nullptr)
    m_pEngine->removeOpenWindow(m_hFrame);
  m_hFrame = nullptr;
}

void NEB_COpenCertificateDlg::OnDestroy() {
  // Done before the base class handles the destruction, so the engine drops the entry first.
  forgetFrame();
  CFileDialog::OnDestroy();
}
