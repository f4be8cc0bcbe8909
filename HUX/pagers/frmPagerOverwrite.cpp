// The overwrite question pager: Yes, Yes To All, No, Save As and Cancel for a received file
// that exists already, answered to the file transfer service.
#include "CfrmPagerKinds.h"

#include "CAppEngine.h"
#include "CGSI.h"
#include "CUIScheme.h"
#include "CfrmPagerButtonList.h"
#include "CfrmPagerTransfer_Text.h"

#include <afxdlgs.h>

#include <string>
#include <vector>

namespace {
const int kKindOverwrite = 4;
// The Save As dialog's name buffer: long paths are not cut.
const DWORD kNameChars = 32768;

CString number(long long value) { return CString(std::to_string(value).c_str()); }
} // namespace

void CfrmPagerOverwrite::setFile(UINT transaction, const CString &fullPath) {
  traced("setFile", number(transaction) + TEXT(" ") + fullPath);
  m_uTransaction = transaction;
  const int slash = fullPath.ReverseFind(TEXT('/'));
  m_strFolder = slash >= 0 ? fullPath.Left(slash + 1) : CString();
  m_strFileName = fullPath.Mid(slash + 1);
}

void CfrmPagerOverwrite::updateButtons() {
  traced("updateButtons");
  m_bTransactionActive = 1;
  CfrmPagerButtonList buttons(*this, m_pScheme);
  buttons.add(IDS_PAGER_YES, TEXT("ok.ico"), ID_YES);
  buttons.add(IDS_PAGER_YES_TO_ALL, TEXT("ok.ico"), ID_YES_TO_ALL);
  buttons.add(IDS_PAGER_NO, TEXT("ok.ico"), ID_NO);
  buttons.add(IDS_PAGER_SAVE_AS, TEXT("save.ico"), ID_SAVE_AS);
  buttons.add(IDS_PAGER_CANCEL, TEXT("cancel.ico"), ID_CANCEL);
  buttons.create();
}

BOOL CfrmPagerOverwrite::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (HIWORD(wParam) != BN_CLICKED || m_pSaveAs != nullptr || id > UINT(ID_NO) || m_pEngine == nullptr ||
      m_pFacade == nullptr)
    return CfrmPager::OnCommand(wParam, lParam);
  m_bTransactionActive = 0;
  if (id == ID_SAVE_AS)
    saveAs();
  else
    answer(id);
  return TRUE;
}

void CfrmPagerOverwrite::answer(UINT id) {
  // No is answered as 2: the button's id is not the service's code.
  const int code = id == ID_YES ? 0 : id == ID_YES_TO_ALL ? 1 : id == ID_NO ? 2 : 3;
  UINT key = m_uKey;
  m_pFacade->handleFileOverwrite(key, LUM_FTS_EFileOverwriteOptions(code));
  m_pEngine->notifyPagerManager(kKindOverwrite, key); // deletes this pager
}

CString CfrmPagerOverwrite::savePath(const CString &chosen, const CString &existingName) {
  const int dot = existingName.ReverseFind(TEXT('.'));
  const CString extension = dot >= 0 ? existingName.Mid(dot) : CString();
  // Only the name decides: a dot in a folder's name is no extension.
  const CString name = chosen.Mid(chosen.ReverseFind(TEXT('/')) + 1);
  return name.Find(TEXT('.')) < 0 ? chosen + extension : chosen;
}

void CfrmPagerOverwrite::saveAs() {
  CFileDialog dialog(FALSE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST,
                     pagerString(IDS_PAGER_ALL_FILES_FILTER), this);
  std::vector<TCHAR> name(kNameChars, 0);
  lstrcpyn(name.data(), m_strFileName, int(kNameChars));
  dialog.m_ofn.lpstrFile = name.data();
  dialog.m_ofn.nMaxFile = kNameChars;
  dialog.m_ofn.lpstrInitialDir = m_strFolder.IsEmpty() ? nullptr : static_cast<LPCTSTR>(m_strFolder);
  m_pSaveAs = &dialog;
  m_bDialogCancelled = 0;
  const INT_PTR result = dialog.DoModal();
  m_pSaveAs = nullptr;
  if (m_bCloseAfterDialog) {
    // The manager closed the pager while the dialog was open.
    DestroyWindow();
    delete this;
    return;
  }
  UINT key = m_uKey;
  if (m_bDialogCancelled != 0) {
    // The service withdrew the question: nothing is answered and nothing is left to ask.
    m_pEngine->notifyPagerManager(kKindOverwrite, key);
    return;
  }
  if (result != IDOK) {
    m_bTransactionActive = 1; // the question still waits for its answer
    return;
  }
  m_pFacade->handleFileSaveAs(key, savePath(dialog.GetPathName(), m_strFileName));
  m_pEngine->notifyPagerManager(kKindOverwrite, key); // deletes this pager
}

void CfrmPagerOverwrite::endSaveAs() {
  // The dialog's frame is the window that owns the dialog object's window.
  if (m_pSaveAs != nullptr && m_pSaveAs->GetSafeHwnd() != nullptr)
    ::EndDialog(::GetParent(m_pSaveAs->GetSafeHwnd()), FALSE);
}

void CfrmPagerOverwrite::cancel() {
  traced("cancel");
  if (m_pSaveAs != nullptr) {
    m_bDialogCancelled = 1;
    endSaveAs();
    return;
  }
  if (m_pEngine != nullptr)
    m_pEngine->notifyPagerManager(kKindOverwrite, m_uKey);
}

bool CfrmPagerOverwrite::closeAfterOwnDialog() {
  if (m_pSaveAs == nullptr)
    return false;
  m_bDialogCancelled = 1;
  m_bCloseAfterDialog = true;
  ShowWindow(SW_HIDE);
  endSaveAs();
  return true;
}
