// Compresses the records of one compressed offer into gzip files in the user's temporary
// folder, one engine chunk per time slice, and tells every transfer of the offer of each
// finished file. All peers of the offer share the files, which are removed when the last
// transfer of the offer has ended and the manager cancels the compressor. Desktop only.
#pragma once

#ifndef MARVANE_HANDHELD

#include "CFileTransfer.h"
#include "LUM_CArray.h"
#include "LUM_CCompression.h"
#include "LUM_CThreadMessageQueue.h"

class CFTCompressor : public LUM_CThreadMessageQueue {
public:
  CFTCompressor(CFileTransferMgr *manager, const LUM_CArray<VREN_TFtFileRecord> &records, unsigned int handle);
  virtual ~CFTCompressor();

  virtual void onTimeSlice() override;
  virtual void onAbortedTimeSlice() override;

  unsigned int getHandle() const { return m_uHandle; }

private:
  void startNextRecord(int &code, bool &done);

  CFileTransferMgr *m_pManager;
  LUM_CArray<VREN_TFtFileRecord> m_cRecords;
  LUM_CArray<LUM_CString> m_cCompressedFiles;
  LUM_CString m_cTempDir;
  unsigned int m_uHandle;
  bool m_bFailed;
  LUM_CCompression m_cEngine;
  LUM_CString m_cTarget;
  // Files this compressor created, and so may remove.
  LUM_CArray<LUM_CString> m_cCreated;
};

#endif
