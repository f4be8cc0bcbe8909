// The chat service: the one object of LUM_CHS, both the COM class of LUM_CHS_IService with its
// events and the middleware service with id 11 (version 1.2). It keeps this device's copy of
// every chat session and keeps it in step with the other participants by peer messages; images
// travel as file offers.
//
// The object lock is the service lock, held by every method and callback for its whole run,
// including the messages sent and the events fired (it is recursive: a sink may call back).
#pragma once

#include "atlservice.h"

#include "CHS_Messages.h"
#include "LUM_CHS_CSession.h"
#include "LUM_CHS_IService.h"
#include "LUM_CHS_TImageTransfer.h"
#include "LUM_CPreferences.h"
#include "LUM_MMS_IService.h"
#include "LUM_VREN_CService.h"

#include <memory>
#include <vector>

// Calls come in from two sides, COM clients through the interface methods and peers through the
// middleware callbacks, and both work on the same session list under the same lock. Clients name a
// session by a local handle, peers by its string id, so each side has its own lookup. Changes go
// out as peer messages and as connection point events. ATL_NO_VTABLE leaves the vtable pointer
// unset during construction, so setup that makes virtual calls belongs in FinalConstruct, not in a
// constructor.
class ATL_NO_VTABLE LUM_CHS_CService : public CComObjectRootEx<CComMultiThreadModel>,
                                       public CComCoClass<LUM_CHS_CService, &CLSID_LUM_CHS_CService>,
                                       public IConnectionPointContainerImpl<LUM_CHS_CService>,
                                       public IConnectionPointImpl<LUM_CHS_CService, &IID__LUM_CHS_IServiceEvents>,
                                       public ISupportErrorInfoImpl<&IID_LUM_CHS_IService>,
                                       public LUM_CHS_IService,
                                       public LUM_VREN_CService {
public:
  static const int MAJOR_VERSION = 1;
  static const int MINOR_VERSION = 2;
  // Received images: the extensions taken and the largest file taken.
  static const unsigned int MAX_IMAGE_BYTES = 16u * 1024u * 1024u;

  DECLARE_CLASSFACTORY_SERVICE(LUM_CHS_CService)
  DECLARE_SERVICE_REGISTRY("LUM_CHS", "LUM_CHS_CService", CLSID_LUM_CHS_CService, LIBID_LUM_CHSLib)

  BEGIN_COM_MAP(LUM_CHS_CService)
  COM_INTERFACE_ENTRY(LUM_CHS_IService)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(LUM_CHS_CService)
  CONNECTION_POINT_ENTRY(IID__LUM_CHS_IServiceEvents)
  END_CONNECTION_POINT_MAP()

  virtual ~LUM_CHS_CService() = default;
  // ATL calls this once the complete object exists, so a virtual call such as createMembership
  // reaches a derived override here. A failed result makes the creation of the object fail.
  HRESULT FinalConstruct();
  // Runs before the destructor, while the object is still whole. m_pUnkMarshaler is a raw pointer,
  // so no destructor gives up its reference.
  void FinalRelease();

  // ---- LUM_CHS_IService ----
  STDMETHOD(createNewSession)(short nUsers, unsigned int *aUsers, LPWSTR pwszSubject, unsigned int *hSession) override;
  STDMETHOD(respondToInvitation)(unsigned int hSession, LUM_CHS_EChatResponses eResponse) override;
  // The count is a signed short, so one call can name at most 32767 users.
  STDMETHOD(addUsersToSession)(unsigned int hSession, short nUsers, unsigned int *aUsers) override;
  STDMETHOD(sendMessage)(unsigned int hSession, LPWSTR pwszMessage) override;
  STDMETHOD(sendStatusMsg)(unsigned int hSession, LPWSTR pwszStatusMsg) override;
  STDMETHOD(sendImage)(unsigned int hSession, LPWSTR pwszImageFile, LPWSTR pwszTextMessage) override;
  STDMETHOD(setChatInviteTimeout)(unsigned int nSeconds) override;
  STDMETHOD(getChatInviteTimeout)(unsigned int *pnSeconds) override;
  STDMETHOD(exitSession)(unsigned int hSession) override;
  STDMETHOD(setPresence)(unsigned int hSession, LUM_CHS_EChatPresence ePresence) override;
  STDMETHOD(setNonImagePostfix)(LPWSTR pwszNonImagePostfix) override;
  STDMETHOD(getSessionImages)(unsigned int hSession, int *nImageFiles, LPWSTR **pppImageFiles) override;
  STDMETHOD(getUserList)(unsigned int hSession, int *pUserCount, LUM_CHS_TPublicUserInfo **pUserInfos) override;
  STDMETHOD(addTool)(unsigned int hSession, _LUM_CHS_EToolIds eToolId) override;
  STDMETHOD(getSessionHandle)(LPWSTR pSessionId, unsigned int *pHandle) override;
  STDMETHOD(getSessionId)(unsigned int hSession, LPWSTR *pSessionId) override;
  STDMETHOD(changeSubject)(unsigned int hSession, LPWSTR pwszSubject) override;
  STDMETHOD(getSessionDir)(unsigned int hSession, LPWSTR *pSessionDir) override;

  // ---- middleware callbacks ----
  void onError(LUM_VREN_HUid, LUM_VREN_EServiceIds, int) override {}
  void onUserStatus(LUM_VREN_HUid huid, LUM_VREN_EUserStatus status) override;
  void onServiceRegistration(LUM_VREN_EServiceIds, bool, int, int) override {}
  // sourceServiceId names the service the message comes from, and peerAuthenticated arrives with
  // each message, so it describes this delivery and is not a stored property of the user.
  void onReceiveMsg(LUM_VREN_HUid huid, LUM_VREN_EServiceIds sourceServiceId, LUM_CMessage &message,
                    bool peerAuthenticated) override;
  void onFileTransferRequest(unsigned int transferHandle, LUM_VREN_HUid huid, bool peerAuthenticated,
                             const LUM_CString &offerText, LUM_CArray<LUM_VREN_TFtFileInfo> &items, bool compress,
                             int tag, LUM_CMessage &attachedMessage) override;
  // answer is a reference: the callback replies to the middleware through it, not through a return
  // value.
  void onFileTransferStatus(unsigned int transferHandle, LUM_VREN_HUid huid, bool receiving, int item,
                            const LUM_CString &name, const LUM_CString &path, bool isFolder, LUM_VREN_EFtStatus status,
                            float fraction, int &answer) override;

  // An image extension the service takes from peers (png, jpg, jpeg, gif, bmp; any case).
  static bool isImageExtension(const LUM_CString &extension);

protected:
  // The membership service this one uses; tests make one without the registry.
  virtual HRESULT createMembership(LUM_MMS_IService **service);

private:
  // Sessions and participants.
  LUM_CHS_CSession *session(unsigned int handle);
  LUM_CHS_CSession *sessionById(const LUM_CString &sessionId);
  // The returned reference is to a session held by shared_ptr, so it survives growth of
  // m_sessions. It does not survive removal of the session unless the caller holds a shared_ptr of
  // its own.
  LUM_CHS_CSession &makeSession(const LUM_CString *sessionId);
  void addParticipant(LUM_CHS_CSession &session, unsigned int user, int newlyAdded);
  // participant normally refers into session.participants, which stores its elements by value.
  // Adding or removing a participant while the reference is in use can leave it dangling.
  void sendInvitation(LUM_CHS_CSession &session, const LUM_CHS_CParticipant &participant, int multi);
  // A sink can end a session from inside an event. Code that touches the session after firing must
  // keep it alive with shared_from_this and not rely on m_sessions.
  void removeSession(unsigned int handle);
  // members holds UID strings while sender is a user number, so the two can't be compared
  // directly. With bKnowsMembers false, an empty members set means the list is unknown, not that
  // everyone is refused.
  bool speaksFor(const LUM_CHS_CSession &session, unsigned int sender);
  void addMember(LUM_CHS_CSession &session, const LUM_CString &uid);

  // Peers.
  unsigned int chatVersion(unsigned int user);
  LUM_CString uidOf(unsigned int user);
  void send(unsigned int user, const LUM_CMessage &message);
  void sendPresence(const LUM_CHS_CSession &session, unsigned int user);
  // Takes no session because one user can take part in several at once.
  void arrived(unsigned int user);
  void departed(unsigned int user);

  // The message table.
  void received(unsigned int sender, int type, LUM_CHS_CSession *session, LUM_CMessage &message);
  // Gets the id and not a session, since an invitation can name one this device does not hold yet.
  void receivedInvite(unsigned int sender, const LUM_CString &sessionId, LUM_CMessage &message);
  void receivedAccept(unsigned int sender, LUM_CHS_CSession &session);
  void receivedAddUser(unsigned int sender, LUM_CHS_CSession &session, LUM_CMessage &message);
  void receivedJoined(unsigned int sender, LUM_CHS_CSession &session, LUM_CMessage &message);
  void receivedSessionList(unsigned int sender, LUM_CMessage &message);
  // state and event are separate arguments, so one handler can serve different ways of leaving:
  // the first is a participant state, the second the status reported to sinks.
  void receivedLeave(unsigned int sender, LUM_CHS_CSession &session, LUM_CHS_EUserStatus state,
                     LUM_CHS_EChatUserStatuses event);
  void addTools(LUM_CHS_CSession &session, unsigned int sender, const std::vector<unsigned char> &tools);

  // Files and history.
  void imageFinished(LUM_CHS_TImageTransfer *record, bool receiving, const LUM_CString &path);
  // Both numbers are needed, as one transfer can carry several items. Records are held by
  // unique_ptr, so the pointer stays valid when m_images grows but dies with its record.
  LUM_CHS_TImageTransfer *imageRecord(unsigned int transferHandle, int item);
  LUM_CString makeSessionFolder();
  LUM_CString historyFolder();
  bool logging();
  void writeTranscript(const LUM_CHS_CSession &session);
  // found tells a missing name from one that is present but empty.
  LUM_CString preferredName(unsigned int user, bool &found);

  // Events.
  void fireInvitation(const LUM_CHS_CSession &session, unsigned int sender, unsigned int timeout, char multi);
  void fireUserStatus(unsigned int session, unsigned int user, LUM_CHS_EChatUserStatuses status);
  // status chooses between a status message and an ordinary text message, which carry the same
  // data.
  void fireText(bool status, unsigned int session, unsigned int user, const LUM_CString &text);
  void fireImage(unsigned int session, unsigned int user, const LUM_CString &path, const LUM_CString &caption);
  void fireToolAdded(unsigned int session, unsigned int user, unsigned char tool);
  void fireSubject(unsigned int session, unsigned int user, const LUM_CString &subject);

  // IMarshal queries are passed to this object through the COM map. While it is null they fail
  // with E_NOINTERFACE.
  IUnknown *m_pUnkMarshaler = nullptr;
  // Starts at 1, so the first handles are 1, 2, 3. They are counted per device: the same session
  // can be 1 here and 4 on a peer, so a handle means nothing in a peer message.
  unsigned int m_uNextHandle = 1;
  std::vector<std::shared_ptr<LUM_CHS_CSession>> m_sessions;
  std::unique_ptr<LUM_CPreferences> m_pPrefs;
  // In seconds, the unit setChatInviteTimeout takes; 30 holds until a client sets another value.
  unsigned int m_uInviteTimeout = 30;
  LUM_CString m_cNonImagePostfix;
  // One value for the whole service, although setPresence is called with a session handle.
  LUM_CHS_EChatPresence m_ePresence = LUM_CHS_EChatPresence_IDLE;
  std::vector<unsigned int> m_probes;
  std::vector<std::unique_ptr<LUM_CHS_TImageTransfer>> m_images;
  CComPtr<LUM_MMS_IService> m_pMembership;
  CComPtr<LUM_MMS_ITransactionLogger> m_pLogger;
  bool m_bRegistered = false;
};
