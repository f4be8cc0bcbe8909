// The Info page of the service activity strip: what the user directory knows of the users and
// groups chosen in the user list. One user shows a header and lines of details; a group or several
// users show a list of names and phone numbers. It only reads the directory.
#pragma once

#include "afxcmn.h"
#include "afxwin.h"

#include <vector>

struct LUM_MMS_TUserInfo;

class CCEUserInfoWnd : public CWnd {
public:
  enum Mode { ModeOneUser = 0, ModeUsers = 1, ModeGroup = 2 };
  static constexpr unsigned int kNoUser = 0xFFFFFFFE;

  // One line of a user's details as drawn: a bold label, the text after it (in the list's smaller
  // font when the normal one did not fit) and, on the presence line, the security part.
  struct DetailLine {
    CString label;
    CString text;
    COLORREF colour = RGB(0, 0, 0);
    bool smallFont = false;
    CString security;
    COLORREF securityColour = RGB(0, 0, 0);
  };

  CCEUserInfoWnd();
  ~CCEUserInfoWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);

  // What the page shows, for its tests.
  int mode() const { return m_nMode; }
  unsigned int shownUser() const { return m_hUser; }
  const CString &headerText() const { return m_strHeader; }
  int headerIcon() const { return m_nHeaderIcon; }
  int headerStateIcon() const { return m_nHeaderStateIcon; }
  CListCtrl &userList() { return m_list; }
  CStatic &nothingSelected() { return m_nothingSelected; }
  // The shown user's lines as they fit the details area on that device context: empty lines left
  // out, texts cut with an ellipsis, the lines that do not fit the height dropped.
  std::vector<DetailLine> fitDetails(HDC dc) const;

protected:
  afx_msg int OnCreate(CREATESTRUCT *createStruct);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  afx_msg void OnPaint();
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  enum ControlId : UINT { kNothingSelectedId = 1000, kListId = 1001 };

  // -- the selection and the directory's changes (CCEUserInfoWnd.cpp)
  bool handleAppMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void showSelection();
  void takeUserHeader();
  void fillRow(int row, unsigned int hUser, const CString &name);
  void refreshRow(unsigned int hUser, const CString *name);
  void layout();
  HBRUSH parentBrush(HDC dc) const;

  // -- the header and the details (CCEUserInfoWnd_Paint.cpp)
  std::vector<DetailLine> detailLines(const LUM_MMS_TUserInfo &info) const;
  void paintHeader(HDC dc) const;
  void paintDetails(HDC dc) const;
  RECT area() const;

  int m_nMode = ModeUsers;
  CString m_strGroup;
  unsigned int m_hUser = kNoUser;
  int m_nHeaderIcon = -1;
  int m_nHeaderStateIcon = -1;
  CString m_strHeader;
  RECT m_rcHeader{};
  RECT m_rcDetails{};
  SIZE m_userIconSize{16, 16};
  SIZE m_stateIconSize{8, 8};

  CStatic m_nothingSelected;
  CListCtrl m_list;
};
