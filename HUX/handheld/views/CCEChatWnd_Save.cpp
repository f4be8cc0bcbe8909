// The chat page's Save Transcript: the current session as one HTML document, its pictures copied
// beside it under names of their own.
#include "CCEChatWnd.h"

#include "CEChatText.h"
#include "CEHelpers.h"
#include "CEResource.h"
#include "CFileDialogLabels.h"
#include "CFileDialogRequest.h"
#include "NEB_CFileDialog.h"
#include "NEB_CMessageBox.h"
#include "win32_string.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string nativePath(const CString &path) { return win32::toUtf8(path.str()); }

bool pathExists(const CString &path) {
  struct stat st{};
  return ::stat(nativePath(path).c_str(), &st) == 0;
}

CString withSeparator(const CString &folder) {
  return !folder.IsEmpty() && folder[folder.GetLength() - 1] == TEXT('/') ? folder : folder + TEXT("/");
}

// A copy that never replaces a file: the target is made new; a failed copy leaves nothing.
bool copyToNewFile(const CString &from, const CString &to) {
  const int in = ::open(nativePath(from).c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const std::string target = nativePath(to);
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  bool copied = out >= 0;
  char buffer[65536];
  while (copied) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      copied = got == 0;
      break;
    }
    for (ssize_t done = 0; copied && done < got;) {
      const ssize_t put = ::write(out, buffer + done, size_t(got - done));
      if (put < 0 && errno == EINTR) continue;
      copied = put > 0;
      done += put > 0 ? put : 0;
    }
  }
  ::close(in);
  if (out >= 0 && ::close(out) != 0) copied = false;
  if (!copied && out >= 0) ::unlink(target.c_str());
  return copied;
}

// The picture copied into the folder under its own name, or "name (1).ext", "name (2).ext" ...
// when that is taken; the name used, or empty when it could not be copied.
CString copyUnderFreeName(const CString &picture, const CString &folder) {
  const CString name = GetFileNameOfPath(picture);
  if (name.IsEmpty()) return CString();
  const int dot = name.ReverseFind(TEXT('.'));
  const CString stem = dot > 0 ? name.Left(dot) : name, extension = dot > 0 ? name.Mid(dot) : CString();
  for (int n = 0; n < 1000; ++n) {
    CString candidate = name;
    if (n > 0) candidate.Format(TEXT("%s (%d)%s"), static_cast<LPCTSTR>(stem), n, static_cast<LPCTSTR>(extension));
    if (copyToNewFile(picture, folder + candidate)) return candidate;
    if (errno != EEXIST) return CString();
  }
  return CString();
}

} // namespace

// "Marvane Chat Transcripts" in the user's documents, both made when missing.
CString CCEChatWnd::transcriptFolder() {
  TCHAR documents[MAX_PATH] = {};
  ::SHGetSpecialFolderPath(nullptr, documents, CSIDL_PERSONAL, TRUE);
  const CString folder = withSeparator(documents) + loadText(IDS_CE_CHAT_TRANSCRIPT_FOLDER);
  ::mkdir(nativePath(folder).c_str(), 0700);
  return folder;
}

// "transcript.html", else "transcript1.html", "transcript2.html" ... the first not in the folder.
CString CCEChatWnd::proposedTranscriptName(const CString &folder) {
  const CString stem = loadText(IDS_CE_CHAT_TRANSCRIPT_NAME);
  CString name = stem + TEXT(".html");
  for (int n = 1; pathExists(withSeparator(folder) + name); ++n) name.Format(TEXT("%s%d.html"), static_cast<LPCTSTR>(stem), n);
  return name;
}

void CCEChatWnd::saveTranscript() {
  if (m_nCurrent < 0) return;
  const unsigned int hSession = m_sessions[size_t(m_nCurrent)]->m_hSession;
  CFileDialogRequest request;
  request.m_strTitle = loadText(IDS_CE_CHAT_SAVE_TITLE);
  request.m_nMode = CFileDialogRequest::modeSave;
  request.m_bAskReplace = TRUE;
  request.m_strFolder = transcriptFolder();
  request.m_strFileName = proposedTranscriptName(request.m_strFolder);
  request.m_strFilter = loadText(IDS_CE_CHAT_SAVE_FILTER);
  NEB_CFileDialog dialog(request, this);
  dialog.setLabels(CFileDialogLabels::builtIn(true));
  if (dialog.DoModal() != IDOK || dialog.getFileCount() < 1) return;
  const int index = findSession(hSession);
  if (index < 0) return; // the session ended while the dialog was up
  if (!writeTranscript(*m_sessions[size_t(index)], dialog.getPathName(0)))
    ShowMessageBox(this, loadText(IDS_CE_SAVE_AS_NOT_WRITABLE), loadText(IDS_CE_APP_TITLE), MB_OK | MB_ICONERROR);
}

// The document with the session's subject as its title; each picture link that can be copied
// beside it becomes the picture, the others keep their "[Image n]" text.
bool CCEChatWnd::writeTranscript(CChatSession &session, const CString &path) {
  const CString folder = withSeparator(GetFolderOfPath(path, FALSE));
  const CString format = loadText(IDS_CE_CHAT_IMAGE);
  auto pictureHtml = [&](const CString &address, CString &html) {
    const int picture = CEChatText::imageNumber(address, format);
    if (picture < 1 || picture > session.m_images.GetSize()) return false;
    const CString copied = copyUnderFreeName(session.m_images[picture - 1], folder);
    if (copied.IsEmpty()) return false;
    html = TEXT("<br><img src=\"") + CEChatText::escapeHtml(EscapeUrlPath(copied)) + TEXT("\"><br>");
    return true;
  };
  const CString title = session.m_strSubject.IsEmpty() ? loadText(IDS_CE_CHAT_SESSION) : session.m_strSubject;
  return session.m_transcript.GetSafeHwnd() != nullptr &&
         session.m_transcript.textFormat().saveAsHtmlFile(title, path, pictureHtml);
}
