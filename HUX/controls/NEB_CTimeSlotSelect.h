// A duration picker: hours (0-12) and minutes (0-59, optionally held to a step) in two
// edits with the locale's time separator between them and an up-down control beside them.
#pragma once

#include "afxcmn.h"
#include "afxwin.h"

#define NEB_TSN_CHANGED (0u - 510u)

// The picker's edits hand every key down to the picker first (WM_USER+10; an answer of 0
// swallows the key).
class __CTSEdit : public CEdit {
public:
  __CTSEdit() = default;
  ~__CTSEdit() override;

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()
};

class NEB_CTimeSlotSelect : public CWnd {
public:
  NEB_CTimeSlotSelect();
  ~NEB_CTimeSlotSelect() override;
  virtual BOOL Create(DWORD exStyle, DWORD style, const RECT &rect, CWnd *parent, UINT id);

  // Index 1-6 holds the minutes to steps of 5, 6, 10, 15, 30 or 60; any other value frees them.
  void setMinuteStep(int index);
  void getDuration(int *hours, int *minutes) const;
  SIZE getIdealSize() const;

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  int step() const;
  int snapTyped(int minutes) const;
  void layout(BOOL repaint);
  void paint();
  void showValues();
  void showValue(__CTSEdit &edit, int value, bool twoDigits);
  void setHours(int hours, bool notify);
  void setMinutes(int minutes, bool notify);
  void stepField(int edit, bool up);
  void commit(int edit);
  void editGotFocus(int edit);
  void notify(UINT code);
  LRESULT keyFromEdit(UINT key, int id);
  __CTSEdit &editAt(int edit) { return edit == 0 ? m_hourEdit : m_minuteEdit; }

  __CTSEdit m_hourEdit;
  __CTSEdit m_minuteEdit;
  CSpinButtonCtrl m_spin;
  int m_stepIndex = 0;
  int m_hours = 1;
  int m_minutes = 0;
  BOOL m_hasFocus = FALSE;
  int m_activeEdit = 0;
  BOOL m_updating = FALSE;
  HFONT m_font = nullptr;
  TCHAR m_separator[11] = {};
  int m_idealWidth = 0;
  int m_idealHeight = 0;
  RECT m_rcHour{}, m_rcMinute{}, m_rcSpin{}, m_rcSeparator{};
};
