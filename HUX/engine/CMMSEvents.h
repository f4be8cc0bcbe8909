// The membership service's events as records posted to the engine window. The only sink that
// calls back into its service: an authentication status carries the peer's user record.
#pragma once

#include "GSI_Records.h"
#include "GSI_Sink.h"

class CMMSEvents : public CComObjectRootEx<CComMultiThreadModel>, public _LUM_MMS_IServiceEvents, public GSI_CSinkBase {
public:
  CMMSEvents();
  BEGIN_COM_MAP(CMMSEvents)
  COM_INTERFACE_ENTRY(_LUM_MMS_IServiceEvents)
  END_COM_MAP()

  // Not counted: the facade holds the service for as long as the sink is advised.
  void setService(LUM_MMS_IService *service) { m_pService = service; }

  STDMETHODIMP onRemoteUserUpdate(LUM_MMS_TUserInfo *userInfo, char bIsInitialUpdate) override;
  STDMETHODIMP onUserAttributeUpdate(unsigned int hUser, LPWSTR serviceName, LPWSTR attributeName,
                                     LPWSTR attributeValue) override;
  STDMETHODIMP onError(LUM_MMS_EErrorCode eErrorCode) override;
  STDMETHODIMP onAuthenticationRequest(unsigned int hUser, unsigned int hTransaction, int nTimeoutSeconds) override;
  STDMETHODIMP onAuthenticationStatus(unsigned int hUser, unsigned int hTransaction, char bRoleIsInitiator,
                                      LUM_MMS_EAuthStatuses eAuthStatus) override;
  STDMETHODIMP onNetworkInvitation(unsigned int hUser, unsigned int hInvitation, LPWSTR networkName,
                                   int nTimeoutSeconds) override;
  STDMETHODIMP onNetworkInvitationStatus(unsigned int hUser, unsigned int hInvitation, char bRoleIsInitiator,
                                         LUM_MMS_ENetworkStatuses eStatus) override;
  STDMETHODIMP onNetworkChanged(LPWSTR newNetworkName) override;
  STDMETHODIMP onDetailedError(LUM_MMS_EErrorType eErrorType, unsigned long uErrorCode, int nParamCount,
                               LPWSTR *pParamList) override;

private:
  LUM_MMS_IService *m_pService = nullptr;
  UINT m_uUpdate, m_uDuplicateUid, m_uLocalCertInvalid, m_uSecurityRequest, m_uSecurityStatus, m_uNetworkChange,
      m_uGenericError, m_uRemoteConnectionFailed;
};
