// The resource manager's listener: its calls as messages to the engine window. Registered
// with the resource manager's addListener rather than a connection point.
#pragma once

#include "GSI_Records.h"
#include "GSI_Sink.h"

#include <new>

class CResourceMgrEvents : public CComObjectRootEx<CComMultiThreadModel>,
                           public LUM_MMS_IResourceMgrListener,
                           public GSI_CSinkBase {
public:
  CResourceMgrEvents()
      : m_uEvent(registered("WM_RM_EVENT")), m_uConnectStatus(registered("WM_RM_RESOURCE_CONNECT_STATUS")) {}
  BEGIN_COM_MAP(CResourceMgrEvents)
  COM_INTERFACE_ENTRY(LUM_MMS_IResourceMgrListener)
  END_COM_MAP()

  // Not counted: the facade holds the resource manager while the listener is registered.
  void setResourceManager(LUM_MMS_IResourceMgr *manager) { m_pManager = manager; }

  STDMETHODIMP onResourceListUpdate(unsigned int hPeer, LUM_MMS_EResourceType eType) override {
    post(m_uEvent, hPeer, LPARAM(eType));
    return S_OK;
  }
  STDMETHODIMP onConnectStatus(unsigned int hTransaction, unsigned int hPeer, unsigned int hResource,
                               LUM_MMS_EResourceConnStatus eStatus) override {
    auto *record = new (std::nothrow) CConnectStatusRecord;
    if (record == nullptr)
      return S_OK;
    record->m_hTransaction = hTransaction;
    record->m_hPeer = hPeer;
    record->m_hResource = hResource;
    record->m_eStatus = eStatus;
    postRecord(m_uConnectStatus, record);
    return S_OK;
  }
  // The plain WM_USER, which the engine window hands to the sharing dialog of that share type.
  STDMETHODIMP onShareRequestStatus(unsigned int hTransaction, unsigned int hResource,
                                    LUM_MMS_ENetworkShareType eShareType, LUM_MMS_EShareRequestType eRequestType,
                                    LUM_MMS_EShareRequestStatus eStatus) override {
    auto *record = new (std::nothrow) CShareRequestStatusRecord;
    if (record == nullptr)
      return S_OK;
    record->m_hTransaction = hTransaction;
    record->m_hResource = hResource;
    record->m_eShareType = eShareType;
    record->m_eRequestType = eRequestType;
    record->m_eStatus = eStatus;
    postRecord(WM_USER, record);
    return S_OK;
  }

private:
  LUM_MMS_IResourceMgr *m_pManager = nullptr;
  UINT m_uEvent, m_uConnectStatus;
};
