// The chat service's events as records posted to the engine window.
#pragma once

#include "GSI_Records.h"
#include "GSI_Sink.h"

// The multi-thread model makes the reference count interlocked, so AddRef and Release may come
// from different threads. The handlers change no member: each works on its own record and reads a
// message id.
class CCHSEvents : public CComObjectRootEx<CComMultiThreadModel>, public _LUM_CHS_IServiceEvents, public GSI_CSinkBase {
public:
  CCHSEvents();
  BEGIN_COM_MAP(CCHSEvents)
  COM_INTERFACE_ENTRY(_LUM_CHS_IServiceEvents)
  END_COM_MAP()

  STDMETHODIMP onChatInvitation(unsigned int hSession, unsigned int hSender, LPWSTR pwszSubject, unsigned int nSecTimeout,
                                char bMultiParticipants) override;
  STDMETHODIMP onChatUserStatus(unsigned int hSession, unsigned int hUser, LUM_CHS_EChatUserStatuses eStatus) override;
  STDMETHODIMP onMessageArrived(unsigned int hSession, unsigned int hUser, LPWSTR pwszMessageText) override;
  STDMETHODIMP onStatusMsgArrived(unsigned int hSession, unsigned int hUser, LPWSTR pwszStatusMsg) override;
  STDMETHODIMP onImageArrived(unsigned int hSession, unsigned int hUser, LPWSTR pwszImageFile,
                              LPWSTR pwszMessageText) override;
  STDMETHODIMP onToolAdded(unsigned int hSession, unsigned int hPeer, _LUM_CHS_EToolIds eToolId) override;
  STDMETHODIMP onSubjectUpdate(unsigned int hSession, unsigned int hUser, LPWSTR pwszSubject) override;

private:
  // Common body of onMessageArrived, which passes 0 for isStatus, and onStatusMsgArrived, which
  // passes 1. It is not part of the service's interface.
  STDMETHODIMP message(unsigned int hSession, unsigned int hUser, LPWSTR text, BYTE isStatus);

  // Set once in the constructor and just read afterwards, so the handlers need no lock for them.
  UINT m_uInvite, m_uUserStatus, m_uMessage, m_uImage, m_uToolAdded, m_uSubjectUpdate;
};
