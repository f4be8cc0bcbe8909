// The automation object's link to the peers and to the membership service: a middleware service
// under id 18 through which the tools of two clients exchange messages and files, a sink of the
// membership events, and a worker thread. Whatever arrives is copied into a queued message on
// the thread that delivered it; the worker takes the queue in order and hands each event to the
// automation object, which calls the tools' listeners.
#pragma once

#include "atlbase.h"
#include "atlcom.h"

#include "LUM_CThreadMessageQueue.h"
#include "LUM_MMS_IService.h"
#include "LUM_VREN_CService.h"
#include "NEB_CEvent.h"

class NEB_CApplication;

class NEB_CAppEventSink : public CComObjectRootEx<CComMultiThreadModel>,
                          public _LUM_MMS_IServiceEvents,
                          public LUM_CThreadMessageQueue,
                          public LUM_VREN_CService {
public:
  // The most events that wait for the worker; a full queue holds up the delivering thread.
  static constexpr int QUEUE_CAPACITY = 100;
  static constexpr LUM_VREN_EServiceIds SERVICE_ID = LUM_VREN_EServiceIds(18);

  NEB_CAppEventSink();
  ~NEB_CAppEventSink() override;

  BEGIN_COM_MAP(NEB_CAppEventSink)
  COM_INTERFACE_ENTRY(_LUM_MMS_IServiceEvents)
  END_COM_MAP()

  HRESULT activate(NEB_CApplication *application, LUM_MMS_IService *membership);
  void deactivate();
  bool isActivated() const { return m_bActivated != 0; }
  void start();
  void stop();

  // What a tool sends; the middleware's result.
  int sendMessage(const LUM_CString &source, unsigned int peer, const LUM_CString &target, unsigned int size,
                  const unsigned char *data);
  int sendFiles(const LUM_CString &source, unsigned int peer, const LUM_CString &target, const LUM_CString &path,
                unsigned int size, const unsigned char *data, unsigned int &transfer);
  int sendFileControl(unsigned int transfer, unsigned int second, LUM_VREN_EFtControlCodes code, int &result);

  // ---- the middleware's callbacks ----
  void onError(LUM_VREN_HUid, LUM_VREN_EServiceIds, int) override {}
  void onUserStatus(LUM_VREN_HUid, LUM_VREN_EUserStatus) override {}
  void onServiceRegistration(LUM_VREN_EServiceIds, bool, int, int) override {}
  void onReceiveMsg(LUM_VREN_HUid huid, LUM_VREN_EServiceIds source, LUM_CMessage &message,
                    bool peerAuthenticated) override;
  void onFileTransferRequest(unsigned int transfer, LUM_VREN_HUid huid, bool peerAuthenticated,
                             const LUM_CString &offerText, LUM_CArray<LUM_VREN_TFtFileInfo> &items, bool compress,
                             int tag, LUM_CMessage &attached) override;
  void onFileTransferStatus(unsigned int transfer, LUM_VREN_HUid huid, bool receiving, int item,
                            const LUM_CString &name, const LUM_CString &path, bool isFolder,
                            LUM_VREN_EFtStatus status, float fraction, int &answer) override;

  // ---- the membership events: only a member's update is passed on ----
  STDMETHODIMP onRemoteUserUpdate(LUM_MMS_TUserInfo *userInfo, char bIsInitialUpdate) override;
  STDMETHODIMP onUserAttributeUpdate(unsigned int, LPWSTR, LPWSTR, LPWSTR) override { return S_OK; }
  STDMETHODIMP onError(LUM_MMS_EErrorCode) override { return S_OK; }
  STDMETHODIMP onAuthenticationRequest(unsigned int, unsigned int, int) override { return S_OK; }
  STDMETHODIMP onAuthenticationStatus(unsigned int, unsigned int, char, LUM_MMS_EAuthStatuses) override { return S_OK; }
  STDMETHODIMP onNetworkInvitation(unsigned int, unsigned int, LPWSTR, int) override { return S_OK; }
  STDMETHODIMP onNetworkInvitationStatus(unsigned int, unsigned int, char, LUM_MMS_ENetworkStatuses) override {
    return S_OK;
  }
  STDMETHODIMP onNetworkChanged(LPWSTR) override { return S_OK; }
  STDMETHODIMP onDetailedError(LUM_MMS_EErrorType, unsigned long, int, LPWSTR *) override { return S_OK; }

  // ---- the worker ----
  void onStartedTimeSlice() override;
  void onTimeSlice() override;
  void onAbortedTimeSlice() override {}

private:
  // A peer that did not prove who it is reaches no tool while the middleware asks for that.
  bool refusedPeer(bool peerAuthenticated, const char *method);
  void queue(LUM_CMessage *message);
  void deliverMember(LUM_CMessage &message);
  void deliverMessage(LUM_CMessage &message);
  void deliverOffer(LUM_CMessage &message);
  void deliverStatus(LUM_CMessage &message);

  NEB_CEvent m_startEvent;
  NEB_CApplication *m_pApplication = nullptr;
  LUM_MMS_IService *m_pMembership = nullptr;
  DWORD m_dwCookie = 0;
  IUnknown *m_pOwnUnknown = nullptr;
  BYTE m_bActivated = 0;
};
