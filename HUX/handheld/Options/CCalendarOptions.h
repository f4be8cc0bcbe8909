// The Calendar page of the Options sheet: calendar sharing on or off, and who may see the
// calendar (every authenticated user, or the users of an access list). Unlike the other pages
// it writes its settings to the calendar service itself, each time the user leaves it.
#pragma once

#include "NEB_CListCtrl.h"
#include "CCEScrollingPage.h"

#include "LUM_MMS_TACLEntry.h"

#include <vector>

struct NEB_PDS_IService;

class CCalendarOptions : public CCEScrollingPage {
public:
  CCalendarOptions();
  ~CCalendarOptions() override;

  NEB_PDS_IService *m_pCalendar = nullptr;
  NEB_CListCtrl m_list;

protected:
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  void createList();
  void loadList();
  void addItem(unsigned int hUser);
  std::vector<unsigned int> listedUsers() const;
  std::vector<LUM_MMS_TACLEntry> entriesToStore() const;
  void updateControls();
  void updateRemove();
  void addUsers();
  void removeUsers();
  bool apply();

  // The access list as the service gave it: its group entries are not shown, but they are
  // written back in their places so that leaving the page takes nothing from a group.
  std::vector<LUM_MMS_TACLEntry> m_readEntries;
};
