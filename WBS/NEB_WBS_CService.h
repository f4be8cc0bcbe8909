// The whiteboard relay: the one object of NEB_WBS, both the COM class of NEB_WBS_IService with
// its events and the middleware service with id 15. It keeps this device's copy of the
// whiteboard of every chat session (pages, and per page the latest version of each author's
// actions), sends the local client's actions to the session's members, stores and hands on
// the members' actions, and, when a member opens the whiteboard, asks every member for its own
// actions. The chat service tells it who is in a session; it listens to the chat service's
// events as a sink.
//
// Locks: the service lock (the object lock, recursive) guards the boards and is held while
// messages are sent and events fired. The chat service fires its events holding its own lock,
// so the relay never calls the chat service while it holds the service lock: what it needs
// (session id, handle, members) is fetched first, and the chat events take only the small
// locks: the chat pointer's and the asked members', neither held across a call.
#pragma once

#include "atlservice.h"

#include "LUM_CHS_IService.h"
#include "LUM_VREN_CService.h"
#include "NEB_WBS_CSessionBoard.h"
#include "NEB_WBS_IService.h"
#include "WBS_Messages.h"

#include <map>
#include <mutex>
#include <set>
#include <vector>

class ATL_NO_VTABLE NEB_WBS_CService : public CComObjectRootEx<CComMultiThreadModel>,
                                       public CComCoClass<NEB_WBS_CService, &CLSID_NEB_WBS_CService>,
                                       public IConnectionPointContainerImpl<NEB_WBS_CService>,
                                       public IConnectionPointImpl<NEB_WBS_CService, &IID__NEB_WBS_IServiceEvents>,
                                       public ISupportErrorInfoImpl<&IID_NEB_WBS_IService>,
                                       public NEB_WBS_IService,
                                       public _LUM_CHS_IServiceEvents,
                                       public LUM_VREN_CService {
public:
  DECLARE_CLASSFACTORY_SERVICE(NEB_WBS_CService)
  DECLARE_SERVICE_REGISTRY("NEB_WBS", "NEB_WBS_CService", CLSID_NEB_WBS_CService, LIBID_NEB_WBSLib)

  BEGIN_COM_MAP(NEB_WBS_CService)
  COM_INTERFACE_ENTRY(NEB_WBS_IService)
  COM_INTERFACE_ENTRY(_LUM_CHS_IServiceEvents)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(NEB_WBS_CService)
  CONNECTION_POINT_ENTRY(IID__NEB_WBS_IServiceEvents)
  END_CONNECTION_POINT_MAP()

  virtual ~NEB_WBS_CService() = default;
  HRESULT FinalConstruct();
  void FinalRelease();

  // ---- NEB_WBS_IService ----
  STDMETHOD(sendAction)(unsigned int hChatSession, unsigned int hPage, unsigned int hAction, unsigned int uBytes,
                        unsigned char *pBytes) override;
  STDMETHOD(clearPage)(unsigned int hChatSession, unsigned int hPage) override;
  STDMETHOD(removePage)(unsigned int hChatSession, unsigned int hPage) override;
  STDMETHOD(createPage)(unsigned int hChatSession, unsigned int *phPage) override;
  STDMETHOD(shutdown)() override;

  // ---- _LUM_CHS_IServiceEvents: a whiteboard added by a peer, and members accepted after it ----
  STDMETHOD(onChatInvitation)(unsigned int, unsigned int, LPWSTR, unsigned int, char) override { return S_OK; }
  STDMETHOD(onChatUserStatus)(unsigned int hSession, unsigned int hUser, LUM_CHS_EChatUserStatuses eStatus) override;
  STDMETHOD(onMessageArrived)(unsigned int, unsigned int, LPWSTR) override { return S_OK; }
  STDMETHOD(onStatusMsgArrived)(unsigned int, unsigned int, LPWSTR) override { return S_OK; }
  STDMETHOD(onImageArrived)(unsigned int, unsigned int, LPWSTR, LPWSTR) override { return S_OK; }
  STDMETHOD(onToolAdded)(unsigned int hSession, unsigned int hPeer, _LUM_CHS_EToolIds eToolId) override;
  STDMETHOD(onSubjectUpdate)(unsigned int, unsigned int, LPWSTR) override { return S_OK; }

  // ---- middleware callbacks ----
  void onError(LUM_VREN_HUid, LUM_VREN_EServiceIds, int) override {}
  void onUserStatus(LUM_VREN_HUid, LUM_VREN_EUserStatus) override {}
  void onServiceRegistration(LUM_VREN_EServiceIds, bool, int, int) override {}
  void onReceiveMsg(LUM_VREN_HUid huid, LUM_VREN_EServiceIds sourceServiceId, LUM_CMessage &message,
                    bool peerAuthenticated) override;
  void onFileTransferRequest(unsigned int, LUM_VREN_HUid, bool, const LUM_CString &, LUM_CArray<LUM_VREN_TFtFileInfo> &,
                             bool, int, LUM_CMessage &) override {}
  void onFileTransferStatus(unsigned int, LUM_VREN_HUid, bool, int, const LUM_CString &, const LUM_CString &, bool,
                            LUM_VREN_EFtStatus, float, int &) override {}

protected:
  // The chat service this one uses; tests make one without the registry.
  virtual HRESULT createChat(LUM_CHS_IService **chat);

private:
  // What the chat service says of a session, fetched before the service lock is taken.
  struct ChatView {
    bool bKnown = false;
    LUM_CString cSessionId;
    unsigned int uHandle = 0xFFFFFFFF;
    std::vector<unsigned int> members; // participants that have accepted (bPending 0)
  };
  CComPtr<LUM_CHS_IService> chat();
  ChatView viewByHandle(unsigned int session);
  ChatView viewById(const LUM_CString &sessionId);
  void readMembers(LUM_CHS_IService &chat, ChatView &view);
  static bool isMember(const ChatView &view, unsigned int user);

  // Local events: stored, then sent to the members.
  HRESULT local(unsigned int session, NEB_WBS_EEventTypes type, unsigned int page, unsigned int action,
                unsigned int bytes, const unsigned char *data, unsigned int *createdPage);

  // Peer messages.
  void receivedEvent(unsigned int sender, LUM_CMessage &message);
  void receivedSyncRequest(unsigned int sender, LUM_CMessage &message);
  void receivedSyncData(unsigned int sender, LUM_CMessage &message);
  void sendBoard(unsigned int peer, const LUM_CString &sessionId, unsigned int session);
  void sendPage(unsigned int peer, const LUM_CString &sessionId, const LUM_CString &pageId,
                const NEB_WBS_CPageBoard &page);

  LUM_CString uidOf(unsigned int user);
  void send(unsigned int user, const LUM_CMessage &message);
  void fire(NEB_WBS_TEvent &event);
  void release();

  std::map<unsigned int, NEB_WBS_CSessionBoard> m_boards;

  // Per session whose board this device asked for, the members it asked: only their SYNC_DATA
  // is taken. Its own small lock: it is filled inside the chat service's events.
  std::mutex m_askedLock;
  std::map<unsigned int, std::set<unsigned int>> m_asked;
  bool wasAsked(unsigned int session, unsigned int member);
  void askForBoards(unsigned int session, const std::vector<unsigned int> &members);

  std::mutex m_chatLock; // guards the four members below; never held across a call
  CComPtr<LUM_CHS_IService> m_pChat;
  IUnknown *m_pOwnUnknown = nullptr; // the sink advised on the chat service
  DWORD m_dwCookie = 0;
  bool m_bAdvised = false;

  IUnknown *m_pUnkMarshaler = nullptr;
  bool m_bRegistered = false;
};
