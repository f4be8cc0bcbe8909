// The meeting invitation service's events as records posted to the engine window.
#pragma once

#include "GSI_OutsideServices.h"
#include "GSI_Records.h"
#include "GSI_Sink.h"

#include <new>

// Both events carry the same three values, so they share one record type and one posting helper.
// The message id is what tells an invitation from a status.
class CNISEvents : public CComObjectRootEx<CComMultiThreadModel>, public _NEB_NIS_IServiceEvents, public GSI_CSinkBase {
public:
  CNISEvents() : m_uInvite(registered("WM_NIS_INVITE")), m_uStatus(registered("WM_NIS_STATUS")) {}
  BEGIN_COM_MAP(CNISEvents)
  COM_INTERFACE_ENTRY(_NEB_NIS_IServiceEvents)
  END_COM_MAP()

  STDMETHODIMP onInvitation(unsigned int hInvitation, unsigned int hUser, unsigned int nValue) override {
    return postEvent(m_uInvite, hInvitation, hUser, nValue);
  }
  STDMETHODIMP onStatus(unsigned int hInvitation, unsigned int hUser, unsigned int nStatus) override {
    // The status lands in the record's m_nValue, the field that holds nValue for an invitation;
    // read it according to the message.
    return postEvent(m_uStatus, hInvitation, hUser, nStatus);
  }

private:
  // Fills and posts the common record. When the allocation fails nothing is posted and the caller
  // still gets S_OK, so the service sees no difference.
  HRESULT postEvent(UINT message, unsigned int hInvitation, unsigned int hUser, unsigned int nValue) {
    auto *record = new (std::nothrow) CNISEventRecord;
    if (record == nullptr)
      return S_OK;
    record->m_hInvitation = hInvitation;
    record->m_hUser = hUser;
    record->m_nValue = nValue;
    postRecord(message, record);
    return S_OK;
  }

  UINT m_uInvite, m_uStatus;
};
