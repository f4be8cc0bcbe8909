// Base of every service. A service registers under its id with the middleware
// (LUM_VREN_CVREN::registerService), sends through the members below and receives through
// the callbacks, which the service manager calls.
//
// Threads. The callbacks come on the middleware's threads, several at once, so each
// service guards its own state:
// - onReceiveMsg and onUserStatus: the socket thread of the peer's connection (one thread
//   per connection, connections in parallel); a message sent to HUID 0xFFFFFFFF arrives on
//   the sender's own thread before sendMsg returns;
// - onError: the thread that met the error (a socket thread, the discovery thread, or the
//   sender's thread for a local bounce);
// - onServiceRegistration: the thread that registers or unregisters a service;
// - onFileTransferRequest and onFileTransferStatus: the file transfer threads and the
//   socket threads that carry the transfer's messages;
// - onIpsecStatus: the IPsec manager's thread.
// No lock of the middleware is held during a callback, so a callback may send, register
// and unregister (its own service too). Unregistering waits until the callbacks running
// on other threads for that service have returned; none starts after it, so the service
// may be deleted once unregisterService returns. A callback must therefore not wait for a
// thread that is unregistering it. A service that wants its callbacks on one thread of its
// own attaches a LUM_VREN_CServiceThreadAdapter.
#pragma once

// The transport, the connection table, the router and the session manager are given what
// they need; they never reach up to the service base.
#ifdef VREN_BELOW_SERVICES
#error "a module below the service manager includes LUM_VREN_CService.h"
#endif

#include "LUM_CArray.h"
#include "LUM_CMessage.h"
#include "LUM_CString.h"
#include "LUM_VREN_Defs.h"

class VREN_CServiceMgr;
class LUM_VREN_CServiceThreadAdapter;
class LUM_VREN_CVREN;

class LUM_VREN_CService {
public:
  LUM_VREN_CService();
  LUM_VREN_CService(const LUM_VREN_CService &other);
  LUM_VREN_CService &operator=(const LUM_VREN_CService &other);
  // Does not unregister the service. A copy has no thread adapter.
  virtual ~LUM_VREN_CService();

  // (0xFFFFFFFF, 0, code) for an error of the whole middleware; (HUID, 7, 758) when the
  // peer has no service with the id a message was sent to.
  virtual void onError(LUM_VREN_HUid huid, LUM_VREN_EServiceIds serviceId, int errorCode) = 0;
  virtual void onUserStatus(LUM_VREN_HUid huid, LUM_VREN_EUserStatus status) = 0;
  // Every registration reaches every registered service, the new one included; an
  // unregistration reaches every other one.
  virtual void onServiceRegistration(LUM_VREN_EServiceIds serviceId, bool registered, int majorVersion,
                                     int minorVersion) = 0;
  // message is the middleware's and holds only the sender's payload; it is valid during the
  // call. A message to HUID 0xFFFFFFFF arrives on the sender's thread, authenticated.
  virtual void onReceiveMsg(LUM_VREN_HUid huid, LUM_VREN_EServiceIds sourceServiceId, LUM_CMessage &message,
                            bool peerAuthenticated) = 0;
  virtual void onFileTransferRequest(unsigned int transferHandle, LUM_VREN_HUid huid, bool peerAuthenticated,
                                     const LUM_CString &offerText, LUM_CArray<LUM_VREN_TFtFileInfo> &items,
                                     bool compress, int tag, LUM_CMessage &attachedMessage) = 0;
  virtual void onFileTransferStatus(unsigned int transferHandle, LUM_VREN_HUid huid, bool receiving, int item,
                                    const LUM_CString &name, const LUM_CString &path, bool isFolder,
                                    LUM_VREN_EFtStatus status, float fraction, int &answer) = 0;
  virtual void onIpsecStatus(LUM_VREN_HUid huid, unsigned int requestId, LUM_VREN_EIpsecStatus status);

  int getMajorVersion() const { return m_iMajorVersion; }
  int getMinorVersion() const { return m_iMinorVersion; }
  LUM_VREN_EServiceIds getServiceId() const { return m_eServiceId; }
  bool isRegistered() const { return m_bRegistered; }

  // The caller's message stays as it was, so one message can go to several peers.
  int sendMsg(LUM_VREN_HUid huid, LUM_VREN_EServiceIds destination, const LUM_CMessage &message);
  int broadcastMsg(LUM_VREN_EServiceIds destination, const LUM_CMessage &message);
  int sendFiles(const LUM_CString &offerText, LUM_CArray<LUM_VREN_HUid> &users,
                LUM_CArray<LUM_CString> &filesAndFolders, LUM_VREN_EServiceIds destination, bool compress, int tag,
                LUM_CMessage &attachedMessage, unsigned int &transferHandle);
  int sendFileControl(unsigned int transferHandle, LUM_VREN_HUid huid, LUM_VREN_EFtControlCodes code, int &result);
  // Sends the presence datagram now through every connector.
  int broadcastIAmHere();
  // Connects to the address ("a.b.c.d" or a host name, ":port" optional); a failed
  // connection comes back later through onError with 651.
  int addRemotePeer(const WCHAR *address);
  // 3 where IPsec is not available; otherwise the answer comes through onIpsecStatus.
  int createIpsecAssociation(LUM_VREN_HUid huid, bool &alreadyActive, unsigned int &requestId);

protected:
  void setMajorVersion(int version) { m_iMajorVersion = version; }
  void setMinorVersion(int version) { m_iMinorVersion = version; }

private:
  friend class LUM_VREN_CVREN;
  friend class VREN_CServiceMgr;
  friend class LUM_VREN_CServiceThreadAdapter;

  void setServiceId(LUM_VREN_EServiceIds serviceId) { m_eServiceId = serviceId; }
  void setServiceManager(VREN_CServiceMgr *serviceMgr);
  // Reports a send on an unregistered service; false then.
  bool checkServiceMgr(const TCHAR *methodName, int line) const;

  int m_iMajorVersion;
  int m_iMinorVersion;
  bool m_bRegistered;
  LUM_VREN_EServiceIds m_eServiceId;
  VREN_CServiceMgr *m_pServiceMgr;
  // Set while an adapter is attached: the callbacks go to its thread.
  LUM_VREN_CServiceThreadAdapter *m_pThreadAdapter;
};
