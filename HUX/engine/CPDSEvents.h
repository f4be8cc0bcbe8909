// The calendar service's events as records posted to the engine window.
#pragma once

#include "GSI_Records.h"
#include "GSI_Sink.h"

// Sink for the calendar service, with an interlocked reference count so that it can be held and
// released from different threads.
class CPDSEvents : public CComObjectRootEx<CComMultiThreadModel>, public _NEB_PDS_IServiceEvents, public GSI_CSinkBase {
public:
  CPDSEvents();
  // Lets QueryInterface return the event interface, which a connection point asks for when the
  // sink is advised.
  BEGIN_COM_MAP(CPDSEvents)
  COM_INTERFACE_ENTRY(_NEB_PDS_IServiceEvents)
  END_COM_MAP()

  STDMETHODIMP onStartSessionResult(NEB_PDS_EStartSessionResult eResult) override;
  STDMETHODIMP onQueryReply(unsigned int hPeer, int nAppts, NEB_PDS_TAppInfo *pAppts) override;
  STDMETHODIMP onRequestFailed(unsigned int hPeer, NEB_PDS_ERequestFailedReason eReason) override;
  STDMETHODIMP onMeetingRequest(unsigned int hPeer, NEB_PDS_TMeetingRequest *pRequest, unsigned int hAppID) override;
  STDMETHODIMP onMeetingRequestReply(unsigned int hPeer, NEB_PDS_EMeetingRequestReply eReply,
                                     NEB_PDS_TMeetingRequest *pRequest) override;
  STDMETHODIMP onTransferVCard(NEB_PDS_ERequestFailedReason result, LPWSTR szVCardTempFname,
                               unsigned int pFileTransferStruct) override;

private:
  // Returns nothing, so a failed allocation stays unknown to the two meeting callbacks that use
  // it.
  void postMeeting(UINT message, unsigned int hPeer, UINT appIdOrReply, const NEB_PDS_TMeetingRequest *request);

  // One id per event. The start result and the failed request carry plain values; the other four
  // carry a record, and the id tells the receiver which type to cast to.
  UINT m_uStartResult, m_uQueryReply, m_uRequestFailed, m_uMeetingRequest, m_uMeetingReply, m_uVCardTransfer;
};
