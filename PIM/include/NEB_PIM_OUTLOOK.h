// The PIM adapter's type library: the adapter class, its calendar and contacts objects, their
// enumerations and interfaces. Shared by the adapter module and its callers.
#pragma once

#include "objbase.h"

// The databases are separate bits (2, 4, 8) and 1 is unassigned. Both sides of the module boundary
// compile these numbers in, so they cannot be renumbered on one side alone.
enum EPimDatabase {
  EPimDatabase_NONE = 0,
  EPimDatabase_CALENDAR = 2,
  EPimDatabase_CONTACTS = 4,
  EPimDatabase_TASKS = 8
};

// Zero is a real version here, so a zeroed variable reads as OUTLOOK_97. CheckForPimDatabase has a
// separate flag for whether the database is available.
enum EPimDatabaseVersion {
  EPimDatabaseVersion_OUTLOOK_97 = 0,
  EPimDatabaseVersion_OUTLOOK_98 = 1,
  EPimDatabaseVersion_OUTLOOK_2000 = 2
};

enum EPimAdapterResult {
  EPimAdapterResult_SUCCESS = 0,
  EPimAdapterResult_LIBRARY_NOT_FOUND = 1,
  EPimAdapterResult_NOT_LOGGED_IN = 2,
  EPimAdapterResult_GET_CAL_DB_FAILED = 3,
  EPimAdapterResult_GET_CONTACTS_DB_FAILED = 4,
  EPimAdapterResult_ERROR = 5
};

enum ECalendarEventType {
  ECalendarEventType_INVALID = 0,
  ECalendarEventType_NORMAL = 1,
  ECalendarEventType_ALL_DAY = 2
};

// Not the numbering of Outlook's own OlBusyStatus, where free is 0 and tentative is 1, so a value
// has to be translated by name and never cast.
enum ECalendarEntryStatus {
  ECalendarEntryStatus_INVALID = 0,
  ECalendarEntryStatus_FREE = 1,
  ECalendarEntryStatus_BUSY = 2,
  ECalendarEntryStatus_TENTATIVE = 3,
  ECalendarEntryStatus_OUT_OF_OFFICE = 4
};

// Outlook's OlMeetingRecipientType counts differently too: there required (1) comes before
// optional (2), here OPTIONAL (3) comes before REQUIRED (4).
enum EAttendeeType {
  EAttendeeType_INVALID = 0,
  EAttendeeType_DONT_CARE = 1,
  EAttendeeType_ORGANIZER = 2,
  EAttendeeType_OPTIONAL = 3,
  EAttendeeType_REQUIRED = 4,
  EAttendeeType_RESOURCE = 5
};

// Travels beside the HRESULT. CCalendarDatabase returns S_OK for failures of the store as well, so
// a caller has to look at both: after E_POINTER nothing was written, after S_OK this value is set.
// NO_CORRESPONDING_ENTRY answers an update or removal of an entry that is not bound, NO_ITEM_FOUND
// a lookup by id.
enum ECalendarDatabaseResult {
  ECalendarDatabaseResult_SUCCESS = 0,
  ECalendarDatabaseResult_NO_CORRESPONDING_ENTRY = 1,
  ECalendarDatabaseResult_ENTRY_ALREADY_IN_DATABASE = 2,
  ECalendarDatabaseResult_NO_ITEM_FOUND = 3,
  ECalendarDatabaseResult_ERROR = 4
};

enum EContactFileFormat {
  EContactFileFormat_INVALID = 0,
  EContactFileFormat_VCARD = 1,
  EContactFileFormat_MSG = 2
};

// Not comparable with the calendar's codes: NO_ITEM_FOUND is 1 here and 3 there.
enum EContactsDatabaseResult {
  EContactsDatabaseResult_SUCCESS = 0,
  EContactsDatabaseResult_NO_ITEM_FOUND = 1,
  EContactsDatabaseResult_MULTIPLE_ITEMS_FOUND = 2,
  EContactsDatabaseResult_SAVE_VCARD_FAILED = 3,
  EContactsDatabaseResult_ERROR = 4,
  EContactsDatabaseResult_REDEMPTION_ERROR = 5
};

// The usual COM rules hold for the strings: a BSTR passed to a put method stays the caller's, and
// one received from a get method is the caller's to free with SysFreeString.
struct ICalendarEntry : IUnknown {
  STDMETHOD(put_subject)(BSTR subject) = 0;
  STDMETHOD(get_subject)(BSTR *subject) = 0;
  // A DATE counts days from 30 December 1899 with the time of day as the fraction, so 1.5 is noon
  // on 31 December 1899. It carries no time zone.
  STDMETHOD(put_startTime)(DATE start) = 0;
  STDMETHOD(get_startTime)(DATE *start) = 0;
  STDMETHOD(put_endTime)(DATE end) = 0;
  STDMETHOD(get_endTime)(DATE *end) = 0;
  STDMETHOD(put_location)(BSTR location) = 0;
  STDMETHOD(get_location)(BSTR *location) = 0;
  STDMETHOD(put_eventType)(ECalendarEventType type) = 0;
  STDMETHOD(get_eventType)(ECalendarEventType *type) = 0;
  // VARIANT_TRUE is -1, not 1, so test against VARIANT_FALSE instead of comparing with TRUE.
  STDMETHOD(put_reminderOn)(VARIANT_BOOL on) = 0;
  STDMETHOD(get_reminderOn)(VARIANT_BOOL *on) = 0;
  STDMETHOD(put_reminderLeadTimeMinutes)(long minutes) = 0;
  STDMETHOD(get_reminderLeadTimeMinutes)(long *minutes) = 0;
  STDMETHOD(put_status)(ECalendarEntryStatus status) = 0;
  STDMETHOD(get_status)(ECalendarEntryStatus *status) = 0;
  STDMETHOD(put_notes)(BSTR notes) = 0;
  STDMETHOD(get_notes)(BSTR *notes) = 0;
  STDMETHOD(get_entryIdIsValid)(VARIANT_BOOL *valid) = 0;
  // The id is signed decimal text without leading zeros, the one form GetCalendarEntryById takes
  // back: "42" can find an object, "042" and "+42" cannot.
  STDMETHOD(get_entryId)(BSTR *entryId) = 0;
  // Attendees can only be added: this interface has no method that reads or removes them.
  STDMETHOD(AddAttendee)(BSTR name, BSTR emailAddress, EAttendeeType type) = 0;

protected:
  ~ICalendarEntry() = default;
};
COM_DECLARE_IID(ICalendarEntry, 0x02051CDF, 0x9322, 0x48A4, 0x97, 0x4D, 0xDD, 0xF8, 0x98, 0xF6, 0xB4, 0xAE);

// Moving and reading are separate calls here, unlike Next of the standard COM enumerators, which
// does both.
struct ICalendarEntryListIterator : IUnknown {
  STDMETHOD(get_current)(ICalendarEntry **current) = 0;
  STDMETHOD(Next)(VARIANT_BOOL *more) = 0;
  STDMETHOD(Reset)() = 0;

protected:
  ~ICalendarEntryListIterator() = default;
};
COM_DECLARE_IID(ICalendarEntryListIterator, 0x2DC32106, 0xCEA9, 0x4DE8, 0xBB, 0x09, 0x52, 0x02, 0x04, 0x08, 0xE5, 0x67);

// GetCalendarEntriesForPeriod fills the list once from its query, so an appointment stored later
// does not appear in a list already returned.
struct ICalendarEntryList : IUnknown {
  STDMETHOD(get_numElements)(unsigned int *count) = 0;
  STDMETHOD(GetIterator)(ICalendarEntryListIterator **iterator) = 0;

protected:
  ~ICalendarEntryList() = default;
};
COM_DECLARE_IID(ICalendarEntryList, 0x586FE225, 0x58D9, 0x454D, 0xAD, 0x18, 0x3F, 0x01, 0x94, 0x54, 0xD5, 0xF2);

// A new appointment takes two steps: CreateCalendarEntry makes an entry without touching the
// store, and once its properties are set AddCalendarEntry writes it.
struct ICalendarDatabase : IUnknown {
  STDMETHOD(CreateCalendarEntry)(ICalendarEntry **newEntry, ECalendarDatabaseResult *result) = 0;
  STDMETHOD(AddCalendarEntry)(ICalendarEntry *entry, ECalendarDatabaseResult *result) = 0;
  STDMETHOD(RemoveCalendarEntry)(ICalendarEntry *entry, ECalendarDatabaseResult *result) = 0;
  STDMETHOD(UpdateCalendarEntry)(ICalendarEntry *entry, ECalendarDatabaseResult *result) = 0;
  STDMETHOD(GetCalendarEntriesForPeriod)(DATE start, DATE end, ICalendarEntryList **list,
                                         ECalendarDatabaseResult *result) = 0;
  STDMETHOD(GetCalendarEntryById)(BSTR entryId, ICalendarEntry **newEntry, ECalendarDatabaseResult *result) = 0;

protected:
  ~ICalendarDatabase() = default;
};
COM_DECLARE_IID(ICalendarDatabase, 0x8F94C639, 0x7876, 0x4204, 0xA5, 0x5C, 0x5E, 0x45, 0x4B, 0x2F, 0xE6, 0xBC);

struct IContactEntry : IUnknown {
  // The format argument decides the kind of file, in spite of the method's name.
  STDMETHOD(SaveAsVCard)(BSTR filename, EContactFileFormat format, EContactsDatabaseResult *result) = 0;

protected:
  ~IContactEntry() = default;
};
COM_DECLARE_IID(IContactEntry, 0x4E6E0A0C, 0xEF3C, 0x49DA, 0xB5, 0x4E, 0x4D, 0xFF, 0xE2, 0x39, 0xC9, 0xEE);

struct IContactsDatabase : IUnknown {
  STDMETHOD(GetContactByName)(BSTR firstName, BSTR lastName, IContactEntry **newEntry,
                              EContactsDatabaseResult *result) = 0;
  STDMETHOD(GetContactByMagicBytes)(unsigned long magicBytes, IContactEntry **newEntry,
                                    EContactsDatabaseResult *result) = 0;

protected:
  ~IContactsDatabase() = default;
};
COM_DECLARE_IID(IContactsDatabase, 0x125A5B27, 0x2817, 0x471C, 0x96, 0x6B, 0xAF, 0xCE, 0x78, 0x17, 0x39, 0x88);

struct IPimAdapter : IUnknown {
  STDMETHOD(CheckForPimDatabase)(EPimDatabase database, EPimDatabaseVersion *version, VARIANT_BOOL *available) = 0;
  // The id is an output here and an input in SetMyPimId, so the caller frees the string it gets
  // from this call.
  STDMETHOD(Logon)(BSTR *myPimId, EPimAdapterResult *result) = 0;
  STDMETHOD(Logoff)(EPimAdapterResult *result) = 0;
  STDMETHOD(GetCalendarDatabase)(ICalendarDatabase **calendarDatabase, EPimAdapterResult *result) = 0;
  STDMETHOD(GetContactsDatabase)(IContactsDatabase **contactsDatabase, EPimAdapterResult *result) = 0;
  STDMETHOD(SetMyPimId)(BSTR myPimId, EPimAdapterResult *result) = 0;
  STDMETHOD(Test)(BSTR text) = 0;

protected:
  ~IPimAdapter() = default;
};
COM_DECLARE_IID(IPimAdapter, 0x2DFEDFF5, 0xD5B1, 0x4BAB, 0x96, 0x4F, 0xCD, 0xED, 0xCB, 0x36, 0xCC, 0xF0);

inline constexpr CLSID CLSID_COutlookPimAdapter = {0x9D9625A6, 0xB9D2, 0x418A, {0xA6, 0x28, 0xF0, 0xD1, 0x37, 0xE8, 0xB6, 0x0D}};
inline constexpr GUID LIBID_NEB_PIM_OUTLOOKLib = {0x4B628249, 0x5DC2, 0x473F, {0xAE, 0xBF, 0xCC, 0x49, 0x44, 0x13, 0x27, 0x5E}};
