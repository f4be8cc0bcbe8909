// A compact month calendar: a modal drop-down date picker (createControl) or a child window
// that reports selection changes to its parent.
#pragma once

#include "afxwin.h"

#include <vector>

#define NEB_CCN_SELCHANGED (0u - 510u)

struct CC_POPUPINFO {
  SYSTEMTIME date; // selected at first; its month is shown first
  HFONT font;      // 0: the system font
  DWORD exStyle;
  DWORD style;
  int x, y; // the pop-up's top left corner on the screen
  HWND owner;
};

class NEB_CCalendarCtrl : public CWnd {
public:
  NEB_CCalendarCtrl();
  explicit NEB_CCalendarCtrl(const CC_POPUPINFO &info);
  ~NEB_CCalendarCtrl() override;
  // Shows the pop-up and returns when the user chose (1) or cancelled (2).
  virtual int createControl();
  virtual BOOL Create(DWORD exStyle, DWORD style, const RECT &rect, CWnd *parent, UINT id);
  void getSelection(SYSTEMTIME *date) const { *date = m_selected; }
  SIZE getIdealSize() const;

  // For tests: the shown month and the grid.
  int shownYear() const { return m_year; }
  int shownMonth() const { return m_month; }
  SYSTEMTIME gridDate(int column, int row) const;
  RECT cellRect(int column, int row) const;
  const RECT &titleRect() const { return m_rcTitle; }
  const RECT &previousArrow() const { return m_rcPrevious; }
  const RECT &nextArrow() const { return m_rcNext; }
  const std::vector<CString> &weekdayLabels() const { return m_weekdayLabels; }
  const CString &titleText() const { return m_title; }

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  void readFirstDayOfWeek();
  void makeBoldFont();
  void layout();
  void buildMonth();
  void paint();
  void moveMonth(int delta);
  bool cellOf(const SYSTEMTIME &date, int *column, int *row) const;
  bool cellAt(POINT pt, int *column, int *row) const;
  void selectCell(int column, int row);
  void moveSelection(UINT key);
  void endPopup(int result);
  void notifySelection();
  SIZE idealFor(DWORD style, DWORD exStyle) const;

  BOOL m_popupActive = FALSE;
  BOOL m_captured = FALSE;
  BOOL m_dragging = FALSE;
  int m_width = 0, m_height = 0;
  RECT m_rcTitle{}, m_rcPrevious{}, m_rcNext{};
  POINT m_previousTriangle[4] = {}, m_nextTriangle[4] = {};
  std::vector<CString> m_weekdayLabels;
  std::vector<RECT> m_rcWeekdayLabels;
  int m_cellWidth = 0, m_cellHeight = 0, m_headerWidth = 0, m_headerHeight = 0;
  RECT m_rcGrid{};
  CString m_title;
  RECT m_rcTitleText{};
  int m_headerLineY = 0, m_headerLineFrom = 0, m_headerLineTo = 0;
  BOOL m_hasParams = FALSE;
  CC_POPUPINFO m_info{};
  int m_result = 3;
  int m_firstDayOfWeek = 0;
  HFONT m_font = nullptr;
  HFONT m_boldFont = nullptr;
  WORD m_year = 0, m_month = 0;
  SYSTEMTIME m_selected{};
  WORD m_grid[42][3] = {};
};
