/*
 * Turns the caller's event into a heap record with its own data block and hands both to the engine
 * window, or frees both if posting fails.
 */
#include "CWBSEvents.h"

STDMETHODIMP CWBSEvents::onWBSEvent(NEB_WBS_TEvent *pEvent) {
  if (pEvent == nullptr)
    return S_OK;
  auto *record = new (std::nothrow) CWBSEventRecord;
  if (record == nullptr)
    return S_OK;
  record->hChatSession = pEvent->hChatSession;
  record->eType = pEvent->eType;
  record->hUser = pEvent->hUser;
  record->hPage = pEvent->hPage;
  record->hAction = pEvent->hAction;
  record->uActionDataBytes = pEvent->uActionDataBytes;
  record->pActionData = new (std::nothrow) unsigned char[pEvent->uActionDataBytes + 1];
  if (record->pActionData == nullptr) {
    delete record;
    return S_OK;
  }
  // A null data pointer with a size of 8 is recorded as size 0, so the size never promises bytes
  // that were not copied.
  if (pEvent->uActionDataBytes != 0 && pEvent->pActionData != nullptr)
    std::memcpy(record->pActionData, pEvent->pActionData, pEvent->uActionDataBytes);
  else
    record->uActionDataBytes = pEvent->pActionData != nullptr ? pEvent->uActionDataBytes : 0;
  // postRecord would not do here: its plain delete would leave the data block allocated.
  if (!PostMessageA(window(), m_uEvent, reinterpret_cast<WPARAM>(record), 0))
    deleteRecord(record);
  return S_OK;
}
