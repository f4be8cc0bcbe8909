// The new appointment page under a stand-in pane, with the wall clock the test sets: what it
// proposes when reset, the end rule through the pane, the month calendar and the time pickers,
// the pickers' and date buttons' formats in both test locales, the lists (no "Free"), the
// Save/Send caption, All Day and Reminder, a save that fails because no calendar service is
// there (the page keeps every field), and the form as the screen shows it. The page's sends
// through the real calendar service are in services/appointment_peers_test.cpp.
#include "AppointmentTest.h"
#include "CEDirectoryTest.h"
#include "CEResource.h"
#include "CalendarScript.h"
#include "GuiTest.h"
#include "NEB_CMessageBox.h"
#include "NEB_TimeFunctions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using cetest::EnvScope;
using cetest::at;
using cetest::ClockedAppointmentDlg;
using cetest::shown;
using Lines = std::vector<std::string>;

std::string u8(const CString &text) { return win32::toUtf8(static_cast<LPCTSTR>(text)); }
CString w(const std::string &utf8) { return CString(win32::toUtf16(utf8).c_str()); }
std::string textOf(CWnd &window) {
  CString text;
  window.GetWindowText(text);
  return u8(text);
}

std::string span(CCENewAppointmentDlg &page) { return shown(page.startTime()) + " - " + shown(page.endTime()); }

class NewAppointment : public cetest::DirectoryTest {
protected:
  void TearDown() override {
    closePage();
    DirectoryTest::TearDown();
  }
  // The page as the pane holds it between its title band and its bottom bar, opened at `now`.
  ClockedAppointmentDlg &openPage(const SYSTEMTIME &now = at(2027, 3, 10, 10, 20)) {
    closePage();
    m_pane = std::make_unique<cetest::AppointmentPane>();
    m_pane->open();
    m_page = std::make_unique<ClockedAppointmentDlg>();
    m_page->now = now;
    EXPECT_TRUE(m_page->create(m_pane.get(), 1002));
    m_page->MoveWindow(0, 20, 240, 184);
    m_page->ShowWindow(SW_SHOW);
    uihost::pump();
    return *m_page;
  }
  void closePage() {
    if (m_page && m_page->m_hWnd) m_page->DestroyWindow();
    m_page.reset();
    m_pane.reset();
    uihost::pump();
  }
  static void tap(CWnd &control) {
    uitest::Clock::advance(1000);
    CRect r;
    control.GetWindowRect(&r);
    uitest::Input::click(r.CenterPoint().x, r.CenterPoint().y);
  }
  // A button whose answer is a modal window, pressed as its tap reports it: the modal loop then
  // runs inside this call, where the test's script finds the window.
  void press(CWnd &button) {
    m_page->SendMessage(WM_COMMAND, MAKEWPARAM(button.GetDlgCtrlID(), BN_CLICKED), LPARAM(button.m_hWnd));
    uihost::pump();
  }
  static SYSTEMTIME pickerTime(CWnd &picker) {
    SYSTEMTIME t{};
    picker.SendMessage(DTM_GETSYSTEMTIME, 0, LPARAM(&t));
    return t;
  }
  // A message box's caption and text kept, ended with the button.
  std::function<void(HWND)> answer(int button = IDOK) {
    return [this, button](HWND box) {
      auto *shownBox = dynamic_cast<NEB_CMessageBox *>(CWnd::FromHandlePermanent(box));
      ASSERT_NE(nullptr, shownBox);
      boxes.push_back(u8(shownBox->shownCaption()) + ": " + u8(shownBox->text()));
      guitest::pressButton(box, button);
    };
  }
  // Save or Send tapped, the boxes it shows answered in turn.
  void send(std::vector<std::function<void(HWND)>> steps) {
    guitest::ModalScript script(std::move(steps));
    press(m_page->sendButton());
    EXPECT_TRUE(script.finished()) << "a box the test expected did not come";
  }

  std::unique_ptr<cetest::AppointmentPane> m_pane;
  std::unique_ptr<ClockedAppointmentDlg> m_page;
  Lines boxes;
};

// Now moved on to the next full hour (seconds do not count), for one hour; across midnight and
// the year's end too. The pickers show the times in the locale's format without seconds and the
// date buttons the locale's short date.
TEST_F(NewAppointment, ResetProposesTheNextFullHourForOneHour) {
  EnvScope zone("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
  const struct {
    SYSTEMTIME now;
    const char *proposed;
  } cases[] = {{at(2027, 3, 10, 10, 20), "2027-03-10 11:00 - 2027-03-10 12:00"},
               {at(2027, 3, 10, 10, 0, 30), "2027-03-10 10:00 - 2027-03-10 11:00"},
               {at(2027, 12, 31, 23, 40), "2028-01-01 00:00 - 2028-01-01 01:00"}};
  for (const auto &c : cases) {
    CCENewAppointmentDlg &page = openPage(c.now);
    EXPECT_EQ(c.proposed, span(page)) << shown(c.now);
    EXPECT_EQ(shown(page.startTime()), shown(pickerTime(page.startTimePicker())));
    EXPECT_EQ(shown(page.endTime()), shown(pickerTime(page.endTimePicker())));
  }
  const struct {
    const char *locale, *time, *date;
  } formats[] = {{"en_US.UTF-8", "11:00 AM", "03/10/2027"}, {"de_DE.UTF-8", "11:00", "10.03.2027"}};
  for (const auto &f : formats) {
    EnvScope pinned("LC_ALL", f.locale);
    CCENewAppointmentDlg &page = openPage(at(2027, 3, 10, 10, 20));
    EXPECT_EQ(f.time, textOf(page.startTimePicker())) << f.locale << " " << u8(page.timeFormat());
    EXPECT_EQ(f.date, u8(page.startDateButton().displayText())) << f.locale;
  }
}

// The time fields show their AM/PM whole beside the date buttons, and the date buttons their
// dates, also when the page, under the input panel, is short enough to scroll and its bar takes
// part of the rows; in a pane a few pixels narrower than the screen too.
TEST_F(NewAppointment, TheDatesAndTimesShowWholeAlsoUnderThePanel) {
  EnvScope pinned("LC_ALL", "en_US.UTF-8");
  const struct {
    int width, height;
  } sizes[] = {{240, 184}, {240, 104}, {232, 104}, {226, 104}};
  for (const auto [width, height] : sizes) {
    CCENewAppointmentDlg &page = openPage(at(2027, 12, 28, 22, 40));
    page.MoveWindow(0, 20, width, height);
    uihost::pump();
    for (CWnd *picker : {&page.startTimePicker(), &page.endTimePicker()}) {
      const std::string text = textOf(*picker);
      EXPECT_TRUE(text.size() > 3 && (text.substr(text.size() - 3) == " PM" || text.substr(text.size() - 3) == " AM"))
          << text;
      CClientDC dc(picker);
      HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), HFONT(picker->SendMessage(WM_GETFONT)));
      const CString shownText = w(text);
      SIZE size{};
      ::GetTextExtentPoint32(dc.GetSafeHdc(), shownText, shownText.GetLength(), &size);
      TEXTMETRIC metrics{};
      ::GetTextMetrics(dc.GetSafeHdc(), &metrics);
      ::SelectObject(dc.GetSafeHdc(), old);
      CRect client;
      picker->GetClientRect(&client);
      // the text from its margin on, left of the up and down arrows
      EXPECT_GE(client.Width() - ::GetSystemMetrics(SM_CXVSCROLL), std::max(2, int(metrics.tmAveCharWidth / 2)) + int(size.cx))
          << text << " at " << width << " x " << height;
    }
    for (NEB_CButton *date : {&page.startDateButton(), &page.endDateButton()}) {
      EXPECT_EQ(textOf(*date), u8(date->displayText())) << "a date cut at " << width << " x " << height;
      EXPECT_EQ(10u, textOf(*date).size()) << textOf(*date);
    }
  }
}

// The locale's time picture loses its seconds and the separator before them, nothing else.
TEST_F(NewAppointment, TheTimePictureLosesItsSeconds) {
  const struct {
    const char16_t *picture, *kept;
  } cases[] = {{u"hh:mm:ss tt", u"hh:mm tt"}, {u"HH:mm:ss", u"HH:mm"}, {u"H.mm.ss", u"H.mm"}, {u"HH:mm", u"HH:mm"}};
  for (const auto &c : cases)
    EXPECT_EQ(win32::toUtf8(c.kept), u8(CCENewAppointmentDlg::withoutSeconds(CString(c.picture))))
        << win32::toUtf8(c.picture);
}

// Whatever moves the end to or before the start, the end becomes start + 1 hour: the pane's
// selection, an end date picked in the month calendar, the start's and the end's time pickers.
TEST_F(NewAppointment, AnEndNotAfterTheStartMovesToStartPlusOneHour) {
  EnvScope zone("TZ", "CET-1"), pinned("LC_ALL", "de_DE.UTF-8");
  CCENewAppointmentDlg &page = openPage();

  page.setTimes(at(2027, 3, 12, 9, 0), at(2027, 3, 12, 10, 30));
  EXPECT_EQ("2027-03-12 09:00 - 2027-03-12 10:30", span(page)) << "a sound selection stays";
  page.setTimes(at(2027, 3, 12, 9, 0), at(2027, 3, 12, 9, 0));
  EXPECT_EQ("2027-03-12 09:00 - 2027-03-12 10:00", span(page));
  page.setTimes(at(2027, 3, 12, 15, 0), at(2027, 3, 11, 16, 0));
  EXPECT_EQ("2027-03-12 15:00 - 2027-03-12 16:00", span(page));
  EXPECT_EQ("12.03.2027", u8(page.endDateButton().displayText()));

  // the 8th picked for the end: before the start's day
  std::string picked;
  cetest::CalendarScript script(m_pane->m_hWnd, [&](NEB_CCalendarCtrl &calendar) {
    for (int row = 0; row < 6 && picked.empty(); ++row)
      for (int column = 0; column < 7 && picked.empty(); ++column) {
        const SYSTEMTIME date = calendar.gridDate(column, row);
        if (date.wMonth != 3 || date.wDay != 8) continue;
        picked = shown(date);
        const RECT cell = calendar.cellRect(column, row);
        POINT p{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
        ::ClientToScreen(calendar.m_hWnd, &p);
        uitest::Clock::advance(1000);
        uitest::Input::click(p.x, p.y, false);
      }
  });
  tap(page.endDateButton());
  ASSERT_FALSE(picked.empty()) << "the month calendar did not open";
  EXPECT_EQ("2027-03-12 15:00 - 2027-03-12 16:00", span(page));

  // the start's hour up twice passes the end; the end's hour down twice goes before the start
  tap(page.startTimePicker());
  uitest::Input::key(VK_UP);
  uitest::Input::key(VK_UP);
  EXPECT_EQ("2027-03-12 17:00 - 2027-03-12 18:00", span(page));
  EXPECT_EQ("2027-03-12 18:00", shown(pickerTime(page.endTimePicker())));
  tap(page.endTimePicker());
  uitest::Input::key(VK_DOWN);
  uitest::Input::key(VK_DOWN);
  EXPECT_EQ("2027-03-12 17:00 - 2027-03-12 18:00", span(page));
}

// Show time as offers Tentative, Busy and Out of Office (never Free) with the service's statuses;
// the reminder's lead times run from 0 minutes to 2 days.
TEST_F(NewAppointment, TheListsOfferNoFreeTime) {
  EnvScope pinned("LC_ALL", "en_US.UTF-8");
  CCENewAppointmentDlg &page = openPage();
  auto items = [](CComboBox &list) {
    Lines found;
    for (int i = 0; i < list.GetCount(); ++i) {
      CString text;
      list.GetLBText(i, text);
      found.push_back(u8(text) + "=" + std::to_string(list.GetItemData(i)));
    }
    return found;
  };
  EXPECT_EQ((Lines{"Tentative=1", "Busy=2", "Out of Office=3"}), items(page.showTimeAsList()));
  EXPECT_EQ((Lines{"0 minutes=0", "5 minutes=5", "10 minutes=10", "15 minutes=15", "30 minutes=30", "1 hour=60",
                   "2 hours=120", "3 hours=180", "4 hours=240", "5 hours=300", "6 hours=360", "7 hours=420",
                   "8 hours=480", "9 hours=540", "10 hours=600", "11 hours=660", "12 hours=720", "1 day=1440",
                   "2 days=2880"}),
            items(page.reminderList()));
  EXPECT_EQ((Lines{"Meet with=0", "Lunch=0", "Dinner=0", "Visit=0", "Call=0", "Birthday=0", "Complete=0"}),
            items(page.subjectBox()));
}

// "&Save" while only the local calendar is in the query, "&Send" from two calendars on.
TEST_F(NewAppointment, TheButtonSavesBelowTwoEntriesAndSendsFromTwo) {
  CCENewAppointmentDlg &page = openPage();
  EXPECT_EQ("&Save", textOf(page.sendButton())) << "before any query";
  for (auto [count, caption] : {std::pair{2, "&Send"}, std::pair{1, "&Save"}, std::pair{3, "&Send"},
                                std::pair{0, "&Save"}}) {
    page.setEntryCount(count);
    EXPECT_EQ(caption, textOf(page.sendButton())) << count;
  }
}

// A reset after the user changed everything brings every field back: no subject, location or
// comment, All Day off with the pickers shown, Reminder on at 15 minutes, shown as Busy.
TEST_F(NewAppointment, ResetBringsEveryFieldBack) {
  EnvScope pinned("LC_ALL", "en_US.UTF-8");
  ClockedAppointmentDlg &page = openPage();
  page.subjectBox().SetWindowText(TEXT("Lunch"));
  page.locationEdit().SetWindowText(TEXT("Canteen"));
  tap(page.allDayBox());
  EXPECT_FALSE(page.startTimePicker().IsWindowVisible());
  EXPECT_FALSE(page.endTimePicker().IsWindowVisible());
  tap(page.reminderBox());
  EXPECT_EQ(BST_UNCHECKED, page.reminderBox().GetCheck());
  EXPECT_FALSE(page.reminderList().IsWindowEnabled());
  page.showTimeAsList().SetCurSel(2);
  guitest::ModalScript comment({[](HWND dialog) {
    ::SetWindowText(::GetDlgItem(dialog, 1000), TEXT("Bring the slides"));
    guitest::pressButton(dialog, IDOK);
  }});
  press(page.addCommentButton());
  EXPECT_EQ("Bring the slides", u8(page.comment()));

  page.now = at(2027, 3, 11, 8, 5);
  page.reset();
  uihost::pump();
  EXPECT_EQ("2027-03-11 09:00 - 2027-03-11 10:00", span(page));
  EXPECT_EQ("", textOf(page.subjectBox()));
  EXPECT_EQ("", textOf(page.locationEdit()));
  EXPECT_EQ("", u8(page.comment()));
  EXPECT_EQ(BST_UNCHECKED, page.allDayBox().GetCheck());
  EXPECT_TRUE(page.startTimePicker().IsWindowVisible());
  EXPECT_TRUE(page.endTimePicker().IsWindowVisible());
  EXPECT_EQ(BST_CHECKED, page.reminderBox().GetCheck());
  EXPECT_TRUE(page.reminderList().IsWindowEnabled());
  EXPECT_EQ("15 minutes", textOf(page.reminderList()));
  EXPECT_EQ("Busy", textOf(page.showTimeAsList()));
}

// Without the calendar service a save fails with the error box; every field stays, the times
// too (an all-day appointment's end is not moved on by a failed try), and the pane hears nothing.
TEST_F(NewAppointment, ASaveWithoutTheCalendarServiceFailsAndKeepsEveryField) {
  EnvScope zone("TZ", "CET-1"), pinned("LC_ALL", "en_US.UTF-8");
  CCENewAppointmentDlg &page = openPage(at(2027, 3, 1, 8, 0));
  page.setTimes(at(2027, 3, 5, 11, 0), at(2027, 3, 5, 12, 30));
  page.subjectBox().SetWindowText(TEXT("Offsite"));
  page.locationEdit().SetWindowText(TEXT("Hall 2"));
  tap(page.allDayBox());
  for (int attempt = 0; attempt < 2; ++attempt) {
    send({answer()});
    EXPECT_EQ(Lines{"New Appointment Status: An error occurred attempting to create the new appointment."}, boxes);
    boxes.clear();
    EXPECT_EQ("2027-03-05 11:00 - 2027-03-05 12:30", span(page)) << attempt;
    EXPECT_EQ(BST_CHECKED, page.allDayBox().GetCheck());
    EXPECT_EQ("Offsite", textOf(page.subjectBox()));
    EXPECT_EQ("Hall 2", textOf(page.locationEdit()));
    EXPECT_TRUE(m_pane->posted().empty());
  }
}

// The form as the screen shows it in the pane's body: a subject chosen, a location typed.
TEST_F(NewAppointment, GoldenAppointmentForm) {
  EnvScope zone("TZ", "CET-1"), pinned("LC_ALL", "en_US.UTF-8");
  CCENewAppointmentDlg &page = openPage();
  page.subjectBox().SetWindowText(TEXT("Lunch"));
  page.locationEdit().SetWindowText(TEXT("Canteen"));
  page.setEntryCount(2);
  uihost::pump();
  uitest::expectGolden(uihost::captureScreen(), "appointment_form", true);
}

} // namespace
