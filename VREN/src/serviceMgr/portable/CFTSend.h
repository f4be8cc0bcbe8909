// The offering side of one transfer: waits for the peer's answer, then sends every record
// of the offer, file by file, in chunks, and reports to the offering service.
#pragma once

#include "CFileTransfer.h"
#include "LUM_CArray.h"

class CFTSend : public CFileTransfer {
public:
  CFTSend(int sourceServiceId, int destinationServiceId, unsigned int handle, LUM_VREN_HUid peer,
          const LUM_CArray<VREN_TFtFileRecord> &records, bool compress, CFileTransferMgr *manager);
  virtual ~CFTSend();

  virtual int notifySvcMgr(LUM_VREN_EFtStatus status, float fraction, int &answer) override;
  virtual void onAbortedTimeSlice() override;

  // Opens the current record's source for reading.
  int openSource(const LUM_CString &path);
  // 0, or the code of a failed read (the transfer must then fail) or a failed close.
  int readDataFromFileIntoMessage(LUM_CMessage &message, bool &acknowledgement, bool &readFailed);
  // Both answer the send's code; readFailed tells of a source that could not be read.
  int sendPeerFirstChunkOfData(bool &readFailed);
  // runGoesOn: the caller sends another chunk at once unless this one ends the file or
  // must wait for the peer; the two then leave in one write.
  int sendPeerAnotherChunkOfData(bool &acknowledgement, bool &readFailed, bool runGoesOn = false);
  int sendFolderEntry(const LUM_CString &name);
  void addCompressedFile(const LUM_CString &path) { m_cCompressedFiles.add(path); }

  // On the thread that borrowed the transfer (see CFileTransfer::borrow), for the peer's
  // acknowledgement: the next run of chunks leaves as the transfer's own thread would send
  // it. False when the transfer waits for the next acknowledgement again; true when its own
  // thread has to go on (another state is next, an event waits, the transfer has ended).
  bool sendNextRun();
  void setAwaitingAck(bool awaiting) { m_bAwaitingAck = awaiting; }

  // The failure path of every state: PEER_ERROR to the peer, FILE_ERROR to the service.
  void failWithFileError();
  void end() { abortThread(); }

  int getCompressedCount() const { return m_cCompressedFiles.getNumberOfElements(); }
  const LUM_CString &getCompressedFile(int index) const { return m_cCompressedFiles[index]; }
  int getRecordCount() const { return m_cRecords.getNumberOfElements(); }
  const VREN_TFtFileRecord &getRecord(int index) const { return m_cRecords[index]; }
  int getCurrentRecord() const { return m_iCurrentRecord; }
  void setCurrentRecord(int record) { m_iCurrentRecord = record; }
  bool isLastRecord() const { return m_iCurrentRecord + 1 >= getRecordCount(); }
  bool isLastOfItem() const;
  // The compressed file of the current record has not arrived yet.
  bool waitsForCompression() const { return m_bCompress && getCompressedCount() - 1 < m_iCurrentRecord; }
  void setChunkCounter(int count) { m_iChunkCounter = count; }
  // The seconds the peer's service has to answer the offer (the offer's tag); 0: no limit.
  void setPermissionTimeout(int seconds) { m_iPermissionTimeout = seconds > 0 ? seconds : 0; }
  int getPermissionTimeout() const { return m_iPermissionTimeout; }

protected:
  virtual bool mayLendWhileWaiting() const override { return m_bAwaitingAck; }

private:
  int sendEndOfEntry();
  void reportChunkSent();

  LUM_CArray<LUM_CString> m_cCompressedFiles;
  LUM_CArray<VREN_TFtFileRecord> m_cRecords;
  int m_iCurrentRecord;
  int m_iChunkCounter;
  int m_iPermissionTimeout = 0;
  // In the state that waits for the peer's acknowledgement.
  bool m_bAwaitingAck = false;
};
