// "Calendar": whether the local calendar is shared with peers, and with whom (every user, or the
// users and groups of an access list).
#pragma once

#include <afxdlgs.h>

#include "NEB_PDS_IService.h"
#include "ppAccessListPage.h"

class CAppEngine;
class CGSI;
class CUIScheme;

class CppCalendarOptions : public options::CAccessListPage {
public:
  enum { IDD = 6101 };
  enum {
    ID_ENABLE = 2541, ID_ACCESS_BOX = 2542, ID_EVERYONE = 2543, ID_LISTED = 2544, ID_ADD = 2545, ID_REMOVE = 2546,
    ID_LIST = 2547
  };

  CppCalendarOptions(CAppEngine *engine, CGSI *gsi, CUIScheme *scheme);
  ~CppCalendarOptions() override;

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  afx_msg void OnEnable();
  afx_msg void OnAccessChoice();
  DECLARE_MESSAGE_MAP()

private:
  void updateControls();

  int m_nEnable = 0;
  int m_nAccess = -1;
  // Written back as read: the week's first day is the calendar's own setting, not this page's.
  NEB_PDS_EFirstDayOfWeek m_eFirstDay = NEB_PDS_EFirstDayOfWeek(0);
};
