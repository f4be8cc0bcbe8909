// The calendar pane's new appointment page: subject, location, start and end, All Day, the
// reminder, show time as and a comment. Save (the local calendar alone) or Send (with the
// session's peers) hands one request to the calendar service; a request that went through is
// posted to the pane as a heap NEB_PDS_TAppInfo {start, end in UTC, status}, which the pane
// deletes. The page keeps every field after a send; the pane resets it. User-interface thread only.
#pragma once

#include "NEB_CButton.h"
#include "NEB_CLineEdit.h"
#include "NEB_PDS_IService.h"
#include "NEB_PDS_Types.h"
#include "afxwin.h"

class CCENewAppointmentDlg : public CDialog {
public:
  // The subject and location fields hold this many characters; the request's fields one more.
  static constexpr int kMaxFieldCharacters = 265;

  CCENewAppointmentDlg();
  ~CCENewAppointmentDlg() override;

  // Made hidden, as a child of the calendar pane with the given control id.
  BOOL create(CWnd *pane, UINT id);

  // Now, rounded up to the next full hour, for one hour; every field back to its default.
  void reset();
  // Start and end in local time (the free/busy view's selection); an end not after the start
  // becomes start + 1 hour.
  void setTimes(const SYSTEMTIME &start, const SYSTEMTIME &end);
  // The number of calendars in the pane's query: "&Save" below 2, "&Send" from 2.
  void setEntryCount(int count);

  // The pane sends every "WM_COMPTR_NOTIFY" on; index 7 (the calendar service) is kept.
  // Colour queries of the page's children go to the pane.

  // For tests: the times in local time and the fields.
  const SYSTEMTIME &startTime() const { return m_start; }
  const SYSTEMTIME &endTime() const { return m_end; }
  const CString &comment() const { return m_strComment; }
  int entryCount() const { return m_nEntryCount; }
  CWnd &sendButton() { return m_btnSend; }

protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  SYSTEMTIME m_start{};
  SYSTEMTIME m_end{};
  int m_nEntryCount = 1;
  CString m_strComment;
  NEB_PDS_IService *m_pCalendar = nullptr;
  NEB_CButton m_btnSend;
};
