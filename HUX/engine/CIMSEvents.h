// The sticky-note service's event: the engine then takes the notes from the service.
#pragma once

#include "GSI_Sink.h"
#include "LUM_IMS_IService.h"

class CIMSEvents : public CComObjectRootEx<CComMultiThreadModel>, public _LUM_IMS_IServiceEvents, public GSI_CSinkBase {
public:
  CIMSEvents() : m_uUpdate(registered("WM_IMS_UPDATE")) {}
  BEGIN_COM_MAP(CIMSEvents)
  COM_INTERFACE_ENTRY(_LUM_IMS_IServiceEvents)
  END_COM_MAP()

  STDMETHODIMP onInstantMsgArrived() override {
    post(m_uUpdate, 0, 0);
    return S_OK;
  }

private:
  UINT m_uUpdate;
};
