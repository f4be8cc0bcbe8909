#ifndef MARVANE_HANDHELD

#include "CFTReceiveStateDecompressing.h"

#include "CFTReceive.h"
#include "CFileTransferMgr.h"
#include "CFTReceiveStateWaitPermission.h"
#include "CFTReceiveStateXfer.h"
#include "CFTReceiveStatePause.h"
#include "LUM_CDir.h"
#include "LUM_CFile.h"
#include "VREN_Report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const VREN_CReporter kReport(_T("VREN/src/serviceMgr/portable/CFTReceiveStateDecompressing"), _T("CFTReceiveState"));
} // namespace

namespace {
// The output is made new, so that what is later removed is only what this transfer made.
bool createExclusive(const LUM_CString &path) {
  int fd = ::open(path.mb_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  ::close(fd);
  return true;
}

unsigned long long sizeOf(const LUM_CString &path) {
  struct stat info;
  return lstat(path.mb_str(), &info) == 0 ? (unsigned long long)info.st_size : 0;
}
} // namespace

CFTReceiveStateDecompressing::CFTReceiveStateDecompressing(CFTReceive *receive, bool lastOfItem)
    : CFTReceiveState(receive, _T("CFTReceiveStateDecompressing")), m_bLastOfItem(lastOfItem), m_bFinished(false) {}

CFTReceiveStateDecompressing::~CFTReceiveStateDecompressing() {
  if (m_cEngine.isOperationInProgress())
    m_cEngine.cancel();
}

void CFTReceiveStateDecompressing::onEntry() {
  CFTReceiveState::onEntry();
  m_cOutput = m_pReceive->getTempPath().getFileNewExt(_T("ucp"));
  m_pReceive->notify(LUM_VREN_EFtStatus_DECOMPRESSING, 1.0f);
  // Another transfer's output may still hold that name (its temporary name was freed
  // and taken again meanwhile): then a fresh name in the same folder.
  if (!createExclusive(m_cOutput) &&
      LUM_CFile::getUniqueFileName(m_pReceive->getTempPath().getFilePath(), _T("NEB"), _T("ucp"), m_cOutput) != 0) {
    kReport.report(_T("onEntry"), LUM_CCompression::ERR_OPEN_TARGET, 0, LUM_CString(_T("cannot create ")) + m_cOutput);
    m_cOutput.clear();
    afterStep(LUM_CCompression::ERR_OPEN_TARGET, false);
    return;
  }
  bool done = false;
  int code = m_cEngine.startDecompression(m_pReceive->getTempPath(), m_cOutput, done);
  afterStep(code, done);
}

void CFTReceiveStateDecompressing::doAction() {
  if (m_bFinished)
    return;
  bool done = false;
  int code = m_cEngine.decompressNextChunk(done);
  afterStep(code, done);
}

// The offer said how large the item is: a compressed entry that grows beyond it is refused.
bool CFTReceiveStateDecompressing::outputTooLarge() {
  return m_pReceive->getItemBytes() + sizeOf(m_cOutput) > m_pReceive->getCurrentItem().m_uSize;
}

void CFTReceiveStateDecompressing::afterStep(int code, bool done) {
  if (code == 0 && outputTooLarge()) {
    kReport.report(_T("doAction"), LUM_CCompression::ERR_WRITE, 0, _T("decompressed data beyond the offered size"));
    if (m_cEngine.isOperationInProgress())
      m_cEngine.cancel();
    else
      VREN_removeOwnFile(m_cOutput);
    code = LUM_CCompression::ERR_WRITE;
  }
  if (code != 0) {
    m_bFinished = true;
    // The engine has removed its partial output; a failed start may have left ours.
    if (!m_cOutput.isEmpty())
      VREN_removeOwnFile(m_cOutput);
    m_pReceive->failReceive(LUM_VREN_EFtStatus_FILE_ERROR);
    return;
  }
  if (!done)
    return;
  m_bFinished = true;
  m_pReceive->deleteTempFile();
  m_pReceive->addItemBytes(sizeOf(m_cOutput));
  m_pReceive->adoptTempPath(m_cOutput);
  m_pReceive->processFileFinished(m_bLastOfItem);
}

void CFTReceiveStateDecompressing::onCancel(LUM_CMessage &message) {
  m_cEngine.cancel();
  CFTReceiveState::onCancel(message);
}

void CFTReceiveStateDecompressing::onCancelled(LUM_CMessage &message) {
  m_cEngine.cancel();
  CFTReceiveState::onCancelled(message);
}

void CFTReceiveStateDecompressing::onPeerError(LUM_CMessage &message) {
  m_cEngine.cancel();
  CFTReceiveState::onPeerError(message);
}

void CFTReceiveStateDecompressing::onPeerGone(LUM_CMessage &message) {
  m_cEngine.cancel();
  CFTReceiveState::onPeerGone(message);
}

#endif
