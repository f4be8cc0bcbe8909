// "Options": the modal property sheet of the client's settings, its pages listed in a tree on
// the left. Which pages it holds is decided by the page table (psOptionsPages.h) when it is
// built; the engine keeps at most one open and relays user updates to it.
#pragma once

#include <afxdlgs.h>

class CAppEngine;
class CAppPreferences;
class CGSI;
class CUIScheme;

class CpsOptions : public CTreePropSheet {
  DECLARE_DYNAMIC(CpsOptions)
public:
  enum { kPageRows = 15 };

  CpsOptions(LPCTSTR caption, CAppEngine *engine, CUIScheme *scheme, CGSI *gsi, CAppPreferences *preferences,
             CWnd *parent, UINT startPage = 0);
  ~CpsOptions() override;

  INT_PTR DoModal() override;
  // The Security page, when the sheet has one, is the page it opens on.
  void selectSecurityPage();
  // The page of a table row (0 Calendar ... 14 Shared Web Pages), null when it was not added.
  CPropertyPage *pageOfRow(int row) const;

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  void addPages(CAppEngine *engine, CGSI *gsi, CAppPreferences *preferences);
  void sendDialogFont();
  int rowOfActivePage() const;

  UINT m_uUserUpdate = 0;
  UINT m_uRemoveUserFromACL = 0;
  CPropertyPage *m_pages[kPageRows] = {};
  CAppEngine *m_pEngine;
  CUIScheme *m_pScheme;
  CAppPreferences *m_pPreferences;
};
