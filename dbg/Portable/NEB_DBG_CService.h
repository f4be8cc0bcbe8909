// The debug service: the one object of NEB_DBG, at once the COM class of NEB_DBG_IService with
// its event, the middleware service with id 12 and a receiver of this process's trace lines.
// A client asks for a listing of this device or of a peer, and may ask a peer to forward the
// trace lines of a mask; every answer, listing and forwarded line reaches it as onMessage.
//
// The object lock guards the present peers, the trace subscribers, the own trace requests,
// the requests awaiting an answer and the local mask. It is never held while a message is sent
// or an event fired, because either may write a trace line that comes back here.
#pragma once

#include "atlservice.h"

#include "DBG_Messages.h"
#include "LUM_CErrorClient.h"
#include "LUM_MMS_IService.h"
#include "LUM_VREN_CService.h"
#include "NEB_DBG_IService.h"

#include <map>
#include <utility>
#include <vector>

// A peer and a trace mask: a subscriber of this device's lines, or a peer this device asked.
struct NEB_DBG_TTraceRequest {
  LUM_VREN_HUid hUid;
  unsigned int uMask;
};

class ATL_NO_VTABLE NEB_DBG_CService : public CComObjectRootEx<CComMultiThreadModel>,
                                       public CComCoClass<NEB_DBG_CService, &CLSID_NEB_DBG_CService>,
                                       public IConnectionPointContainerImpl<NEB_DBG_CService>,
                                       public IConnectionPointImpl<NEB_DBG_CService, &IID__NEB_DBG_IServiceEvents>,
                                       public ISupportErrorInfoImpl<&IID_NEB_DBG_IService>,
                                       public NEB_DBG_IService,
                                       public LUM_VREN_CService,
                                       public LUM_CErrorClient {
public:
  DECLARE_CLASSFACTORY_SERVICE(NEB_DBG_CService)
  DECLARE_SERVICE_REGISTRY("NEB_DBG", "NEB_DBG_CService", CLSID_NEB_DBG_CService, LIBID_NEB_DBGLib)

  BEGIN_COM_MAP(NEB_DBG_CService)
  COM_INTERFACE_ENTRY(NEB_DBG_IService)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(NEB_DBG_CService)
  CONNECTION_POINT_ENTRY(IID__NEB_DBG_IServiceEvents)
  END_CONNECTION_POINT_MAP()

  virtual ~NEB_DBG_CService() = default;
  HRESULT FinalConstruct();
  void FinalRelease();

  // ---- NEB_DBG_IService ----
  STDMETHOD(listMmsUserInfos)(unsigned int hUser) override;
  STDMETHOD(listMmsUsersWithoutInfo)(unsigned int hUser) override;
  STDMETHOD(listOnlineUsers)(unsigned int hUser) override;
  STDMETHOD(dumpConnectionTable)(unsigned int hUid) override;
  STDMETHOD(setTraceMask)(unsigned int hUid, unsigned int uTraceMask) override;
  STDMETHOD(listUserInfo)(unsigned int hUid1, unsigned int hUid2) override;

  // ---- middleware callbacks ----
  void onError(LUM_VREN_HUid, LUM_VREN_EServiceIds, int) override {}
  void onUserStatus(LUM_VREN_HUid huid, LUM_VREN_EUserStatus status) override;
  void onServiceRegistration(LUM_VREN_EServiceIds, bool, int, int) override {}
  void onReceiveMsg(LUM_VREN_HUid huid, LUM_VREN_EServiceIds sourceServiceId, LUM_CMessage &message,
                    bool peerAuthenticated) override;
  void onFileTransferRequest(unsigned int, LUM_VREN_HUid, bool, const LUM_CString &, LUM_CArray<LUM_VREN_TFtFileInfo> &,
                             bool, int, LUM_CMessage &) override {}
  void onFileTransferStatus(unsigned int, LUM_VREN_HUid, bool, int, const LUM_CString &, const LUM_CString &, bool,
                            LUM_VREN_EFtStatus, float, int &) override {}

  // ---- trace client ----
  void onTraceMessage(const LUM_CString &text, unsigned int mask) override;

  void Fire_onMessage(const LUM_CString &text);

protected:
  // The membership service this one uses; tests make one without the registry.
  virtual HRESULT createMembership(LUM_MMS_IService **service);

private:
  typedef HRESULT (LUM_MMS_IService::*Listing)(LPWSTR *);

  // The membership service, created on its first need; null when it cannot be created.
  CComPtr<LUM_MMS_IService> membership();
  // A listing of the membership service; false when there is none to give.
  bool listing(Listing method, LUM_CString &text);
  bool userListing(unsigned int huid, LUM_CString &text);
  LUM_CString onlineUsersText();
  // Sends a request to the peer and remembers that an answer of that kind may come.
  void request(LUM_VREN_HUid huid, const LUM_CMessage &message, unsigned char answer);
  // Takes one awaited answer of that kind from the peer; false when none was awaited.
  bool takeAwaited(LUM_VREN_HUid huid, unsigned char answer);
  bool asked(LUM_VREN_HUid huid);
  void answerRequest(LUM_VREN_HUid huid, const DBG_TMessage &received);
  void subscribe(LUM_VREN_HUid huid, unsigned int mask);
  // The trace client's mask: the local mask OR every subscriber's. Called with the lock held.
  void recomputeClientMask();
  void send(LUM_VREN_HUid huid, const LUM_CMessage &message);

  IUnknown *m_pUnkMarshaler = nullptr;
  std::vector<LUM_VREN_HUid> m_present;
  std::vector<NEB_DBG_TTraceRequest> m_subscribers;
  std::vector<NEB_DBG_TTraceRequest> m_ownRequests;
  std::map<std::pair<LUM_VREN_HUid, unsigned char>, int> m_awaited;
  unsigned int m_uLocalMask = 0;
  CComPtr<LUM_MMS_IService> m_pMembership;
  bool m_bMembershipCreated = false;
  bool m_bRegistered = false;
  bool m_bClientAdded = false;
};
