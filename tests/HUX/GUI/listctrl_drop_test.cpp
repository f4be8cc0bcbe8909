// The drop-target list: drags of files and of the private contact format from outside the
// program, through the drop target the owner registers for the list.
#include "HUX_CListCtrl.h"
#include "ListTest.h"
#include "NEB_CDropTarget.h"

using namespace listtest;

namespace {

// What the parent's handler copied out of the drop messages, so that a test can look at it after
// the records are gone. kind starts at -1 and vcardTargets at 99, so the 3 and the 0 that the
// contact test expects can come only from a message that arrived.
struct Received {
  int files = 0, vcards = 0;
  std::vector<int> targets;
  std::vector<std::string> paths;
  HUX_CListCtrl *list = nullptr;
  int kind = -1;
  size_t vcardTargets = 99;
  std::string vcardBytes;
  std::vector<int> selectionDuringSend;
};

// One object lives for the whole program and is shared by the tests, so SetUp has to assign a
// fresh Received before each of them.
Received &received() {
  static Received r;
  return r;
}

class ListDrop : public ListTest {
protected:
  void SetUp() override {
    ListTest::SetUp();
    AfxOleInit();
    received() = Received{};
    parent().onMessage = [this](UINT m, WPARAM wp, LPARAM) -> LRESULT {
      Received &r = received();
      if (m == HUX_CListCtrl::dropFilesMessage()) {
        // wp carries the record's address. The handler copies what it needs and leaves this record
        // alone, unlike the contact record below, which it has to free.
        auto *rec = reinterpret_cast<_LC_DROPFILES *>(wp);
        ++r.files;
        for (INT_PTR i = 0; i < rec->targetItems.GetSize(); ++i) r.targets.push_back(int(rec->targetItems[i]));
        for (INT_PTR i = 0; i < rec->paths.GetSize(); ++i) r.paths.push_back(guitest::u8(rec->paths[i]));
        r.list = rec->list;
        return 0;
      }
      if (m == HUX_CListCtrl::dropVCardMessage()) {
        auto *rec = reinterpret_cast<_LC_DROPVCARD *>(wp);
        ++r.vcards;
        r.kind = rec->listKind;
        r.vcardTargets = size_t(rec->targetItems.GetSize());
        if (rec->medium.tymed == TYMED_HGLOBAL && rec->medium.hGlobal) {
          const char *p = static_cast<const char *>(GlobalLock(rec->medium.hGlobal));
          r.vcardBytes.assign(p, GlobalSize(rec->medium.hGlobal));
          GlobalUnlock(rec->medium.hGlobal);
        }
        // Taken while the message is still being handled, since a look after the drop could not
        // tell what the receiver would have found selected.
        r.selectionDuringSend = selected();
        // The medium lives inside the record, so it is released before the record is deleted.
        ReleaseStgMedium(&rec->medium); // the receiver's
        delete rec;
        return 0;
      }
      return -1;
    };
    // The 3 given here is the listKind that the contact test expects back in its record.
    auto &l = make<HUX_CListCtrl>(NEB_LCS_MULTISELECT, 200, 150, 3);
    addItems({TEXT("zero"), TEXT("one"), TEXT("two"), TEXT("three"), TEXT("four")});
    // Items 0 to 2 are the selection each drag enters with; 3 and 4 stay unselected, so a test can
    // aim at either kind of item.
    for (int i : {0, 1, 2}) l.setItemState(i, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
    // Registered after make, because a drop target needs an existing window. A failure here ends
    // SetUp and the test body is not run.
    ASSERT_TRUE(target.Register(&l));
    uihost::pump();
  }
  void TearDown() override {
    // Revoked before the base class tears down, while the list's window is still there.
    target.Revoke();
    ListTest::TearDown();
  }
  // Paths that are hard to carry: one of 4000 UTF-16 units, far beyond MAX_PATH, one with a line
  // feed and one with a space.
  static std::vector<std::u16string> files() {
    std::u16string longName = u"/tmp/";
    while (longName.size() < 4000) longName += u"Ж\U0001F600x";
    longName.resize(4000);
    // Cutting can split a surrogate pair, and a lone half has no UTF-8 form to compare. With these
    // numbers 5 + 999 * 4 = 4001 units are cut to 4000, which drops just the last x, so the
    // replacement is needed only if the prefix, the pattern or the length changes.
    if ((longName.back() & 0xFC00) == 0xD800) longName.back() = u'y';
    return {longName, u"/tmp/line\nfeed", u"/tmp/a folder"};
  }
  // Registering the same name again gives the same format number, so both sides agree on it
  // through the name alone.
  static UINT privateFormat() { return RegisterClipboardFormat(TEXT("MarvanePrivateMessages")); }
  // Below the items: five rows of 17 from a margin of 5 end at y = 90.
  POINT empty() { return guitest::screenPoint(list->m_hWnd, 190, 140); }
  NEB_CDropTarget target;
};

TEST_F(ListDrop, DraggingShowsTheTargetAndLeavingRestores) {
  IDataObject *data = shell::createDataObject(shell::DragData{files(), {}});
  {
    // The inner block ends the drag before the test gives up its own reference to the data object.
    shell::ExternalDrag drag(data, DROPEFFECT_COPY);
    EXPECT_EQ(drag.enter(textPoint(4), 0), DROPEFFECT_COPY);
    EXPECT_EQ(selected(), (std::vector<int>{4})) << "an unselected item alone";
    EXPECT_EQ(drag.over(textPoint(1), 0), DROPEFFECT_COPY);
    EXPECT_EQ(selected(), (std::vector<int>{0, 1, 2})) << "the selection the drag entered with";
    EXPECT_EQ(drag.over(empty(), 0), DROPEFFECT_NONE);
    EXPECT_EQ(selected(), std::vector<int>{}) << "empty space: no target";
    // The drag leaves from an item outside the old selection, so the check after the block proves
    // a restore and not a selection that was never touched.
    EXPECT_EQ(drag.over(textPoint(3), 0), DROPEFFECT_COPY);
    drag.leave();
  }
  data->Release();
  EXPECT_EQ(selected(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(received().files, 0);
}

TEST_F(ListDrop, FilesDroppedOnAnItemReachTheParentWhole) {
  const auto dropped = files();
  IDataObject *data = shell::createDataObject(shell::DragData{dropped, {}});
  {
    shell::ExternalDrag drag(data, DROPEFFECT_COPY);
    drag.enter(textPoint(3), 0);
    EXPECT_EQ(drag.drop(textPoint(3), 0), DROPEFFECT_COPY);
  }
  data->Release();
  const Received &r = received();
  ASSERT_EQ(r.files, 1);
  EXPECT_EQ(r.targets, (std::vector<int>{3}));
  EXPECT_EQ(r.list, list.get());
  // Fatal, because the loop below indexes three paths.
  ASSERT_EQ(r.paths.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(r.paths[i], win32::toUtf8(dropped[i])) << i;
  EXPECT_EQ(selected(), (std::vector<int>{0, 1, 2})) << "the earlier selection comes back";
}

TEST_F(ListDrop, FilesOnTheSelectionGoToAllOfIt) {
  IDataObject *data = shell::createDataObject(shell::DragData{{u"/tmp/x"}, {}});
  {
    shell::ExternalDrag drag(data, DROPEFFECT_COPY);
    drag.enter(textPoint(2), 0);
    drag.drop(textPoint(2), 0);
  }
  data->Release();
  // Item 2 was already selected, so the drop counts for the whole selection, where a drop on item
  // 3 above reached item 3 alone.
  EXPECT_EQ(received().targets, (std::vector<int>{0, 1, 2}));
}

TEST_F(ListDrop, ThePrivateFormatGoesToTheReceiverWithTheTargetSelected) {
  shell::DragData d;
  d.formats[privateFormat()] = {'v', 'c', 'a', 'r', 'd'};
  IDataObject *data = shell::createDataObject(d);
  {
    shell::ExternalDrag drag(data, DROPEFFECT_COPY);
    EXPECT_EQ(drag.enter(textPoint(4), 0), DROPEFFECT_COPY);
    drag.drop(textPoint(4), 0);
  }
  data->Release();
  const Received &r = received();
  ASSERT_EQ(r.vcards, 1);
  EXPECT_EQ(r.kind, 3);
  // The record names no targets: the receiver is expected to read them from the list's selection,
  // which is why the list must still show item 4 during the message.
  EXPECT_EQ(r.vcardTargets, 0u);
  // GlobalSize may report more than the five bytes that were stored, so only the beginning is
  // compared.
  EXPECT_EQ(r.vcardBytes.substr(0, 5), "vcard");
  EXPECT_EQ(r.selectionDuringSend, (std::vector<int>{4}));
  EXPECT_EQ(selected(), (std::vector<int>{4})) << "the drop target stays selected";
  EXPECT_EQ(r.files, 0);
}

TEST_F(ListDrop, OtherDataAndOtherWindowsAreRefused) {
  shell::DragData d;
  d.formats[RegisterClipboardFormat(TEXT("Some Other Format"))] = {'x'};
  IDataObject *data = shell::createDataObject(d);
  {
    shell::ExternalDrag drag(data, DROPEFFECT_COPY);
    EXPECT_EQ(drag.enter(textPoint(4), 0), DROPEFFECT_NONE);
    EXPECT_EQ(drag.drop(textPoint(4), 0), DROPEFFECT_NONE);
  }
  data->Release();
  EXPECT_EQ(selected(), (std::vector<int>{0, 1, 2}));
  // a plain list under the same drop target refuses files
  NEB_CListCtrl plain;
  ASSERT_TRUE(plain.Create(0, WS_CHILD | WS_VISIBLE, RECT{300, 10, 400, 100}, CWnd::FromHandle(host), 5));
  plain.insertItemText(0, TEXT("x"), -1);
  NEB_CDropTarget other;
  ASSERT_TRUE(other.Register(&plain));
  IDataObject *fileData = shell::createDataObject(shell::DragData{{u"/tmp/x"}, {}});
  {
    shell::ExternalDrag drag(fileData, DROPEFFECT_COPY);
    EXPECT_EQ(drag.enter(guitest::screenPoint(plain.m_hWnd, 10, 10), 0), DROPEFFECT_NONE);
    EXPECT_EQ(drag.drop(guitest::screenPoint(plain.m_hWnd, 10, 10), 0), DROPEFFECT_NONE);
  }
  fileData->Release();
  other.Revoke();
  EXPECT_EQ(received().files + received().vcards, 0);
}

TEST_F(ListDrop, AContactRecordWithoutAParentIsFreed) {
  HUX_CListCtrl orphan(2);
  // Without a parent nobody can take over the record and free it, so that is left to onDrop, which
  // reports failure.
  ASSERT_TRUE(orphan.Create(0, WS_POPUP, RECT{0, 0, 100, 100}, nullptr, 0));
  shell::DragData d;
  d.formats[privateFormat()] = {'v'};
  COleDataObject object;
  // Attach takes over the reference by default, so this test does not call Release.
  object.Attach(shell::createDataObject(d));
  EXPECT_FALSE(orphan.onDrop(&object, DROPEFFECT_COPY, CPoint(1, 1)));
  EXPECT_EQ(received().vcards, 0); // and the sanitizer build sees no leak
}

} // namespace
