// What the calendar event queue asks of the calendar service: its PIM state, the work of each
// event, and the reports of a failed log-on. The service implements it.
#pragma once

#include "NEB_PDS_Types.h"
#include "NEB_PIM_OUTLOOK.h"

#include "LUM_CMessage.h"
#include "LUM_CString.h"

class CPdsEventQueueListener {
public:
  virtual HRESULT SetOutlookStateVariables(const LUM_CString &pimId, bool loggedIn, ICalendarDatabase *database) = 0;
  virtual HRESULT GetOutlookStateVariables(LUM_CString &pimId, bool &loggedIn, ICalendarDatabase *&database) = 0;
  virtual HRESULT onStartNewCalendarSessionWork(short userCount, unsigned int *peers) = 0;
  virtual HRESULT onReplyMeetingRequestWork(unsigned int hAppID, NEB_PDS_EMeetingRequestReply reply) = 0;
  virtual HRESULT onQueryRequestWork(unsigned int peer, LUM_CMessage *message) = 0;
  virtual HRESULT onMeetingRequestWork(unsigned int peer, LUM_CMessage *message) = 0;
  virtual HRESULT Fire_onStartSessionResult(NEB_PDS_EStartSessionResult result) = 0;
  virtual HRESULT Fire_onRequestFailed(unsigned int peer, NEB_PDS_ERequestFailedReason reason) = 0;
  virtual HRESULT sendRequestFailedMessage(unsigned int peer, NEB_PDS_ERequestFailedReason reason) = 0;
  virtual HRESULT replyMyFreeBusyTime() = 0;
  // fileName is null on failure.
  virtual HRESULT OnTransferVCardResult(NEB_PDS_ERequestFailedReason result, const LUM_CString *fileName,
                                        unsigned int fileTransfer) = 0;
  virtual HRESULT SaveAppointmentInOutlook(NEB_PDS_TMeetingRequest *request) = 0;
  // The local user's e-mail address from the membership service's record of the local user;
  // false when the record cannot be had.
  virtual bool getLocalUserEmail(LUM_CString &address) = 0;
  virtual IPimAdapter *get_pIPIM() = 0;
  virtual void put_pIPIM(IPimAdapter *adapter) = 0;

protected:
  ~CPdsEventQueueListener() = default;
};
