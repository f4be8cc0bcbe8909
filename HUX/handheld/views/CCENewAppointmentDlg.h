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

#include <vector>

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
  NEB_CButton &addCommentButton() { return m_btnComment; }
  NEB_CButton &startDateButton() { return m_btnStartDate; }
  NEB_CButton &endDateButton() { return m_btnEndDate; }
  CWnd &startTimePicker() { return m_startPicker; }
  CWnd &endTimePicker() { return m_endPicker; }
  CComboBox &subjectBox() { return m_subject; }
  NEB_CLineEdit &locationEdit() { return m_location; }
  CButton &allDayBox() { return m_chkAllDay; }
  CButton &reminderBox() { return m_chkReminder; }
  CComboBox &reminderList() { return m_reminder; }
  CComboBox &showTimeAsList() { return m_showAs; }
  const CString &timeFormat() const { return m_strTimeFormat; }
  const CString &dateFormat() const { return m_strDateFormat; }

  // The locale's time picture without its seconds: every 's' goes, and so does a separator
  // directly before one.
  static CString withoutSeconds(const CString &picture);

protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  BOOL PreTranslateMessage(MSG *message) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // The wall clock, local time (tests set their own).
  virtual SYSTEMTIME localNow() const;

private:
  enum class Edge { Start, End };

  void createControls();
  void createLists();
  void fillSubjects();
  void fillReminders();
  void fillShowTimeAs();
  void layout();
  void placeControls(int width, int height);
  int labelColumnWidth() const;
  int timeFieldWidth() const;
  int dateFieldWidth() const;
  int timeLabelsWidth() const;
  // A page shorter than its rows (above the input panel) scrolls them under a bar of its own.
  void scrollTo(int top);
  void onVScroll(UINT code, int thumb);
  void keepFocusInView();
  void paint();
  void eraseBackground(HDC dc);
  void showTimes();
  void showDate(Edge edge);
  void applyEndRule();
  void pickDate(Edge edge);
  void takePickedTime(Edge edge);
  void toggleAllDay();
  void toggleReminder();
  void editComment();
  void updateSendCaption();
  bool isChecked(const CButton &box) const { return box.GetCheck() == BST_CHECKED; }
  SYSTEMTIME &timeOf(Edge edge) { return edge == Edge::Start ? m_start : m_end; }

  // Save or Send (the page's own times are never changed by it).
  void send();
  bool confirmPastReminder();
  void fillRequest(NEB_PDS_TMeetingRequest &request, CString &note);
  HRESULT deliver(NEB_PDS_TMeetingRequest &request);
  void reportSent(const NEB_PDS_TMeetingRequest &request);
  int selectedValue(const CComboBox &list) const;

  SYSTEMTIME m_start{};
  SYSTEMTIME m_end{};
  int m_nEntryCount = 1;
  CString m_strComment;
  CString m_strDateFormat;
  CString m_strTimeFormat;
  NEB_PDS_IService *m_pCalendar = nullptr;
  std::vector<CString> m_labels;
  int m_nScrollTop = 0; // pixels of the rows scrolled above the page's top
  bool m_bLayingOut = false;

  CComboBox m_subject;
  NEB_CLineEdit m_location;
  NEB_CButton m_btnStartDate;
  CWnd m_startPicker;
  NEB_CButton m_btnEndDate;
  CWnd m_endPicker;
  CButton m_chkAllDay;
  CButton m_chkReminder;
  CComboBox m_reminder;
  CComboBox m_showAs;
  NEB_CButton m_btnComment;
  NEB_CButton m_btnSend;
};
