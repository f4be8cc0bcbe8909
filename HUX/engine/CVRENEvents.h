// The middleware facade's events as messages to the engine window.
#pragma once

#include "GSI_Sink.h"
#include "NEB_VREN_IVREN.h"

// Each event fits into wParam, so nothing is allocated and a message that cannot be posted needs
// no cleanup.
class CVRENEvents : public CComObjectRootEx<CComMultiThreadModel>, public _NEB_VREN_IVRENEvents, public GSI_CSinkBase {
public:
  CVRENEvents()
      : m_uCardControlStatus(registered("WM_VREN_CARD_CONTROL_STATUS")),
        m_uInternetAvailability(registered("WM_VREN_INTERNET_AVAILABILITY")),
        m_uWirelessCardAvailability(registered("WM_VREN_WIRELESS_CARD_AVAILABILITY")) {}
  BEGIN_COM_MAP(CVRENEvents)
  COM_INTERFACE_ENTRY(_NEB_VREN_IVRENEvents)
  END_COM_MAP()

  STDMETHODIMP onCardCtrlStatus(NEB_VREN_ECardCtrlStatus eStatus) override {
    // The service gets S_OK whether or not the message was posted, because post drops the result.
    post(m_uCardControlStatus, WPARAM(eStatus), 0);
    return S_OK;
  }
  STDMETHODIMP onCardEvent(NEB_VREN_ECardEvent eEvent) override {
    post(m_uWirelessCardAvailability, WPARAM(eEvent), 0);
    return S_OK;
  }
  STDMETHODIMP onInternetAvailability(char available) override {
    // Goes through unsigned char because plain char may be signed: 0xFF arrives as 255 instead of
    // a WPARAM with all its high bits set.
    post(m_uInternetAvailability, static_cast<unsigned char>(available), 0);
    return S_OK;
  }

private:
  UINT m_uCardControlStatus, m_uInternetAvailability, m_uWirelessCardAvailability;
};
