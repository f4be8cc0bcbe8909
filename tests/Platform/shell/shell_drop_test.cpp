// Drops from outside the program: files reaching a window that accepts them (WM_DROPFILES)
// and a registered drop target (enter, over, drop, effects), private formats as streams,
// formats nobody takes, and names read into short buffers.
#include "ShellTest.h"
#include "afxole.h"
#include "shellapi.h"

#include <cstring>
#include <iterator>

namespace {

struct Dropped {
  std::vector<std::string> files;
  std::vector<UINT> lengths;
  POINT pt{};
  BOOL client = FALSE;
  int count = 0;
};
Dropped &dropped() {
  static Dropped d;
  return d;
}

LRESULT acceptProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_DROPFILES) {
    auto drop = reinterpret_cast<HDROP>(wp);
    Dropped &d = dropped();
    ++d.count;
    UINT n = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
      UINT len = DragQueryFile(drop, i, nullptr, 0);
      std::vector<TCHAR> buf(len + 1);
      EXPECT_EQ(len, DragQueryFile(drop, i, buf.data(), len + 1));
      d.lengths.push_back(len);
      d.files.push_back(fromT(buf.data()));
    }
    d.client = DragQueryPoint(drop, &d.pt);
    DragFinish(drop);
    return 0;
  }
  return DefWindowProc(h, m, wp, lp);
}

const TCHAR *windowClass() {
  static bool registered = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = acceptProc;
    wc.lpszClassName = TEXT("ShellDropTestWindow");
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    return RegisterClass(&wc) != 0;
  }();
  (void)registered;
  return TEXT("ShellDropTestWindow");
}

// A drop target that takes files and one private format and records what it hears.
class RecordingTarget : public COleDropTarget {
public:
  explicit RecordingTarget(UINT privateFormat) : privateFormat_(privateFormat) {}
  std::vector<std::string> events;
  std::vector<std::string> files;
  std::string privateBytes;

  DROPEFFECT OnDragEnter(CWnd *, COleDataObject *data, DWORD, CPoint pt) override {
    events.push_back("enter " + where(pt));
    return effectFor(data);
  }
  DROPEFFECT OnDragOver(CWnd *, COleDataObject *data, DWORD, CPoint pt) override {
    events.push_back("over " + where(pt));
    return effectFor(data);
  }
  void OnDragLeave(CWnd *) override { events.push_back("leave"); }
  BOOL OnDrop(CWnd *, COleDataObject *data, DROPEFFECT effect, CPoint pt) override {
    events.push_back("drop " + where(pt) + " effect " + std::to_string(effect));
    if (data->IsDataAvailable(CF_HDROP)) {
      STGMEDIUM m{};
      if (!data->GetData(CF_HDROP, &m)) return FALSE;
      std::vector<std::u16string> names;
      EXPECT_TRUE(shell::dropFiles(static_cast<HDROP>(m.hGlobal), names));
      for (auto &n : names) files.push_back(win32::toUtf8(n));
      ReleaseStgMedium(&m);
      return TRUE;
    }
    FORMATETC f{CLIPFORMAT(privateFormat_), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
    STGMEDIUM m{};
    if (!data->GetData(CLIPFORMAT(privateFormat_), &m, &f) || m.tymed != TYMED_ISTREAM) return FALSE;
    STATSTG st{};
    EXPECT_EQ(S_OK, m.pstm->Stat(&st, STATFLAG_NONAME));
    privateBytes.resize(size_t(st.cbSize.QuadPart));
    ULONG read = 0;
    EXPECT_EQ(S_OK, m.pstm->Read(privateBytes.data(), ULONG(privateBytes.size()), &read));
    EXPECT_EQ(privateBytes.size(), read);
    ReleaseStgMedium(&m);
    return TRUE;
  }

private:
  DROPEFFECT effectFor(COleDataObject *data) {
    return data->IsDataAvailable(CF_HDROP) || data->IsDataAvailable(CLIPFORMAT(privateFormat_)) ? DROPEFFECT_COPY
                                                                                                 : DROPEFFECT_NONE;
  }
  static std::string where(CPoint pt) { return std::to_string(pt.x) + "," + std::to_string(pt.y); }
  UINT privateFormat_;
};

class DropTest : public uitest::UiTest {
protected:
  void SetUp() override {
    dropped() = Dropped();
    top = CreateWindowEx(0, windowClass(), TEXT("Drops"), WS_POPUP | WS_VISIBLE, 10, 10, 200, 120, nullptr, nullptr,
                         nullptr, nullptr);
    targetWnd = CreateWindowEx(0, windowClass(), TEXT(""), WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, top, nullptr,
                               nullptr, nullptr);
    filesWnd = CreateWindowEx(0, windowClass(), TEXT(""), WS_CHILD | WS_VISIBLE, 100, 0, 100, 100, top, nullptr,
                              nullptr, nullptr);
    DragAcceptFiles(filesWnd, TRUE);
    uihost::pump();
  }
  POINT screen(HWND h, int x, int y) {
    POINT p{x, y};
    ClientToScreen(h, &p);
    return p;
  }
  // A long name (4,000 characters, some of them outside the first plane), one with a line
  // feed and one with blanks.
  static std::vector<std::u16string> threeFiles() {
    std::u16string longName = u"/tmp/";
    while (longName.size() < 4000) longName += u"Ж\U0001F600x";
    longName.resize(4000);
    if ((longName.back() & 0xFC00) == 0xD800) longName.back() = u'y';
    return {longName, u"/tmp/line\nfeed", u"/tmp/with blanks.txt"};
  }
  HWND top = nullptr, targetWnd = nullptr, filesWnd = nullptr;
};

TEST_F(DropTest, FilesReachAWindowThatAcceptsThemWhole) {
  auto files = threeFiles();
  IDataObject *data = shell::createDataObject(shell::DragData{files, {}});
  {
    shell::ExternalDrag drag(data, DROPEFFECT_COPY | DROPEFFECT_MOVE);
    EXPECT_EQ(DROPEFFECT_COPY, drag.enter(screen(filesWnd, 5, 5), 0));
    EXPECT_EQ(DROPEFFECT_COPY, drag.over(screen(filesWnd, 20, 30), 0));
    EXPECT_EQ(DROPEFFECT_COPY, drag.drop(screen(filesWnd, 20, 30), 0));
  }
  data->Release();
  uihost::pump();
  Dropped &d = dropped();
  ASSERT_EQ(1, d.count);
  ASSERT_EQ(3u, d.files.size());
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(win32::toUtf8(files[i]), d.files[i]) << i;
#ifdef UNICODE
  EXPECT_EQ(4000u, d.lengths[0]); // the length asked is the whole name, far past MAX_PATH
#else
  EXPECT_EQ(win32::toUtf8(files[0]).size(), d.lengths[0]);
#endif
  EXPECT_TRUE(d.client);
  EXPECT_EQ(20, d.pt.x);
  EXPECT_EQ(30, d.pt.y);
}

TEST_F(DropTest, ADropTargetHearsEnterOverDropWithClientPoints) {
  UINT contact = RegisterClipboardFormat(TEXT("Marvane Drop Contact"));
  RecordingTarget target(contact);
  ASSERT_TRUE(target.Register(CWnd::FromHandle(targetWnd)));
  EXPECT_FALSE(target.Register(CWnd::FromHandle(targetWnd))); // one window per target
  auto files = threeFiles();
  IDataObject *data = shell::createDataObject(shell::DragData{files, {}});
  {
    shell::ExternalDrag drag(data, DROPEFFECT_COPY | DROPEFFECT_MOVE);
    EXPECT_EQ(DROPEFFECT_COPY, drag.enter(screen(targetWnd, 10, 10), 0));
    EXPECT_EQ(DROPEFFECT_COPY, drag.over(screen(targetWnd, 40, 50), 0));
    EXPECT_EQ(DROPEFFECT_COPY, drag.drop(screen(targetWnd, 41, 51), 0));
  }
  data->Release();
  // the class layer asks the target's effect at the drop point before it drops
  EXPECT_EQ((std::vector<std::string>{"enter 10,10", "over 40,50", "over 41,51", "drop 41,51 effect 1"}),
            target.events);
  ASSERT_EQ(3u, target.files.size());
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(win32::toUtf8(files[i]), target.files[i]);
  EXPECT_EQ(0, dropped().count); // the target's window is not one that accepts files
}

TEST_F(DropTest, PrivateFormatArrivesAsAStreamAndUnknownFormatsAreRefused) {
  UINT contact = RegisterClipboardFormat(TEXT("Marvane Drop Contact"));
  UINT other = RegisterClipboardFormat(TEXT("Somebody Else's Format"));
  RecordingTarget target(contact);
  ASSERT_TRUE(target.Register(CWnd::FromHandle(targetWnd)));
  std::vector<BYTE> record(700);
  for (size_t i = 0; i < record.size(); ++i) record[i] = BYTE(i * 7);
  {
    IDataObject *data = shell::createDataObject(shell::DragData{{}, {{contact, record}}});
    shell::ExternalDrag drag(data, DROPEFFECT_COPY);
    EXPECT_EQ(DROPEFFECT_COPY, drag.enter(screen(targetWnd, 5, 5), 0));
    EXPECT_EQ(DROPEFFECT_COPY, drag.drop(screen(targetWnd, 5, 5), 0));
    data->Release();
  }
  EXPECT_EQ(std::string(record.begin(), record.end()), target.privateBytes);

  target.events.clear();
  {
    IDataObject *data = shell::createDataObject(shell::DragData{{}, {{other, {1, 2, 3}}}});
    shell::ExternalDrag drag(data, DROPEFFECT_COPY | DROPEFFECT_MOVE);
    EXPECT_EQ(DROPEFFECT_NONE, drag.enter(screen(targetWnd, 5, 5), 0));
    EXPECT_EQ(DROPEFFECT_NONE, drag.over(screen(targetWnd, 6, 6), 0));
    EXPECT_EQ(DROPEFFECT_NONE, drag.drop(screen(targetWnd, 6, 6), 0)); // refused: it leaves
    EXPECT_EQ(DROPEFFECT_NONE, drag.enter(screen(targetWnd, 5, 5), 0));
    // over a window that accepts files, a drag without files is refused too
    EXPECT_EQ(DROPEFFECT_NONE, drag.over(screen(filesWnd, 6, 6), 0));
    EXPECT_EQ(DROPEFFECT_NONE, drag.drop(screen(filesWnd, 6, 6), 0));
    data->Release();
  }
  // leaving the target for the other window tells it; nothing was dropped anywhere
  EXPECT_EQ((std::vector<std::string>{"enter 5,5", "over 6,6", "leave", "enter 5,5", "leave"}), target.events);
  uihost::pump();
  EXPECT_EQ(0, dropped().count);
}

TEST_F(DropTest, ARevokedOrDestroyedTargetHearsNothing) {
  UINT contact = RegisterClipboardFormat(TEXT("Marvane Drop Contact"));
  auto *target = new RecordingTarget(contact);
  ASSERT_TRUE(target->Register(CWnd::FromHandle(targetWnd)));
  target->Revoke();
  IDataObject *data = shell::createDataObject(shell::DragData{{u"/tmp/x"}, {}});
  {
    shell::ExternalDrag drag(data, DROPEFFECT_COPY);
    EXPECT_EQ(DROPEFFECT_NONE, drag.drop(screen(targetWnd, 5, 5), 0));
  }
  EXPECT_TRUE(target->events.empty());
  ASSERT_TRUE(target->Register(CWnd::FromHandle(targetWnd)));
  DestroyWindow(targetWnd);
  delete target; // the window is gone first: its target goes without a trace
  {
    shell::ExternalDrag drag(data, DROPEFFECT_COPY);
    EXPECT_EQ(DROPEFFECT_NONE, drag.drop(screen(top, 5, 5), 0));
  }
  data->Release();
}

TEST(DragQueryFileTest, ShortBuffersCutOnAWholeCharacterAndTerminate) {
  HDROP drop = shell::makeDrop({u"ab\U0001F600cd", u"Жx"}, POINT{3, 4}, true);
  struct Case {
    UINT index, size;
    std::u16string wide;
    std::string narrow;
  } cases[] = {
      {0, 3, u"ab", "ab"},                         // the pair (or its four bytes) does not fit: cut before it
      {0, 4, u"ab", "ab"},                         // narrow: three of its four bytes would fit
      {0, 5, u"ab\U0001F600", "ab"},               // wide: the pair fits whole
      {0, 7, u"ab\U0001F600cd", "ab\U0001F600"},   // narrow: six bytes and the terminator
      {0, 100, u"ab\U0001F600cd", "ab\U0001F600cd"},
      {1, 2, u"Ж", ""},                            // narrow: Ж takes two bytes
      {1, 1, u"", ""},
      {2, 10, u"", ""},                            // no such file
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << "/" << c.size);
    char16_t wbuf[100];
    std::memset(wbuf, 0x55, sizeof wbuf);
    UINT wn = DragQueryFileW(drop, c.index, reinterpret_cast<LPWSTR>(wbuf), c.size);
    if (c.index < 2) {
      EXPECT_EQ(c.wide, std::u16string(wbuf));
      EXPECT_EQ(c.wide.size(), wn);
    } else {
      EXPECT_EQ(0u, wn);
    }
    char abuf[100];
    std::memset(abuf, 0x55, sizeof abuf);
    UINT an = DragQueryFileA(drop, c.index, abuf, c.size);
    if (c.index < 2) {
      EXPECT_EQ(c.narrow, std::string(abuf));
      EXPECT_EQ(c.narrow.size(), an);
    }
  }
  EXPECT_EQ(6u, DragQueryFileW(drop, 0, nullptr, 0)); // lengths: UTF-16 units, UTF-8 bytes
  EXPECT_EQ(8u, DragQueryFileA(drop, 0, nullptr, 0));
  EXPECT_EQ(3u, DragQueryFileA(drop, 1, nullptr, 0));
  POINT pt{};
  EXPECT_FALSE(DragQueryPoint(drop, &pt)); // dropped on the non-client area
  EXPECT_EQ(3, pt.x);
  EXPECT_EQ(4, pt.y);
  DragFinish(drop);
}

// The names are read from the block once and kept with it: every kind of question gets the
// same answer in any order and as often as it is asked, a block rewritten under a new header is
// read anew, a block made where a freed one stood never answers with the old one's names, and
// memory from elsewhere (no size known) is still read.
TEST(DragQueryFileTest, TheContractHoldsForEveryQuestionInAnyOrder) {
  const std::vector<std::u16string> names = {u"/tmp/a", u"/tmp/\U0001F600.txt", u"/tmp/\u0416"};
  struct Question {
    UINT index, size; // size 0 with a null buffer: the length alone
    UINT wideAnswer, narrowAnswer;
    std::u16string wide;
    std::string narrow;
  } questions[] = {
      {0xFFFFFFFFu, 0, 3, 3, u"", ""},                     // the count
      {0, 0, 6, 6, u"", ""},                               // lengths without the terminator
      {1, 0, 11, 13, u"", ""},                             // 16-bit units; UTF-8 bytes
      {2, 0, 6, 7, u"", ""},
      {0, 100, 6, 6, u"/tmp/a", "/tmp/a"},                 // whole
      {1, 100, 11, 13, u"/tmp/\U0001F600.txt", "/tmp/\U0001F600.txt"},
      {1, 7, 5, 5, u"/tmp/", "/tmp/"},                     // cut before the pair, or its bytes
      {1, 8, 7, 5, u"/tmp/\U0001F600", "/tmp/"},
      {1, 10, 9, 9, u"/tmp/\U0001F600.t", "/tmp/\U0001F600"},
      {2, 7, 6, 5, u"/tmp/\u0416", "/tmp/"},
      {0, 1, 0, 0, u"", ""},                               // room for the terminator alone
      {3, 100, 0, 0, u"", ""},                             // no such file
      {0xFFFFFFFEu, 100, 0, 0, u"", ""},
  };
  auto ask = [](HDROP drop, const Question &q) {
    SCOPED_TRACE(testing::Message() << "file " << q.index << ", room " << q.size);
    char16_t wide[100];
    char narrow[100];
    std::memset(wide, 0x55, sizeof wide);
    std::memset(narrow, 0x55, sizeof narrow);
    const bool lengthOnly = q.size == 0;
    EXPECT_EQ(q.wideAnswer, DragQueryFileW(drop, q.index, lengthOnly ? nullptr : reinterpret_cast<LPWSTR>(wide), q.size));
    EXPECT_EQ(q.narrowAnswer, DragQueryFileA(drop, q.index, lengthOnly ? nullptr : narrow, q.size));
    if (!lengthOnly && q.index < 3) {
      EXPECT_EQ(q.wide, std::u16string(wide));
      EXPECT_EQ(q.narrow, std::string(narrow));
    }
  };
  HDROP drop = shell::makeDrop(names, POINT{1, 2}, false);
  for (const Question &q : questions) ask(drop, q);
  for (size_t i = std::size(questions); i-- > 0;) ask(drop, questions[i]);

  // the same block under a new header: its names from a later start, then read as narrow text
  auto *header = reinterpret_cast<DROPFILES *>(drop);
  header->pFiles += (names[0].size() + 1) * sizeof(char16_t);
  EXPECT_EQ(2u, DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0));
  EXPECT_EQ(11u, DragQueryFileW(drop, 0, nullptr, 0));
  header->pFiles -= (names[0].size() + 1) * sizeof(char16_t);
  header->fWide = FALSE;
  char narrow[8] = {};
  EXPECT_EQ(1u, DragQueryFileA(drop, 0, narrow, sizeof narrow)); // "/" then a zero byte: UTF-16 read as bytes
  EXPECT_STREQ("/", narrow);
  DragFinish(drop);

  // drops made and freed one after another, often at the same address
  for (int round = 0; round < 20; ++round) {
    const std::u16string name = u"/tmp/round-" + std::u16string(size_t(round % 3 + 1), u'x');
    HDROP next = shell::makeDrop({name}, POINT{0, 0}, false);
    char16_t got[64] = {};
    EXPECT_EQ(name.size(), DragQueryFileW(next, 0, reinterpret_cast<LPWSTR>(got), 64));
    EXPECT_EQ(name, std::u16string(got)) << "round " << round;
    DragFinish(next);
  }

  // a block that did not come from GlobalAlloc
  struct Block {
    DROPFILES header;
    char16_t names[6];
  } outside{};
  outside.header.pFiles = sizeof(DROPFILES);
  outside.header.fWide = TRUE;
  std::memcpy(outside.names, u"ab\0c\0", 5 * sizeof(char16_t));
  const auto foreign = reinterpret_cast<HDROP>(&outside);
  EXPECT_EQ(2u, DragQueryFileW(foreign, 0xFFFFFFFF, nullptr, 0));
  EXPECT_EQ(1u, DragQueryFileW(foreign, 1, nullptr, 0));
  outside.names[2] = u'z';
  EXPECT_EQ(4u, DragQueryFileW(foreign, 0, nullptr, 0)) << "memory from elsewhere is read each time";
}

TEST(DragQueryFileTest, DamagedBlocksGiveNoNames) {
  // names running off the end of the block, and an offset past it
  struct Block {
    DROPFILES header;
    char16_t names[4];
  };
  auto *b = static_cast<Block *>(GlobalAlloc(GPTR, sizeof(Block)));
  b->header.pFiles = sizeof(DROPFILES);
  b->header.fWide = TRUE;
  b->names[0] = u'a';
  b->names[1] = u'b';
  b->names[2] = u'c';
  b->names[3] = u'd';
  auto drop = reinterpret_cast<HDROP>(b);
  EXPECT_EQ(0u, DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0));
  b->header.pFiles = 4096;
  EXPECT_EQ(0u, DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0));
  b->header.pFiles = sizeof(DROPFILES);
  b->names[1] = 0;
  b->names[2] = 0;
  EXPECT_EQ(1u, DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0));
  DragFinish(drop);
}

} // namespace
