// The chat window's Save, Save As and Copy Transcript: the live transcript as a standalone HTML
// document with the session's images beside it, or as plain text on the clipboard.
#include "CAppEngine.h"
#include "CfrmChat.h"
#include "CfrmChatText.h"
#include "CfrmChatTranscript.h"
#include "GSI_Text.h"
#include "LUM_CDir.h"
#include "com_runtime.h"

#include <afxdlgs.h>

#include <cstring>

// Saves the chat transcript held in the file at m_strTranscriptPath, or copies it as text. Save
// reuses the remembered path unless there is none or m_nNeedsSaveAs is set; then the dialog asks
// for one. Both ways end in writeTranscriptFile, which tells the user about a failure itself and,
// after a success, has the session's images copied into the target's folder. Copying reads the
// same transcript, turns it into plain text and passes that to the clipboard.
void CfrmChat::OnSave() {
  if (m_strSavedPath.IsEmpty() || m_nNeedsSaveAs != 0)
    saveTranscriptAs();
  else
    writeTranscriptFile(m_strSavedPath);
}

void CfrmChat::saveTranscriptAs() {
  CString folder = m_strTranscriptsFolder, name;
  // A last slash at 0 or missing (-1) gives no usable folder, so such a path is treated like no
  // path and a name is proposed.
  if (!m_strSavedPath.IsEmpty() && m_strSavedPath.ReverseFind('/') > 0) {
    folder = CfrmChatTranscript::folderOf(m_strSavedPath);
    name = CfrmChatTranscript::fileNameOf(m_strSavedPath);
  } else {
    name = CfrmChatTranscript::proposedName(folder);
  }
  CFileDialog dialog(FALSE, nullptr, name, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, chatText(IDS_CHAT_HTML_FILTER),
                     this);
  dialog.m_ofn.lpstrInitialDir = folder;
  if (dialog.DoModal() != IDOK)
    return;
  const CString chosen = CfrmChatTranscript::withHtmlExtension(dialog.GetPathName());
  // The remembered folder, path and flag change only after a successful write, so a cancelled or
  // failed Save As leaves the next Save as it was.
  if (!writeTranscriptFile(chosen))
    return;
  m_strTranscriptsFolder = CfrmChatTranscript::folderOf(chosen) + "/";
  m_strSavedPath = chosen;
  m_nNeedsSaveAs = 0;
}

bool CfrmChat::writeTranscriptFile(const CString &target) {
  // A chat without a transcript counts as CANNOT_WRITE, so the user gets the disk message instead
  // of silence.
  const CfrmChatTranscript::Result result =
      m_bHasTranscript ? CfrmChatTranscript::write(m_strTranscriptPath, target) : CfrmChatTranscript::CANNOT_WRITE;
  if (result != CfrmChatTranscript::SAVED) {
    const UINT reason = result == CfrmChatTranscript::IN_USE ? IDS_CHAT_SAVE_IN_USE : IDS_CHAT_SAVE_DISK;
    MessageBox("'" + target + "'\n" + chatText(reason), nullptr, MB_ICONEXCLAMATION);
    return false;
  }
  copySessionImages(CfrmChatTranscript::folderOf(target));
  return true;
}

// The images the transcript shows go beside the saved document; one of the same name that is
// already there stays.
void CfrmChat::copySessionImages(const CString &folder) {
  int count = 0;
  LPWSTR *images = nullptr;
  if (m_pEngine == nullptr || !m_pEngine->getSessionImages(m_uSession, &count, &images) || images == nullptr)
    return;
  for (int i = 0; i < count; ++i) {
    if (images[i] == nullptr)
      continue;
    // The strings and the array are COM task memory that is released here: a string after its
    // copy, the array last.
    const CString source = GSI_narrow(images[i]);
    LUM_CDir::copy(static_cast<LPCTSTR>(source),
                   static_cast<LPCTSTR>(folder + "/" + CfrmChatTranscript::fileNameOf(source)), 1);
    ::CoTaskMemFree(images[i]);
  }
  ::CoTaskMemFree(images);
}

void CfrmChat::OnCopyTranscript() {
  CString html;
  if (!m_bHasTranscript || !CfrmChatTranscript::read(m_strTranscriptPath, html) ||
      !putTextOnClipboard(
          CfrmChatTranscript::htmlToText(CfrmChatTranscript::oneLinePerEntry(CfrmChatTranscript::crlfLines(html)))))
    MessageBox(chatText(IDS_CHAT_COPY_FAILED), nullptr, MB_OK);
}

bool CfrmChat::putTextOnClipboard(const CString &text) {
  if (!::OpenClipboard(m_hWnd))
    return false;
  bool done = false;
  if (::EmptyClipboard()) {
    // CF_TEXT needs the terminating zero, hence one byte more than the length.
    const size_t size = size_t(text.GetLength()) + 1;
    // The clipboard of this platform takes fixed memory only.
    HGLOBAL memory = ::GlobalAlloc(GMEM_FIXED, size);
    if (void *bytes = memory != nullptr ? ::GlobalLock(memory) : nullptr) {
      std::memcpy(bytes, static_cast<LPCTSTR>(text), size);
      ::GlobalUnlock(memory);
      // Once SetClipboardData succeeds the system owns the block; it is freed below only when that
      // did not happen.
      done = ::SetClipboardData(CF_TEXT, memory) != nullptr;
    }
    if (!done && memory != nullptr)
      ::GlobalFree(memory);
  }
  ::CloseClipboard();
  return done;
}
