// The registered messages of the main window: files and contacts dropped on its lists reach
// the peers through the real services (what the fake middleware saw), the log-off notice, the
// support file's result, the longest room name and the power event.
#include "MainWindowFixture.h"
#include "MainWindowPeers.h"
#include "GSI_Records.h"
#include "LUM_CError.h"
#include "LUM_CErrorClient.h"
#include "TempDir.h"

#include <algorithm>
#include <fstream>

using maintest::Box;
using maintest::MainWindowFixture;
using maintest::PeersFixture;

namespace {

using Texts = std::vector<std::string>;

class Messages : public PeersFixture {
protected:
  // A file in the test's folder.
  CString file(const std::string &name) {
    std::ofstream(m_folder / name) << "content of " << name;
    return CString((m_folder / name).string().c_str());
  }
  mmstest::PeerInfo named(const char *name, int status = LUM_MMS_EUserStatus_ONLINE) {
    mmstest::PeerInfo info;
    info.friendly = name;
    info.status = status;
    info.sharedFiles = info.printerSharing = info.internetShared = false;
    return info;
  }
  LUM_VREN_HUid known(const mmstest::PeerInfo &info) {
    LUM_VREN_HUid huid = peer(info);
    EXPECT_NE(0, waitForRow(huid));
    return huid;
  }
  // What the peers were offered or sent since the last call: "offer <users>", "<service> <user>".
  Texts traffic() {
    pump();
    Texts seen;
    std::vector<testsupport::FakeMiddleware::Offer> offers = m_fake->offers();
    for (size_t i = m_offersSeen; i < offers.size(); ++i) {
      // A put into a peer's shared folder names the folder in the offer's header.
      const auto &header = offers[i].header;
      const bool intoFolder = std::find(header.begin(), header.end(), '\\') != header.end();
      std::string line = intoFolder ? "put" : "offer";
      for (LUM_VREN_HUid user : offers[i].users)
        line += " " + std::to_string(user);
      seen.push_back(line);
    }
    m_offersSeen = offers.size();
    for (const auto &sent : m_fake->sent())
      if (sent.destination == LUM_VREN_EServiceIds_FTS || sent.destination == LUM_VREN_EServiceIds_PSS)
        seen.push_back((sent.destination == LUM_VREN_EServiceIds_FTS ? "fts " : "pss ") + std::to_string(sent.huid));
    m_fake->clearSent();
    return seen;
  }
  void dropOnList(HUX_CListCtrl *list, std::vector<int> rows, const std::vector<CString> &files) {
    _LC_DROPFILES drop;
    drop.list = list;
    for (int row : rows)
      drop.targetItems.Add(UINT(row));
    for (const CString &path : files)
      drop.paths.Add(path);
    m_window->SendMessage(HUX_CListCtrl::dropFilesMessage(), reinterpret_cast<WPARAM>(&drop), 0);
  }
  void dropOnTree(std::vector<int> rows, const std::vector<CString> &files) {
    _MC_DROPFILES drop;
    for (int row : rows)
      drop.targets.Add(UINT(row));
    for (const CString &path : files)
      drop.files.Add(path);
    m_window->SendMessage(HUX_CMultiCtrl::dropFilesMessage(), reinterpret_cast<WPARAM>(&drop), 0);
  }
  int child(int row, const char *text) {
    for (int c = tree().getNextItem(2, row); c != 0; c = tree().getNextItem(0, c))
      if (std::string(tree().item(c)->text) == text)
        return c;
    return 0;
  }

  testsupport::TempDir m_folder;
  size_t m_offersSeen = 0;
};

// Files dropped on the group side go to the members who can take them now; on the tree's
// "Shared Printer" row only printable files, at most five; on "Shared Folder" into the root of
// the peer's shared folder; on a resource row nowhere.
TEST_F(Messages, DroppedFilesReachTheUsersTheDropNames) {
  ASSERT_TRUE(startClean());
  LUM_VREN_HUid away = known(named("Away", LUM_MMS_EUserStatus_AWAY));
  LUM_VREN_HUid busy = known(named("Busy", LUM_MMS_EUserStatus_DND));
  LUM_VREN_HUid here = known(named("Here"));
  LUM_VREN_HUid gone = known(named("Gone"));
  m_window->createGroup("Absent", false);
  m_window->createGroup("Pair", false);
  for (LUM_VREN_HUid huid : {away, busy})
    m_engine->addMember("Absent", UINT(huid));
  for (LUM_VREN_HUid huid : {here, gone})
    m_engine->addMember("Pair", UINT(huid));
  leave(gone);
  ASSERT_TRUE(waitForUser(gone, LUM_MMS_EUserStatus_OFFLINE));
  traffic();
  const CString text = file("a.txt");

  // The group row of a group whose members are away or busy.
  HUX_CListCtrl *groups = m_window->groupList();
  dropOnList(groups, {m_window->findGroupRow("Absent")}, {text});
  EXPECT_EQ(Texts{}, traffic());
  // Two member rows, one of an offline user.
  m_window->selectGroup("Pair");
  HUX_CListCtrl *members = m_window->memberList();
  ASSERT_EQ(2, members->getItemCount());
  dropOnList(members, {m_window->findMemberRow(int(gone)), m_window->findMemberRow(int(here))}, {text});
  EXPECT_TRUE(pumpUntil([&] { return !m_fake->offers().empty(); }));
  EXPECT_EQ((Texts{"offer " + std::to_string(here)}), traffic());
  // No sending list or no target: nothing.
  dropOnList(nullptr, {0}, {text});
  dropOnList(members, {}, {text});
  EXPECT_EQ(Texts{}, traffic());

  // The tree: a printer sharer with a web page.
  mmstest::PeerInfo printing = named("Printer");
  printing.printerSharing = printing.sharedFiles = true;
  LUM_VREN_HUid printer = known(printing);
  int row = m_window->findUserRow(int(printer));
  CList<CString, LPCTSTR> types;
  m_engine->getPrintableFileTypes(types);
  ASSERT_FALSE(types.IsEmpty());
  const std::string printable = std::string(types.GetHead());
  std::vector<CString> six;
  for (int i = 0; i < 6; ++i)
    six.push_back(file("p" + std::to_string(i) + printable));
  clearBoxes();
  dropOnTree({child(row, "Shared Printer")}, six);
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ("Printer Sharing", boxes()[0].caption);
  EXPECT_EQ("Cannot print more than 5 files at a time.", boxes()[0].text);
  EXPECT_EQ(Texts{}, traffic());
  // Five printable files and one that is not: the five are printed.
  six.back() = file("notes.unprintable");
  clearBoxes();
  dropOnTree({child(row, "Shared Printer")}, six);
  EXPECT_EQ(1u, boxes().size()) << "the file that cannot be printed is named";
  EXPECT_TRUE(pumpUntil([&] { return !m_fake->sentTo(printer).empty(); }));
  EXPECT_EQ((Texts{"pss " + std::to_string(printer)}), traffic());

  dropOnTree({child(row, "Shared Folder")}, {text});
  EXPECT_TRUE(pumpUntil([&] { return m_fake->offers().size() > m_offersSeen; }));
  EXPECT_EQ((Texts{"put " + std::to_string(printer)}), traffic());

  // A user row sends the files; the user's resource row does nothing.
  dropOnTree({row}, {text});
  EXPECT_TRUE(pumpUntil([&] { return m_fake->offers().size() > m_offersSeen; }));
  EXPECT_EQ((Texts{"offer " + std::to_string(printer)}), traffic());
  LUM_MMS_TSharedResource page{};
  page.hResource = 9;
  page.eType = LUM_MMS_EResourceType_WEB_PAGE;
  page.wszDisplayName[0] = 'W';
  m_window->addResourceRows(1, &page, row);
  dropOnTree({child(row, "W")}, {text});
  EXPECT_EQ(Texts{}, traffic());
}

// A peer's web pages named like the flag rows are resources all the same: they stay through the
// peer's status updates, whatever the flags say, and files dropped on them go nowhere. Only the
// flag row itself takes a drop.
TEST_F(Messages, PagesNamedLikeTheFlagRowsStayPages) {
  ASSERT_TRUE(startClean());
  mmstest::PeerInfo info = named("Ivy");
  const LUM_VREN_HUid ivy = known(info);
  const int row = m_window->findUserRow(int(ivy));
  const char *const names[] = {"Shared Folder", "Shared Printer", "Shared Internet"};
  std::vector<LUM_MMS_TSharedResource> pages(3);
  for (size_t i = 0; i < pages.size(); ++i) {
    pages[i] = {};
    pages[i].hResource = i == 0 ? UINT(-2) : UINT(20 + i); // a handle is the peer's number, any number
    pages[i].eType = LUM_MMS_EResourceType_WEB_PAGE;
    for (int c = 0; names[i][c] != 0; ++c)
      pages[i].wszDisplayName[c] = WCHAR(names[i][c]);
  }
  m_window->addResourceRows(int(pages.size()), pages.data(), row);
  const Texts all{"Shared Folder", "Shared Printer", "Shared Internet"};
  ASSERT_EQ(all, childTexts(row));

  // a status update with every flag off (and a new name to wait for) leaves the pages
  info.friendly = "Ivy Two";
  update(ivy, info);
  ASSERT_TRUE(pumpUntil([&] { return std::string(tree().item(row)->text) == "Ivy Two"; }));
  EXPECT_EQ(all, childTexts(row));
  const CString text = file("a.txt");
  for (const char *name : names) {
    dropOnTree({child(row, name)}, {text});
    EXPECT_EQ(Texts{}, traffic()) << name;
  }

  // the real flag row comes above them and takes a drop; when it goes, the pages stay
  info.sharedFiles = true;
  update(ivy, info);
  ASSERT_TRUE(pumpUntil([&] { return childTexts(row).size() == 4; }));
  EXPECT_EQ((Texts{"Shared Folder", "Shared Folder", "Shared Printer", "Shared Internet"}), childTexts(row));
  dropOnTree({tree().getNextItem(2, row)}, {text});
  EXPECT_TRUE(pumpUntil([&] { return m_fake->offers().size() > m_offersSeen; }));
  EXPECT_EQ((Texts{"put " + std::to_string(ivy)}), traffic());
  info.sharedFiles = false;
  update(ivy, info);
  ASSERT_TRUE(pumpUntil([&] { return childTexts(row).size() == 3; }));
  EXPECT_EQ(all, childTexts(row));
}

// A contact dropped on the group list: the stream is read once it is under 1024 bytes and
// travels as a vCard to the selected group's members, whichever group the member list shows;
// without a selected group it reaches no one. The medium is released in every case.
TEST_F(Messages, AContactDropReachesTheSelectedGroupsMembers) {
  ASSERT_TRUE(startClean());
  LUM_VREN_HUid una = known(named("Una"));
  LUM_VREN_HUid vic = known(named("Vic"));
  m_window->createGroup("One", false);
  m_window->createGroup("Two", false);
  m_engine->addMember("One", UINT(una));
  m_engine->addMember("Two", UINT(vic));
  m_window->selectGroup("Two"); // the member list shows another group than the selected one
  traffic();
  HUX_CListCtrl *groups = m_window->groupList();
  auto drop = [&](size_t size) {
    IStream *stream = nullptr;
    EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    std::string card = "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Contact\r\nEND:VCARD\r\n";
    card.resize(size, ' ');
    ULONG written = 0;
    stream->Write(card.data(), ULONG(card.size()), &written);
    stream->AddRef();
    auto *record = new _LC_DROPVCARD;
    record->listKind = 2;
    record->medium.tymed = TYMED_ISTREAM;
    record->medium.pstm = stream;
    m_window->SendMessage(HUX_CListCtrl::dropVCardMessage(), reinterpret_cast<WPARAM>(record), 0);
    EXPECT_EQ(0u, stream->Release()) << "the medium was released";
  };

  groups->deselectAllExcept(-1);
  drop(200); // no group selected: no ids, so the engine is not asked and keeps no number
  groups->setItemState(m_window->findGroupRow("One"), NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
  drop(1024);
  EXPECT_EQ(Texts{}, traffic());
  drop(1023);
  EXPECT_EQ(Texts{}, traffic()) << "the calendar service makes the vCard first";
  // The service's answer names the drop by the engine's number: the first drop that was sent.
  auto *answer = new CPDSVCardRecord;
  answer->m_hFileTransfer = 1;
  const std::string card = std::string(file("Contact.vcf"));
  for (size_t i = 0; i < card.size(); ++i)
    answer->m_wszFileName[i] = WCHAR(card[i]);
  m_engine->SendMessage(m_engine->getMessageId(EEngineMessage_PDS_VCARD_TRANSFER), reinterpret_cast<WPARAM>(answer), 0);
  EXPECT_TRUE(pumpUntil([&] { return m_fake->offers().size() > m_offersSeen; }));
  EXPECT_EQ((Texts{"offer " + std::to_string(una)}), traffic());
}

// The log-off notice shows one box however often it comes while the box is open; the support
// file's result says what happened; the longest room name is the engine's.
TEST_F(Messages, NoticesAndAnswers) {
  ASSERT_TRUE(startClean());
  const UINT abort = RegisterWindowMessage(TEXT("WM_SHUTDOWNABORT"));
  int nested = 0;
  m_onBox = [&] {
    if (nested++ == 0)
      m_window->SendMessage(abort, 0, 0);
  };
  m_window->SendMessage(abort, 0, 0);
  m_onBox = nullptr;
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ("Please exit Marvane before logging off.", boxes()[0].text);
  EXPECT_TRUE(m_window->IsWindowVisible());
  m_window->SendMessage(abort, 0, 0);
  EXPECT_EQ(2u, boxes().size()) << "a later notice shows the box again";

  clearBoxes();
  const UINT diag = RegisterWindowMessage(TEXT("WM_NEB_DIAGINFOSUCCESS"));
  m_window->SendMessage(diag, 1, 0);
  m_window->SendMessage(diag, 0, 0);
  std::vector<Box> shown = boxes();
  ASSERT_EQ(2u, shown.size());
  EXPECT_EQ("Support File", shown[0].caption);
  EXPECT_EQ("The Support Information File was successfully created.", shown[0].text);
  EXPECT_EQ(UINT(MB_ICONINFORMATION), shown[0].type & 0xF0);
  EXPECT_EQ("An error occurred while attempting to create the Support Information File.", shown[1].text);
  EXPECT_EQ(UINT(MB_ICONERROR), shown[1].type & 0xF0);

  int length = 0;
  m_window->SendMessage(RegisterWindowMessage(TEXT("WM_NEB_MAXNETWORKLENGTH")), reinterpret_cast<WPARAM>(&length), 0);
  EXPECT_EQ(m_engine->getMaxNetworkNameLength(), length);
  EXPECT_GT(length, 0);
  // Every power event is answered 0; both kinds of resume reach the network service as the
  // card event "power resumed", which it traces.
  struct Traces : LUM_CErrorClient {
    void onTraceMessage(const LUM_CString &text, unsigned int) override {
      std::lock_guard<std::mutex> guard(lock);
      seen.push_back(static_cast<const TCHAR *>(text));
    }
    std::mutex lock;
    Texts seen;
  } traces;
  ASSERT_NE(nullptr, LUM_CError::m_pcErrorHandlerGlb);
  LUM_CError::m_pcErrorHandlerGlb->addClient(&traces, 0x10000);
  for (WPARAM event : {7, 4, 6, 18})
    EXPECT_EQ(0, m_window->SendMessage(WM_POWERBROADCAST, event, 0)) << event;
  LUM_CError::m_pcErrorHandlerGlb->removeClient(&traces);
  EXPECT_EQ(2, std::count_if(traces.seen.begin(), traces.seen.end(), [](const std::string &line) {
              return line.find("POWER RESUMED") != std::string::npos;
            }));
  // A user update without a record changes nothing.
  EXPECT_EQ(0, m_window->SendMessage(RegisterWindowMessage(TEXT("WM_NEB_USERUPDATE")), 0, 0));
}

// Before the window is bound to the engine the longest room name is 24 and the drops do
// nothing.
TEST_F(MainWindowFixture, BeforeTheEngineTheLongestRoomNameIs24) {
  createWindow(false);
  int length = 0;
  m_window->SendMessage(RegisterWindowMessage(TEXT("WM_NEB_MAXNETWORKLENGTH")), reinterpret_cast<WPARAM>(&length), 0);
  EXPECT_EQ(24, length);
  _MC_DROPFILES drop;
  drop.targets.Add(6);
  drop.files.Add("x");
  EXPECT_EQ(0, m_window->SendMessage(HUX_CMultiCtrl::dropFilesMessage(), reinterpret_cast<WPARAM>(&drop), 0));
}

} // namespace
