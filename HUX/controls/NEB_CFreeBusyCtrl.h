// The free/busy grid: the busy times of a group of people in one week, merged into one busy
// map, shown as a week grid of time cells with busy bars (the user selects a range of cells)
// or as a list of the free slots of a wanted length within the working hours.
#pragma once

#include "NEB_CTimeSlotSelect.h"
#include "afxwin.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#define FBS_WEEKGRID 0x0001u
#define FBS_FREESLOTS 0x0002u

#define NEB_FBN_SELCHANGED (0u - 510u)
#define NEB_FBN_ACTIVATE (0u - 511u)
#define NEB_FBN_BUSYCLICK (0u - 512u)
#define NEB_FBN_BUSYDBLCLK (0u - 513u)
#define NEB_FBN_DURATIONCHANGED (0u - 514u)

// One busy interval of one person; times are UTC.
struct FB_FREEBUSYINFO {
  int key;   // whose interval: records of one key are removed together
  int state; // 0 free, 1 tentative, 2 busy, 3 out of office
  SYSTEMTIME start;
  SYSTEMTIME end;
};

struct FB_WORKINGHOURS {
  int cellSize;   // 0-5: cells of 5, 6, 10, 15, 30 or 60 minutes
  int pickerStep; // 0-5: the duration picker's minute step of 5, 6, 10, 15, 30 or 60; else free
  int startHour, startMinute;
  int endHour, endMinute;
  int saturdayWorking, sundayWorking;
  int showSaturday, showSunday;
};

// A busy bar of the week grid, in content coordinates.
struct _FB_FREEBUSYREGION {
  RECT rc;
  int state;
  SYSTEMTIME start; // the first minute
  SYSTEMTIME end;   // the minute after the last
};

// An entry of the free-slot list.
struct _FB_FREESLOT {
  int day;   // 0-6 in the week
  int first; // minute of the day
  int last;  // the last free minute, inclusive
  CString label;
  RECT rcText;
  RECT rcRow;
};

struct FB_NMREGION {
  NMHDR hdr;
  int state;
  SYSTEMTIME start, end;         // the bar's
  SYSTEMTIME hourStart, hourEnd; // the clock hour under the point
};

// Holds the keyboard focus for the week grid and hands keys and focus changes to its parent.
class __FocusWnd : public CWnd {
public:
  __FocusWnd() = default;
  ~__FocusWnd() override;
  virtual BOOL Create(CWnd *parent, UINT id);

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()
};

class NEB_CFreeBusyCtrl : public CWnd {
public:
  NEB_CFreeBusyCtrl();
  ~NEB_CFreeBusyCtrl() override;
  virtual BOOL Create(DWORD exStyle, DWORD style, const RECT &rect, CWnd *parent, UINT id);

  int setWorkingHours(const FB_WORKINGHOURS &hours);
  void getWorkingHours(FB_WORKINGHOURS *hours) const;
  int setViewDate(int year, int month, int day);
  void setTitles(LPCTSTR before, LPCTSTR after);
  int getSlotLength() const { return m_slotLength; }
  int hasSelection() const;
  int getSelection(SYSTEMTIME *start, SYSTEMTIME *end, int form) const;
  void clearSelection();
  void scrollToWorkStart();
  void getDisplayedRange(SYSTEMTIME *start, SYSTEMTIME *end, int form) const;
  void removeAll();
  int addFreeBusyInfo(const FB_FREEBUSYINFO &info);
  int removeFreeBusyInfo(int key);
  // The caller frees *records with delete[].
  int getFreeBusyInfoInRange(const SYSTEMTIME &start, const SYSTEMTIME &end, FB_FREEBUSYINFO **records,
                             int convert) const;

  // For tests and the owner: the merged state of a minute, and what the layout made.
  int busyState(int day, int minute) const;
  // The first minute of the day that is busy on any shown day of the week; -1 for none.
  int firstBusyMinute() const;
  // The minute of the day at the top of the week grid as it is scrolled.
  int topMinute() const;
  const std::vector<_FB_FREEBUSYREGION> &busyBars() const {
    settle();
    return m_bars;
  }
  const std::vector<_FB_FREESLOT> &freeSlots() const {
    settle();
    return m_slots;
  }
  int selectedSlot() const {
    settle();
    return m_selectedSlot;
  }
  int focusedSlot() const {
    settle();
    return m_focusedSlot;
  }
  int focusCell() const { return m_focusCell; }
  void selectionCells(int *first, int *last) const {
    *first = m_firstCell;
    *last = m_lastCell;
  }
  int firstDayOfWeek() const { return m_firstDayOfWeek; }
  void firstShownDay(int *year, int *month, int *day) const {
    *year = m_firstYear;
    *month = m_firstMonth;
    *day = m_firstDay;
  }
  ULONGLONG dayStart(int day) const { return m_dayStarts[day]; }
  int scrollY() const { return m_scrollY; }
  int rowHeight() const { return m_rowHeight; }
  int columnWidth() const { return m_columnWidth; }
  int cellsPerHour() const { return m_cellsPerHour; }
  const std::vector<int> &columnLefts() const { return m_columnLefts; }
  const RECT &gridRect() const { return m_rcGrid; }
  const RECT &contentRect() const { return m_rcContent; }
  const RECT &headerRect() const { return m_rcHeader; }
  const std::vector<CString> &hourLabels() const { return m_hourLabels; }
  const std::vector<CString> &minuteLabels() const { return m_minuteLabels; }
  const std::vector<CString> &dayHeaders(int row) const { return row == 0 ? m_dayRow1 : m_dayRow2; }
  const std::vector<RECT> &selectionRects() const;
  CScrollBar &scrollBar() { return m_scrollBar; }
  NEB_CTimeSlotSelect &durationPicker() { return m_picker; }

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  // the model (NEB_CFreeBusyCtrl.cpp)
  bool freeSlotView() const { return (GetStyle() & FBS_FREESLOTS) != 0; }
  void recomputeWeek();
  void rebuild();
  // Records arrive by the thousand: each marks the bars or slots stale, and they are made again
  // once, when the grid is next painted, used or read.
  void settle() const;
  // Forgets the selection without repainting; true when there was one.
  bool dropSelection();
  // A record with its times as 64-bit values, converted once.
  struct Held {
    FB_FREEBUSYINFO info;
    ULONGLONG start, end;
  };
  // Keeps the record unless one of the same owner, state and times is held; false for such a
  // duplicate.
  bool holdRecord(const FB_FREEBUSYINFO &info, ULONGLONG start, ULONGLONG end);
  // Makes the index again, for the records held, with at least `slots` slots (a power of two).
  void reindex(size_t slots);
  void markRecord(const Held &record);
  bool locate(ULONGLONG t, int *day, int *minute) const;
  void setState(int day, int minute, int state);
  void notify(UINT code);
  void applyPickerStep();
  void makeFonts();
  void deleteFonts();
  void resetLayout();
  void redraw();
  LRESULT onCreate(WPARAM wParam, LPARAM lParam);
  bool isWorkingDay(int day) const;
  int workStart() const { return m_hours.startHour * 60 + m_hours.startMinute; }
  int workEnd() const { return m_hours.endHour * 60 + m_hours.endMinute; }
  SYSTEMTIME localDayMidnight(int day) const;
  // bars, slots and selection (NEB_CFreeBusyCtrl_Slots.cpp)
  void buildBars();
  void findFreeSlots();
  void setFocusCell(int cell, bool startNew);
  void takeInitialFocusCell();
  std::vector<RECT> rangeRects(int first, int last) const;
  RECT cellRect(int cell) const;
  int cellFromPoint(POINT pt) const;
  int slotFromPoint(POINT pt) const;
  int barFromPoint(POINT pt) const;
  void selectSlotAt(POINT pt);
  void takeSlot(int index);
  void previousSlot();
  void nextSlot();
  void barClick(POINT pt, UINT code);
  void invalidateContent(const RECT &content);
  int columnOfDay(int day) const;
  // layout, scrolling and painting (NEB_CFreeBusyCtrl_Layout.cpp)
  void layout();
  void layoutWeekGrid();
  void layoutFreeSlots();
  void updateScrollBar();
  int scroll(int code, int position, bool updateNow);
  void scrollIntoView(const RECT &content);
  void paint();
  void paintFreeSlots(HDC dc, const RECT &box);
  void paintWeekGrid(HDC dc, const RECT &box);
  void makeBackBuffer();
  void freeBackBuffer();
  // input (NEB_CFreeBusyCtrl_Input.cpp)
  void onKeyDown(UINT key);
  void onLButtonDown(POINT pt);
  void onMouseMove(POINT pt);
  void onDoubleClick(POINT pt);
  void focusGained();
  void focusLost();

  HDC m_memDC = nullptr;
  HBITMAP m_backBuffer = nullptr;
  HGDIOBJ m_oldBitmap = nullptr;
  HFONT m_font = nullptr;
  HFONT m_titleFont = nullptr;
  HFONT m_boldFont = nullptr;
  HFONT m_largeFont = nullptr;
  CScrollBar m_scrollBar;
  NEB_CTimeSlotSelect m_picker;
  __FocusWnd m_focusWnd;
  BOOL m_hasFocus = FALSE;
  BOOL m_pickerHasFocus = FALSE;
  FB_WORKINGHOURS m_hours{};
  int m_firstDayOfWeek = 0;
  int m_year = 0, m_month = 0, m_day = 0;
  int m_firstYear = 0, m_firstMonth = 0, m_firstDay = 0;
  ULONGLONG m_weekStart = 0, m_weekEnd = 0;
  TCHAR m_shortDate[81] = {};
  TCHAR m_longDate[81] = {};
  int m_compactHeaders = 0;
  int m_firstCell = -1, m_lastCell = -1, m_anchorCell = -1, m_focusCell = -1;
  int m_selectedSlot = -1, m_focusedSlot = -1;
  BOOL m_captured = FALSE;
  // in blocks that stay where they are: a growing store never copies what it holds
  std::deque<Held> m_records;
  // The records by owner, state and times: open addressing over the places in m_records (place + 1,
  // 0 for a free slot), never more than half full, so that peers' thousands of records a reply are
  // looked up without an allocation or a walk.
  std::vector<uint32_t> m_recordIndex;
  bool m_stale = false;
  uint8_t m_busy[2520] = {};
  int m_weekdays[7] = {};
  ULONGLONG m_dayStarts[7] = {};
  std::vector<_FB_FREEBUSYREGION> m_bars;
  std::vector<_FB_FREESLOT> m_slots;
  int m_scrollX = 0, m_scrollY = 0;
  HBRUSH m_nonWorkingBrush = nullptr;
  HBRUSH m_workingBrush = nullptr;
  CString m_titleBefore, m_titleAfter;
  CString m_slotFormat;
  int m_slotLength = 60;
  int m_minutesPerCell = 30, m_cellsPerHour = 2, m_shownDayCount = 0;
  std::vector<int> m_shownDays;
  std::vector<CString> m_hourLabels, m_minuteLabels, m_dayRow1, m_dayRow2;
  std::vector<RECT> m_rcHourLabels, m_rcMinuteLabels, m_rcDayRow1, m_rcDayRow2, m_rcDayCaptions;
  std::vector<CString> m_dayCaptions;
  RECT m_rcHeader{}, m_rcTitleBefore{}, m_rcTitleAfter{}, m_rcGrid{}, m_rcScrollBar{}, m_rcPicker{},
      m_rcContent{}, m_rcHourColumn{};
  std::vector<int> m_columnLefts;
  std::vector<int> m_rowTops;
  int m_columnWidth = 0, m_rowHeight = 0;
  mutable std::vector<RECT> m_selectionRects;
};
