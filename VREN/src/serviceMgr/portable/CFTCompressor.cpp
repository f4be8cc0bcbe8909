/*
 * Works through the records of an offer in order, one step per time slice: start a record,
 * compress a chunk, or wait for a message. The number of finished files is also the index of the
 * record in progress, so a file must be added to m_cCompressedFiles exactly when it is done. After
 * a cancel event the thread aborts, and onAbortedTimeSlice removes the created files and deletes
 * the object.
 */
#ifndef MARVANE_HANDHELD

#include "CFTCompressor.h"

#include "CFTReceive.h"
#include "CFileTransferMgr.h"
#include "LUM_CApp.h"
#include "LUM_CDir.h"
#include "LUM_CMessage.h"
#include "VREN_Report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const VREN_CReporter kReport(_T("VREN/src/serviceMgr/portable/CFTCompressor"), _T("CFTCompressor"));

void traceSlice(int direction, int line) {
  kReport.trace(LUM_VREN_TRACE_OPERATIONS, direction, _T("onTimeSlice"), _T(""), line);
}
} // namespace

CFTCompressor::CFTCompressor(CFileTransferMgr *manager, const LUM_CArray<VREN_TFtFileRecord> &records,
                             unsigned int handle)
    : m_pManager(manager), m_cRecords(records), m_uHandle(handle), m_bFailed(false) {
  LUM_CApp::getInstance()->getAppTempDir(m_cTempDir);
}

CFTCompressor::~CFTCompressor() {}

void CFTCompressor::onTimeSlice() {
  traceSlice(LUM_ETraceDirection_ENTRY, __LINE__);
  // With work left, a slice reads the queue only if something is in it. With all records done or
  // after a failure it blocks here until a message comes, which keeps the files in place until the
  // cancel.
  if (!qEmpty() || m_cCompressedFiles.getNumberOfElements() == m_cRecords.getNumberOfElements() || m_bFailed) {
    LUM_CMessage *message = nullptr;
    qGetMsg(message, INFINITE);
    unsigned char code = 0;
    if (message != nullptr && VREN_popFtByte(*message, code) && code == VREN_EFtEvent_CANCEL) {
      m_cEngine.cancel();
      abortThread();
    }
    delete message;
    traceSlice(LUM_ETraceDirection_EXIT, __LINE__);
    return;
  }
  int index = m_cCompressedFiles.getNumberOfElements();
  const VREN_TFtFileRecord &record = m_cRecords[index];
  bool done = false;
  int code = 0;
  if (!m_cEngine.isOperationInProgress())
    startNextRecord(code, done);
  else
    code = m_cEngine.compressNextChunk(done);
  // The flag makes later slices wait for the cancel, so the manager hears of the failure once.
  if (!record.m_bIsFolder && code != 0) {
    m_pManager->notifyCompressionFailed(m_uHandle);
    m_bFailed = true;
    traceSlice(LUM_ETraceDirection_EXIT, __LINE__);
    return;
  }
  if (done) {
    m_cCompressedFiles.add(m_cTarget);
    m_pManager->notifyCompressed(m_uHandle, m_cTarget);
  }
  traceSlice(LUM_ETraceDirection_EXIT, __LINE__);
}

void CFTCompressor::startNextRecord(int &code, bool &done) {
  int index = m_cCompressedFiles.getNumberOfElements();
  const VREN_TFtFileRecord &record = m_cRecords[index];
  // A folder has nothing to pack: its own path stands as the result, and it never enters
  // m_cCreated, so the clean-up cannot touch it.
  if (record.m_bIsFolder) {
    m_cTarget = record.m_cPath;
    done = true;
    code = 0;
    return;
  }
  // Handle 12 and index 3 give 12_3.ccc in the temporary folder, so offers with different handles
  // do not collide.
  m_cTarget.sprintf(_T("%s/%u_%d.ccc"), m_cTempDir.c_str(), m_uHandle, index);
  // A leftover of an earlier run goes first (a link goes as a link: what it points to
  // is never touched); the target is then made new, so that it is surely this one's.
  struct stat info;
  if (lstat(m_cTarget.mb_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)))
    LUM_CDir::wipeFile(m_cTarget);
  int fd = ::open(m_cTarget.mb_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    code = kReport.report(_T("onTimeSlice"), LUM_CCompression::ERR_OPEN_TARGET, 0,
                          LUM_CString(_T("cannot create ")) + m_cTarget);
    return;
  }
  ::close(fd);
  // Noted before the engine starts, so the file is removed even if its compression fails.
  m_cCreated.add(m_cTarget);
  code = m_cEngine.startCompression(record.m_cPath, m_cTarget, done);
}

void CFTCompressor::onAbortedTimeSlice() {
  if (m_cEngine.isOperationInProgress())
    m_cEngine.cancel();
  for (int i = 0; i < m_cCreated.getNumberOfElements(); ++i) {
    const LUM_CString &path = m_cCreated[i];
    if (LUM_CDir::testFileExists(path) != 0)
      continue;
    kReport.info(LUM_VREN_TRACE_OPERATIONS, _T("onAbortedTimeSlice"),
                 LUM_CString(_T("Removing temporary file ")) + path);
    int result = VREN_removeOwnFile(path);
    if (result != 0)
      kReport.report(_T("onAbortedTimeSlice"), result, result, _T("failed to delete temp file"));
  }
  qDeleteAll();
  // The manager is told while the pointer is still valid; after the delete no member may be
  // touched.
  m_pManager->onCompressorEnded(this);
  delete this;
}

#endif
