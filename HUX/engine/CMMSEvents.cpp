/*
 * Turns membership callbacks into posted messages, so the real handling runs outside the callback.
 * Callbacks with data copy it into a heap record first, because the arguments belong to the
 * caller; plain errors just select a message without data. Attribute updates and the two network
 * invitation events are accepted and ignored. setService has to run before an authentication
 * status arrives, or its record goes out without the peer's details looked up.
 */
#include "CMMSEvents.h"

#include "GSI_Text.h"

#include <new>

CMMSEvents::CMMSEvents()
    : m_uUpdate(registered("WM_MMS_UPDATE")), m_uDuplicateUid(registered("WM_MMS_DUPLICATE_UID")),
      m_uLocalCertInvalid(registered("WM_MMS_LOCALCERTINVALID")),
      m_uSecurityRequest(registered("WM_MMS_SECURITYREQUEST")),
      m_uSecurityStatus(registered("WM_MMS_SECURITYSTATUS")), m_uNetworkChange(registered("WM_MMS_NETWORKCHANGE")),
      m_uGenericError(registered("WM_MMS_GENERICERROR")),
      m_uRemoteConnectionFailed(registered("WM_REMOTE_CONNECTIONFAILED")) {}

STDMETHODIMP CMMSEvents::onRemoteUserUpdate(LUM_MMS_TUserInfo *userInfo, char) {
  // A null user or the id 0xFFFFFFFF is filtered out here, so the receiver of m_uUpdate gets
  // neither.
  if (userInfo == nullptr || userInfo->nId == 0xFFFFFFFFu)
    return S_OK;
  // The message refers to this copy, not to the caller's struct, which need not outlive the
  // callback.
  auto *record = new (std::nothrow) LUM_MMS_TUserInfo(*userInfo);
  if (record != nullptr)
    postRecord(m_uUpdate, record);
  return S_OK;
}

STDMETHODIMP CMMSEvents::onUserAttributeUpdate(unsigned int, LPWSTR, LPWSTR, LPWSTR) { return S_OK; }

STDMETHODIMP CMMSEvents::onError(LUM_MMS_EErrorCode eErrorCode) {
  // Three codes have a message of their own; any other code is dropped and still answered with
  // S_OK.
  switch (eErrorCode) {
  case LUM_MMS_EErrorCode_LOCAL_CERTIFICATE_INVALID:
    post(m_uLocalCertInvalid, 0, 0);
    break;
  case LUM_MMS_EErrorCode_ADD_REMOTE_USER_FAIL:
    post(m_uRemoteConnectionFailed, 0, 0);
    break;
  case LUM_MMS_EErrorCode_DUPLICATE_UID:
    post(m_uDuplicateUid, 0, 0);
    break;
  default:
    break;
  }
  return S_OK;
}

STDMETHODIMP CMMSEvents::onAuthenticationRequest(unsigned int hUser, unsigned int hTransaction, int nTimeoutSeconds) {
  // Three values do not fit in WPARAM and LPARAM, hence a record.
  auto *record = new (std::nothrow) CSecurityRequestRecord;
  if (record == nullptr)
    return S_OK;
  record->m_hUser = hUser;
  record->m_hTransaction = hTransaction;
  record->m_nTimeoutSeconds = nTimeoutSeconds;
  postRecord(m_uSecurityRequest, record);
  return S_OK;
}

// Called back on the thread that fires the event, inside it: the service fires without holding
// its lock, and getRemoteUserInfo takes that lock only while it copies the record.
STDMETHODIMP CMMSEvents::onAuthenticationStatus(unsigned int hUser, unsigned int hTransaction, char bRoleIsInitiator,
                                                LUM_MMS_EAuthStatuses eAuthStatus) {
  auto *record = new (std::nothrow) CSecurityStatusRecord;
  if (record == nullptr)
    return S_OK;
  record->m_hUser = hUser;
  record->m_hTransaction = hTransaction;
  // Going through BYTE makes the flag unsigned: a char of -1 is stored as 255, so test it for
  // nonzero rather than for 1.
  record->m_bRoleIsInitiator = static_cast<BYTE>(bRoleIsInitiator);
  record->m_eAuthStatus = eAuthStatus;
  // The lookup is optional: without a service the record is still posted, with m_userInfo as its
  // constructor left it. The result of the call is not checked either, so a posted status is no
  // proof that the user was found.
  if (m_pService != nullptr)
    m_pService->getRemoteUserInfo(hUser, &record->m_userInfo);
  postRecord(m_uSecurityStatus, record);
  return S_OK;
}

STDMETHODIMP CMMSEvents::onNetworkInvitation(unsigned int, unsigned int, LPWSTR, int) { return S_OK; }

STDMETHODIMP CMMSEvents::onNetworkInvitationStatus(unsigned int, unsigned int, char, LUM_MMS_ENetworkStatuses) {
  return S_OK;
}

STDMETHODIMP CMMSEvents::onNetworkChanged(LPWSTR newNetworkName) {
  // The payload is a bare CString and it travels in LPARAM, unlike the other events here, so the
  // receiver of this message needs its own cast.
  auto *name = new (std::nothrow) CString(GSI_narrow(newNetworkName));
  if (name != nullptr)
    postRecordAsLParam(m_uNetworkChange, name);
  return S_OK;
}

STDMETHODIMP CMMSEvents::onDetailedError(LUM_MMS_EErrorType eErrorType, unsigned long uErrorCode, int nParamCount,
                                         LPWSTR *pParamList) {
  auto *record = new (std::nothrow) CGenericErrorRecord;
  if (record == nullptr)
    return S_OK;
  record->m_eErrorType = eErrorType;
  record->m_uErrorCode = uErrorCode;
  // A null list or a count of zero or less gives no parameters, but the error type and code are
  // still posted. The texts are converted and copied now, while the caller's array is valid.
  for (int i = 0; pParamList != nullptr && i < nParamCount; ++i)
    record->m_parameters.Add(GSI_narrow(pParamList[i]));
  postRecord(m_uGenericError, record);
  return S_OK;
}
