/*
 * Passes the service's callbacks on as messages whose ids the constructor obtains by name. Values
 * that fit in WPARAM and LPARAM go straight through post, while a host disconnect travels in a
 * heap record through postRecord. The callbacks return S_OK in all cases, so the service does not
 * learn when an event is lost.
 */
#include "CICSEvents.h"

#include <new>

CICSEvents::CICSEvents()
    : m_uRequest(registered("WM_ICS_REQUEST")), m_uRequestCancel(registered("WM_ICS_REQUEST_CANCEL")),
      m_uStatus(registered("WM_ICS_STATUS")), m_uClientConnect(registered("WM_ICS_CLIENT_CONNECT")),
      m_uHostDisconnect(registered("WM_ICS_HOST_DISCONNECT")), m_uInvokePager(registered("WM_ICS_INVOKE_PAGER")) {}

STDMETHODIMP CICSEvents::onRequest(unsigned int hUser, short nValue) {
  // Widening through int keeps the sign: -1 arrives as LPARAM -1, not as 65535.
  post(m_uRequest, hUser, LPARAM(int(nValue)));
  return S_OK;
}

STDMETHODIMP CICSEvents::onRequestCancel(unsigned int nValue) {
  post(m_uRequestCancel, nValue, 0);
  return S_OK;
}

STDMETHODIMP CICSEvents::onStatus(unsigned int nStatus) {
  post(m_uStatus, nStatus, 0);
  return S_OK;
}

STDMETHODIMP CICSEvents::onHostDisconnect(unsigned int hHost, int nReason) {
  auto *record = new (std::nothrow) CICSDisconnectRecord;
  // Out of memory drops the event; nothing is posted.
  if (record == nullptr)
    return S_OK;
  record->m_hHost = hHost;
  record->m_nReason = nReason;
  postRecord(m_uHostDisconnect, record);
  return S_OK;
}

STDMETHODIMP CICSEvents::onClientDisconnect(unsigned int nValue) {
  // Shares its message with onClientConnect; LPARAM tells them apart, 0 for gone and 1 for
  // connected.
  post(m_uClientConnect, nValue, 0);
  return S_OK;
}

STDMETHODIMP CICSEvents::onClientConnect(unsigned int nValue) {
  post(m_uClientConnect, nValue, 1);
  return S_OK;
}

STDMETHODIMP CICSEvents::onInvokePager() {
  post(m_uInvokePager, 0, 0);
  return S_OK;
}
