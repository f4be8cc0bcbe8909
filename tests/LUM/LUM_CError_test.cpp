// The error and trace handler: line formats, mask filtering, clients, the nesting guard,
// message boxes and the fatal end of assertions.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LUM_CArray.h"
#include "LUM_CError.h"
#include "LUM_CErrorClient.h"
#include "LUM_CString.h"
#include "LUM_TestText.h"
#include "TempDir.h"
#include "windows.h"

using lumtest::utf8;

namespace {

// What one message box would have shown. The type field holds the button set, the icon and the
// other style bits together.
struct Box {
  std::string caption;
  std::string text;
  UINT type;
};

// A receiver that records what it gets and can run a step from inside the callback.
class RecordingClient : public LUM_CErrorClient {
public:
  // Records first and then runs the step, so a call is counted even when the step traces again or
  // removes this client.
  void onTraceMessage(const LUM_CString &text, unsigned int mask) override {
    texts.push_back(utf8(text));
    masks.push_back(mask);
    if (onMessage)
      onMessage();
  }
  std::vector<std::string> texts;
  std::vector<unsigned int> masks;
  // Left empty, the client only records.
  std::function<void()> onMessage;
};

// The id of the calling thread as the handler prints it, in hexadecimal without leading zeros. It
// has to be called on the thread that makes the trace.
std::string threadHex() {
  char text[16];
  std::snprintf(text, sizeof(text), "%x", GetCurrentThreadId());
  return text;
}

// All tests here work on the one global handler, so its settings are put back before and after
// each test.
class LUM_CErrorTest : public testing::Test {
protected:
  void SetUp() override {
    handler = LUM_CError::m_pcErrorHandlerGlb;
    // A fatal failure in SetUp keeps the test body from running with a null handler.
    ASSERT_NE(handler, nullptr);
    reset();
    // Takes the place of the real message box: it records the box and returns answer as the button
    // pressed. The handler's result for a button is therefore chosen by setting answer before the
    // report.
    win32::setMessageBoxHook([this](const std::string &caption, const std::string &text, UINT type) {
      boxes.push_back({caption, text, type});
      return answer;
    });
  }
  void TearDown() override {
    // The hook holds a pointer to this fixture, so it must be gone before the fixture is
    // destroyed.
    win32::setMessageBoxHook(nullptr);
    reset();
  }
  // Brings the handler back to silence: nothing traced, no console output, no open log. Registered
  // clients are not removed, so a test has to remove its local clients before they go out of
  // scope.
  void reset() {
    handler->setTraceMask(0);
    handler->setConsoleDisplay(false);
    handler->setSuppressDetail(false);
    // Answers 464 when no log is open, which is the usual case here and is ignored.
    handler->closeLogFile();
    LUM_CError::m_testMask = 0;
  }
  // Runs a trace with console display on and returns what reached standard output.
  std::string consoleOf(unsigned int mask, int direction, const TCHAR *text, int *result = nullptr) {
    // Stays on after the call; reset turns it off.
    handler->setConsoleDisplay(true);
    testing::internal::CaptureStdout();
    // The file name mixes a backslash, a slash and a colon as separators. Only the part after the
    // last one, LUM_CFile, may appear in the output.
    int r = handler->trace(mask, direction, _T("LUM\\src\\CFile/posix:LUM_CFile"), 42, _T("LUM_CFile"), _T("open"),
                           text);
    std::string out = testing::internal::GetCapturedStdout();
    if (result != nullptr)
      *result = r;
    return out;
  }

  LUM_CError *handler = nullptr;
  std::vector<Box> boxes;
  int answer = IDOK;
};

// The short text has a time with milliseconds, the message and the thread id. It is used with
// regex_match, so nothing else may stand around it.
const std::regex kShortText(R"(\d\d:\d\d:\d\d\.\d\d\d hello \(th=0x[0-9a-f]+\))");

} // namespace

TEST_F(LUM_CErrorTest, ATraceNobodyListensToIsDropped) {
  RecordingClient client;
  // The client's 0x20 and the trace mask 0x1 together listen to 0x21. The trace uses 0x10, which
  // shares no bit with it, so it is dropped with 462.
  handler->addClient(&client, 0x20);
  handler->setTraceMask(0x1);
  int result = 0;
  EXPECT_EQ(consoleOf(0x10, 2, _T("hello"), &result), "");
  EXPECT_EQ(result, 462);
  EXPECT_TRUE(client.texts.empty());
  handler->removeClient(&client);
}

TEST_F(LUM_CErrorTest, AClientReceivesTheShortTextWhileTheTraceMaskIsOff) {
  RecordingClient client;
  handler->addClient(&client, 0x10);
  EXPECT_EQ(LUM_CError::getCumulativeTraceMask(), 0x10u);

  int result = -1;
  // One common bit is enough: 0x30 and the client's 0x10 share 0x10. The console stays empty
  // although its display is on, because it also needs the trace mask, which is 0 here.
  EXPECT_EQ(consoleOf(0x30, 2, _T("hello"), &result), ""); // no console line
  EXPECT_EQ(result, 0);
  ASSERT_EQ(client.texts.size(), 1u);
  EXPECT_TRUE(std::regex_match(client.texts[0], kShortText)) << client.texts[0];
  EXPECT_NE(client.texts[0].find("(th=0x" + threadHex() + ")"), std::string::npos);
  // The client receives the whole mask of the trace and not just the bits it asked for.
  EXPECT_EQ(client.masks[0], 0x30u);

  // Without text there is no short text, so nobody receives anything.
  EXPECT_EQ(consoleOf(0x10, 2, _T(""), &result), "");
  // The result is still 0, since a listener was registered for the mask, even though no call was
  // made.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(client.texts.size(), 1u);
  EXPECT_EQ(handler->removeClient(&client), 0);
  EXPECT_EQ(LUM_CError::getCumulativeTraceMask(), 0u);
}

TEST_F(LUM_CErrorTest, TraceLinesShowDirectionClassMethodThreadAndFileNamePart) {
  handler->setTraceMask(0x10);
  // Directions 0, 1 and 2 have their own signs. Any other value tested, above or below that range,
  // prints a question mark and gives 463, but the line is still written.
  const struct {
    int direction;
    char shown;
    int result;
  } cases[] = {{0, '>', 0}, {1, '<', 0}, {2, '!', 0}, {5, '?', 463}, {-1, '?', 463}};
  for (const auto &c : cases) {
    int result = -1;
    std::string line = consoleOf(0x10, c.direction, _T("opened"), &result);
    EXPECT_EQ(line, std::string("TRACE ") + c.shown + " LUM_CFile::open(th=0x" + threadHex() +
                        ") in module LUM_CFile:42 -> opened\n");
    EXPECT_EQ(result, c.result);
  }
  // With an empty text the arrow is left out as well, so the line ends after the line number.
  EXPECT_EQ(consoleOf(0x10, 0, _T("")),
            "TRACE > LUM_CFile::open(th=0x" + threadHex() + ") in module LUM_CFile:42\n");
}

TEST_F(LUM_CErrorTest, SuppressDetailPrintsOnlyTheShortText) {
  handler->setTraceMask(0x10);
  handler->setSuppressDetail(true);
  std::string out = consoleOf(0x10, 2, _T("hello"));
  ASSERT_FALSE(out.empty());
  // The line end is checked by itself and cut off, because the pattern has to match the whole
  // remaining text.
  EXPECT_EQ(out.back(), '\n');
  EXPECT_TRUE(std::regex_match(out.substr(0, out.size() - 1), kShortText)) << out;
  // In this mode the short text is all there is to print, and an empty message has none.
  EXPECT_EQ(consoleOf(0x10, 2, _T("")), "");
}

TEST_F(LUM_CErrorTest, ClientMasksAndRegistration) {
  RecordingClient a, b, never;
  handler->setTraceMask(0x1);
  handler->addClient(&a, 0x10);
  handler->addClient(&b, 0x200);
  // The cumulative mask joins the trace mask with the masks of all clients: 0x1 | 0x10 | 0x200 =
  // 0x211.
  EXPECT_EQ(LUM_CError::getCumulativeTraceMask(), 0x211u);

  // A client that was never added is refused with 465 by both calls, and the cumulative mask stays
  // as it was.
  EXPECT_EQ(handler->removeClient(&never), 465);
  EXPECT_EQ(handler->setClientMask(&never, 0x4), 465);
  EXPECT_EQ(LUM_CError::getCumulativeTraceMask(), 0x211u);

  EXPECT_EQ(handler->setClientMask(&a, 0x40), 0);
  // The new mask replaces the old one, so 0x10 drops out: 0x1 | 0x40 | 0x200 = 0x241.
  EXPECT_EQ(LUM_CError::getCumulativeTraceMask(), 0x241u);
  // Each of these two traces matches the mask of one client only, so each client ends up with one
  // text.
  handler->trace(0x40, 2, _T("f"), 1, _T("C"), _T("m"), _T("hello"));
  handler->trace(0x200, 2, _T("f"), 1, _T("C"), _T("m"), _T("hello"));
  EXPECT_EQ(a.texts.size(), 1u);
  EXPECT_EQ(b.texts.size(), 1u);

  EXPECT_EQ(handler->removeClient(&a), 0);
  EXPECT_EQ(handler->removeClient(&a), 465);
  EXPECT_EQ(handler->removeClient(&b), 0);
  // Only the handler's own trace mask is left.
  EXPECT_EQ(LUM_CError::getCumulativeTraceMask(), 0x1u);
}

// A client may be destroyed as soon as removeClient returns, so removal waits for a call
// another thread is still making to it; a client removing itself from its own call does not.
TEST_F(LUM_CErrorTest, RemovalWaitsForACallInFlightOnAnotherThread) {
  RecordingClient client;
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  client.onMessage = [&] {
    // Tells the test that the call is under way, then holds the client inside it. A promise can be
    // fulfilled only once, so this callback must not run a second time.
    entered.set_value();
    released.wait();
  };
  handler->addClient(&client, 0x10);
  auto tracing = std::async(std::launch::async, [&] {
    handler->trace(0x10, 2, _T("f"), 1, _T("C"), _T("m"), _T("hello"));
  });
  // Without this wait the removal could come before the call to the client and would rightly
  // return at once.
  entered.get_future().wait();
  auto removing = std::async(std::launch::async, [&] { return handler->removeClient(&client); });
  // The timeout is the expected outcome. EXPECT lets the test go on to release the client; leaving
  // here would wait forever, because the futures from std::async block in their destructors until
  // their threads end.
  EXPECT_EQ(removing.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "removal returned while the client was still being called";
  release.set_value();
  EXPECT_EQ(removing.get(), 0);
  tracing.get();

  RecordingClient selfRemoving;
  int removed = -1;
  // Removal from inside the client's own call cannot wait for that call to end, so it has to
  // return at once with 0.
  selfRemoving.onMessage = [&] { removed = handler->removeClient(&selfRemoving); };
  handler->addClient(&selfRemoving, 0x10);
  handler->trace(0x10, 2, _T("f"), 1, _T("C"), _T("m"), _T("hello"));
  EXPECT_EQ(removed, 0);
  // The client is no longer registered, so its count stays at one.
  handler->trace(0x10, 2, _T("f"), 1, _T("C"), _T("m"), _T("hello"));
  EXPECT_EQ(selfRemoving.texts.size(), 1u);
}

TEST_F(LUM_CErrorTest, ReportsAndTracesFromInsideAClientAreDropped) {
  RecordingClient client;
  int nestedTrace = -1;
  int nestedReport = -1;
  client.onMessage = [&] {
    // The nested trace is dropped with 462, as if nobody listened, although the client's mask
    // matches it.
    nestedTrace = handler->trace(0x10, 2, _T("f"), 1, _T("C"), _T("m"), _T("hello"));
    // Flag 0x1 would normally show a box. Inside a client the report is dropped, returns 0 and
    // shows none.
    nestedReport = handler->reportError(_T("f"), 1, _T("C"), _T("m"), 5, 0, _T("inner"), 0x1);
  };
  handler->addClient(&client, 0x10);
  EXPECT_EQ(handler->trace(0x10, 2, _T("f"), 1, _T("C"), _T("m"), _T("hello")), 0);
  EXPECT_EQ(nestedTrace, 462);
  EXPECT_EQ(nestedReport, 0);
  EXPECT_EQ(client.texts.size(), 1u); // no recursion
  EXPECT_TRUE(boxes.empty());
  handler->removeClient(&client);

  // The guard is per thread and released afterwards: the next trace works again.
  RecordingClient plain;
  handler->addClient(&plain, 0x10);
  // If the guard had stayed set, this trace on the same thread would be dropped with 462.
  EXPECT_EQ(handler->trace(0x10, 2, _T("f"), 1, _T("C"), _T("m"), _T("hello")), 0);
  EXPECT_EQ(plain.texts.size(), 1u);
  handler->removeClient(&plain);
}

TEST_F(LUM_CErrorTest, ClientsAreCalledOutsideTheLock) {
  RecordingClient client, other;
  bool otherThreadFinished = false;
  // Another thread changes the registration while the client runs: with the handler's
  // lock held during the call, it could not finish.
  client.onMessage = [&] {
    // The work has to run on a second thread: a lock taken again by the thread that already holds
    // it could behave differently and prove nothing.
    auto done = std::async(std::launch::async, [&] {
      handler->addClient(&other, 0x20);
      handler->setTraceMask(0x2);
    });
    otherThreadFinished = done.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  };
  handler->addClient(&client, 0x10);
  handler->trace(0x10, 2, _T("f"), 1, _T("C"), _T("m"), _T("hello"));
  EXPECT_TRUE(otherThreadFinished);
  // Both changes made during the call have taken effect: 0x10 and 0x20 from the clients and 0x2
  // from the trace mask give 0x32.
  EXPECT_EQ(LUM_CError::getCumulativeTraceMask(), 0x32u);
  handler->removeClient(&client);
  handler->removeClient(&other);
}

TEST_F(LUM_CErrorTest, AReportWithoutFlagsShowsNothing) {
  EXPECT_EQ(handler->reportError(_T("f.cpp"), 1, _T("C"), _T("m"), 5, 0, _T("quiet"), 0), 0);
  // The 5 before the text names an earlier error this one is linked to, while 0 in that place
  // makes a root error. Neither kind shows a box without flags.
  EXPECT_EQ(handler->reportError(_T("f.cpp"), 1, _T("C"), _T("m"), 6, 5, _T("quiet"), 0), 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(LUM_CErrorTest, ALinkedReportWithRetryCancelShowsOopsAndReturnsThePressedButton) {
  answer = IDRETRY;
  // The report carries code 12, linked to 7, and flag 0x0004 asks for Retry and Cancel. The text
  // shows only the last part of the file name.
  EXPECT_EQ(handler->reportError(_T("LUM/src/CFile/posix/LUM_CFile"), 34, _T("LUM_CFile"), _T("open"), 12, 7,
                                 _T("file missing"), 0x0004),
            4);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Oops");
  EXPECT_EQ(boxes[0].text, "Error (12) in LUM_CFile::open, LUM_CFile:34\nfile missing");
  // The type combines several values. MB_TYPEMASK isolates the button set, and the icon and
  // topmost bits are each checked by themselves.
  EXPECT_EQ(boxes[0].type & MB_TYPEMASK, MB_RETRYCANCEL);
  EXPECT_EQ(boxes[0].type & MB_ICONSTOP, MB_ICONSTOP);
  EXPECT_EQ(boxes[0].type & MB_TOPMOST, MB_TOPMOST);
}

TEST_F(LUM_CErrorTest, FlagsChooseTheButtonsAndButtonsMapToResults) {
  // Results use the same bits as the flags: 1 for OK, 2 for Cancel, 4 for Retry and 8 for Ignore.
  // Abort gives 2 like Cancel, Yes counts as OK and No as Cancel. Where several flags are set the
  // highest one picks the buttons, so 0x0003 shows OK and Cancel and 0x000F shows Abort, Retry and
  // Ignore.
  const struct {
    int flags;
    UINT buttons;
    int pressed;
    int result;
  } cases[] = {
      {0x0001, MB_OK, IDOK, 1},
      {0x0002, MB_OKCANCEL, IDCANCEL, 2},
      {0x0004, MB_RETRYCANCEL, IDRETRY, 4},
      {0x0008, MB_ABORTRETRYIGNORE, IDIGNORE, 8},
      {0x0008, MB_ABORTRETRYIGNORE, IDABORT, 2},
      {0x0003, MB_OKCANCEL, IDOK, 1},          // the later set wins
      {0x000F, MB_ABORTRETRYIGNORE, IDRETRY, 4},
      {0x0001, MB_OK, IDYES, 1},
      {0x0001, MB_OK, IDNO, 2},
      {0x0001, MB_OK, 0, 0}, // no box could be shown
  };
  for (const auto &c : cases) {
    // Emptied in each round, so that the count below stands for this report alone.
    boxes.clear();
    answer = c.pressed;
    EXPECT_EQ(handler->reportError(_T("f"), 1, _T("C"), _T("m"), 5, 0, _T("t"), c.flags), c.result)
        << "flags " << c.flags << " pressed " << c.pressed;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type & MB_TYPEMASK, c.buttons);
  }
}

TEST_F(LUM_CErrorTest, TheTestMaskShowsEveryReport) {
  // With this mask set, reports show a box even with flags 0. The caption then tells a root error,
  // linked to 0, from a linked one.
  LUM_CError::m_testMask = 0x1;
  handler->reportError(_T("f"), 1, _T("C"), _T("m"), 5, 0, _T("root"), 0);
  handler->reportError(_T("f"), 2, _T("C"), _T("m"), 6, 5, _T("linked"), 0);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Root Error");
  EXPECT_EQ(boxes[1].caption, "Linked Error");
  EXPECT_EQ(boxes[1].text, "Error (6) in C::m, f:2\nlinked");
}

namespace {
// A handler that composes its own message-box text from the report's extra arguments.
class ComposingHandler : public LUM_CError {
public:
  // Only code 77 reads the arguments. The code is tested before args is touched, because a va_list
  // that has been read cannot be handed on to the base class as if it were fresh.
  int buildNotificationMessage(int code, va_list args, LUM_CString &text) override {
    if (code != 77)
      return LUM_CError::buildNotificationMessage(code, args, text);
    text.vsprintf(_T("Could not open %s (%d)"), args);
    return 0;
  }
};
} // namespace

TEST_F(LUM_CErrorTest, ADerivedHandlerMayComposeTheMessageText) {
  // The box hook is not tied to one handler, so the boxes of this second one are recorded as well.
  ComposingHandler composing;
  // The arguments after the flags must match the format for code 77 in type and order: a string,
  // then a number.
  composing.reportError(_T("f"), 1, _T("C"), _T("m"), 77, 0, _T("t"), 0x1, _T("config.xml"), 13);
  // The same arguments with another code take the base class path, which builds the usual text
  // from the class, method, file and line.
  composing.reportError(_T("f"), 1, _T("C"), _T("m"), 78, 0, _T("t"), 0x1, _T("config.xml"), 13);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Could not open config.xml (13)");
  EXPECT_EQ(boxes[1].text, "Error (78) in C::m, f:1\nt");
  EXPECT_EQ(LUM_CError::m_pcErrorHandlerGlb, handler); // a second handler leaves the global one alone
}

TEST_F(LUM_CErrorTest, ReportInfoShowsClassMethodAndModule) {
  handler->reportInfo(_T("LUM/src/CApp/portable/LUM_CApp"), 3, _T("LUM_CApp"), _T("initialize"), _T("ready"));
  // With an empty method name the whole function line is left out, not just its value.
  handler->reportInfo(_T("LUM_CApp"), 4, _T("LUM_CApp"), _T(""), _T("ready"));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Info");
  EXPECT_EQ(boxes[0].text, "CID: LUM_CApp\nfunction: initialize\nin module LUM_CApp:3\n\nMessage: ready");
  EXPECT_EQ(boxes[0].type & MB_ICONINFORMATION, MB_ICONINFORMATION);
  EXPECT_EQ(boxes[1].text, "CID: LUM_CApp\nin module LUM_CApp:4\n\nMessage: ready");
}

// SetUp has already closed any log, so none is open here.
TEST_F(LUM_CErrorTest, ClosingWithoutALogGives464) { EXPECT_EQ(handler->closeLogFile(), 464); }

namespace {

// The lines after the log's header block, without their line ends.
std::vector<std::string> logLines(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  int rules = 0;
  while (std::getline(in, line)) {
    // The file is read in binary mode, so a carriage return before the line feed is still there
    // and has to be cut off before the comparison with the rule.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    // A line of exactly 80 dashes is a rule. Two of them enclose the header block, so lines are
    // collected after the second, and any further rule is skipped too.
    if (line == std::string(80, '-')) {
      ++rules;
      continue;
    }
    if (rules >= 2)
      lines.push_back(line);
  }
  return lines;
}

// Time in hours, minutes and seconds with a blank after it, without the milliseconds of the short
// text.
const std::string kStamp = R"(\d\d:\d\d:\d\d )";

} // namespace

TEST_F(LUM_CErrorTest, ErrorLinesInTheLogShowRootAndLinkedErrors) {
  testsupport::TempDir dir;
  const std::filesystem::path path = dir / "Error.log";
  ASSERT_EQ(handler->openLogFile(lumtest::lstr(path.string().c_str()), _T("Marvane"), 0x01020300, 7, 0, 0), 0);

  // Flags are 0 and the trace mask is 0, so no box appears, yet errors and infos reach an open log
  // regardless.
  handler->reportError(_T("LUM/src/CFile/posix/LUM_CFile"), 34, _T("LUM_CFile"), _T("open"), 12, 0,
                       _T("file missing"), 0);
  handler->reportError(_T("LUM\\src\\CApp\\portable\\LUM_CApp"), 80, _T("LUM_CApp"), _T("initialize"), 13, 12,
                       _T("no settings"), 0);
  handler->reportError(_T("f"), 1, _T("C"), _T("m"), 14, 0, _T(""), 0);
  handler->reportInfo(_T("LUM/src/CApp/portable/LUM_CApp"), 3, _T("LUM_CApp"), _T("initialize"), _T("ready"));
  // The log is closed before it is read, so that every line is in the file.
  EXPECT_EQ(handler->closeLogFile(), 0);
  EXPECT_EQ(handler->closeLogFile(), 464);

  // The parentheses are escaped because this text becomes part of a regular expression.
  const std::string th = "\\(th=0x" + threadHex() + "\\)";
  const std::vector<std::string> lines = logLines(path);
  // Has to be an ASSERT: the loop below indexes want, which has four entries, by the number of
  // lines found.
  ASSERT_EQ(lines.size(), 4u);
  const std::string want[] = {
      kStamp + "ROOT_ERROR 12 " + th + " LUM_CFile::open in module LUM_CFile:34 -> file missing",
      kStamp + "LINKED_ERROR 13 LINKED TO 12\\. " + th + " LUM_CApp::initialize in module LUM_CApp:80 -> no settings",
      kStamp + "ROOT_ERROR 14 " + th + " C::m in module f:1",
      kStamp + "USER_INFO\\. " + th + " LUM_CApp::initialize in module LUM_CApp:3 -> ready",
  };
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_TRUE(std::regex_match(lines[i], std::regex(want[i]))) << lines[i];
}

TEST_F(LUM_CErrorTest, TracesReachTheLogOnlyThroughTheTraceMask) {
  testsupport::TempDir dir;
  const std::filesystem::path path = dir / "trace.log";
  ASSERT_EQ(handler->openLogFile(lumtest::lstr(path.string().c_str()), _T("Marvane"), 0, 0, 0, 0), 0);
  RecordingClient client;
  handler->addClient(&client, 0x10);
  // The trace mask is still 0, so this text goes to the client but not to the log.
  handler->trace(0x10, 2, _T("f"), 1, _T("C"), _T("m"), _T("client only"));
  handler->setTraceMask(0x10);
  handler->trace(0x10, 0, _T("LUM/src/CFile/posix/LUM_CFile"), 9, _T("LUM_CFile"), _T("read"), _T("logged"));
  handler->removeClient(&client);
  handler->closeLogFile();

  const std::vector<std::string> lines = logLines(path);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(
      lines[0], std::regex(kStamp + "TRACE > LUM_CFile::read\\(th=0x" + threadHex() +
                           "\\) in module LUM_CFile:9 -> logged")))
      << lines[0];
  // The client received both traces, while the log holds only the one made after the trace mask
  // was set.
  EXPECT_EQ(client.texts.size(), 2u);
}

TEST_F(LUM_CErrorTest, ASecondLogIsRefusedWith461AndTheFirstStaysOpen) {
  testsupport::TempDir dir;
  const std::filesystem::path first = dir / "first.log";
  const std::filesystem::path second = dir / "second.log";
  ASSERT_EQ(handler->openLogFile(lumtest::lstr(first.string().c_str()), _T("Marvane"), 0, 0, 0, 0), 0);
  // The refusal is itself reported as a root error with code 461 and lands in the first log, which
  // is why two lines are expected there.
  EXPECT_EQ(handler->openLogFile(lumtest::lstr(second.string().c_str()), _T("Marvane"), 0, 0, 0, 0), 461);
  handler->reportError(_T("f"), 1, _T("C"), _T("m"), 5, 0, _T("still here"), 0);
  EXPECT_EQ(handler->closeLogFile(), 0);

  EXPECT_FALSE(std::filesystem::exists(second));
  const std::vector<std::string> lines = logLines(first);
  ASSERT_EQ(lines.size(), 2u);
  // The message is matched word for word, including the position LUM_CError:297, so a change to
  // the wording or the reported line number has to be made here too.
  EXPECT_TRUE(std::regex_match(
      lines[0], std::regex(kStamp + "ROOT_ERROR 461 \\(th=0x[0-9a-f]+\\) LUM_CError::openLogFile in module "
                                    "LUM_CError:297 -> Attempt to open Error logfile " +
                           second.string() + " buf a file " + first.string() + " is already open")))
      << lines[0];
  EXPECT_NE(lines[1].find("ROOT_ERROR 5 "), std::string::npos);
}

TEST_F(LUM_CErrorTest, ALogThatCannotBeOpenedLeavesNoLogOpen) {
  testsupport::TempDir dir;
  const std::filesystem::path path = dir / "missing-folder" / "Error.log";
  // Only the failure is checked, not its code. The 464 that follows proves that no half-opened log
  // is left behind.
  EXPECT_NE(handler->openLogFile(lumtest::lstr(path.string().c_str()), _T("Marvane"), 0, 0, 0, 0), 0);
  EXPECT_EQ(handler->closeLogFile(), 464);
}

TEST(LUM_CErrorDeathTest, FatalReportsAndAssertionsEndTheProcessWithExitCode1) {
  // In this style gtest starts the test program anew for each death test, which keeps it reliable
  // when other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Flag 0x1000 makes the report fatal. The pattern is searched in standard error, and (.|\n)*
  // lets it span the lines between the heading and the message.
  EXPECT_EXIT(LUM_CError::m_pcErrorHandlerGlb->reportError(_T("f"), 1, _T("C"), _T("m"), 9, 0, _T("broken"), 0x1000),
              testing::ExitedWithCode(1), "Internal Fatal Error(.|\n)*Error \\(9\\) in C::m, f:1");
  // The message quotes the condition as it is written in the source, so the text and spacing of
  // the expression count.
  EXPECT_EXIT(LUM_ASSERT_AT(1 + 1 == 3, _T("LUM/src/CX/portable/LUM_CX"), 7, _T("LUM_CX"), _T("run")),
              testing::ExitedWithCode(1), "Internal Fatal Error(.|\n)*assertion failed: 1 \\+ 1 == 3");
}

TEST(LUM_CErrorDeathTest, AnAssertionInsideAClientStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        RecordingClient client;
        client.onMessage = [] {
          // Index 3 in an empty array fails the array's own bounds assertion, as 3 < 0 is false.
          // Ordinary reports from inside a client are dropped, but this one must still end the
          // process. If it did not, the code after the trace would exit with 0 and the test would
          // fail.
          LUM_CArray<int> empty;
          (void)empty[3];
        };
        LUM_CError::m_pcErrorHandlerGlb->addClient(&client, 0x10);
        LUM_CError::m_pcErrorHandlerGlb->trace(0x10, 2, _T("f"), 1, _T("C"), _T("m"), _T("hello"));
        std::fprintf(stderr, "survived\n");
        std::exit(0);
      },
      testing::ExitedWithCode(1), "assertion failed: index >= 0 && index < m_numberOfElements");
}
