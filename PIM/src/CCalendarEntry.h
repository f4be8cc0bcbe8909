// One calendar entry: a local copy of an appointment's fields, bound to a stored appointment once
// it was added or when a query made it.
#pragma once

#include "NEB_PIM_Support.h"

#include "atlcom.h"

#include <vector>

class ATL_NO_VTABLE CCalendarEntry : public CComObjectRootEx<CComMultiThreadModel>,
                                     public ICalendarEntry,
                                     public ICalendarEntryAccess {
public:
  BEGIN_COM_MAP(CCalendarEntry)
  COM_INTERFACE_ENTRY(ICalendarEntry)
  COM_INTERFACE_ENTRY(ICalendarEntryAccess)
  END_COM_MAP()

  HRESULT FinalConstruct();
  void FinalRelease();

  STDMETHODIMP put_subject(BSTR subject) override;
  STDMETHODIMP get_subject(BSTR *subject) override;
  STDMETHODIMP put_startTime(DATE start) override;
  STDMETHODIMP get_startTime(DATE *start) override;
  STDMETHODIMP put_endTime(DATE end) override;
  STDMETHODIMP get_endTime(DATE *end) override;
  STDMETHODIMP put_location(BSTR location) override;
  STDMETHODIMP get_location(BSTR *location) override;
  STDMETHODIMP put_eventType(ECalendarEventType type) override;
  STDMETHODIMP get_eventType(ECalendarEventType *type) override;
  STDMETHODIMP put_reminderOn(VARIANT_BOOL on) override;
  STDMETHODIMP get_reminderOn(VARIANT_BOOL *on) override;
  STDMETHODIMP put_reminderLeadTimeMinutes(long minutes) override;
  STDMETHODIMP get_reminderLeadTimeMinutes(long *minutes) override;
  STDMETHODIMP put_status(ECalendarEntryStatus status) override;
  STDMETHODIMP get_status(ECalendarEntryStatus *status) override;
  STDMETHODIMP put_notes(BSTR notes) override;
  STDMETHODIMP get_notes(BSTR *notes) override;
  STDMETHODIMP get_entryIdIsValid(VARIANT_BOOL *valid) override;
  STDMETHODIMP get_entryId(BSTR *entryId) override;
  STDMETHODIMP AddAttendee(BSTR name, BSTR emailAddress, EAttendeeType type) override;

  bool isBound() const override { return m_bound; }
  void readFrom(const NEB_PIM_TAppointment &appointment) override;
  void writeTo(NEB_PIM_TAppointment &appointment, bool &recipients) const override;
  void saved(const NEB_PIM_TAppointment &appointment) override;
  void removed() override;
  void setPimId(BSTR pimId) override;

  // The body of an all-day entry: its attendee block in front of its notes.
  static std::string allDayBody(const std::vector<NEB_PIM_TRecipient> &attendees, const std::string &notes);

private:
  struct TAttendee {
    BSTR name = nullptr;
    BSTR address = nullptr;
    EAttendeeType type = EAttendeeType_INVALID;
  };
  void clearAttendees();
  static void replace(BSTR &field, BSTR value);

  // The bound appointment: its object id and the occurrence it was read as.
  bool m_bound = false;
  NEB_PIM_TAppointment m_appointment;
  BSTR m_subject = nullptr;
  // Times are kept as the UTC dates they stand for, so that a local time in the hour repeated at
  // the end of daylight saving still reads back as the instant it was given.
  DATE m_start = 0;
  DATE m_end = 0;
  BSTR m_location = nullptr;
  ECalendarEventType m_eventType = ECalendarEventType_INVALID;
  VARIANT_BOOL m_reminderOn = VARIANT_FALSE;
  long m_reminderLeadTime = 0;
  ECalendarEntryStatus m_status = ECalendarEntryStatus_INVALID;
  BSTR m_notes = nullptr;
  std::vector<TAttendee> m_attendees;
  VARIANT_BOOL m_entryIdValid = VARIANT_FALSE;
  int32_t m_objectId = 0;
  BSTR m_pimId = nullptr;
};
