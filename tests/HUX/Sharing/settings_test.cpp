// The replication settings dialog at a fixed clock: the mode's radios, moments in the future
// and the past, the date and time pickers combined, and the elapsed text.
#include "CfrmEditDBPrefs.h"
#include "DialogFakes.h"
#include "MainDialogsTest.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives CfrmEditDBPrefs through its real modal loop and checks what it shows and what it hands
// back. The fixture swaps the dialog's static clock for this moment, so elapsed texts and the
// check for future moments give the same result on each run. Most tests go through run(), which
// fills the dialog and then lets scripted steps act on its window while DoModal blocks. Results
// are read in two places: controls from inside a step, while the window exists, and getMode or
// getSince on the object after DoModal returns.
const COleDateTime kNow(2026, 3, 14, 15, 9, 26);

class ReplicationSettings : public guitest::GuiTest {
protected:
  void SetUp() override {
    guitest::GuiTest::SetUp();
    // clock() gives access to state shared by all dialogs in the process, so TearDown has to put
    // the real clock back or later tests would run at kNow.
    CfrmEditDBPrefs::clock() = [] { return kNow; };
  }
  void TearDown() override {
    CfrmEditDBPrefs::clock() = [] { return COleDateTime::GetCurrentTime(); };
    guitest::GuiTest::TearDown();
  }
  // Runs the dialog as its window does: construct, setSince, setMode, DoModal.
  INT_PTR run(CfrmEditDBPrefs &dialog, const COleDateTime &since, int mode,
              std::vector<std::function<void(HWND)>> steps) {
    // The same moment goes in twice, once for the date and once for the time of day.
    dialog.setSince(since, since);
    dialog.setMode(mode);
    // The script must exist before DoModal, which returns only when the dialog ends; so the last
    // step has to click OK or Cancel.
    guitest::ModalScript script(std::move(steps));
    const INT_PTR result = dialog.DoModal();
    EXPECT_TRUE(script.finished());
    return result;
  }
  static std::string text(const CString &value) { return static_cast<LPCTSTR>(value); }
  static bool checked(HWND dialog, int id) { return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
  static void setPicker(HWND dialog, int id, const COleDateTime &value) {
    SYSTEMTIME st{};
    value.GetAsSystemTime(st);
    HWND picker = ::GetDlgItem(dialog, id);
    ::SendMessage(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    // The change notification is sent by hand, so the dialog reacts as it would to a user's pick
    // and recomputes its elapsed text.
    NMHDR header{picker, UINT_PTR(id), UINT(DTN_DATETIMECHANGE)};
    ::SendMessage(dialog, WM_NOTIFY, WPARAM(id), reinterpret_cast<LPARAM>(&header));
  }
  static void click(HWND dialog, int id) { ::SendMessage(::GetDlgItem(dialog, id), BM_CLICK, 0, 0); }
};

TEST_F(ReplicationSettings, TheModeChoosesItsRadio) {
  struct Case {
    int set;
    int radio;
    int got;
  };
  // Modes outside 0 to 2, here 5 and -1, select the send-and-receive radio and read back as 0.
  const Case cases[] = {{0, CfrmEditDBPrefs::IDC_SEND_RECEIVE, 0},
                        {1, CfrmEditDBPrefs::IDC_SEND, 1},
                        {2, CfrmEditDBPrefs::IDC_RECEIVE, 2},
                        {5, CfrmEditDBPrefs::IDC_SEND_RECEIVE, 0},
                        {-1, CfrmEditDBPrefs::IDC_SEND_RECEIVE, 0}};
  for (const Case &c : cases) {
    CfrmEditDBPrefs dialog(nullptr, nullptr);
    // Collects every checked radio, so the comparison with a single id also fails if two are on or
    // none is.
    std::vector<int> on;
    EXPECT_EQ(run(dialog, kNow, c.set,
                  {[&](HWND d) {
                    for (int id : {CfrmEditDBPrefs::IDC_SEND_RECEIVE, CfrmEditDBPrefs::IDC_SEND,
                                   CfrmEditDBPrefs::IDC_RECEIVE})
                      if (checked(d, id))
                        on.push_back(id);
                    click(d, IDOK);
                  }}),
              IDOK);
    EXPECT_EQ(on, std::vector<int>{c.radio}) << c.set;
    EXPECT_EQ(dialog.getMode(), c.got) << c.set;
  }
  // A click overrides the mode set beforehand: it starts at 0 and reads back as 2.
  CfrmEditDBPrefs dialog(nullptr, nullptr);
  EXPECT_EQ(run(dialog, kNow, 0,
                {[](HWND d) {
                  click(d, CfrmEditDBPrefs::IDC_RECEIVE);
                  click(d, IDOK);
                }}),
            IDOK);
  EXPECT_EQ(dialog.getMode(), 2);
}

// A minute ahead is refused with the box and the dialog stays; a minute back, or now itself, is taken.
TEST_F(ReplicationSettings, AMomentInTheFutureIsRefused) {
  // COleDateTime counts in days, and a day has 1440 minutes.
  const COleDateTime minute(1.0 / 1440.0);
  {
    dialogtest::Boxes boxes;
    CfrmEditDBPrefs dialog(nullptr, nullptr);
    bool stayed = false;
    EXPECT_EQ(run(dialog, COleDateTime(double(kNow) + double(minute)), 0,
                  {[&](HWND d) {
                    click(d, IDOK);
                    stayed = ::IsWindow(d) && ::IsWindowVisible(d);
                    // The refused OK leaves the dialog open, so Cancel is needed for DoModal to
                    // return.
                    click(d, IDCANCEL);
                  }}),
              IDCANCEL);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(boxes.seen, std::vector<std::string>{"Replication Time Error|The Replication Time is set to a time in "
                                                   "the future.  Please change it to a time in the past."});
  }
  // kNow itself is the boundary: only a moment strictly later than the clock is refused.
  for (const COleDateTime &since : {COleDateTime(double(kNow) - double(minute)), kNow}) {
    dialogtest::Boxes boxes;
    CfrmEditDBPrefs dialog(nullptr, nullptr);
    EXPECT_EQ(run(dialog, since, 0, {[](HWND d) { click(d, IDOK); }}), IDOK);
    EXPECT_TRUE(boxes.seen.empty());
    COleDateTime date, time;
    dialog.getSince(date, time);
    // Compared as text because the values are floating-point days; both outputs carry the full
    // moment, not just their own half.
    EXPECT_EQ(text(date.Format()), text(since.Format()));
    EXPECT_EQ(text(time.Format()), text(since.Format()));
  }
}

// Changing the date keeps the time picker's time of day; the elapsed text follows each change.
TEST_F(ReplicationSettings, TheDateAndTheTimeOfDayAreCombined) {
  CfrmEditDBPrefs dialog(nullptr, nullptr);
  std::vector<std::string> elapsed;
  EXPECT_EQ(run(dialog, COleDateTime(2026, 3, 12, 12, 5, 21), 1,
                {[&](HWND d) {
                  elapsed.push_back(dialogtest::itemText(d, CfrmEditDBPrefs::IDC_ELAPSED));
                  // The midnight given here is ignored: 12:05:21 stays from the time picker, so
                  // March 1 12:05:21 to March 14 15:09:26 is 13 days, 3:04:05.
                  setPicker(d, CfrmEditDBPrefs::IDC_DATE, COleDateTime(2026, 3, 1, 0, 0, 0));
                  elapsed.push_back(dialogtest::itemText(d, CfrmEditDBPrefs::IDC_ELAPSED));
                  // Here the date part, March 14, is ignored and only 15:09:26 counts, which
                  // leaves exactly 13 days.
                  setPicker(d, CfrmEditDBPrefs::IDC_TIME, COleDateTime(2026, 3, 14, 15, 9, 26));
                  elapsed.push_back(dialogtest::itemText(d, CfrmEditDBPrefs::IDC_ELAPSED));
                  click(d, IDOK);
                }}),
            IDOK);
  EXPECT_EQ(elapsed, (std::vector<std::string>{"(2 days, 3 hours, 4 min, 5 sec)", "(13 days, 3 hours, 4 min, 5 sec)",
                                               "(13 days, 0 hours, 0 min, 0 sec)"}));
  COleDateTime date, time;
  dialog.getSince(date, time);
  EXPECT_EQ(text(date.Format()), text(COleDateTime(2026, 3, 1, 15, 9, 26).Format()));
  EXPECT_EQ(text(time.Format()), text(date.Format()));
  EXPECT_EQ(dialog.getMode(), 1);
}

TEST_F(ReplicationSettings, TheElapsedText) {
  struct Case {
    COleDateTime since;
    const char *text;
  };
  // Days are the largest unit and never roll over into years, hence 365 days for a year and a
  // second.
  const Case cases[] = {
      {COleDateTime(2026, 3, 12, 12, 5, 21), "(2 days, 3 hours, 4 min, 5 sec)"},
      {kNow, "(0 days, 0 hours, 0 min, 0 sec)"},
      {COleDateTime(2025, 3, 14, 15, 9, 25), "(365 days, 0 hours, 0 min, 1 sec)"},
      // the clock went back: no negative numbers
      {COleDateTime(2026, 3, 15, 15, 9, 26), "(0 days, 0 hours, 0 min, 0 sec)"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(text(CfrmEditDBPrefs::elapsedText(c.since, kNow)), c.text) << c.text;
}

TEST_F(ReplicationSettings, TheDialog) {
  CfrmEditDBPrefs dialog(nullptr, nullptr);
  EXPECT_EQ(run(dialog, COleDateTime(2026, 3, 12, 12, 5, 21), 0,
                {[](HWND d) {
                  // The picture includes the elapsed text, so it depends on the fixed clock.
                  maintest::expectClientGolden(d, "dialog_replication_settings");
                  click(d, IDCANCEL);
                }}),
            IDCANCEL);
}

} // namespace
