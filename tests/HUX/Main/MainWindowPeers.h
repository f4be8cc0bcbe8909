// Helpers for the main window's tests with peers: the tree's rows and the lists' rows as text,
// message boxes recorded, and the groups left behind by an earlier test removed.
#pragma once

#include "ServicesMainWindowFixture.h"

#include "CGSI.h"
#include "CUIScheme.h"
#include "HUX_CListCtrl.h"
#include "HUX_CMultiCtrl.h"

#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace maintest {

using Box = huxtest::RecordedBox;

class PeersFixture : public ServicesMainWindowFixture {
protected:
  void SetUp() override {
    ServicesMainWindowFixture::SetUp();
    win32::setMessageBoxHook([this](const std::string &caption, const std::string &text, UINT type) {
      std::lock_guard<std::mutex> guard(m_lock);
      m_boxes.push_back({caption, text, type});
      if (m_onBox)
        m_onBox();
      return (type & 0xF) == MB_YESNO ? m_yesNoAnswer : IDOK;
    });
  }
  void TearDown() override {
    if (m_engine != nullptr)
      clearGroups();
    ServicesMainWindowFixture::TearDown();
    // The filter chosen by a test's commands is stored like any other.
    section("General").deletePreference("FilterPref");
  }

  // The window with no groups from an earlier test (the service keeps them in the device home).
  bool startClean() {
    if (!start())
      return false;
    clearGroups();
    clearBoxes();
    return true;
  }
  void clearGroups() {
    HUX_CListCtrl *groups = m_window != nullptr ? m_window->groupList() : nullptr;
    if (groups == nullptr)
      return;
    for (int row = groups->getNextItem(-1, 0); row != -1; row = groups->getNextItem(-1, 0)) {
      m_engine->deleteGroup(groups->getItemText(row));
      groups->deleteItem(row);
    }
    if (m_window->memberList() != nullptr)
      m_window->memberList()->deleteAllItems();
    // Groups an earlier test made in the store, whether or not the window listed them.
    CList<CString, LPCTSTR> stored;
    if (m_engine->getGSI() != nullptr && m_engine->getGSI()->listGroups(stored))
      for (POSITION at = stored.GetHeadPosition(); at != nullptr;)
        m_engine->getGSI()->deleteGroup(stored.GetNext(at));
  }

  HUX_CMultiCtrl &tree() { return *m_window->userTree(); }
  // The user's row once the window shows it.
  int waitForRow(LUM_VREN_HUid huid) {
    int row = 0;
    pumpUntil([&] { return (row = m_window->findUserRow(int(huid))) != 0; });
    return row;
  }
  // The texts of the top-level rows, in tree order.
  std::vector<std::string> topTexts() {
    std::vector<std::string> texts;
    for (int row = tree().getNextItem(4, 0); row != 0; row = tree().getNextItem(0, row))
      texts.push_back(std::string(tree().item(row)->text));
    return texts;
  }
  // The children of a row: "text" per child.
  std::vector<std::string> childTexts(int row) {
    std::vector<std::string> texts;
    for (int child = tree().getNextItem(2, row); child != 0; child = tree().getNextItem(0, child))
      texts.push_back(std::string(tree().item(child)->text));
    return texts;
  }
  UINT state(int row) { return tree().item(row)->state; }
  int image(const char *name) { return CUIScheme::getInstance()->getStatusIndex(name); }
  // Rows of a list in index order.
  static std::vector<std::string> rowTexts(HUX_CListCtrl *list) {
    std::vector<std::string> texts;
    for (int i = list->getNextItem(-1, 0); i != -1; i = list->getNextItem(i, 0))
      texts.push_back(std::string(list->getItemText(i)));
    return texts;
  }

  void clearBoxes() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_boxes.clear();
  }

  std::function<void()> m_onBox;
  int m_yesNoAnswer = IDYES;
};

} // namespace maintest
