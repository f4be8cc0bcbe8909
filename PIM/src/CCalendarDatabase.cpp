/*
 * Serves the calendar over COM by moving appointments between the store in m_store and the entry
 * objects that callers hold. A caller's entry is viewed through ICalendarEntryAccess, copied into
 * a NEB_PIM_TAppointment for the store, and told of the outcome only when the store succeeded.
 * Adding takes an unbound entry, updating and removing a bound one. Failures are reported in
 * *result with S_OK, and E_POINTER is kept for null output pointers.
 */
#include "CCalendarDatabase.h"

#include "CCalendarEntry.h"
#include "CCalendarEntryList.h"

#include <cerrno>
#include <cstdlib>

namespace {

// One minute in units of 100 nanoseconds: 60 * 10,000,000.
const uint64_t kMinute = 600000000ull;

const TCHAR kClass[] = _T("CCalendarDatabase");

// Every failure becomes ERROR, NOT_FOUND included; GetCalendarEntryById tests for that one itself.
ECalendarDatabaseResult resultOf(NEB_PIM_EStoreResult stored) {
  return stored == NEB_PIM_EStoreResult_SUCCESS ? ECalendarDatabaseResult_SUCCESS : ECalendarDatabaseResult_ERROR;
}

// An id text names an object id only in the form the entries hand out: signed decimal, no sign
// for positive numbers, no leading zeros.
bool objectIdOf(BSTR text, int32_t &id) {
  std::string narrow = pimUtf8FromBstr(text);
  if (narrow.empty())
    return false;
  // strtoll sets errno on overflow but never clears it, so an old value would make a good id fail.
  errno = 0;
  char *rest = nullptr;
  long long value = std::strtoll(narrow.c_str(), &rest, 10);
  // The range is tested before the cast, so "2147483648" is refused instead of wrapping. Writing
  // the number back and comparing refuses what strtoll tolerates: " 7", "+7", "007" and "-0" all
  // come back as different text.
  if (errno || *rest || value < INT32_MIN || value > INT32_MAX || std::to_string(value) != narrow)
    return false;
  id = int32_t(value);
  return true;
}

} // namespace

void CCalendarDatabase::FinalRelease() {
  SysFreeString(m_pimId);
  m_pimId = nullptr;
  m_store.reset();
}

// Entries already handed out are not told of the new id; UpdateCalendarEntry passes it to them.
void CCalendarDatabase::setPimId(BSTR pimId) {
  SysFreeString(m_pimId);
  m_pimId = pimCopyBstr(pimId);
}

// Gives null for a null entry and for one that lacks the private interface. The result is
// borrowed: callers must not release it or keep it beyond the entry.
ICalendarEntryAccess *CCalendarDatabase::accessOf(ICalendarEntry *entry) {
  if (!entry)
    return nullptr;
  ICalendarEntryAccess *access = nullptr;
  if (FAILED(entry->QueryInterface(IID_ICalendarEntryAccess, reinterpret_cast<void **>(&access))))
    return nullptr;
  // The caller holds the entry; the view lives as long as it does.
  access->Release();
  return access;
}

CComObject<CCalendarEntry> *CCalendarDatabase::newEntry() {
  CComObject<CCalendarEntry> *entry = nullptr;
  if (FAILED(CComObject<CCalendarEntry>::CreateInstance(&entry)))
    return nullptr;
  // CreateInstance returns an object with a count of zero. This reference belongs to the caller of
  // newEntry, who releases it or passes it on.
  entry->AddRef();
  entry->setPimId(m_pimId);
  return entry;
}

STDMETHODIMP CCalendarDatabase::CreateCalendarEntry(ICalendarEntry **newEntryOut, ECalendarDatabaseResult *result) {
  if (!newEntryOut || !result)
    return E_POINTER;
  *newEntryOut = nullptr;
  CComObject<CCalendarEntry> *entry = newEntry();
  if (!entry) {
    *result = ECalendarDatabaseResult_ERROR;
    return S_OK;
  }
  *newEntryOut = entry;
  *result = ECalendarDatabaseResult_SUCCESS;
  return S_OK;
}

STDMETHODIMP CCalendarDatabase::AddCalendarEntry(ICalendarEntry *entry, ECalendarDatabaseResult *result) {
  if (!result)
    return E_POINTER;
  ICalendarEntryAccess *access = accessOf(entry);
  if (!access || !m_store) {
    *result = ECalendarDatabaseResult_ERROR;
    return S_OK;
  }
  // A bound entry already stands for a stored appointment, and adding it again would store a
  // second copy.
  if (access->isBound()) {
    *result = ECalendarDatabaseResult_ENTRY_ALREADY_IN_DATABASE;
    return S_OK;
  }
  NEB_PIM_TAppointment appointment;
  bool recipients = true;
  access->writeTo(appointment, recipients);
  // Cleared after writeTo, so that nothing it put there reaches the store: the appointment goes in
  // with id 0 and not as an occurrence.
  appointment.objectId = 0;
  appointment.occurrence = false;
  NEB_PIM_EStoreResult stored = m_store->add(appointment, recipients);
  if (stored == NEB_PIM_EStoreResult_SUCCESS)
    access->saved(appointment);
  else
    pimTrace(kClass, _T("AddCalendarEntry"), _T("ABORTING, the calendar file could not be written"));
  *result = resultOf(stored);
  return S_OK;
}

STDMETHODIMP CCalendarDatabase::RemoveCalendarEntry(ICalendarEntry *entry, ECalendarDatabaseResult *result) {
  if (!result)
    return E_POINTER;
  ICalendarEntryAccess *access = accessOf(entry);
  if (!access || !m_store) {
    *result = ECalendarDatabaseResult_ERROR;
    return S_OK;
  }
  if (!access->isBound()) {
    *result = ECalendarDatabaseResult_NO_CORRESPONDING_ENTRY;
    return S_OK;
  }
  NEB_PIM_TAppointment appointment;
  bool recipients = true;
  // Only the object id of this copy is used; the other fields and the recipients flag are ignored.
  access->writeTo(appointment, recipients);
  NEB_PIM_EStoreResult stored = m_store->remove(appointment.objectId);
  if (stored == NEB_PIM_EStoreResult_SUCCESS)
    access->removed();
  *result = resultOf(stored);
  return S_OK;
}

STDMETHODIMP CCalendarDatabase::UpdateCalendarEntry(ICalendarEntry *entry, ECalendarDatabaseResult *result) {
  if (!result)
    return E_POINTER;
  ICalendarEntryAccess *access = accessOf(entry);
  if (!access || !m_store) {
    *result = ECalendarDatabaseResult_ERROR;
    return S_OK;
  }
  if (!access->isBound()) {
    *result = ECalendarDatabaseResult_NO_CORRESPONDING_ENTRY;
    return S_OK;
  }
  // Has to precede writeTo, so that the copy is made under the current PIM id even if it changed
  // since the entry was made.
  access->setPimId(m_pimId);
  NEB_PIM_TAppointment appointment;
  bool recipients = true;
  access->writeTo(appointment, recipients);
  NEB_PIM_EStoreResult stored = m_store->update(appointment, recipients);
  if (stored == NEB_PIM_EStoreResult_SUCCESS)
    access->saved(appointment);
  *result = resultOf(stored);
  return S_OK;
}

STDMETHODIMP CCalendarDatabase::GetCalendarEntriesForPeriod(DATE start, DATE end, ICalendarEntryList **list,
                                                            ECalendarDatabaseResult *result) {
  if (!list || !result)
    return E_POINTER;
  *result = ECalendarDatabaseResult_ERROR;
  // The ERROR set above stands for every early return below. *list is written only on success, so
  // read it only then.
  if (!m_store)
    return S_OK;
  // The period counts in whole minutes: the seconds of both bounds are dropped.
  uint64_t from = pimInstantFromDate(start);
  uint64_t to = pimInstantFromDate(end);
  // A period from 09:00:45 to 10:30:59 is queried as 09:00:00 to 10:30:00.
  from -= from % kMinute;
  to -= to % kMinute;
  std::vector<NEB_PIM_TAppointment> found;
  if (m_store->query(from, to, found) != NEB_PIM_EStoreResult_SUCCESS)
    return S_OK;
  CComObject<CCalendarEntryList> *made = nullptr;
  if (FAILED(CComObject<CCalendarEntryList>::CreateInstance(&made)))
    return S_OK;
  made->AddRef();
  for (const NEB_PIM_TAppointment &appointment : found) {
    CComObject<CCalendarEntry> *entry = newEntry();
    if (!entry) {
      // All or nothing: if one entry fails, the partly filled list is dropped, and the caller
      // never mistakes it for the whole period.
      made->Release();
      return S_OK;
    }
    entry->readFrom(appointment);
    bool added = made->AddElement(entry);
    // Drops the reference from newEntry whether or not the entry was added; from here the list's
    // own reference keeps it alive.
    entry->Release();
    if (!added) {
      made->Release();
      return S_OK;
    }
  }
  *list = made;
  *result = ECalendarDatabaseResult_SUCCESS;
  return S_OK;
}

STDMETHODIMP CCalendarDatabase::GetCalendarEntryById(BSTR entryId, ICalendarEntry **newEntryOut,
                                                     ECalendarDatabaseResult *result) {
  if (!newEntryOut || !result)
    return E_POINTER;
  *result = ECalendarDatabaseResult_ERROR;
  if (!m_store)
    return S_OK;
  int32_t id = 0;
  NEB_PIM_TAppointment appointment;
  // A malformed id never reaches the store and is answered like an id that does not exist.
  NEB_PIM_EStoreResult stored = objectIdOf(entryId, id) ? m_store->find(id, appointment)
                                                         : NEB_PIM_EStoreResult_NOT_FOUND;
  if (stored == NEB_PIM_EStoreResult_NOT_FOUND) {
    *newEntryOut = nullptr;
    *result = ECalendarDatabaseResult_NO_ITEM_FOUND;
    return S_OK;
  }
  // Other failures keep the ERROR set at the top and leave *newEntryOut as it was.
  if (stored != NEB_PIM_EStoreResult_SUCCESS)
    return S_OK;
  CComObject<CCalendarEntry> *entry = newEntry();
  if (!entry)
    return S_OK;
  // No further AddRef follows: the reference from newEntry passes to the caller.
  entry->readFrom(appointment);
  *newEntryOut = entry;
  *result = ECalendarDatabaseResult_SUCCESS;
  return S_OK;
}
