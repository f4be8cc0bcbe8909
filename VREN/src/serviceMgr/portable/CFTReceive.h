// The receiving side of one offer: tells the sender the offer has arrived, hands it to the
// destination service, answers as the service decides, writes every entry into a
// temporary file of its own and hands each finished entry to the service, which stores
// it where it wants. The middleware never chooses a final name or folder.
#pragma once

#include "CFileTransfer.h"
#include "LUM_CArray.h"

class CFTReceive : public CFileTransfer {
public:
  CFTReceive(int version, int sourceServiceId, int destinationServiceId, unsigned int senderHandle,
             unsigned int ownHandle, LUM_VREN_HUid peer, bool peerAuthenticated, const LUM_CString &offerText,
             const LUM_CArray<LUM_VREN_TFtFileInfo> &items, bool compress, int tag, const LUM_CMessage &attached,
             CFileTransferMgr *manager);
  virtual ~CFTReceive();

  virtual int notifySvcMgr(LUM_VREN_EFtStatus status, float fraction, int &answer) override;
  virtual void onAbortedTimeSlice() override;

  int notifySvcFTReq();
  int sendPeerTransferRequestAccepted();
  int sendPeerTransferRequestDenied() { return sendEventToPeer(VREN_EFtEvent_DENY); }
  int sendPeerEmailRequested() { return sendEventToPeer(VREN_EFtEvent_ACCEPT_VIA_EMAIL); }
  int sendPeerFTSuccessful() { return sendEventToPeer(VREN_EFtEvent_FILE_RECEIVED); }
  int openTempFile();
  int writeDataFromMessageIntoFile(LUM_CMessage &message);
  // For the thread that hands the peer's event to this transfer (under the manager's lock):
  // the acknowledgement flag of a chunk, in place, or null when the event is no chunk or
  // the peer's chunks carry none. A flag that is set ends the sender's run of chunks; the
  // caller that answers it at once clears it, so that this transfer does not answer too.
  unsigned char *acknowledgementFlag(LUM_CMessage &event) const;
  // Writes out the entry's last bytes and closes its file; a failed write is returned.
  int closeEntryFile();
  // Whole blocks of received data are worth writing now: the sender waits for our
  // acknowledgement, or never asks for one. Writing them in the middle of a run of chunks
  // would hold up the acknowledgement at its end; a full buffer is written at once anyway.
  bool isTimeToWriteBlocks() const;
  using CFileTransfer::writeFileBlocks;
  int writeInData(LUM_CMessage &message);
  void processFileFinished(bool lastOfItem);
  int deleteTempFile();
  void abortReceive();
  void isFileComplete(bool &complete) { complete = m_uBytesDone == m_uFileSize; }

  // PEER_ERROR to the sender, the status to the service, the temporary file removed.
  void failReceive(LUM_VREN_EFtStatus status);
  void end() { abortThread(); }

  // An entry name the sender may use now: a safe relative name inside the current item.
  bool acceptEntryName(const LUM_CString &name, bool isFolder);

  const LUM_CString &getTempPath() const { return m_cTempPath; }
  // Takes over a file this transfer created (the decompressed copy of an entry).
  void adoptTempPath(const LUM_CString &path) {
    m_cTempPath = path;
    m_bTempOwned = true;
  }
  void setEntryName(const LUM_CString &name) { m_cEntryName = name; }
  void setFolderEntry(bool folder) { m_bFolderEntry = folder; }
  bool isFolderEntry() const { return m_bFolderEntry; }
  bool isEntryOpen() const { return m_bEntryOpen; }
  void setEntryOpen(bool open) { m_bEntryOpen = open; }
  int getItemIndex() const { return m_iItemIndex; }
  void setItemIndex(int index);
  bool isLastItem() const { return m_iItemIndex + 1 >= m_cItems.getNumberOfElements(); }
  const LUM_VREN_TFtFileInfo &getCurrentItem() const { return m_cItems[m_iItemIndex]; }
  // Bytes of the current item stored so far (decompressed): never more than the offer said.
  unsigned long long getItemBytes() const { return m_ullItemBytes; }
  // Whether an entry the sender announces with this size still fits the item's offered size;
  // a compressed entry may be a little larger than what it holds.
  bool entrySizeFits(unsigned long long size) const;
  void addItemBytes(unsigned long long bytes) { m_ullItemBytes += bytes; }

private:
  // The service has taken the finished entry: after FILE_RECEIVED (or RESUME) the next.
  void continueAfterEntry(bool lastOfItem);
  friend class CFTReceiveStatePause;

  LUM_CString m_cTempPath;
  LUM_CString m_cEntryName;
  int m_iItemIndex;
  LUM_CArray<LUM_VREN_TFtFileInfo> m_cItems;
  int m_iTag;
  LUM_CMessage m_cAttached;
  bool m_bFolderEntry;
  bool m_bPeerAuthenticated;
  // The temporary path names a file this transfer created and still answers for.
  bool m_bTempOwned;
  bool m_bEntryOpen;
  unsigned long long m_ullItemBytes;
  // An acknowledgement went out and no chunk has come since.
  bool m_bSenderWaits;
};

// Removes path when it is a regular file (never what a link points to); 0 when nothing
// is there.
int VREN_removeOwnFile(const LUM_CString &path);
