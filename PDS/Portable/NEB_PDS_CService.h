// The calendar service: the one object of NEB_PDS, both the COM class of NEB_PDS_IService with
// its events and the middleware service with id 14. It lets the user look at the free and
// busy times of a group of peers (the calendar session), send them meeting requests and
// answer theirs, and lets peers look at the local calendar when sharing allows it. All
// calendar work runs on the event queue's thread; the service hands it over as work items.
//
// Locks. m_cMutex guards the session, the switches and the first day; it is held by the
// methods, by the middleware callbacks (with the events they fire) and by the reading of a
// received meeting request. m_cOutlookStateMutex guards the PIM state and may be taken under
// m_cMutex. The pending meeting requests have a lock of their own, because the minute check
// reads them on the timer's thread. No thread waits for another thread while holding any of
// these or the object lock: timers are stopped and the queue shut down after the lock is let
// go, so the timer's and the queue's callbacks can always finish.
#pragma once

#include "atlservice.h"

#include "CPdsCalendarSession.h"
#include "CPdsEventQueue.h"
#include "CPdsEventQueueListener.h"
#include "CPdsPendingMeetingRequest.h"
#include "NEB_PDS_IService.h"

#include "LUM_CPreferences.h"
#include "LUM_CTimer.h"
#include "LUM_MMS_IService.h"
#include "LUM_VREN_CService.h"
#include "NEB_CMutex.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class ATL_NO_VTABLE NEB_PDS_CService : public CComObjectRootEx<CComMultiThreadModel>,
                                       public CComCoClass<NEB_PDS_CService, &CLSID_NEB_PDS_CService>,
                                       public IConnectionPointContainerImpl<NEB_PDS_CService>,
                                       public IConnectionPointImpl<NEB_PDS_CService, &IID__NEB_PDS_IServiceEvents>,
                                       public ISupportErrorInfoImpl<&IID_NEB_PDS_IService>,
                                       public NEB_PDS_IService,
                                       public LUM_VREN_CService,
                                       public CPdsEventQueueListener,
                                       public LUM_CTimerListener {
public:
  static constexpr const TCHAR *CALENDAR_ACL = _T("Calendar Sharing ACL");

  DECLARE_CLASSFACTORY_SERVICE(NEB_PDS_CService)
  DECLARE_SERVICE_REGISTRY("NEB_PDS", "NEB_PDS_CService", CLSID_NEB_PDS_CService, LIBID_NEB_PDSLib)

  BEGIN_COM_MAP(NEB_PDS_CService)
  COM_INTERFACE_ENTRY(NEB_PDS_IService)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(NEB_PDS_CService)
  CONNECTION_POINT_ENTRY(IID__NEB_PDS_IServiceEvents)
  END_CONNECTION_POINT_MAP()

  NEB_PDS_CService();
  virtual ~NEB_PDS_CService();
  HRESULT FinalConstruct();
  void FinalRelease();

  // ---- NEB_PDS_IService ----
  STDMETHOD(enableCalendarSharing)() override;
  STDMETHOD(disableCalendarSharing)() override;
  STDMETHOD(isCalendarEnabled)(char *pbEnabled) override;
  STDMETHOD(isCalendarInstalled)(char *pbInstalled) override;
  STDMETHOD(getCalendarShareWithEveryone)(char *pbValue) override;
  STDMETHOD(setCalendarShareWithEveryone)(char bValue) override;
  STDMETHOD(getCalendarACL)(int *nEntries, LUM_MMS_TACLEntry **ppEntries) override;
  STDMETHOD(setCalendarACL)(int nEntries, LUM_MMS_TACLEntry *pEntries) override;
  STDMETHOD(getCalendarFirstDayOfWeek)(NEB_PDS_EFirstDayOfWeek *peFirstDay) override;
  STDMETHOD(setCalendarFirstDayOfWeek)(NEB_PDS_EFirstDayOfWeek eFirstDay) override;
  STDMETHOD(startNewCalendarSession)(short nUsers, unsigned int *aUsers) override;
  STDMETHOD(addUsersToCalendarSession)(short nUsers, unsigned int *aUsers) override;
  STDMETHOD(removeUsersFromCalendarSession)(short nUsers, unsigned int *aUsers) override;
  STDMETHOD(closeCalendarSession)() override;
  STDMETHOD(requestFreeBusyTime)(SYSTEMTIME startDate, SYSTEMTIME endDate) override;
  STDMETHOD(sendMeetingRequest)(NEB_PDS_TMeetingRequest *pRequest, short *pnDNDUsers,
                                unsigned int **ppDNDUsers) override;
  STDMETHOD(replyMeetingRequest)(unsigned int hAppID, NEB_PDS_EMeetingRequestReply eReply) override;
  STDMETHOD(createAndTransferVCardFromContact)(unsigned char *contactData, unsigned int dataLen,
                                               unsigned int pFileTransferStruct) override;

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

  // ---- CPdsEventQueueListener: called on the event queue's thread ----
  HRESULT SetOutlookStateVariables(const LUM_CString &pimId, bool loggedIn, ICalendarDatabase *database) override;
  HRESULT GetOutlookStateVariables(LUM_CString &pimId, bool &loggedIn, ICalendarDatabase *&database) override;
  HRESULT onStartNewCalendarSessionWork(short userCount, unsigned int *peers) override;
  HRESULT onReplyMeetingRequestWork(unsigned int hAppID, NEB_PDS_EMeetingRequestReply reply) override;
  HRESULT onQueryRequestWork(unsigned int peer, LUM_CMessage *message) override;
  HRESULT onMeetingRequestWork(unsigned int peer, LUM_CMessage *message) override;
  HRESULT Fire_onStartSessionResult(NEB_PDS_EStartSessionResult result) override;
  HRESULT Fire_onRequestFailed(unsigned int peer, NEB_PDS_ERequestFailedReason reason) override;
  HRESULT sendRequestFailedMessage(unsigned int peer, NEB_PDS_ERequestFailedReason reason) override;
  HRESULT replyMyFreeBusyTime() override;
  HRESULT OnTransferVCardResult(NEB_PDS_ERequestFailedReason result, const LUM_CString *fileName,
                                unsigned int fileTransfer) override;
  HRESULT SaveAppointmentInOutlook(NEB_PDS_TMeetingRequest *request) override;
  bool getLocalUserEmail(LUM_CString &address) override;
  IPimAdapter *get_pIPIM() override { return m_pIPIM; }
  void put_pIPIM(IPimAdapter *adapter) override { m_pIPIM = adapter; }
  LUM_MMS_IService *get_pIMMS() { return m_pIMMS; }

  // ---- the idle log-off timer and the minute check of held meeting requests ----
  void onTimerExpired(LUM_CTimer *timer, void *userData) override;
  void onLogTimer();

protected:
  // The components the service creates; tests give their own.
  virtual HRESULT createMembership(LUM_MMS_IService **service);
  virtual HRESULT createPimAdapter(IPimAdapter **adapter);
  // How often held meeting requests are looked at while the local user may not be disturbed.
  DWORD m_nPendingCheckMs = 60000;
  DWORD logoutIdleTimeout() const { return m_nLogoutIdleTimeout; }

private:
  class Guard {
  public:
    explicit Guard(NEB_CMutex &mutex) : m_mutex(mutex) { m_mutex.get(); }
    ~Guard() { m_mutex.release(); }
    Guard(const Guard &) = delete;
    Guard &operator=(const Guard &) = delete;

  private:
    NEB_CMutex &m_mutex;
  };

  // Holds m_cMutex. A timer restart or stop asked for while this thread holds it (a client
  // calling back from an event) is done when the thread lets the outermost hold go.
  class ServiceLock {
  public:
    explicit ServiceLock(NEB_PDS_CService &service);
    ~ServiceLock();
    ServiceLock(const ServiceLock &) = delete;
    ServiceLock &operator=(const ServiceLock &) = delete;

  private:
    NEB_PDS_CService &m_service;
  };
  enum EDeferredTimerWork { TIMER_NOTHING = 0, TIMER_RESTART = 1, TIMER_STOP = 2 };
  void runDeferredTimerWork();

  void readPreferences();
  void trace(int line, const TCHAR *method, const LUM_CString &text, unsigned int mask = 0x800);
  bool postWork(std::unique_ptr<CPdsEvent> event);
  static std::vector<unsigned int> handlesOf(short count, const unsigned int *users);
  void addSessionUsers(const std::vector<unsigned int> &users);

  // Timers: restarted and stopped with none of the service's locks held.
  void restartLogTimer();
  void stopLogTimer();
  void startPendingTimer();
  void stopPendingTimer();
  void stopTimersForGood();

  // The wire.
  bool checkCalendarPermission(unsigned int peer);
  bool admitted(unsigned int peer);
  void sendQueryToAllUsers();
  bool sendMeetingRequestToUser(unsigned int peer, const NEB_PDS_TMeetingRequest &request);
  void sendMeetingRequestReply(unsigned int organiser, const NEB_PDS_TMeetingRequest &request);
  void send(unsigned int peer, const LUM_CMessage &message);
  void onQueryRequest(unsigned int peer, LUM_CMessage &message);
  void onQueryReply(unsigned int peer, LUM_CMessage &message);
  void onMeetingRequest(unsigned int peer, LUM_CMessage &message);
  void onMeetingRequestReply(unsigned int peer, LUM_CMessage &message);
  void onRequestFailed(unsigned int peer, LUM_CMessage &message);
  bool getRequestFromMessage(LUM_CMessage &message, PDS_TMeetingRequestData &request);

  // The calendar work.
  ICalendarDatabase *calendarDatabase();
  ICalendarEntry *newPIMAppointment(const NEB_PDS_TMeetingRequest *request);
  void buildAttendees(std::vector<NEB_PDS_TAttendee> &attendees);
  bool localUserMayBeDisturbed();
  void checkPendingRequests(bool onTimerThread);

  // Events.
  void fireQueryReply(unsigned int peer, std::vector<NEB_PDS_TAppInfo> &appointments);
  void fireMeetingRequest(unsigned int peer, NEB_PDS_TMeetingRequest *request, unsigned int hAppID);
  void fireMeetingRequestReply(unsigned int peer, NEB_PDS_EMeetingRequestReply reply, NEB_PDS_TMeetingRequest *request);

  IUnknown *m_pUnkMarshaler = nullptr;
  bool m_bEnabled = false;
  bool m_bShareWithEveryone = true;
  bool m_bCalendarInstalled = false;
  bool m_bRegistered = false;
  DWORD m_nLogoutIdleTimeout = 0;
  CPdsCalendarSession m_cCalendarSession;
  NEB_PDS_EFirstDayOfWeek m_eFirstDayOfWeek = NEB_PDS_EFirstDayOfWeek_SUNDAY;
  std::unique_ptr<LUM_CPreferences> m_pPreferences;
  LUM_MMS_IService *m_pIMMS = nullptr;
  NEB_CMutex m_cMutex;
  NEB_CMutex m_cOutlookStateMutex;
  LUM_CTimer m_cLogTimer;
  // Held meeting requests: only the queue's thread adds and removes; the minute check reads.
  std::mutex m_cPendingMutex;
  std::map<unsigned int, std::unique_ptr<CPdsPendingMeetingRequest>> m_cPendingRequests;
  unsigned int m_nNextAppID = 0;
  LUM_CTimer m_cPendingTimer;
  bool m_bPendingTimerRunning = false;
  // Serialises starting and stopping the timers; never taken by a timer's own thread.
  std::mutex m_cTimerMutex;
  bool m_bTimersStopped = false;
  std::atomic<int> m_eDeferredTimerWork{TIMER_NOTHING};
  IPimAdapter *m_pIPIM = nullptr;
  LUM_CString m_sMyPimId;
  bool m_bLoggedInToCalendar = false;
  ICalendarDatabase *m_pCalendarDb = nullptr;
  std::unique_ptr<CPdsEventQueue> m_pEventQueue;
};
