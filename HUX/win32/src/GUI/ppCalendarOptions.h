// "Calendar": whether the local calendar is shared with peers, and with whom (every user, or the
// users and groups of an access list).
#pragma once

#include <afxdlgs.h>

#include "NEB_PDS_IService.h"
#include "ppAccessList.h"

class CAppEngine;
class CGSI;
class CUIScheme;

class CppCalendarOptions : public CPropertyPage {
public:
  enum { IDD = 6101 };
  enum {
    ID_ENABLE = 2541, ID_ACCESS_BOX = 2542, ID_EVERYONE = 2543, ID_LISTED = 2544, ID_ADD = 2545, ID_REMOVE = 2546,
    ID_LIST = 2547
  };

  CppCalendarOptions(CAppEngine *engine, CGSI *gsi, CUIScheme *scheme);
  ~CppCalendarOptions() override;

  options::CAccessList &accessList() { return m_access; }

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  BOOL OnSetActive() override;
  afx_msg int OnCreate(CREATESTRUCT *create);
  afx_msg void OnEnable();
  afx_msg void OnAddUsers();
  afx_msg void OnRemove();
  afx_msg void OnAccessChoice();
  afx_msg void OnListSelChanged(NMHDR *header, LRESULT *result);
  DECLARE_MESSAGE_MAP()

private:
  void updateControls();

  CGSI *m_pGSI;
  CUIScheme *m_pScheme;
  int m_nEnable = 0;
  int m_nAccess = -1;
  // Written back as read: the week's first day is the calendar's own setting, not this page's.
  NEB_PDS_EFirstDayOfWeek m_eFirstDay = NEB_PDS_EFirstDayOfWeek(0);
  options::CAccessList m_access;
};
