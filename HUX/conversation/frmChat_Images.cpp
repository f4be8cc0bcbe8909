// The chat window's images and files: an image file chosen or dropped, the clipboard's bitmap
// and a drawing from the draw frame go into the session's folder and out as chat images; other
// drops and Send File go as a file transfer to the joined participants.
#include "CAppEngine.h"
#include "CGSI.h"
#include "CUIScheme.h"
#include "CUserAction.h"
#include "CfrmChat.h"
#include "CfrmChatLines.h"
#include "CfrmChatText.h"
#include "CfrmChatTranscript.h"
#include "GSI_Text.h"
#include "GUIUtil.h"
#include "LUM_CDir.h"
#include "LUM_CFile.h"
#include "NEB_CFileFolder.h"
#include "com_runtime.h"
#include <shellapi.h>
#include "win32_string.h"

#include <afxdlgs.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// Turns ink, drawings, clipboard bitmaps and picture files into files in the session's folder and
// passes them to the engine, and builds the user action for a file transfer. The picture paths
// share one pattern: reserve a name, which already creates the file, fill it, then send it,
// removing the file again when filling fails. Chosen and dropped files meet in sendFiles, which
// diverts a single dropped picture to the copy path and otherwise hands users and files to the
// engine. WindowProc and onChatCommand lead messages and commands here, and initImages has to run
// first, since it fills the extension list and creates the draw frame.
int CfrmChat::s_nMaxFilesPerRequest = 65535;

namespace {
// A clipboard bitmap larger than this is not sent: its pixels would fill the machine's memory.
constexpr uint64_t kMaxPastedPixels = 64ull * 1024 * 1024;

// Tests by opening the file, so a file that exists but is locked or denied to the user counts as
// unreadable too.
bool readable(const CString &path) {
  std::ifstream in(static_cast<LPCTSTR>(path), std::ios::binary);
  return bool(in);
}

// Takes what follows the last dot, without the dot: "a.tar.gz" gives "gz". A name without a dot
// and a name ending in one both give an empty string.
CString extensionOf(const CString &path) {
  const CString name = CfrmChatTranscript::fileNameOf(path);
  const int dot = name.ReverseFind('.');
  return dot < 0 ? CString() : name.Mid(dot + 1);
}

// "a", "a and b", "a, b and c".
CString joinedNames(const CStringArray &paths, INT_PTR from, INT_PTR to) {
  CString out;
  const CString last = " " + chatText(IDS_CHAT_AND) + " ";
  // The range is half open: from 2 to 5 joins paths 2, 3 and 4. At i = 3 the separator is a comma,
  // at i = 4 the test i + 1 == to picks the word for "and".
  for (INT_PTR i = from; i < to; ++i) {
    if (i > from)
      out += i + 1 == to ? last : CString(", ");
    out += CfrmChatTranscript::fileNameOf(paths[i]);
  }
  return out;
}

// Rounds up to a depth that a bitmap file can have: 2 bits become 4, 15 become 16, and whatever is
// above 24 becomes 32.
int roundedDepth(int bits) {
  for (int depth : {1, 4, 8, 16, 24})
    if (bits <= depth)
      return depth;
  return 32;
}
} // namespace

// The limit is static, so it holds for all chat windows at once and takes effect at the next
// sendFiles.
void CfrmChat::setMaxFilesPerRequest(int limit) { s_nMaxFilesPerRequest = limit; }

void CfrmChat::initImages() {
  const std::string list = static_cast<LPCTSTR>(chatText(IDS_CHAT_IMAGE_EXTENSIONS));
  std::string word;
  // The added semicolon closes the last word, which would otherwise be lost. "jpg, png" yields
  // "jpg" at the comma, skips the space and yields "png" at the added semicolon; doubled
  // separators add no empty entry, which would match files without an extension.
  for (char c : list + ";") {
    if (c == ',' || c == ';') {
      if (!word.empty())
        m_imageExtensions.Add(word.c_str());
      word.clear();
    } else if (c != ' ') {
      word += c;
    }
  }
  ::DragAcceptFiles(m_hWnd, TRUE);
  // Without a scheme the frame is still created, just without icons and without a picture for its
  // send command.
  HICON drawIcon = m_pScheme != nullptr ? m_pScheme->getIcon(TEXT("draw.ico"), 16) : nullptr;
  m_pDrawFrame->m_hBigIcon = drawIcon;
  m_pDrawFrame->m_hSmallIcon = drawIcon;
  m_pDrawFrame->m_strCaption = chatText(IDS_CHAT_DRAW_TITLE);
  m_pDrawFrame->m_nMenuId = NEB_CDrawFrame::MENU_SEND;
  m_pDrawFrame->m_strSendText = chatText(IDS_CHAT_DRAW_SEND);
  if (m_pScheme != nullptr) {
    m_pDrawFrame->m_pSendImages = &m_pScheme->getStatusImageList();
    m_pDrawFrame->m_nSendImage = m_pScheme->getStatusIndex(TEXT("drawsend"));
  }
  m_pDrawFrame->Create(CRect(0, 0, 100, 100), this);
  m_pDrawFrame->clearCanvas();
  m_pDrawFrame->setSendEnabled(m_nJoined > 0);
}

// Gives an empty string when the engine, the service or the folder is not there, which
// reserveImageName takes as a failure. The service hands over a string that must be released here,
// so it is converted to a CString before it is freed.
CString CfrmChat::sessionFolder() {
  CGSI *gsi = m_pEngine != nullptr ? m_pEngine->getGSI() : nullptr;
  LUM_CHS_IService *chat = gsi != nullptr ? gsi->getCHSService() : nullptr;
  LPWSTR folder = nullptr;
  if (chat == nullptr || FAILED(chat->getSessionDir(m_uSession, &folder)) || folder == nullptr)
    return CString();
  const CString out = GSI_narrow(folder);
  ::CoTaskMemFree(folder);
  return out;
}

// A new empty file "NEB" + four hex digits + "." + extension in the session's folder.
bool CfrmChat::reserveImageName(const CString &extension, CString &path) {
  // On success the file already exists on disk, so a caller that cannot fill it has to remove it.
  // On failure path is left as it was.
  const CString folder = sessionFolder();
  LUM_CString reserved;
  if (folder.IsEmpty() ||
      LUM_CFile::getUniqueFileName(static_cast<LPCTSTR>(folder), TEXT("NEB"), static_cast<LPCTSTR>(extension),
                                   reserved) != 0)
    return false;
  path = static_cast<const TCHAR *>(reserved);
  return true;
}

void CfrmChat::sendImageFile(const CString &path, const CString &escapedText) {
  if (m_pEngine != nullptr)
    m_pEngine->sendChatImage(m_uSession, path, escapedText);
}

// The ink as a 24-bit picture in the session folder; false (and the ink kept) when it cannot be saved.
bool CfrmChat::sendInk(const CString &escapedText) {
  CString path;
  if (!reserveImageName(TEXT("bmp"), path))
    return false;
  // The ink is cleared after the save has succeeded, so a failed save costs the user nothing but
  // the attempt.
  if (!m_input.saveInkAsBitmap(path, 24, DC_COLOR_NONE)) {
    std::remove(path);
    return false;
  }
  m_input.clearInk();
  showImageLine(path, escapedText, m_strMyName, false);
  sendImageFile(path, escapedText);
  return true;
}

// Copies the picture under a reserved name with the same extension, so what is sent is the
// session's own file and later changes to the source do not reach it.
void CfrmChat::sendImageCopy(const CString &source) {
  CString copy;
  if (!reserveImageName(extensionOf(source), copy))
    return;
  if (LUM_CDir::copy(static_cast<LPCTSTR>(source), static_cast<LPCTSTR>(copy), 0) != 0) {
    std::remove(copy);
    return;
  }
  sendImage(copy);
}

// ---- draw frame ----

void CfrmChat::OnDrawImage() {
  if (m_pDrawFrame->GetSafeHwnd() == nullptr)
    return;
  // The size is set before CenterWindow, which works from the frame's current size. The canvas is
  // cleared here, so each drawing starts blank even if the last one was closed without being sent.
  m_pDrawFrame->SetWindowPos(nullptr, 0, 0, 320, 350, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  m_pDrawFrame->clearCanvas();
  m_pDrawFrame->CenterWindow(this);
  m_pDrawFrame->ShowWindow(SW_SHOW);
  // With the chat window disabled the draw frame behaves like a modal dialog; onDrawFrameClose has
  // to undo this, or the chat would stay dead to input.
  EnableWindow(FALSE);
}

void CfrmChat::onDrawFrameClose() {
  // The chat window is enabled before the frame is hidden. In the other order Windows would find
  // it disabled when looking for the next window to activate and could bring another program to
  // the front.
  EnableWindow(TRUE);
  m_pDrawFrame->ShowWindow(SW_HIDE);
}

// An empty canvas sends nothing: the reserved name is given back.
void CfrmChat::onDrawFrameSend() {
  // Closing comes first, so the chat window is usable again on each of the early returns below.
  // The canvas is still intact, because closing merely hides the frame.
  onDrawFrameClose();
  // Tested before a name is reserved, so an empty canvas leaves no file behind.
  if (m_pDrawFrame->isEmpty())
    return;
  CString path;
  if (!reserveImageName(TEXT("bmp"), path))
    return;
  if (!m_pDrawFrame->saveAsBitmapFile(path, 8, DC_COLOR_NONE)) {
    std::remove(path);
    return;
  }
  sendImage(path);
}

// ---- image file, clipboard ----

void CfrmChat::OnImportImage() {
  const CString folder = getPicturesFolder();
  ensureFolderExists(folder);
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_SHAREAWARE | OFN_LONGNAMES,
                     chatText(IDS_CHAT_IMAGE_FILTER), this);
  // Title and folder are named locals because the dialog structure keeps bare pointers to their
  // text, which must stay valid until DoModal returns.
  const CString title = chatText(IDS_CHAT_SEND_IMAGE);
  dialog.m_ofn.lpstrTitle = title;
  dialog.m_ofn.lpstrInitialDir = folder;
  if (dialog.DoModal() != IDOK)
    return;
  const CString chosen = dialog.GetPathName();
  if (readable(chosen))
    sendImageCopy(chosen);
}

void CfrmChat::OnPasteBitmap() {
  HBITMAP bitmap = nullptr;
  if (::OpenClipboard(nullptr)) {
    bitmap = static_cast<HBITMAP>(::GetClipboardData(CF_BITMAP));
    ::CloseClipboard();
  }
  // Null stands for both a clipboard that could not be opened and one without a bitmap; the user
  // gets the same message for either.
  if (bitmap == nullptr) {
    MessageBox(chatText(IDS_CHAT_NO_BITMAP), nullptr, MB_OK);
    return;
  }
  CString path;
  if (!reserveImageName(TEXT("bmp"), path))
    return;
  if (!writeBitmapFile(bitmap, path)) {
    std::remove(path);
    return;
  }
  sendImage(path);
}

// The bitmap as an uncompressed file: the 14-byte file header, the 40-byte information header
// with a colour table for depths up to 16, then the pixels as the bitmap gives them.
bool CfrmChat::writeBitmapFile(HBITMAP bitmap, const CString &path) {
  BITMAP description{};
  if (::GetObject(bitmap, sizeof description, &description) == 0 || description.bmWidth <= 0 ||
      description.bmHeight <= 0)
    return false;
  // The product is formed in 64 bits so that it cannot wrap. 8192 by 8192 is exactly the limit and
  // still passes. Since a row takes at most four bytes per pixel, the pixel data stays within 256
  // MB and the 32-bit size fields below can hold it.
  if (uint64_t(description.bmWidth) * uint64_t(description.bmHeight) > kMaxPastedPixels)
    return false;
  const int depth = roundedDepth(description.bmPlanes * description.bmBitsPixel);
  const uint32_t colours = depth < 24 ? 1u << depth : 0;
  // Header and colour table share one buffer because GetDIBits fills the table directly behind the
  // header. At depth 8 that is 40 + 4 * 256 = 1064 bytes.
  std::vector<uint8_t> info(40 + 4 * size_t(depth <= 16 ? 1u << depth : 0), 0);
  auto *header = reinterpret_cast<BITMAPINFOHEADER *>(info.data());
  header->biSize = 40;
  header->biWidth = description.bmWidth;
  // A positive height asks for the rows bottom up, the usual order in a bitmap file.
  header->biHeight = description.bmHeight;
  header->biPlanes = description.bmPlanes;
  header->biBitCount = description.bmBitsPixel;
  header->biCompression = BI_RGB;
  // Rows are padded to whole 32-bit units. Ten pixels at 24 bits are 240 bits; adding 31 gives
  // 271, masking gives 256, so the row takes 32 bytes.
  const uint64_t rowBytes = ((uint64_t(description.bmWidth) * uint64_t(depth) + 31) & ~uint64_t(31)) / 8;
  const uint64_t imageSize = rowBytes * uint64_t(description.bmHeight);
  header->biSizeImage = DWORD(imageSize);
  header->biClrUsed = colours;
  std::vector<uint8_t> pixels(size_t(imageSize), 0);
  CClientDC dc(this);
  if (::GetDIBits(dc.GetSafeHdc(), bitmap, 0, UINT(description.bmHeight), pixels.data(),
                  reinterpret_cast<BITMAPINFO *>(info.data()), DIB_RGB_COLORS) == 0)
    return false;
  // Equals the size of the info buffer, since roundedDepth returns nothing between 16 and 24 and
  // both expressions therefore agree on the table.
  const uint32_t infoSize = 40 + 4 * colours;
  const uint32_t fileSize = 14 + infoSize + uint32_t(imageSize);
  uint8_t fileHeader[14] = {'B', 'M'};
  // Writes both numbers low byte first: the file size at offset 2 and the start of the pixels at
  // offset 10, which is 14 + 1064 = 1078 at depth 8. The bytes between them stay zero.
  for (int i = 0; i < 4; ++i) {
    fileHeader[2 + i] = uint8_t(fileSize >> (8 * i));
    fileHeader[10 + i] = uint8_t((14 + infoSize) >> (8 * i));
  }
  std::ofstream out(static_cast<LPCTSTR>(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(fileHeader), sizeof fileHeader);
  out.write(reinterpret_cast<const char *>(info.data()), std::streamsize(infoSize));
  out.write(reinterpret_cast<const char *>(pixels.data()), std::streamsize(pixels.size()));
  // A failed open or write leaves the stream in a failed state, so this one test covers all the
  // steps above; the caller removes the file on false.
  return bool(out.flush());
}

// ---- files ----

void CfrmChat::OnSendFile() {
  NEB_CFileFolder chooser(nullptr, nullptr,
                          OFN_ALLOWMULTISELECT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_SHAREAWARE |
                              OFN_LONGNAMES | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                          chatText(IDS_CHAT_ALL_FILTER), this);
  if (m_pSendFolder != nullptr)
    chooser.setInitialFolder(*m_pSendFolder);
  chooser.setTitle(chatText(IDS_CHAT_SEND_FILES));
  // The chooser runs its own message loop, during which the chat window can be destroyed, hence
  // the second test.
  if (chooser.DoModal() != IDOK || !::IsWindow(m_hWnd))
    return;
  CStringArray paths;
  chooser.getSelectedFiles(paths);
  sendFiles(paths, false);
  // The folder is remembered for the next chooser even when sendFiles returned early.
  if (m_pSendFolder != nullptr)
    *const_cast<CString *>(m_pSendFolder) = chooser.getFolderPath();
}

void CfrmChat::onDropFiles(HDROP drop) {
  std::vector<std::u16string> dropped;
  shell::dropFiles(drop, dropped);
  // Releases the drop handle, so the names must have been copied out before and the handle must
  // not be used after.
  DragFinish(drop);
  CStringArray paths;
  for (const std::u16string &path : dropped)
    paths.Add(CString(win32::toUtf8(path).c_str()));
  sendFiles(paths, true);
}

bool CfrmChat::isImageExtension(const CString &extension) const {
  for (INT_PTR i = 0; i < m_imageExtensions.GetSize(); ++i)
    if (m_imageExtensions[i].CompareNoCase(extension) == 0)
      return true;
  return false;
}

// The joined participants, typing or not, get the files; the engine's security gate decides
// whether the transfer starts.
void CfrmChat::sendFiles(const CStringArray &paths, bool dropped) {
  if (m_pEngine == nullptr || m_pList->GetSafeHwnd() == nullptr || m_nJoined == 0 || paths.GetSize() == 0)
    return;
  // One dropped picture goes into the chat as an image. Two dropped pictures, or one picked
  // through Send File, go as a file transfer.
  if (paths.GetSize() == 1 && dropped && isImageExtension(extensionOf(paths[0]))) {
    sendImageCopy(paths[0]);
    return;
  }
  auto action = std::make_unique<CUserAction>();
  action->m_nType = 7;
  for (int row = m_pList->getNextItem(-1, 0); row != -1; row = m_pList->getNextItem(row, 0)) {
    const RowData *data = rowData(row);
    // A pending row is skipped, so it does not receive the files although it is in the list.
    if (data == nullptr || data->pending)
      continue;
    CUserInfo user;
    user.m_nUserId = int(data->user);
    user.m_strName = m_pEngine->getUserDisplayName(int(data->user));
    user.m_nDeviceImage = m_pList->getItemImage(row);
    user.m_nStatusOverlayImage = m_pList->getItemOverlay(row);
    user.m_nThirdImage = m_pList->getItemExtraImage(row);
    user.m_nFourthImage = m_pList->getItemStateImage(row);
    user.m_nFlags = int(m_pList->getItemState(row, 0x88));
    action->m_users.AddTail(user);
  }
  const INT_PTR limit = s_nMaxFilesPerRequest;
  // With a limit of 3 and five paths, the first three are sent and the status line names the
  // fourth and fifth.
  const INT_PTR sent = paths.GetSize() > limit ? limit : paths.GetSize();
  for (INT_PTR i = 0; i < sent; ++i)
    action->m_files.Add(paths[i]);
  if (sent < paths.GetSize()) {
    CString number;
    number.Format(TEXT("%d"), int(limit));
    showStatus(chatFilled(IDS_CHAT_TOO_MANY_FILES, number,
                          CfrmChatLines::escapeHtml(joinedNames(paths, sent, paths.GetSize()))));
  }
  // Reached with no users when the list holds nothing but pending rows; the action is then freed
  // by its unique_ptr.
  if (action->m_users.IsEmpty())
    return;
  // Whether one of the receivers is secure is worked out here, and the names below likewise,
  // because the action belongs to the engine once it is released and must not be touched
  // afterwards.
  const bool gated = m_pEngine->isSecurityInstalled() && [&] {
    for (POSITION at = action->m_users.GetHeadPosition(); at != nullptr;)
      if (m_pEngine->isUserSecure(action->m_users.GetNext(at).m_nUserId))
        return true;
    return false;
  }();
  const CString names = joinedNames(action->m_files, 0, action->m_files.GetSize());
  action->m_strSecondText.Empty();
  m_pEngine->performUserAction(action.release());
  // For a gated transfer nothing is announced, since it is not yet settled that it starts.
  if (gated)
    return;
  const CString line = chatFilled(IDS_CHAT_REQUESTS_TO_SEND, m_strMyName, names);
  // The line is built from plain names and escaped once on the way out; escaping the names earlier
  // as well would show the escapes to the reader.
  m_pEngine->sendChatStatusMsg(m_uSession, CfrmChatLines::escapeHtml(line));
  showStatus(CfrmChatLines::escapeHtml(line));
}

// ---- commands and messages of this part ----

bool CfrmChat::onChatCommand(UINT id, int code, void *handlerInfo) {
  if (code != int(CN_COMMAND))
    return false;
  void (CfrmChat::*handler)() = nullptr;
  switch (id) {
  case ID_CMD_SAVE: handler = &CfrmChat::OnSave; break;
  case ID_CMD_SAVE_AS: handler = &CfrmChat::saveTranscriptAs; break;
  case ID_CMD_COPY_TRANSCRIPT: handler = &CfrmChat::OnCopyTranscript; break;
  case ID_CMD_PASTE:
  case ID_PASTE: handler = &CfrmChat::OnPasteBitmap; break;
  case ID_IMPORT: handler = &CfrmChat::OnImportImage; break;
  case ID_DRAW: handler = &CfrmChat::OnDrawImage; break;
  case ID_CMD_SEND_FILE: handler = &CfrmChat::OnSendFile; break;
  case ID_INK_TOGGLE:
  case ID_CMD_INK_PANE: handler = &CfrmChat::toggleInkPane; break;
  case ID_ERASE_INK: handler = &CfrmChat::OnEraseInk; break;
  case ID_TRANSCRIBE: handler = &CfrmChat::OnTranscribe; break;
  default: return false;
  }
  // MFC passes handlerInfo when it merely asks whether a command has a handler. The answer is yes,
  // but the command must not run.
  if (handlerInfo == nullptr)
    (this->*handler)();
  return true;
}

LRESULT CfrmChat::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DROPFILES) {
    onDropFiles(reinterpret_cast<HDROP>(wParam));
    return 0;
  }
  // WM_NULL is 0, so without the first test a message id still at zero would make WM_NULL count as
  // a send. The two tests below guard the same way.
  if (message != 0 && message == m_uDrawSend) {
    onDrawFrameSend();
    return 0;
  }
  if (message != 0 && message == m_uDrawClose) {
    onDrawFrameClose();
    return 0;
  }
  if (message != 0 && message == m_uDrawContent) {
    OnInputChange();
    return 0;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}
