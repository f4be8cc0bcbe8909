// The table of registered services and the service envelope. Every service message ends
// with the source and then the destination service id (one bare byte each) after the
// service's own payload; what arrives is handed to the service of its destination, and a
// message for a service this device does not have goes back to its sender wrapped in an
// envelope from service 7 to service 7.
//
// The table is guarded by its own lock, which is never held while a service is called:
// callbacks run on a snapshot of the table. Every call is counted while it runs, so that
// unregistering a service waits for the calls in flight to it on other threads (a call
// on the unregistering thread itself, the service's own callback, is not waited for).
// A service with a thread adapter has its calls queued for the adapter's thread instead.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "CSessionMgr.h"
#include "LUM_CArray.h"
#include "LUM_CString.h"
#include "LUM_CUid.h"
#include "LUM_VREN_CService.h"
#include "LUM_VREN_Defs.h"

class CFileTransferMgr;
class LUM_VREN_CServiceThreadAdapter;

class VREN_CServiceMgr : public CSessionMgr {
public:
  // The one object of the process, made on first use; the middleware owns it.
  static VREN_CServiceMgr *getInstance();
  virtual ~VREN_CServiceMgr();

  // Then the session manager's shutdown: connectors and connection table.
  int shutdown() override;
  // Every registered service hears onError(0xFFFFFFFF, 0, code).
  void notifyServicesOfError(int errorCode, int unused) override;
  void notifyServicesOfUserStatus(LUM_VREN_EUserStatus status, LUM_VREN_HUid huid) override;
  virtual int onReceiveMessage(LUM_VREN_HUid huid, LUM_CMessage &message, bool peerAuthenticated) override;
  virtual int init(const LUM_CUid &localUid);
  // 0, 753 for id 0, 754 for an id already taken.
  virtual int registerService(LUM_VREN_CService *service);
  // 0, 753 for id 0, 759 for a service that is not registered.
  virtual int unregisterService(LUM_VREN_CService *service);
  virtual void getServiceProfile(LUM_VREN_TServiceInfo profile[LUM_VREN_SERVICE_SLOTS]);
  virtual bool isServiceRegistered(int serviceId);
  // Announces the device through every connector.
  virtual int broadcastIAmHere();
  virtual int sendMsg(LUM_VREN_HUid huid, LUM_VREN_EServiceIds destination, LUM_VREN_EServiceIds source,
                      LUM_CMessage &message);
  virtual int broadcastMsg(LUM_VREN_EServiceIds destination, LUM_VREN_EServiceIds source, LUM_CMessage &message);

  // Null outside 0 to 19 and for an empty slot.
  LUM_VREN_CService *lookup_pCService_from_id(int serviceId);
  int notifyServicesOfIpsecStatus(LUM_VREN_HUid huid, unsigned int requestId, LUM_VREN_EIpsecStatus status);
  void onFileTransferRequest(int serviceId, unsigned int transferHandle, LUM_VREN_HUid huid, bool peerAuthenticated,
                             const LUM_CString &offerText, LUM_CArray<LUM_VREN_TFtFileInfo> &items, bool compress,
                             int tag, LUM_CMessage &attachedMessage);
  void onFileTransferStatus(int serviceId, unsigned int transferHandle, LUM_VREN_HUid huid, bool receiving, int item,
                            const LUM_CString &name, const LUM_CString &path, bool isFolder,
                            LUM_VREN_EFtStatus status, float fraction, int &answer);
  // 757 before init has made the file transfer engine.
  int sendFiles(LUM_VREN_EServiceIds source, LUM_VREN_EServiceIds destination, const LUM_CString &offerText,
                LUM_CArray<LUM_VREN_HUid> &users, LUM_CArray<LUM_CString> &filesAndFolders, bool compress, int tag,
                LUM_CMessage &attachedMessage, unsigned int &transferHandle);
  int sendFileControl(unsigned int transferHandle, LUM_VREN_HUid huid, LUM_VREN_EFtControlCodes code, int &result);

  int getRegisteredCount() const;
  // How long a file transfer waits for a peer that has gone quiet.
  void setFileTransferTimeout(unsigned int seconds);
  const LUM_CUid &getLocalUid() const { return m_cLocalUid; }

  // One registration of a service as its callbacks see it: a call made for a registration
  // that has ended since is dropped.
  struct TServiceEntry {
    int m_iSlot = 0;
    LUM_VREN_CService *m_pService = nullptr;
    unsigned long long m_uTicket = 0;
    LUM_VREN_CServiceThreadAdapter *m_pAdapter = nullptr;
  };
  typedef std::function<void(LUM_VREN_CService &)> TServiceCall;
  // Runs a call that an adapter queued, on the adapter's thread, when its registration
  // still stands.
  static void runQueuedCall(const TServiceEntry &entry, const TServiceCall &call);

private:
  VREN_CServiceMgr();
  VREN_CServiceMgr(const VREN_CServiceMgr &) = delete;
  VREN_CServiceMgr &operator=(const VREN_CServiceMgr &) = delete;

  void traceSlot(int serviceId, int line, const TCHAR *methodName);
  int bounce(LUM_VREN_HUid huid, unsigned char destination, unsigned char source, LUM_CMessage &message);
  int onBounceReceived(LUM_VREN_HUid huid, LUM_CMessage &message);
  // Under the table lock: the registered services in slot order, or the one in a slot.
  std::vector<TServiceEntry> snapshot();
  bool findEntry(int serviceId, TServiceEntry &entry);
  // Calls the service now on this thread, or queues the call for its adapter's thread.
  void deliver(const TServiceEntry &entry, const TServiceCall &call);
  void invoke(const TServiceEntry &entry, const TServiceCall &call);
  bool enterCall(const TServiceEntry &entry);
  void leaveCall(const TServiceEntry &entry);
  void notifyRegistration(LUM_VREN_CService *service, bool registered);

  bool m_bInitDone;
  LUM_VREN_CService *serviceLookupTable[LUM_VREN_SERVICE_SLOTS];
  int m_iRegisteredCount;
  LUM_CUid m_cLocalUid;
  CFileTransferMgr *m_pFTMgr;
  // Guards serviceLookupTable, m_iRegisteredCount, m_uTickets and m_cCallsInFlight.
  mutable std::mutex m_cTableLock;
  std::condition_variable m_cCallsDone;
  unsigned long long m_uTickets[LUM_VREN_SERVICE_SLOTS];
  LUM_VREN_CServiceThreadAdapter *m_pAdapters[LUM_VREN_SERVICE_SLOTS];
  std::map<const LUM_VREN_CService *, int> m_cCallsInFlight;

  static VREN_CServiceMgr *m_pcInstance;
};
