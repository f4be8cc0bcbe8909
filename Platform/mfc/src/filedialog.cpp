// The class layer's file dialog: the open or save dialog with a hook that makes its child
// dialog this object's window and turns the dialog's notifications into virtual calls.
#include "afxdlgs.h"

#include <cstring>

// Wraps the system's open and save dialogs around one OPENFILENAME, m_ofn, which the constructor
// fills and DoModal hands over. DoModal passes this object in lCustData; the hook reads it back at
// WM_INITDIALOG and subclasses the child dialog, so that OnNotify receives the CDN codes and calls
// the virtual handlers. While that window is attached, the control methods send CDM messages to
// its parent, the real dialog. The path getters parse the buffer behind lpstrFile.
IMPLEMENT_DYNAMIC(CCommonDialog, CDialog)
IMPLEMENT_DYNAMIC(CFileDialog, CCommonDialog)

UINT_PTR AfxFileDialogHook(HWND hwnd, UINT msg, WPARAM, LPARAM lp) {
  if (msg != WM_INITDIALOG) return 0;
  auto *ofn = reinterpret_cast<OPENFILENAME *>(lp);
  auto *dlg = reinterpret_cast<CFileDialog *>(ofn->lCustData);
  if (!dlg) return 0;
  dlg->SubclassWindow(hwnd);
  // Called directly because WM_INITDIALOG is already on its way through the old procedure and will
  // not arrive again at the newly subclassed window.
  dlg->OnInitDialog();
  return TRUE;
}

CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter,
                         CWnd *parent, DWORD size)
    : CCommonDialog(parent), m_bOpenFileDialog(openFileDialog) {
  std::memset(&m_ofn, 0, sizeof m_ofn);
  std::memset(m_szFileTitle, 0, sizeof m_szFileTitle);
  std::memset(m_szFileName, 0, sizeof m_szFileName);
  m_ofn.lStructSize = size ? size : DWORD(sizeof m_ofn);
  // m_ofn points into this object's own members, so a memberwise copy would still point into the
  // original.
  m_ofn.lpstrFile = m_szFileName;
  m_ofn.nMaxFile = MAX_PATH;
  m_ofn.lpstrFileTitle = m_szFileTitle;
  m_ofn.nMaxFileTitle = 64;
  m_ofn.Flags = flags | OFN_ENABLEHOOK | OFN_EXPLORER;
  m_ofn.lpfnHook = AfxFileDialogHook;
  if (defExt) {
    m_strDefExt = defExt;
    m_ofn.lpstrDefExt = m_strDefExt;
  }
  if (fileName) lstrcpyn(m_szFileName, fileName, MAX_PATH);
  if (filter) {
    // "A|B||" becomes the pairs of zero-terminated texts the dialog reads
    m_strFilter = filter;
    // "Text|*.txt||" becomes Text, 0, *.txt, 0, 0. The string keeps its length with zeros inside;
    // ReleaseBuffer with a negative length would cut it after "Text".
    LPTSTR p = m_strFilter.GetBuffer(0);
    for (LPTSTR c = p; *c; ++c)
      if (*c == TEXT('|')) *c = 0;
    m_ofn.lpstrFilter = p;
  }
}

INT_PTR CFileDialog::DoModal() {
  m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
  m_ofn.lpfnHook = AfxFileDialogHook;
  // Repeats the constructor's settings, so that Flags assigned in between cannot drop the hook.
  m_ofn.Flags |= OFN_ENABLEHOOK | OFN_EXPLORER;
  HWND owner = m_pParentWnd ? ::GetAncestor(m_pParentWnd->m_hWnd, GA_ROOT) : nullptr;
  if (!owner && AfxGetMainWnd()) owner = AfxGetMainWnd()->m_hWnd;
  m_ofn.hwndOwner = owner;
  BOOL r = m_bOpenFileDialog ? ::GetOpenFileName(&m_ofn) : ::GetSaveFileName(&m_ofn);
  if (m_hWnd) UnsubclassWindow();
  // Success yields TRUE, which equals IDOK; cancelling and a failed call both yield IDCANCEL.
  return r ? INT_PTR(r) : IDCANCEL;
}

CString CFileDialog::GetPathName() const {
  if (m_ofn.Flags & OFN_ALLOWMULTISELECT) {
    // several files: the first entry is the folder, the names follow it
    LPCTSTR first = m_ofn.lpstrFile;
    // With "/docs", 0, "a.txt", 0, 0 the result is "/docs/a.txt". When one file was chosen the
    // buffer holds its full path and a second zero, so next is empty and the path is returned as
    // it stands.
    LPCTSTR next = first + lstrlen(first) + 1;
    if (*next) return CString(first) + TEXT("/") + next;
  }
  return CString(m_ofn.lpstrFile);
}

CString CFileDialog::GetFileName() const {
  CString path = GetPathName();
  return path.Mid(path.ReverseFind(TEXT('/')) + 1);
}

CString CFileDialog::GetFileExt() const {
  CString name = GetFileName();
  int dot = name.ReverseFind(TEXT('.'));
  return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind(TEXT('.'));
  // A leading dot starts no extension here: ".profile" stays whole, though GetFileExt gives
  // "profile". For "a.tar.gz" the title is "a.tar".
  return dot <= 0 ? name : name.Left(dot);
}

CString CFileDialog::GetFolderPath() const {
  if (m_hWnd) {
    TCHAR buf[4096] = {};
    ::SendMessage(::GetParent(m_hWnd), CDM_GETFOLDERPATH, 4096, reinterpret_cast<LPARAM>(buf));
    return CString(buf);
  }
  CString path = GetPathName();
  int slash = path.ReverseFind(TEXT('/'));
  // Both a file in the root and a path without a slash give "/".
  return slash <= 0 ? CString(TEXT("/")) : path.Left(slash);
}

// A position is the offset of the next name in the buffer, plus one.
POSITION CFileDialog::GetStartPosition() const {
  // The added one keeps offset 0 distinct from the null that ends the iteration.
  return m_ofn.lpstrFile[0] ? reinterpret_cast<POSITION>(uintptr_t(1)) : nullptr;
}

CString CFileDialog::GetNextPathName(POSITION &pos) const {
  LPCTSTR buf = m_ofn.lpstrFile;
  // pos must not be null. For "/docs", "a.txt", "b.txt", position 1 gives offset 0, moved to 6
  // past the folder; the next name is at 12, so pos becomes 13. After "b.txt", offset 18 holds the
  // final zero and pos becomes null.
  size_t at = reinterpret_cast<uintptr_t>(pos) - 1;
  const bool several = (m_ofn.Flags & OFN_ALLOWMULTISELECT) && buf[lstrlen(buf) + 1];
  if (!several) {
    pos = nullptr;
    return CString(buf);
  }
  if (at == 0) at = size_t(lstrlen(buf)) + 1; // the first name after the folder
  CString path = CString(buf) + TEXT("/") + (buf + at);
  size_t next = at + size_t(lstrlen(buf + at)) + 1;
  pos = buf[next] ? reinterpret_cast<POSITION>(uintptr_t(next + 1)) : nullptr;
  return path;
}

void CFileDialog::SetControlText(int id, LPCTSTR text) {
  if (m_hWnd) ::SendMessage(::GetParent(m_hWnd), CDM_SETCONTROLTEXT, WPARAM(id), reinterpret_cast<LPARAM>(text));
}
void CFileDialog::HideControl(int id) {
  if (m_hWnd) ::SendMessage(::GetParent(m_hWnd), CDM_HIDECONTROL, WPARAM(id), 0);
}
void CFileDialog::SetDefExt(LPCTSTR ext) {
  if (m_hWnd) ::SendMessage(::GetParent(m_hWnd), CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(ext));
}

// OnNotify returns this as the CDN_FILEOK result: zero accepts the file, nonzero keeps the dialog
// open.
BOOL CFileDialog::OnFileNameOK() { return FALSE; }
void CFileDialog::OnInitDone() {}
void CFileDialog::OnFileNameChange() {}
void CFileDialog::OnFolderChange() {}
void CFileDialog::OnTypeChange() {}

BOOL CFileDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  auto *n = reinterpret_cast<OFNOTIFY *>(lParam);
  // Notifications from other windows, such as controls in the child dialog, go to the base class.
  if (!n || n->hdr.hwndFrom != ::GetParent(m_hWnd)) return CCommonDialog::OnNotify(wParam, lParam, result);
  *result = 0;
  switch (n->hdr.code) {
  case CDN_INITDONE: OnInitDone(); return TRUE;
  case CDN_SELCHANGE: OnFileNameChange(); return TRUE;
  case CDN_FOLDERCHANGE: OnFolderChange(); return TRUE;
  case CDN_TYPECHANGE: OnTypeChange(); return TRUE;
  case CDN_FILEOK: *result = OnFileNameOK(); return TRUE;
  default: return CCommonDialog::OnNotify(wParam, lParam, result);
  }
}
