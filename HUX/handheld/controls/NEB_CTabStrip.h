// The handheld's owner-drawn tab strip: a row of tabs (icon and text) along the top of a child
// window with a framed page area below. The parent is asked before the current tab changes and
// may refuse; the page area and the children's backgrounds take the current tab's colour. Tabs
// live in slots: a deleted tab leaves a hole that a later insertion at or before it fills, so
// the other tabs keep their indexes. User-interface thread only.
#pragma once

#include "NEB_TTabItemInfo.h"
#include "afxcmn.h"
#include "afxwin.h"

#include <memory>
#include <vector>

class NEB_CTabStrip : public CWnd {
public:
  NEB_CTabStrip();
  ~NEB_CTabStrip() override;

  virtual BOOL create(DWORD exStyle, DWORD style, const RECT &rect, CWnd *parent, UINT id);

  CImageList *setImageList(CImageList *images);
  void setMargins(RECT &old, const RECT &margins);
  void getMargins(RECT &margins) const;
  void setColors(COLORREF text, COLORREF background);
  void getColors(COLORREF &text, COLORREF &background) const;

  int insertItem(int index, const CString &text, int image, COLORREF colour);
  int insertItemEx(int index, UINT mask, const CString &text, COLORREF colour, int image, int overlay,
                   UINT stateMask, UINT state, DWORD data);
  int insertItemInfo(int index, const NEB_TTabItemInfo &info);
  BOOL getItem(int index, NEB_TTabItemInfo &info) const;
  BOOL setItem(int index, const NEB_TTabItemInfo &info);
  BOOL deleteItem(int index);
  void deleteAllItems();

  void setItemText(int index, const CString &text);
  CString getItemText(int index) const;
  void setItemColor(int index, COLORREF colour);
  COLORREF getItemColor(int index) const;
  void setItemImage(int index, int image);
  int getItemImage(int index) const;
  void setItemOverlay(int index, int overlay);
  int getItemOverlay(int index) const;
  void setItemState(int index, UINT state, UINT mask);
  UINT getItemState(int index, UINT mask) const;
  void setItemData(int index, DWORD data);
  DWORD getItemData(int index) const;

  // Searches start after the index given (-1: from the start) and answer -1 when nothing matches.
  int findItemText(int after, const CString &text) const;
  int getNextItem(int after, UINT state) const;
  int findItemData(int after, DWORD data) const;

  int hitTest(POINT point, UINT flags) const;
  int setCurSel(int index);
  int getCurSel() const { return m_nCurrent; }
  BOOL getDisplayRect(RECT &rect) const;

  // For tests and derived windows: the band of tabs and a tab's rectangle (empty for a hole).
  const RECT &bandRect() const { return m_rcBand; }
  RECT itemRect(int index) const;
  int slotCount() const { return int(m_tabs.size()); }

protected:
  // Called after the current tab changed, before the parent hears of it.
  virtual void onSelChange(int oldIndex, int newIndex);
  // The band may be grown by a derived window (its layout keeps it until the next change).
  RECT m_rcBand{};

  afx_msg int OnCreate(CREATESTRUCT *createStruct);
  afx_msg void OnDestroy();
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnSize(UINT type, int cx, int cy);
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  struct Tab {
    int index = 0;
    CString text;
    COLORREF colour = NEB_TS_DEFAULTCOLOR;
    int image = -1;
    int overlay = 0;
    UINT state = 0;
    DWORD data = 0;
    RECT rcTab{}, rcText{}, rcIcon{};
    POINT textAt{};
  };

  Tab *tabAt(int index) const;
  bool applyInfo(Tab &tab, const NEB_TTabItemInfo &info);
  void clearOtherMarks(const Tab &marked);
  void changed(bool relayout);
  LRESULT notifyParent(int code, int oldIndex, int newIndex);
  COLORREF backgroundColour() const;
  COLORREF tabColour(const Tab &tab) const;
  void recreateBrush();

  // -- layout and painting (NEB_CTabStrip_Paint.cpp)
  void makeFonts(HFONT from);
  void deleteFonts();
  HFONT fontFor(const Tab &tab) const;
  void layout();
  int layoutTab(HDC dc, Tab &tab, int x, int height);
  void paintBand(HDC dc);
  void fillBandBackground(HDC dc);
  void drawTab(HDC dc, const Tab &tab, int shift, bool current);
  void paintPage(HDC dc, const RECT &client);

  std::vector<std::unique_ptr<Tab>> m_tabs;
  CImageList *m_pImages = nullptr;
  COLORREF m_crText = NEB_TS_DEFAULTCOLOR;
  COLORREF m_crBackground = NEB_TS_DEFAULTCOLOR;
  HFONT m_fonts[4]{}; // normal, bold, italic, bold italic
  HBRUSH m_hBackground = nullptr;
  HBITMAP m_hBand = nullptr;
  SIZE m_bandSize{};
  RECT m_margins{3, 3, 3, 3};
  SIZE m_iconSize{};
  int m_nCurrent = -1;
};
