// The chat subject dialog: what OK gives back with and without typing, the character limit, and
// the box that turns the question off before new chats.
#include "CCESetChatSubjectDlg.h"
#include "CEDirectoryTest.h"
#include "GuiTest.h"

namespace {

// The buffer holds 127 units plus the terminator, more than the 48 units of the longest text
// compared here. It starts zeroed, so a control that can't be read gives an empty string.
std::u16string editText(HWND dialog) {
  TCHAR buffer[128] = {};
  ::GetWindowText(::GetDlgItem(dialog, 1213), buffer, 128);
  return buffer;
}

// Characters as typed into the edit, one at a time.
void typeInto(HWND dialog, const std::u16string &typed) {
  const HWND edit = ::GetDlgItem(dialog, 1213);
  // Each UTF-16 unit goes in as its own message, so a character outside the basic plane arrives as
  // two WM_CHARs, high surrogate first.
  for (char16_t c : typed) ::SendMessage(edit, WM_CHAR, WPARAM(c), 0);
  uihost::pump();
}

class ChatSubjectDialog : public cetest::DirectoryTest {};

TEST_F(ChatSubjectDialog, OkOnThePlaceholderGivesNoSubjectAndTypingReplacesIt) {
  // Nothing typed over no subject must return empty, not the placeholder's text. "Plans" is typed
  // without selecting or deleting first, so the placeholder has to give way by itself. An existing
  // "Old" must survive an untouched OK.
  const struct {
    std::u16string present, typed, result;
  } cases[] = {{u"", u"", u""}, {u"", u"Plans", u"Plans"}, {u"Old", u"", u"Old"}};
  for (const auto &c : cases) {
    // m_strSubject is both input and result, so each row gets a new dialog and sets the subject
    // before DoModal.
    CCESetChatSubjectDlg dialog(CCESetChatSubjectDlg::ModeRunningChat, nullptr);
    dialog.m_strSubject = CString(c.present.c_str());
    // DoModal blocks until the dialog closes, so the checks of the open window are handed over
    // beforehand as a script that runs meanwhile.
    guitest::ModalScript script({[&](HWND d) {
      uihost::pump();
      EXPECT_EQ(c.present.empty() ? u"<no subject>" : c.present, editText(d));
      EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(d, 1281))) << "no box while a chat runs";
      if (!c.typed.empty()) typeInto(d, c.typed);
      guitest::pressButton(d, IDOK);
    }});
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(win32::toUtf8(c.result), win32::toUtf8(static_cast<LPCTSTR>(dialog.m_strSubject)));
  }
}

TEST_F(ChatSubjectDialog, ASubjectStopsAtTwentyFourCharacters) {
  CCESetChatSubjectDlg dialog(CCESetChatSubjectDlg::ModeRunningChat, nullptr);
  const std::u16string thirty = u"abcdefghijklmnopqrstuvwxyz1234";
  // These are 26 characters of two units each, 52 units, so the last two characters are over the
  // limit.
  const std::u16string pairs = u"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"
                               u"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"
                               u"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"
                               u"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600";
  guitest::ModalScript script({[&](HWND d) {
    typeInto(d, thirty);
    EXPECT_EQ(thirty.substr(0, 24), editText(d));
    ::SetWindowText(::GetDlgItem(d, 1213), TEXT(""));
    // A limit counted in UTF-16 units would stop after 12 of these characters instead of 24.
    typeInto(d, pairs);
    EXPECT_EQ(pairs.substr(0, 48), editText(d)) << "24 characters of two units each";
    guitest::pressButton(d, IDOK);
  }});
  EXPECT_EQ(IDOK, dialog.DoModal());
  EXPECT_EQ(48, dialog.m_strSubject.GetLength());
}

TEST_F(ChatSubjectDialog, BeforeANewChatTheBoxTurnsTheQuestionOffEvenOnCancel) {
  // Starting from true makes the final false attributable to the click on the box.
  CCEUIContext::instance().setPromptForChatSubject(true);
  CCESetChatSubjectDlg dialog(CCESetChatSubjectDlg::ModeNewChat, nullptr);
  guitest::ModalScript script({[&](HWND d) {
    const HWND box = ::GetDlgItem(d, 1281);
    EXPECT_TRUE(::IsWindowVisible(box));
    EXPECT_EQ(BST_UNCHECKED, ::SendMessage(box, BM_GETCHECK, 0, 0));
    RECT boxRect{}, dialogRect{};
    ::GetWindowRect(box, &boxRect);
    ::GetWindowRect(d, &dialogRect);
    // GetWindowRect gives screen coordinates, and the click goes to the centre of the box.
    uitest::Input::click((boxRect.left + boxRect.right) / 2, (boxRect.top + boxRect.bottom) / 2);
    EXPECT_EQ(BST_CHECKED, ::SendMessage(box, BM_GETCHECK, 0, 0));
    guitest::pressButton(d, 2);
  }});
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  EXPECT_TRUE(script.finished());
  EXPECT_FALSE(CCEUIContext::instance().isPromptForChatSubject());
  EXPECT_EQ("0", win32::toUtf8(static_cast<const TCHAR *>(
                     CCEUIContext::instance().m_pPrefCHS->getPreference(TEXT("CHS_PromptForSubject"),
                                                                        LUM_CString(TEXT("<none>")), false))));
}

TEST_F(ChatSubjectDialog, TheDialogIsTallerWithTheBox) {
  CCESetChatSubjectDlg running(CCESetChatSubjectDlg::ModeRunningChat, nullptr), starting(CCESetChatSubjectDlg::ModeNewChat, nullptr);
  // The sizes are read while each window exists and compared after both have closed.
  SIZE runningSize{}, startingSize{};
  guitest::ModalScript first({[&](HWND d) {
    RECT r{};
    ::GetClientRect(d, &r);
    runningSize = SIZE{r.right, r.bottom};
    guitest::pressButton(d, IDCANCEL);
  }});
  running.DoModal();
  guitest::ModalScript second({[&](HWND d) {
    RECT r{};
    ::GetClientRect(d, &r);
    startingSize = SIZE{r.right, r.bottom};
    guitest::pressButton(d, IDCANCEL);
  }});
  starting.DoModal();
  EXPECT_EQ(runningSize.cx, startingSize.cx);
  EXPECT_GT(startingSize.cy, runningSize.cy);
}

} // namespace
