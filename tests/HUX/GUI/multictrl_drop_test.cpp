// The drop-target tree: drags of files and of the private contact format from outside the
// program, through the drop target the owner registers for the tree.
#include "HUX_CMultiCtrl.h"
#include "MultiTest.h"
#include "NEB_CDropTarget.h"

using namespace multitest;

namespace {

// Takes an outside drag over a multi-select tree and checks which items are shown as selected,
// which messages reach the parent and which selection is left at the end. MultiDrop builds the
// tree with two of its three children selected and registers the drop target. Its parent handler
// copies the contents of a delivered message into one shared record, and a test reads that record
// after its drag object has gone out of scope.
struct TreeReceived {
  int files = 0, vcards = 0, kind = -1;
  std::vector<int> targets;
  std::vector<std::string> paths;
  // Starts at 99 so that the expected count of 0 can only come from a received message, not from
  // the default.
  size_t vcardTargets = 99;
  std::vector<int> selectionDuringSend;
};

TreeReceived &treeReceived() {
  static TreeReceived r;
  return r;
}

class MultiDrop : public MultiTest {
protected:
  void SetUp() override {
    MultiTest::SetUp();
    AfxOleInit();
    // The record is a static that outlives a test, so counts from the test before would otherwise
    // add up here.
    treeReceived() = TreeReceived{};
    parent().onMessage = [this](UINT m, WPARAM wp, LPARAM) -> LRESULT {
      TreeReceived &r = treeReceived();
      if (m == HUX_CMultiCtrl::dropFilesMessage()) {
        auto *rec = reinterpret_cast<_MC_DROPFILES *>(wp);
        ++r.files;
        for (INT_PTR i = 0; i < rec->targets.GetSize(); ++i) r.targets.push_back(int(rec->targets[i]));
        for (INT_PTR i = 0; i < rec->files.GetSize(); ++i) r.paths.push_back(guitest::u8(rec->files[i]));
        return 0;
      }
      if (m == RegisterWindowMessage(TEXT("WM_HUX_DROPVCARD"))) {
        auto *rec = reinterpret_cast<_MC_DROPVCARD *>(wp);
        ++r.vcards;
        r.kind = rec->kind;
        r.vcardTargets = size_t(rec->targets.GetSize());
        // Read while the message is still being handled, because the selection may differ once the
        // drop has ended, as it does for files.
        r.selectionDuringSend = selected();
        // For this message the handler releases the medium and deletes the record, so everything
        // needed from it has to be copied before this point.
        ReleaseStgMedium(&rec->medium);
        delete rec;
        return 0;
      }
      return -1;
    };
    make<HUX_CMultiCtrl>(NEB_MCS_MULTISELECT, 240, 200, 1);
    p = add(TEXT("people"));
    a = add(TEXT("anna"), p);
    b = add(TEXT("bert"), p);
    c = add(TEXT("cleo"), p);
    tree->expand(p, 0);
    for (int h : {a, b}) setState(h, NEB_MCIS_SELECTED, NEB_MCIS_SELECTED);
    ASSERT_TRUE(target.Register(tree.get()));
    uihost::pump();
  }
  void TearDown() override {
    // Revoked before the base class tears down, so the tree that the target was registered with is
    // still there.
    target.Revoke();
    MultiTest::TearDown();
  }
  POINT empty() { return guitest::screenPoint(tree->m_hWnd, 200, 180); }
  NEB_CDropTarget target;
  int p = 0, a = 0, b = 0, c = 0;
};

// The highlight follows the selection the drag came in with, {a, b}. Over c, which is outside it,
// c alone is selected; over b, which belongs to it, a and b both come back; over empty space
// nothing is selected and the effect is none.
TEST_F(MultiDrop, OverTheSelectionAllOfItElsewhereOneAndLeavingRestores) {
  IDataObject *data = shell::createDataObject(shell::DragData{{u"/tmp/x"}, {}});
  {
    shell::ExternalDrag drag(data, DROPEFFECT_COPY);
    EXPECT_EQ(drag.enter(textPoint(c), 0), DROPEFFECT_COPY);
    EXPECT_EQ(selected(), (std::vector<int>{c}));
    EXPECT_EQ(drag.over(textPoint(b), 0), DROPEFFECT_COPY);
    EXPECT_EQ(selected(), (std::vector<int>{a, b}));
    EXPECT_EQ(drag.over(empty(), 0), DROPEFFECT_NONE);
    EXPECT_EQ(selected(), std::vector<int>{});
    drag.leave();
  }
  data->Release();
  EXPECT_EQ(selected(), (std::vector<int>{a, b})) << "exactly the selection the drag entered with";
}

// The names include a space and a line feed, so a path that was split or trimmed on the way would
// show up in the comparison.
TEST_F(MultiDrop, ThreeFilesOnAnUnselectedItem) {
  const std::vector<std::u16string> files{u"/tmp/one.txt", u"/tmp/a folder", u"/tmp/line\nfeed"};
  IDataObject *data = shell::createDataObject(shell::DragData{files, {}});
  {
    shell::ExternalDrag drag(data, DROPEFFECT_COPY);
    drag.enter(textPoint(c), 0);
    EXPECT_EQ(drag.drop(textPoint(c), 0), DROPEFFECT_COPY);
  }
  data->Release();
  const TreeReceived &r = treeReceived();
  ASSERT_EQ(r.files, 1);
  EXPECT_EQ(r.targets, (std::vector<int>{c}));
  ASSERT_EQ(r.paths.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(r.paths[i], win32::toUtf8(files[i]));
  EXPECT_EQ(selected(), (std::vector<int>{a, b})) << "the earlier selection comes back";
}

// Unlike a file drop, this one arrives with an empty target list. The receiver finds the item
// through the selection, which is c during the message and stays c afterwards.
TEST_F(MultiDrop, ThePrivateFormatKeepsTheSelection) {
  shell::DragData d;
  d.formats[RegisterClipboardFormat(TEXT("MarvanePrivateMessages"))] = {'v'};
  IDataObject *data = shell::createDataObject(d);
  {
    shell::ExternalDrag drag(data, DROPEFFECT_COPY);
    drag.enter(textPoint(c), 0);
    drag.drop(textPoint(c), 0);
  }
  data->Release();
  const TreeReceived &r = treeReceived();
  ASSERT_EQ(r.vcards, 1);
  EXPECT_EQ(r.kind, 1);
  EXPECT_EQ(r.vcardTargets, 0u);
  EXPECT_EQ(r.selectionDuringSend, (std::vector<int>{c}));
  EXPECT_EQ(selected(), (std::vector<int>{c}));
}

// With neither files nor the private format in the data, entering c leaves {a, b} selected, and
// the drop sends neither message.
TEST_F(MultiDrop, OtherDataIsRefused) {
  shell::DragData d;
  d.formats[RegisterClipboardFormat(TEXT("Some Other Format"))] = {'x'};
  IDataObject *data = shell::createDataObject(d);
  {
    shell::ExternalDrag drag(data, DROPEFFECT_COPY);
    EXPECT_EQ(drag.enter(textPoint(c), 0), DROPEFFECT_NONE);
    EXPECT_EQ(drag.drop(textPoint(c), 0), DROPEFFECT_NONE);
  }
  data->Release();
  EXPECT_EQ(selected(), (std::vector<int>{a, b}));
  EXPECT_EQ(treeReceived().files + treeReceived().vcards, 0);
}

} // namespace
