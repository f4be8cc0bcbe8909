// The whiteboard session's commands: pages, clearing, saving a page as a bitmap file and
// copying it into the chat's transcript.
#include "NEB_CWhiteboardSession.h"

#include "CfrmChat.h"
#include "CfrmChatTranscript.h"
#include "NEB_WBS_IService.h"

#include <afxdlgs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {
constexpr int kSaveBits = 8;

bool fileExists(const CString &path) {
  struct stat status {};
  return ::stat(static_cast<LPCTSTR>(path), &status) == 0;
}
} // namespace

void NEB_CWhiteboardSession::OnNewPage() {
  NEB_WBS_IService *wbs = service();
  unsigned page = kNoPage;
  if (m_canvas.getPageCount() >= kMaxNewPages || wbs == nullptr || FAILED(wbs->createPage(m_uSession, &page)) ||
      page == kNoPage)
    return;
  m_canvas.selectPage(addPage(page));
}

void NEB_CWhiteboardSession::OnRemovePage() {
  if (MessageBox(whiteboardText(IDS_WB_CONFIRM_REMOVE), whiteboardText(IDS_WB_CONFIRM_REMOVE_CAPTION),
                 MB_YESNO | MB_ICONWARNING) != IDYES)
    return;
  unsigned page = kNoPage;
  if (!removePageAt(m_canvas.getCurrentPage(), &page))
    return;
  if (NEB_WBS_IService *wbs = service())
    wbs->removePage(m_uSession, page);
}

void NEB_CWhiteboardSession::OnNextPage() { m_canvas.selectPage(m_canvas.getCurrentPage() + 1); }

void NEB_CWhiteboardSession::OnPreviousPage() { m_canvas.selectPage(m_canvas.getCurrentPage() - 1); }

// A page without a handle yet is cleared here only: its strokes never left.
void NEB_CWhiteboardSession::OnClear() {
  if (MessageBox(whiteboardText(IDS_WB_CONFIRM_CLEAR), whiteboardText(IDS_WB_CONFIRM_CLEAR_CAPTION),
                 MB_YESNO | MB_ICONWARNING) != IDYES)
    return;
  m_canvas.clearCurrentPage();
  const unsigned page = pageHandleOf(m_canvas.getCurrentPage());
  if (page == kNoPage)
    m_pendingActions.clear();
  else if (NEB_WBS_IService *wbs = service())
    wbs->clearPage(m_uSession, page);
  if (WhiteboardPageInfo *info = currentPageInfo())
    info->clearedSinceSaved = true;
}

WhiteboardPageInfo *NEB_CWhiteboardSession::currentPageInfo() {
  return const_cast<WhiteboardPageInfo *>(pageInfoAt(m_canvas.getCurrentPage()));
}

void NEB_CWhiteboardSession::OnSavePage() {
  WhiteboardPageInfo *info = currentPageInfo();
  if (info == nullptr || info->path.IsEmpty() || info->clearedSinceSaved)
    OnSavePageAs();
  else
    savePageToFile(info->path, DC_COLOR_NONE);
}

// "Wtbrd-n.bmp" with the smallest n from 1 to 99 free in the folder; 1 when all are taken.
CString NEB_CWhiteboardSession::proposedFileName(const CString &folder) const {
  std::string base = static_cast<LPCTSTR>(folder);
  if (!base.empty() && base.back() != '/')
    base += '/';
  const std::string stem = static_cast<LPCTSTR>(whiteboardText(IDS_WB_FILE_STEM));
  const std::string extension = static_cast<LPCTSTR>(whiteboardText(IDS_WB_FILE_EXTENSION));
  for (int n = 1; n <= 99; ++n) {
    const std::string name = stem + "-" + std::to_string(n) + extension;
    if (!fileExists((base + name).c_str()))
      return name.c_str();
  }
  return (stem + "-1" + extension).c_str();
}

// Only the file-name part decides: a dot in a folder's name is no extension.
CString NEB_CWhiteboardSession::withBitmapExtension(const CString &path) {
  return CfrmChatTranscript::fileNameOf(path).Find('.') < 0 ? path + whiteboardText(IDS_WB_FILE_EXTENSION) : path;
}

void NEB_CWhiteboardSession::OnSavePageAs() {
  WhiteboardPageInfo *info = currentPageInfo();
  if (info == nullptr)
    return;
  CString folder = m_strLastSaveFolder, name;
  if (info->path.IsEmpty()) {
    name = proposedFileName(folder);
  } else if (info->path.ReverseFind('/') > 0) {
    folder = CfrmChatTranscript::folderOf(info->path);
    name = CfrmChatTranscript::fileNameOf(info->path);
  }
  CFileDialog dialog(FALSE, TEXT("bmp"), name, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                     whiteboardText(IDS_WB_BITMAP_FILTER), this);
  dialog.m_ofn.lpstrInitialDir = folder;
  if (dialog.DoModal() != IDOK)
    return;
  const CString chosen = withBitmapExtension(dialog.GetPathName());
  if (!savePageToFile(chosen, DC_COLOR_NONE))
    return;
  // the dialog may have run other windows' messages: the page's entry is looked up again
  if ((info = currentPageInfo()) == nullptr)
    return;
  m_strLastSaveFolder = CfrmChatTranscript::folderOf(chosen);
  info->path = chosen;
  info->clearedSinceSaved = false;
}

// The canvas writes a new file and renames it over the target, so the old file stays whole
// until the new one is complete; a target the user may not write is refused before that.
bool NEB_CWhiteboardSession::maySaveOver(const CString &path) {
  struct stat status {};
  if (::stat(static_cast<LPCTSTR>(path), &status) != 0)
    return true;
  return ::access(static_cast<LPCTSTR>(path), W_OK) == 0 && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

void NEB_CWhiteboardSession::showSaveFailure(const CString &path, UINT reason) {
  MessageBox("'" + path + "'\n" + whiteboardText(reason), nullptr, MB_ICONEXCLAMATION);
}

bool NEB_CWhiteboardSession::savePageToFile(const CString &path, COLORREF background) {
  if (!maySaveOver(path)) {
    showSaveFailure(path, IDS_WB_SAVE_IN_USE);
    return false;
  }
  if (!m_canvas.saveAsBitmapFile(path, kSaveBits, background)) {
    showSaveFailure(path, IDS_WB_SAVE_DISK);
    return false;
  }
  return true;
}

// The page goes into the session's folder under a new name and into the chat as an image.
void NEB_CWhiteboardSession::OnCopyToTranscript() {
  if (m_canvas.isEmpty() || m_pHost == nullptr)
    return;
  CString path;
  if (!m_pHost->reserveImageName(TEXT("bmp"), path))
    return;
  if (!savePageToFile(path, DC_COLOR_NONE)) {
    std::remove(path);
    return;
  }
  m_pHost->sendImage(path);
}
