/*
 * Answers the facade's calls that go straight to the process's middleware object, and returns the
 * results as HRESULTs, caller-owned memory and fixed-size wide strings. FinalConstruct fetches the
 * middleware pointer that the other calls depend on, so it must run first. In the opposite
 * direction, the Fire_ methods pass one value to the sinks connected to the event interface.
 */
#include "NEB_VREN_CVREN.h"

#include "LUM_CApp.h"
#include "LUM_CError.h"
#include "VREN_IMiddleware.h"

#include "com_runtime.h"

#include <cstring>
#include <string>

namespace {
const TCHAR *const kFile = _T("VREN/com/Portable/NEB_VREN_CVREN");
const TCHAR *const kClass = _T("NEB_VREN_CVREN");
// A single bit (bit 16): it is tested against the cumulative trace mask and also passed on to
// trace.
const unsigned int TRACE_CARD_EVENTS = 0x10000;

// Copies at most `capacity - 1` characters of text into target and terminates it.
void copyCut(const LUM_CString &text, WCHAR *target, size_t capacity) {
  LUM_CCharBuffer<WCHAR> wide = text.wc_str();
  const WCHAR *source = wide;
  size_t length = std::char_traits<WCHAR>::length(source);
  // capacity counts the terminator and must be at least 1. With capacity 20, a text of 25
  // characters is cut to 19 and the terminator goes to index 19; a text of 5 is copied whole.
  if (length > capacity - 1)
    length = capacity - 1;
  std::memcpy(target, source, sizeof(WCHAR) * length);
  target[length] = 0;
}
} // namespace

HRESULT NEB_VREN_CVREN::FinalConstruct() {
  LUM_CApp::getInstance()->initialize();
  m_pMiddleware = VREN_IMiddleware::get();
  // Brings the process's middleware up when no service has done so yet.
  m_pMiddleware->isAvailable();
  return S_OK;
}

STDMETHODIMP NEB_VREN_CVREN::getTTL(int *nTTL) {
  if (nTTL == nullptr)
    return E_POINTER;
  *nTTL = m_pMiddleware->getTTL();
  return S_OK;
}

STDMETHODIMP NEB_VREN_CVREN::setTTL(int nTTL) {
  m_pMiddleware->setTTL(nTTL);
  return S_OK;
}

STDMETHODIMP NEB_VREN_CVREN::getIPAddressList(int *nEntries, NEB_VREN_IPAddressInfo **pEntries) {
  // Both pointers are checked before either is written; the array pointer is then nulled so that
  // the early returns below leave no stray value in it.
  if (nEntries == nullptr || pEntries == nullptr)
    return E_POINTER;
  *pEntries = nullptr;
  LUM_CArray<LUM_CString> addresses;
  m_pMiddleware->getIPAddressesList(addresses);
  int count = addresses.getNumberOfElements();
  *nEntries = count;
  if (count <= 0)
    return S_OK;
  // COM's task allocator lets the caller free the block from its own module. Three addresses take
  // 3 * 258 = 774 bytes.
  auto *entries = static_cast<NEB_VREN_IPAddressInfo *>(CoTaskMemAlloc(sizeof(NEB_VREN_IPAddressInfo) * size_t(count)));
  // The count is already stored, so it goes back to 0; otherwise the caller would walk a null
  // array.
  if (entries == nullptr) {
    *nEntries = 0;
    return E_OUTOFMEMORY;
  }
  for (int i = 0; i < count; ++i)
    copyCut(addresses[i], entries[i].wszIPAddress, sizeof(entries[i].wszIPAddress) / sizeof(WCHAR));
  *pEntries = entries;
  return S_OK;
}

STDMETHODIMP NEB_VREN_CVREN::getIPAddress(WCHAR *aIPAddrStr) {
  if (aIPAddrStr == nullptr)
    return E_POINTER;
  LUM_CString address;
  m_pMiddleware->getIPAddress(address);
  copyCut(address, aIPAddrStr, 20);
  return S_OK;
}

STDMETHODIMP NEB_VREN_CVREN::addRemotePeersFromList() {
  m_pMiddleware->addRemotePeersFromList();
  return S_OK;
}

STDMETHODIMP NEB_VREN_CVREN::getTCPListenInfo(char *bListenResult, int *pRequestedPort, int *pMaxPort,
                                              int *pResultingPort) {
  if (bListenResult == nullptr || pRequestedPort == nullptr || pMaxPort == nullptr || pResultingPort == nullptr)
    return E_POINTER;
  bool listening = false;
  m_pMiddleware->getTCPListenInfo(listening, *pRequestedPort, *pMaxPort, *pResultingPort);
  *bListenResult = listening ? 1 : 0;
  return S_OK;
}

void NEB_VREN_CVREN::traceCardEvent(NEB_VREN_ECardEvent eCardEvent) {
  // An arrival, or a value outside the enumeration, leaves text null and is not traced.
  const TCHAR *text = eCardEvent == NEB_VREN_ECardEvent_REMOVAL         ? _T("CARD REMOVED")
                      : eCardEvent == NEB_VREN_ECardEvent_POWER_RESUMED ? _T("POWER RESUMED")
                                                                        : nullptr;
  if (text != nullptr && (LUM_CError::getCumulativeTraceMask() & TRACE_CARD_EVENTS) != 0 &&
      LUM_CError::m_pcErrorHandlerGlb != nullptr)
    LUM_CError::m_pcErrorHandlerGlb->trace(TRACE_CARD_EVENTS, LUM_ETraceDirection_INFO, kFile, __LINE__, kClass,
                                           _T("processCardEvent"), text);
}

void NEB_VREN_CVREN::Fire_onInternetAvailability(char available) {
  FireEach<_NEB_VREN_IVRENEvents>([&](_NEB_VREN_IVRENEvents *sink) { return sink->onInternetAvailability(available); });
}

void NEB_VREN_CVREN::Fire_onCardCtrlStatus(NEB_VREN_ECardCtrlStatus status) {
  FireEach<_NEB_VREN_IVRENEvents>([&](_NEB_VREN_IVRENEvents *sink) { return sink->onCardCtrlStatus(status); });
}

void NEB_VREN_CVREN::Fire_onCardEvent(NEB_VREN_ECardEvent event) {
  FireEach<_NEB_VREN_IVRENEvents>([&](_NEB_VREN_IVRENEvents *sink) { return sink->onCardEvent(event); });
}
