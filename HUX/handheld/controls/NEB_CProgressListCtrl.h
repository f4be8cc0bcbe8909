// The handheld's owner-drawn transfer progress list: one entry per transfer with an icon, a bold
// first line with the file count "(done/total)", a second line, a progress bar that shows the
// percentage or a status text, and an optional button. Lines name their peer through a key
// whose text the list keeps. A finished entry may linger a number of seconds, counted by a
// one-second timer, before it goes. The parent hears of button taps and of the list becoming
// empty or getting its first entry. User-interface thread only.
#pragma once

#include "CProgressItemInfo.h"
#include "afxwin.h"

#include <memory>
#include <utility>
#include <vector>

class NEB_CProgressListCtrl : public CWnd {
public:
  NEB_CProgressListCtrl();
  ~NEB_CProgressListCtrl() override;

  BOOL create(DWORD exStyle, DWORD style, const RECT &rect, CWnd *parent, UINT id);

  HIMAGELIST setImageList(HIMAGELIST images);
  HIMAGELIST setButtonImageList(HIMAGELIST images);
  void setColors(const NEB_TProgressListColors &colors);
  void getColors(NEB_TProgressListColors &colors) const { colors = m_colors; }
  // Seconds a deferred removal waits; 0 removes at once and stops the timer.
  void setAutoRefresh(int seconds);
  void setKeyText(DWORD key, const CString &text);

  int addItem(DWORD key);
  int setItem(const CProgressItemInfo &info);
  BOOL getItem(int id, CProgressItemInfo &info) const;
  BOOL updateItem(int id, const CProgressItemInfo &info);
  BOOL removeItem(int id, BOOL deferred);

  BOOL setItemText(int id, const CString &text);
  BOOL setItemSubText(int id, const CString &text);
  BOOL setItemTotal(int id, int total);
  BOOL setItemDone(int id, int done);
  BOOL setItemIcon(int id, int icon);
  BOOL setItemPercent(int id, UINT percent);
  BOOL setItemStarted(int id, BOOL started);
  BOOL setItemError(int id, BOOL error);
  BOOL setItemStatus(int id, const CString &status);
  BOOL setItemButtonImage(int id, int image);
  BOOL setItemButtonEnabled(int id, BOOL enabled);
  BOOL setItemData(int id, DWORD data);

  int getItemTotal(int id) const;
  int getItemDone(int id) const;
  DWORD getItemData(int id) const;
  int getItemCount() const { return int(m_entries.size()); }
  BOOL isEmpty() const { return m_entries.empty(); }

  // For tests and owners: the layout's entry height, an entry's button rectangle in client
  // coordinates (empty without a button), the scroll position and the countdown of an entry.
  int entryHeight() const { return m_nEntryHeight; }
  RECT buttonRect(int id) const;
  int scrollPosition() const { return m_nScroll; }
  int countdown(int id) const;

protected:
  afx_msg int OnCreate(CREATESTRUCT *createStruct);
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnVScroll(UINT code, UINT position, CScrollBar *bar);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnActivate(UINT state, CWnd *other, BOOL minimized);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  struct Entry {
    int id = 0;
    CProgressItemInfo info;
    RECT rcEntry{}, rcIcon{}, rcButton{}; // in content coordinates
    int countdown = 0;
  };

  Entry *find(int id) const;
  int indexOf(int id) const;
  int append(const CProgressItemInfo &info);
  void takeOut(int index);
  void notifyParent(int code, int id);
  void redrawEntry(const Entry &entry);
  RECT onScreen(const RECT &content) const;
  void endTracking();

  // -- fonts, layout and painting (NEB_CProgressListCtrl_Paint.cpp)
  void makeFonts(HFONT from);
  void deleteFonts();
  void layout();
  void placeEntry(Entry &entry, int top, int width) const;
  void updateScrollBar();
  void drawEntry(HDC dc, const Entry &entry, int width) const;
  void drawTexts(HDC dc, const Entry &entry, int &x, int width) const;
  void drawBar(HDC dc, const Entry &entry, int x, int width) const;
  void drawButton(HDC dc, const Entry &entry) const;
  void scrollTo(int position);
  int largestScroll() const;

  std::vector<std::unique_ptr<Entry>> m_entries;
  int m_nNextId = 0;
  std::vector<std::pair<DWORD, CString>> m_keys;
  HIMAGELIST m_hImages = nullptr;
  HIMAGELIST m_hButtons = nullptr;
  NEB_TProgressListColors m_colors;
  HFONT m_hFont = nullptr;
  HFONT m_hBoldFont = nullptr;
  HBITMAP m_hOffscreen = nullptr;
  SIZE m_offscreenSize{};
  int m_nLineHeight = 0, m_nBoldHeight = 0, m_nNormalHeight = 0;
  int m_nEntryHeight = 0;
  int m_nContentHeight = 0;
  int m_nScroll = 0;
  bool m_bTracking = false;
  int m_nTracked = -1;
  bool m_bPressed = false;
  UINT_PTR m_nTimer = 0;
  int m_nLinger = 0;
};
