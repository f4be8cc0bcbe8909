// The send-files and print-files panes and the transfer status page in the frame over the real
// file transfer, printer sharing and membership services, the peers played at the fake
// middleware: what a Send or a Print puts on the wire (the offer, the print request), the
// statuses the middleware and the printing peer report as the page's lines show them, a cancel
// tap and the shutdown reaching the wire, and the panes following the peers as they change.
#include "HandheldFixture.h"

#include "CCEPagerWnd.h"
#include "CCEPrintFilesWnd.h"
#include "CCESendFilesWnd.h"
#include "CCEStickyNoteWnd.h"
#include "CCEServiceActivityStrip.h"
#include "CCETransferStatusWnd.h"
#include "CCEUIContext.h"
#include "CCEUserCommand.h"
#include "FTS_Messages.h"
#include "FreshPaint.h"
#include "GuiTest.h"
#include "NEB_CListCtrl.h"
#include "NEB_CMessageBox.h"
#include "PSS_Messages.h"
#include "UiTest.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;
using Offer = testsupport::FakeMiddleware::Offer;

std::string u8(const CString &value) { return win32::toUtf8(static_cast<const TCHAR *>(value)); }
CString wide(const std::string &utf8) { return CString(win32::toUtf16(utf8)); }

// A line as the list holds it: "first | second | done/total | percent | status | flags", the
// flags "S" started, "E" finished with an error colour, "C" cancel mark shown, "c" shown disabled.
std::string shown(const CProgressItemInfo &item) {
  std::string flags = std::string(item.bStarted ? "S" : "") + (item.bError ? "E" : "");
  if (item.nButtonImage == 6) flags += item.bButtonEnabled ? "C" : "c";
  return u8(item.strText) + " | " + u8(item.strSubText) + " | " + std::to_string(item.nDone) + "/" +
         std::to_string(item.nTotal) + " | " + std::to_string(item.nPercent) + " | " + u8(item.strStatus) + " | " +
         flags;
}

class FilePanesWithPeers : public cetest::HandheldFixture {
protected:
  void SetUp() override {
    HandheldFixture::SetUp();
    docs = home.documentsDir();
    fs::create_directories(docs);
    for (int n = 1; n <= 12; ++n) std::ofstream(docs / ("f" + std::to_string(n) + ".txt")) << "file " << n;
    m_fake->numberTransfers(70);
  }
  // The frame up, its last folder the documents.
  void start() {
    ASSERT_NE(nullptr, startFrame());
    CCEUIContext::instance().m_strLastFolder = wide(docs.string());
  }
  // A peer called `name` online (sharing its printer or not) once the frame took its record;
  // its handle, which is also its user handle in the frame.
  LUM_VREN_HUid online(const std::string &name, bool printer = false) {
    mmstest::PeerInfo info = infoOf(name, printer);
    const LUM_VREN_HUid huid = peer(info);
    EXPECT_TRUE(userArrived("id=" + std::to_string(huid) + " status=" + std::to_string(int(LUM_MMS_EUserStatus_ONLINE)) +
                            " device=" + std::to_string(int(LUM_MMS_EDeviceType_PPC)) + " name=" + name));
    return huid;
  }
  static mmstest::PeerInfo infoOf(const std::string &name, bool printer) {
    mmstest::PeerInfo info;
    info.friendly = name;
    info.printerSharing = printer;
    return info;
  }
  // The peer's own update of its information, once the frame took its new record.
  void update(LUM_VREN_HUid huid, const mmstest::PeerInfo &info) {
    const size_t before = userRecords().size();
    m_fake->deliver(huid, LUM_VREN_EServiceIds_MMS, mmstest::peerMessage(info, 1));
    const std::string record = "id=" + std::to_string(huid) + " status=" + std::to_string(info.status) +
                               " device=" + std::to_string(int(LUM_MMS_EDeviceType_PPC)) + " name=" + info.friendly;
    EXPECT_TRUE(pumpUntil([&] {
      const Lines records = userRecords();
      return std::find(records.begin() + long(std::min(before, records.size())), records.end(), record) != records.end();
    })) << record;
  }
  void command(CCEUserCommand::ECode code, const std::vector<unsigned> &users, const Lines &files = {}) {
    auto *issued = new CCEUserCommand;
    issued->m_nCode = code;
    for (unsigned user : users) issued->m_aUsers.Add(user);
    for (const std::string &file : files) issued->m_aFiles.Add(wide((docs / file).string()));
    m_frame->dispatchUserCommand(issued);
    uihost::pump();
  }
  CCESendFilesWnd &sendPane() { return *m_frame->m_pSendFiles; }
  CCEPrintFilesWnd &printPane() { return *m_frame->m_pPrintFiles; }
  CCETransferStatusWnd &page() { return m_frame->m_pActivityStrip->transferPane(); }

  static void press(CWnd &pane, CWnd &button) {
    pane.SendMessage(WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(button.m_hWnd), BN_CLICKED), LPARAM(button.m_hWnd));
    uihost::pump();
  }
  // Chooses the files by name in the dialog the pane's Add Files opens (in the last folder); a
  // box shown after it (a long path's) is read and closed.
  void addFiles(CWnd &pane, CWnd &button, const Lines &names, std::string *box = nullptr) {
    std::string typed;
    for (const std::string &name : names) typed += "\"" + name + "\" ";
    std::vector<std::function<void(HWND)>> steps{[&](HWND dialog) {
      ::SetWindowText(::GetDlgItem(dialog, 1006), wide(typed));
      uihost::pump();
      guitest::pressButton(dialog, IDOK);
    }};
    if (box != nullptr)
      steps.push_back([box](HWND shown) {
        if (auto *messageBox = dynamic_cast<NEB_CMessageBox *>(CWnd::FromHandlePermanent(shown)))
          *box = u8(messageBox->text());
        guitest::pressButton(shown, IDOK);
      });
    guitest::ModalScript script(steps);
    press(pane, button);
    EXPECT_TRUE(script.finished());
  }
  std::vector<unsigned> recipients() {
    const CDWordArray listed = sendPane().listedHandles();
    std::vector<unsigned> out;
    for (INT_PTR at = 0; at < listed.GetSize(); ++at) out.push_back(unsigned(listed[at]));
    return out;
  }
  Lines fileNames(const CStringArray &paths) {
    Lines names;
    for (INT_PTR at = 0; at < paths.GetSize(); ++at) names.push_back(fs::path(u8(paths[at])).filename().string());
    return names;
  }
  Lines sendFiles() {
    CStringArray paths;
    sendPane().listedPaths(paths);
    return fileNames(paths);
  }
  Lines printFiles() {
    CStringArray paths;
    printPane().listedPaths(paths);
    return fileNames(paths);
  }
  // The texts of the open pagers of the kind.
  static Lines pagerTexts(int kind) {
    Lines texts;
    for (CCEPagerWnd *pager : CCEMainFrame::pagers())
      if (pager->getKind() == kind) texts.push_back(guitest::u8(pager->getText()));
    return texts;
  }

  // -- the wire

  // The offers the file transfer service made, once there are `count`.
  std::vector<Offer> offersOf(LUM_VREN_EServiceIds destination, size_t count) {
    std::vector<Offer> found;
    m_fake->waitUntil([&] {
      found.clear();
      for (const Offer &offer : m_fake->offers())
        if (offer.destination == destination) found.push_back(offer);
      return found.size() >= count;
    });
    return found;
  }
  static Lines namesOf(const Offer &offer) {
    Lines names;
    for (const std::string &path : offer.paths) names.push_back(fs::path(path).filename().string());
    return names;
  }
  // The controls the services gave a transfer, as "<code> <peer>".
  Lines controlsOf(unsigned int handle) {
    Lines found;
    for (const auto &control : m_fake->controls())
      if (control.handle == handle) found.push_back(std::to_string(int(control.code)) + " " + std::to_string(control.huid));
    return found;
  }
  // The printer sharing messages to the peer: "<type> <id>" for the ones of one id, the request's
  // "0 <id> <names...>".
  Lines printMessagesTo(LUM_VREN_HUid huid) {
    Lines found;
    for (const auto &sent : m_fake->sentTo(huid)) {
      if (sent.destination != LUM_VREN_EServiceIds_PSS) continue;
      LUM_CMessage message;
      message.push(sent.bytes.data(), unsigned(sent.bytes.size()));
      int type = -1;
      if (PSS_readType(message, type) != 0) continue;
      if (type == PSS_EMsgType_REQUEST) {
        PSS_TRequest request;
        if (PSS_readRequest(message, request) != 0) continue;
        std::string line = "0 " + std::to_string(request.transaction);
        for (const LUM_CString &name : request.names) line += " " + std::string(static_cast<const char *>(name.mb_str()));
        found.push_back(line);
      } else {
        unsigned int id = 0;
        if (PSS_readId(message, id) == 0) found.push_back(std::to_string(type) + " " + std::to_string(id));
      }
    }
    return found;
  }
  // The transaction of the last print request the peer got.
  unsigned int printRequestTo(LUM_VREN_HUid huid) {
    unsigned int transaction = 0;
    bool found = false;
    EXPECT_TRUE(pumpUntil([&] {
      for (const std::string &line : printMessagesTo(huid))
        if (line.rfind("0 ", 0) == 0) transaction = unsigned(std::stoul(line.substr(2))), found = true;
      return found;
    }));
    return transaction;
  }

  // -- the peers' side of a transfer, on each peer's own thread

  void transferStatus(LUM_VREN_EServiceIds service, unsigned int handle, LUM_VREN_HUid huid, bool receiving, int item,
                      const std::string &path, LUM_VREN_EFtStatus status, float fraction = 0.25f) {
    m_fake->onPeerThread(huid, [&] {
      int answer = 0;
      m_fake->serviceAt(service)->onFileTransferStatus(handle, huid, receiving, item,
                                                       LUM_CString(fs::path(path).filename().string().c_str()),
                                                       LUM_CString(path.c_str()), false, status, fraction, answer);
    });
    uihost::pump();
  }
  void fileStatus(unsigned int handle, LUM_VREN_HUid huid, int item, const std::string &path, LUM_VREN_EFtStatus status,
                  float fraction = 0.25f, bool receiving = false) {
    transferStatus(LUM_VREN_EServiceIds_FTS, handle, huid, receiving, item, path, status, fraction);
  }
  // The printing peer's message about the job it knows by the requester's id.
  void fromPrinter(LUM_VREN_HUid huid, const LUM_CMessage &message) {
    m_fake->deliver(huid, LUM_VREN_EServiceIds_PSS, message);
    uihost::pump();
  }
  void reply(LUM_VREN_HUid huid, unsigned int transaction, int answer, unsigned int printerTransaction = 900) {
    PSS_TReply reply;
    reply.reply = answer;
    reply.requesterTransaction = transaction;
    reply.printerTransaction = printerTransaction;
    fromPrinter(huid, PSS_writeReply(reply));
  }

  // -- the status page

  std::string line(int item) {
    CProgressItemInfo info;
    if (!page().progressList().getItem(item, info)) return "<none>";
    return shown(info);
  }
  // The line once it shows this (the services post their events).
  std::string lineOnce(int item, const std::string &expected) {
    pumpUntil([&] { return line(item) == expected; }, std::chrono::seconds(5));
    return line(item);
  }
  void tick(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      uitest::Clock::advance(1000);
      uihost::pump();
    }
  }
  static void tapOn(CWnd &control) {
    CRect r;
    control.GetWindowRect(&r);
    uitest::Clock::advance(1000);
    uitest::Input::click(r.CenterPoint().x, r.CenterPoint().y);
    uihost::pump();
  }
  // A tap on the line's cancel mark, scrolled into view first.
  void tapCancelMark(int item) {
    NEB_CProgressListCtrl &list = page().progressList();
    RECT client{};
    list.GetClientRect(&client);
    RECT mark = list.buttonRect(item);
    for (int step = 0; step < 20 && mark.bottom > client.bottom; ++step) {
      list.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
      mark = list.buttonRect(item);
    }
    POINT at{(mark.left + mark.right) / 2, (mark.top + mark.bottom) / 2};
    ClientToScreen(list.m_hWnd, &at);
    uitest::Clock::advance(1000);
    uitest::Input::click(at.x, at.y);
    uihost::pump();
  }
  static bool shownFlag(CWnd &window) { return (::GetWindowLong(window.m_hWnd, GWL_STYLE) & WS_VISIBLE) != 0; }
  bool transferActive() { return m_frame->m_pActivityStrip->isServiceActive(CCEServiceActivityStrip::ServiceTransfer) != FALSE; }

  fs::path docs;
};

// -- sending

// Send puts the recipients, the files in list order and the message in one offer of the file
// transfer service; each recipient gets a line that steps through the files as the middleware
// reports them, and FINISH of the transaction lets all of its lines go together.
// The send-files and print-files panes show what the user added as soon as the dialog that
// added it closes, and again when the input panel goes down, without a tap: the screen each time
// is what a fresh paint of every window draws.
TEST_F(FilePanesWithPeers, TheFilePanesShowWhatWasAddedAtOnce) {
  start();
  const LUM_VREN_HUid ann = online("Ann"), bo = online("Bo", true);
  command(CCEUserCommand::OpenSendFiles, {ann});
  testsupport::expectScreenIsFreshPaint("send-opened");
  addFiles(sendPane(), sendPane().addFilesButton(), {"f2.txt", "f1.txt"});
  ASSERT_EQ((Lines{"f2.txt", "f1.txt"}), sendFiles());
  testsupport::expectScreenIsFreshPaint("send-files-added");
  guitest::ModalScript chooser({[](HWND dialog) { guitest::pressButton(dialog, IDCANCEL); }});
  press(sendPane(), sendPane().addUsersButton());
  EXPECT_TRUE(chooser.finished());
  testsupport::expectScreenIsFreshPaint("send-users-chooser-closed");
  SipShowIM(SIPF_ON);
  uihost::pump();
  testsupport::expectScreenIsFreshPaint("send-panel-up");
  SipShowIM(SIPF_OFF);
  uihost::pump();
  testsupport::expectScreenIsFreshPaint("send-panel-down");

  command(CCEUserCommand::OpenPrintFiles, {bo});
  addFiles(printPane(), printPane().addFilesButton(), {"f3.txt"});
  ASSERT_EQ((Lines{"f3.txt"}), printFiles());
  testsupport::expectScreenIsFreshPaint("print-files-added");
  SipShowIM(SIPF_ON);
  uihost::pump();
  SipShowIM(SIPF_OFF);
  uihost::pump();
  testsupport::expectScreenIsFreshPaint("print-panel-down");
}

// The sticky note shows the user chosen with Add Users as soon as the chooser closes, its caption
// whole under the chooser's while it is up, and its list and buttons again when the panel goes
// down: the screen each time is what a fresh paint of every window draws.
TEST_F(FilePanesWithPeers, TheStickyNoteShowsTheUsersAddedAtOnce) {
  start();
  const LUM_VREN_HUid ann = online("Ann"), bo = online("Bo");
  command(CCEUserCommand::OpenStickyNote, {ann});
  testsupport::expectScreenIsFreshPaint("note-opened");
  guitest::ModalScript chooser({[&](HWND dialog) {
    uihost::pump();
    testsupport::expectScreenIsFreshPaint("note-chooser-up");
    auto &list = *static_cast<NEB_CListCtrl *>(CWnd::FromHandle(::GetDlgItem(dialog, 1000)));
    for (int i = 0; i < list.getItemCount(); ++i)
      if (reinterpret_cast<const LUM_MMS_TUserInfo *>(list.getItemData(i))->nId == bo)
        list.setItemState(i, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
    guitest::pressButton(dialog, IDOK);
  }});
  press(*m_frame->m_pStickyNote, m_frame->m_pStickyNote->addUsersButton());
  EXPECT_TRUE(chooser.finished());
  EXPECT_EQ(2, m_frame->m_pStickyNote->listedHandles().GetSize());
  testsupport::expectScreenIsFreshPaint("note-users-added");
  SipShowIM(SIPF_OFF);
  uihost::pump();
  testsupport::expectScreenIsFreshPaint("note-panel-down");
}

TEST_F(FilePanesWithPeers, SendOffersTheFilesAndTheLinesFollowTheTransfer) {
  start();
  const LUM_VREN_HUid ann = online("Ann"), bo = online("Bo"), cy = online("Cy");
  EXPECT_TRUE(shownFlag(page().idleText()));
  EXPECT_EQ("(No File or Printer Activity in Progress)", [&] {
    CString text;
    page().idleText().GetWindowText(text);
    return u8(text);
  }());
  EXPECT_FALSE(transferActive());
  // the handheld sends uncompressed, whatever the service was set to
  ASSERT_EQ(S_OK, m_frame->m_pFTS->setCompression(1));
  page().SendMessage(WM_COMPTR_NOTIFY, 3, LPARAM(m_frame->m_pFTS));
  command(CCEUserCommand::OpenSendFiles, {ann, bo, cy});
  addFiles(sendPane(), sendPane().addFilesButton(), {"f2.txt", "f1.txt"});
  sendPane().messageEdit().SetWindowText(TEXT("for you"));
  press(sendPane(), sendPane().sendButton());

  const std::vector<Offer> offers = offersOf(LUM_VREN_EServiceIds_FTS, 1);
  ASSERT_EQ(1u, offers.size());
  EXPECT_EQ((Lines{"f2.txt", "f1.txt"}), namesOf(offers[0]));
  EXPECT_EQ((std::vector<LUM_VREN_HUid>{ann, bo, cy}), offers[0].users);
  EXPECT_EQ("for you", offers[0].text);
  EXPECT_FALSE(offers[0].compress);
  const unsigned int handle = offers[0].handle;
  EXPECT_FALSE(shownFlag(*m_frame->m_pSendFiles)) << "the strip is shown again";
  ASSERT_EQ(3, page().progressList().getItemCount());
  for (int item : {0, 1, 2}) EXPECT_EQ("Starting Transaction... | with %s | 0/2 | 0 |  | C", line(item));
  EXPECT_TRUE(shownFlag(page().progressList()));
  EXPECT_FALSE(shownFlag(page().idleText()));
  EXPECT_TRUE(transferActive());

  const std::string f2 = (docs / "f2.txt").string(), f1 = (docs / "f1.txt").string();
  fileStatus(handle, bo, -1, "", LUM_VREN_EFtStatus_DENIED);
  EXPECT_EQ("Starting Transaction... | with %s | 0/2 | 0 | User Denied Request | E",
            lineOnce(1, "Starting Transaction... | with %s | 0/2 | 0 | User Denied Request | E"));
  EXPECT_EQ(0, page().progressList().countdown(1)) << "kept until the transaction ends";
  for (LUM_VREN_HUid peer : {ann, cy}) fileStatus(handle, peer, -1, "", LUM_VREN_EFtStatus_ACCEPTED);
  fileStatus(handle, ann, 0, f2, LUM_VREN_EFtStatus_STARTED);
  EXPECT_EQ(f2 + " | to %s | 1/2 | 0 |  | SC", lineOnce(0, f2 + " | to %s | 1/2 | 0 |  | SC"));
  fileStatus(handle, ann, 0, f2, LUM_VREN_EFtStatus_PROGRESS, 0.5f);
  EXPECT_EQ(f2 + " | to %s | 1/2 | 50 |  | SC", lineOnce(0, f2 + " | to %s | 1/2 | 50 |  | SC"));
  fileStatus(handle, ann, 0, f2, LUM_VREN_EFtStatus_FILE_FINISHED, 1.0f);
  fileStatus(handle, ann, 0, f2, LUM_VREN_EFtStatus_TRANSFER_COMPLETE, 1.0f);
  fileStatus(handle, ann, 1, f1, LUM_VREN_EFtStatus_STARTED);
  EXPECT_EQ(f1 + " | to %s | 2/2 | 0 |  | SC", lineOnce(0, f1 + " | to %s | 2/2 | 0 |  | SC"));
  fileStatus(handle, ann, 1, f1, LUM_VREN_EFtStatus_FILE_FINISHED, 1.0f);
  EXPECT_EQ(f1 + " | to %s | 2/2 | 0 | Transfer Complete | S", lineOnce(0, f1 + " | to %s | 2/2 | 0 | Transfer Complete | S"));
  fileStatus(handle, ann, 1, f1, LUM_VREN_EFtStatus_TRANSFER_COMPLETE, 1.0f);
  EXPECT_EQ(0, page().progressList().countdown(0)) << "Cy's transfer runs on";

  // Cy's connection goes: the service ends the transaction, and its lines linger together.
  fileStatus(handle, cy, 0, f2, LUM_VREN_EFtStatus_STARTED);
  fileStatus(handle, cy, 0, f2, LUM_VREN_EFtStatus_CONNECTION_ERROR);
  EXPECT_EQ(f2 + " | to %s | 1/2 | 0 | Lost Connection with User | SE",
            lineOnce(2, f2 + " | to %s | 1/2 | 0 | Lost Connection with User | SE"));
  for (int item : {0, 1, 2}) EXPECT_EQ(10, page().progressList().countdown(item)) << item;
  fileStatus(handle, ann, 1, f1, LUM_VREN_EFtStatus_PROGRESS, 0.5f);
  EXPECT_EQ(f1 + " | to %s | 2/2 | 0 | Transfer Complete | S", line(0)) << "an ended transaction's news changes nothing";
  tick(9);
  EXPECT_EQ(3, page().progressList().getItemCount());
  EXPECT_TRUE(transferActive());
  tick(1);
  EXPECT_TRUE(page().progressList().isEmpty()) << "all three go at once";
  EXPECT_FALSE(transferActive());
  EXPECT_TRUE(shownFlag(page().idleText()));
  EXPECT_FALSE(shownFlag(page().progressList()));
}

// Each report of the middleware on a file being sent, through the service, as the line shows it:
// a send of three files to one peer, the file reported being the third.
TEST_F(FilePanesWithPeers, EachSendingStatusOfTheServiceShowsOnItsLine) {
  start();
  const LUM_VREN_HUid ann = online("Ann");
  using V = LUM_VREN_EFtStatus;
  const std::string b = (docs / "f3.txt").string();
  const struct {
    std::vector<V> before;
    V status;
    std::string expected;
  } cases[] = {
      {{}, LUM_VREN_EFtStatus_ACCEPTED, "Starting Transaction... | with %s | 0/3 | 0 |  | C"},
      {{}, LUM_VREN_EFtStatus_DENIED, "Starting Transaction... | with %s | 0/3 | 0 | User Denied Request | E"},
      {{}, LUM_VREN_EFtStatus_TIMED_OUT, "Starting Transaction... | with %s | 0/3 | 0 | User Timed-Out | E"},
      {{}, LUM_VREN_EFtStatus_STARTED, b + " | to %s | 3/3 | 0 |  | SC"},
      {{}, LUM_VREN_EFtStatus_COMPRESSING, b + " | to %s | 3/3 | 0 | Compressing File | SC"},
      {{LUM_VREN_EFtStatus_STARTED}, LUM_VREN_EFtStatus_PROGRESS, b + " | to %s | 3/3 | 25 |  | SC"},
      {{LUM_VREN_EFtStatus_STARTED}, LUM_VREN_EFtStatus_DECOMPRESSING, b + " | to %s | 3/3 | 0 | Decompressing File | SC"},
      {{LUM_VREN_EFtStatus_STARTED}, LUM_VREN_EFtStatus_FILE_FINISHED, b + " | to %s | 3/3 | 0 | Transfer Complete | S"},
      {{LUM_VREN_EFtStatus_STARTED}, LUM_VREN_EFtStatus_TRANSFER_COMPLETE, b + " | to %s | 3/3 | 0 |  | SC"},
      {{LUM_VREN_EFtStatus_STARTED}, LUM_VREN_EFtStatus_CONNECTION_ERROR, b + " | to %s | 3/3 | 0 | Lost Connection with User | SE"},
      {{LUM_VREN_EFtStatus_STARTED}, LUM_VREN_EFtStatus_FILE_ERROR, b + " | to %s | 3/3 | 0 | Error In Transfer | SE"},
      {{LUM_VREN_EFtStatus_STARTED}, LUM_VREN_EFtStatus_PEER_CANCELLED, b + " | to %s | 0/3 | 0 | Transfer Cancelled | SE"},
      {{LUM_VREN_EFtStatus_STARTED}, LUM_VREN_EFtStatus_PEER_ERROR, b + " | to %s | 3/3 | 0 | Remote User Error | SE"},
  };
  int item = 0;
  for (const auto &c : cases) {
    command(CCEUserCommand::SendFiles, {ann}, {"f1.txt", "f2.txt", "f3.txt"});
    const std::vector<Offer> offers = offersOf(LUM_VREN_EServiceIds_FTS, size_t(item + 1));
    ASSERT_EQ(size_t(item + 1), offers.size());
    for (V before : c.before) fileStatus(offers.back().handle, ann, 2, b, before);
    fileStatus(offers.back().handle, ann, 2, b, c.status);
    EXPECT_EQ(c.expected, lineOnce(item, c.expected)) << "status " << int(c.status);
    ++item;
  }
}

// Files asked of a peer's shared folder: the service's start of the peer's offer makes a
// receiving line, the page takes the files (the accept reaches the wire), and the line reports
// the files coming in.
TEST_F(FilePanesWithPeers, AReceivingLineFromAPeersSharedFolder) {
  start();
  const LUM_VREN_HUid ann = online("Ann");
  auto *get = new CCEUserCommand;
  get->m_nCode = CCEUserCommand::GetSharedFiles;
  get->m_aUsers.Add(ann);
  for (const char *name : {"\\Docs\\a.txt", "\\Docs\\b.txt"}) get->m_aFiles.Add(wide(name));
  m_frame->dispatchUserCommand(get);
  uihost::pump();
  m_fake->onPeerThread(ann, [&] {
    LUM_CArray<LUM_VREN_TFtFileInfo> items;
    for (const char *name : {"a.txt", "b.txt"}) {
      LUM_VREN_TFtFileInfo file;
      file.m_cName = LUM_CString(name);
      file.m_uSize = 3;
      items.add(file);
    }
    LUM_CMessage header = FTS_writeTransferHeader();
    m_fake->serviceAt(LUM_VREN_EServiceIds_FTS)
        ->onFileTransferRequest(55, ann, true, LUM_CString(_T("")), items, false, 0xFFFF, header);
  });
  ASSERT_TRUE(pumpUntil([&] { return !controlsOf(55).empty(); }));
  EXPECT_EQ((Lines{std::to_string(int(LUM_VREN_EFtControlCodes_ACCEPT)) + " " + std::to_string(ann)}), controlsOf(55));
  EXPECT_EQ("Starting Transaction... | with %s | 0/2 | 0 |  | C", line(0));
  fileStatus(55, ann, 0, "/incoming/part1", LUM_VREN_EFtStatus_STARTED, 0.0f, true);
  EXPECT_EQ("/incoming/part1 | from %s | 1/2 | 0 |  | SC", lineOnce(0, "/incoming/part1 | from %s | 1/2 | 0 |  | SC"));
  fileStatus(55, ann, 0, "/incoming/part1", LUM_VREN_EFtStatus_DECOMPRESSING, 0.0f, true);
  EXPECT_EQ("/incoming/part1 | from %s | 1/2 | 0 | Decompressing File | SC",
            lineOnce(0, "/incoming/part1 | from %s | 1/2 | 0 | Decompressing File | SC"));
}

// A file gone after it was chosen: the service leaves it out of the offer and reports it on
// this device; the send's line ends on the error, the other file still goes, and the pane's
// pager names the gone one.
TEST_F(FilePanesWithPeers, AFileGoneAtSendFailsItsLineAndTheOtherGoes) {
  start();
  const LUM_VREN_HUid ann = online("Ann");
  std::ofstream(docs / "gone.txt") << "soon gone";
  command(CCEUserCommand::OpenSendFiles, {ann});
  addFiles(sendPane(), sendPane().addFilesButton(), {"gone.txt", "f1.txt"});
  fs::remove(docs / "gone.txt");
  press(sendPane(), sendPane().sendButton());
  const std::vector<Offer> offers = offersOf(LUM_VREN_EServiceIds_FTS, 1);
  ASSERT_EQ(1u, offers.size());
  EXPECT_EQ((Lines{"f1.txt"}), namesOf(offers[0]));
  // what the service sent this device, handed back as the middleware does
  for (const auto &sent : m_fake->sentTo(LUM_VREN_HUID_LOCAL)) {
    LUM_CMessage message;
    message.push(sent.bytes.data(), unsigned(sent.bytes.size()));
    m_fake->deliver(LUM_VREN_HUID_LOCAL, sent.destination, message);
  }
  ASSERT_TRUE(pumpUntil([&] { return !pagerTexts(3).empty(); }));
  EXPECT_NE(std::string::npos, pagerTexts(3)[0].find("gone.txt")) << pagerTexts(3)[0];
  const std::string f1 = (docs / "f1.txt").string();
  fileStatus(offers[0].handle, ann, -1, "", LUM_VREN_EFtStatus_ACCEPTED);
  fileStatus(offers[0].handle, ann, 0, f1, LUM_VREN_EFtStatus_STARTED);
  fileStatus(offers[0].handle, ann, 0, f1, LUM_VREN_EFtStatus_FILE_FINISHED, 1.0f);
  fileStatus(offers[0].handle, ann, 0, f1, LUM_VREN_EFtStatus_TRANSFER_COMPLETE, 1.0f);
  EXPECT_EQ(f1 + " | to %s | 1/2 | 0 | Error In Transfer | SE", lineOnce(0, f1 + " | to %s | 1/2 | 0 | Error In Transfer | SE"));
  EXPECT_EQ(10, page().progressList().countdown(0));
}

// -- printing

// Each status of a print job as the service reports it from the printing peer's messages and the
// middleware's reports on the file: a job of two files, the first being printed.
TEST_F(FilePanesWithPeers, EachPrintStatusOfTheServiceShowsOnItsLine) {
  start();
  const LUM_VREN_HUid bo = online("Bo", true);
  const std::string path = (docs / "f1.txt").string(), a = "f1.txt";
  const std::string starting = "Starting Transaction... | with %s | 0/2 | 0 | ";
  // What happens after the peer's accept: its messages or the middleware's report on the file.
  enum Step { Accept, Deny, TimeOut, AclRefused, Started, Progress, Transferred, Compressing, Decompressing, FileError,
              PeerFileError, PeerError, ConnectionError, Printing, Complete, Fail, PeerCancelled, OfferRefused };
  const struct {
    std::vector<Step> steps;
    std::string expected;
  } cases[] = {
      {{Accept}, starting + " | C"},
      {{Deny}, starting + "Host Denied Request | E"},
      {{TimeOut}, starting + "Host Reply Timed-Out | E"},
      {{AclRefused}, starting + "Host Refused Access | E"},
      {{Accept, Started}, a + " | to %s | 1/2 | 0 |  | SC"},
      {{Accept, Started, Progress}, a + " | to %s | 1/2 | 40 |  | SC"},
      {{Accept, Started, Transferred}, a + " | to %s | 1/2 | 0 | File Transfer Complete | SC"},
      {{Accept, Compressing}, a + " | to %s | 1/2 | 0 | Compressing File | SC"},
      {{Accept, Started, Decompressing}, a + " | to %s | 1/2 | 0 | Decompressing File | SC"},
      {{Accept, Started, FileError}, a + " | to %s | 1/2 | 0 | Error Transferring File | SE"},
      {{Accept, PeerFileError}, starting + "Host File Error | E"},
      {{Accept, Started, PeerError}, a + " | to %s | 1/2 | 0 | Host File Error | SE"},
      {{Accept, Started, ConnectionError}, a + " | to %s | 1/2 | 0 | Lost Connection with Host | SE"},
      {{Accept, Started, Printing}, a + " | Printing File on %s | 1/2 | 0 |  | SC"},
      {{Accept, Started, Printing, Complete}, a + " | Printing File on %s | 1/2 | 0 | Print Job Complete | S"},
      {{Accept, Started, Fail}, a + " | to %s | 1/2 | 0 | Print Job Failed | SE"},
      {{Accept, Started, PeerCancelled}, a + " | to %s | 0/2 | 0 | Print Job Cancelled by Host | SE"},
      {{OfferRefused, Accept}, starting + " | C"},
  };
  int item = 0;
  size_t offered = 0;
  for (const auto &c : cases) {
    command(CCEUserCommand::PrintFiles, {bo}, {"f1.txt", "f2.txt"});
    const unsigned int job = printRequestTo(bo);
    ASSERT_EQ(starting + " | C", line(item));
    unsigned int handle = 0;
    bool refused = false;
    for (Step step : c.steps) {
      switch (step) {
      case Accept:
        reply(bo, job, NEB_PSS_EUserReply_ACCEPT);
        if (!refused) handle = offersOf(LUM_VREN_EServiceIds_PSS, ++offered).back().handle;
        break;
      case Deny: reply(bo, job, NEB_PSS_EUserReply_DENY); break;
      case TimeOut: reply(bo, job, NEB_PSS_EUserReply_TIMEOUT); break;
      case AclRefused: fromPrinter(bo, PSS_writeId(PSS_EMsgType_ACL_REFUSED, job)); break;
      case PeerFileError: fromPrinter(bo, PSS_writeId(PSS_EMsgType_PEER_FILE_ERROR, job)); break;
      case Transferred: fromPrinter(bo, PSS_writeFileStatus(PSS_EMsgType_FILE_TRANSFERRED, 0, job)); break;
      case Printing: fromPrinter(bo, PSS_writeFileStatus(PSS_EMsgType_PRINTING, 0, job)); break;
      case Complete: fromPrinter(bo, PSS_writeFileStatus(PSS_EMsgType_PRINT_COMPLETE, 0, job)); break;
      case Fail: fromPrinter(bo, PSS_writeFileStatus(PSS_EMsgType_PRINT_FAIL, 0, job)); break;
      case OfferRefused:
        m_fake->refuseOffers(true);
        refused = true;
        break;
      default: {
        const LUM_VREN_EFtStatus status = step == Started          ? LUM_VREN_EFtStatus_STARTED
                                          : step == Progress        ? LUM_VREN_EFtStatus_PROGRESS
                                          : step == Compressing     ? LUM_VREN_EFtStatus_COMPRESSING
                                          : step == Decompressing   ? LUM_VREN_EFtStatus_DECOMPRESSING
                                          : step == FileError       ? LUM_VREN_EFtStatus_FILE_ERROR
                                          : step == PeerError       ? LUM_VREN_EFtStatus_PEER_ERROR
                                          : step == ConnectionError ? LUM_VREN_EFtStatus_CONNECTION_ERROR
                                                                    : LUM_VREN_EFtStatus_PEER_CANCELLED;
        transferStatus(LUM_VREN_EServiceIds_PSS, handle, bo, false, 0, path, status, 0.5f);
      }
      }
    }
    m_fake->refuseOffers(false);
    EXPECT_EQ(c.expected, lineOnce(item, c.expected)) << "case " << item;
    ++item;
  }
}

// A job of a file and its compressed copy counts the file once.
TEST_F(FilePanesWithPeers, ACompressedPrintFileIsCountedOnce) {
  start();
  const LUM_VREN_HUid bo = online("Bo", true);
  command(CCEUserCommand::PrintFiles, {bo}, {"f1.txt", "f2.txt"});
  const unsigned int job = printRequestTo(bo);
  reply(bo, job, NEB_PSS_EUserReply_ACCEPT);
  const unsigned int handle = offersOf(LUM_VREN_EServiceIds_PSS, 1).back().handle;
  const std::string a = (docs / "f1.txt").string();
  transferStatus(LUM_VREN_EServiceIds_PSS, handle, bo, false, 0, a, LUM_VREN_EFtStatus_COMPRESSING);
  transferStatus(LUM_VREN_EServiceIds_PSS, handle, bo, false, 0, a + ".gz", LUM_VREN_EFtStatus_STARTED);
  EXPECT_EQ("f1.txt.gz | to %s | 1/2 | 0 |  | SC", lineOnce(0, "f1.txt.gz | to %s | 1/2 | 0 |  | SC"));
  fromPrinter(bo, PSS_writeFileStatus(PSS_EMsgType_PRINT_COMPLETE, 0, job));
  const std::string b = (docs / "f2.txt").string();
  transferStatus(LUM_VREN_EServiceIds_PSS, offersOf(LUM_VREN_EServiceIds_PSS, 2).back().handle, bo, false, 0, b,
                 LUM_VREN_EFtStatus_STARTED);
  EXPECT_EQ("f2.txt | to %s | 2/2 | 0 |  | SC", lineOnce(0, "f2.txt | to %s | 2/2 | 0 |  | SC"));
  fromPrinter(bo, PSS_writeFileStatus(PSS_EMsgType_PRINTING, 1, job));
  EXPECT_EQ("f2.txt | Printing File on %s | 2/2 | 0 |  | SC", lineOnce(0, "f2.txt | Printing File on %s | 2/2 | 0 |  | SC"))
      << "the file in transfer is printed";
}

// A job accepted and printed: the request names the files, each file is offered in turn, and the
// line ends "Print Job Complete" and goes when the job does.
TEST_F(FilePanesWithPeers, PrintSendsTheRequestAndTheLineEndsWithTheJob) {
  start();
  const LUM_VREN_HUid bo = online("Bo", true);
  command(CCEUserCommand::OpenPrintFiles, {bo});
  EXPECT_EQ(bo, printPane().m_hHost);
  EXPECT_EQ("Bo", u8(printPane().hostText()));
  addFiles(printPane(), printPane().addFilesButton(), {"f3.txt", "f1.txt"});
  press(printPane(), printPane().printButton());
  const unsigned int job = printRequestTo(bo);
  EXPECT_EQ((Lines{"0 " + std::to_string(job) + " f3.txt f1.txt"}), printMessagesTo(bo));
  EXPECT_EQ("Starting Transaction... | with %s | 0/2 | 0 |  | C", line(0));
  reply(bo, job, NEB_PSS_EUserReply_ACCEPT, 901);
  std::vector<Offer> offers = offersOf(LUM_VREN_EServiceIds_PSS, 1);
  ASSERT_EQ(1u, offers.size());
  EXPECT_EQ((Lines{"f3.txt"}), namesOf(offers[0]));
  EXPECT_EQ("901", offers[0].text) << "the offer names the printing side's job";
  for (int file : {0, 1}) {
    const std::string path = (docs / (file == 0 ? "f3.txt" : "f1.txt")).string();
    transferStatus(LUM_VREN_EServiceIds_PSS, offers.back().handle, bo, false, 0, path, LUM_VREN_EFtStatus_STARTED);
    transferStatus(LUM_VREN_EServiceIds_PSS, offers.back().handle, bo, false, 0, path, LUM_VREN_EFtStatus_FILE_FINISHED,
                   1.0f);
    fromPrinter(bo, PSS_writeFileStatus(PSS_EMsgType_PRINTING, file, job));
    fromPrinter(bo, PSS_writeFileStatus(PSS_EMsgType_PRINT_COMPLETE, file, job));
    if (file == 0) offers = offersOf(LUM_VREN_EServiceIds_PSS, 2);
  }
  ASSERT_EQ(2u, offers.size());
  EXPECT_EQ((Lines{"f1.txt"}), namesOf(offers[1]));
  const std::string last = "f1.txt | Printing File on %s | 2/2 | 0 | Print Job Complete | S";
  EXPECT_EQ(last, lineOnce(0, last));
  EXPECT_EQ("10 901", printMessagesTo(bo).back()) << "the printing peer hears the job is done";
  EXPECT_EQ(10, page().progressList().countdown(0));
  tick(10);
  EXPECT_TRUE(page().progressList().isEmpty());
}

// -- cancelling

// A tap on a line's cancel mark cancels that peer's transfer or that job on the wire; the line
// shows it at once and stays until its transaction ends.
TEST_F(FilePanesWithPeers, ACancelTapReachesTheWireAndTheLineStaysUntilTheEnd) {
  start();
  const LUM_VREN_HUid ann = online("Ann"), bo = online("Bo"), cy = online("Cy", true);
  command(CCEUserCommand::SendFiles, {ann, bo}, {"f1.txt", "f2.txt"});
  const unsigned int handle = offersOf(LUM_VREN_EServiceIds_FTS, 1).back().handle;
  command(CCEUserCommand::PrintFiles, {cy}, {"f3.txt"});
  const unsigned int job = printRequestTo(cy);
  reply(cy, job, NEB_PSS_EUserReply_ACCEPT);
  const unsigned int printHandle = offersOf(LUM_VREN_EServiceIds_PSS, 1).back().handle;
  const std::string f2 = (docs / "f2.txt").string();
  for (LUM_VREN_HUid peer : {ann, bo}) fileStatus(handle, peer, -1, "", LUM_VREN_EFtStatus_ACCEPTED);
  fileStatus(handle, bo, 1, f2, LUM_VREN_EFtStatus_STARTED);
  transferStatus(LUM_VREN_EServiceIds_PSS, printHandle, cy, false, 0, (docs / "f3.txt").string(), LUM_VREN_EFtStatus_STARTED);
  ASSERT_TRUE(pumpUntil([&] { return line(2).find(" | to %s | 1/1 | ") != std::string::npos; })) << line(2);
  m_frame->m_pActivityStrip->showService(CCEServiceActivityStrip::ServiceTransfer);
  uihost::pump();
  for (int item : {1, 2}) tapCancelMark(item);
  const std::string cancel = std::to_string(int(LUM_VREN_EFtControlCodes_CANCEL));
  EXPECT_EQ((Lines{cancel + " " + std::to_string(bo)}), controlsOf(handle));
  EXPECT_EQ((Lines{cancel + " " + std::to_string(cy)}), controlsOf(printHandle));
  EXPECT_EQ("9 " + std::to_string(job), printMessagesTo(cy).back()) << "the printing peer hears the cancel";
  EXPECT_EQ(f2 + " | to %s | 0/2 | 0 | Transfer Cancelled | SE", line(1));
  EXPECT_EQ("f3.txt | to %s | 0/1 | 0 | Print Job Cancelled | SE", line(2));
  EXPECT_EQ("Starting Transaction... | with %s | 0/2 | 0 |  | C", line(0)) << "the other peer's line runs on";
  EXPECT_EQ(0, page().progressList().countdown(1)) << "kept until the end of the transaction";
  // the middleware reports the cancelled transfer, and the other peer's ends the transaction
  fileStatus(handle, bo, 1, f2, LUM_VREN_EFtStatus_CANCELLED);
  EXPECT_EQ(0, page().progressList().countdown(1));
  fileStatus(handle, ann, -1, "", LUM_VREN_EFtStatus_DENIED);
  EXPECT_TRUE(pumpUntil([&] { return page().progressList().countdown(1) == 10; }));
}

// The shutdown cancels every running line on the wire.
TEST_F(FilePanesWithPeers, TheShutdownCancelsEveryLineOnTheWire) {
  start();
  const LUM_VREN_HUid ann = online("Ann"), bo = online("Bo"), cy = online("Cy", true);
  command(CCEUserCommand::SendFiles, {ann, bo}, {"f1.txt"});
  const unsigned int handle = offersOf(LUM_VREN_EServiceIds_FTS, 1).back().handle;
  command(CCEUserCommand::PrintFiles, {cy}, {"f3.txt"});
  const unsigned int job = printRequestTo(cy);
  page().SendMessage(WM_APP_SHUTDOWN, 0, 0);
  const std::string cancel = std::to_string(int(LUM_VREN_EFtControlCodes_CANCEL));
  EXPECT_EQ((Lines{cancel + " " + std::to_string(ann), cancel + " " + std::to_string(bo)}), controlsOf(handle));
  EXPECT_EQ("9 " + std::to_string(job), printMessagesTo(cy).back());
}

// -- the send-files pane's limits and its peers

// Twelve users chosen: the first ten are listed and one alert tells of the limit; Add Users is
// then disabled.
TEST_F(FilePanesWithPeers, TwelveUsersListTenAndAlertOnce) {
  start();
  std::vector<unsigned> users;
  for (int n = 0; n < 12; ++n) users.push_back(online("Peer" + std::to_string(n)));
  command(CCEUserCommand::OpenSendFiles, users);
  EXPECT_EQ(std::vector<unsigned>(users.begin(), users.begin() + 10), recipients());
  ASSERT_EQ(1u, pagerTexts(4).size());
  EXPECT_NE(std::string::npos, pagerTexts(4)[0].find("10")) << pagerTexts(4)[0];
  EXPECT_FALSE(sendPane().addUsersButton().IsWindowEnabled());
  EXPECT_FALSE(sendPane().sendButton().IsWindowEnabled()) << "no file yet";
}

// The file limit and the duplicate check: a listed path in other letter case adds nothing and
// raises nothing; with eight listed, four chosen add two and alert once; Send offers the ten.
TEST_F(FilePanesWithPeers, FilesStopAtTheLimitAndSkipTheListed) {
  start();
  const LUM_VREN_HUid ann = online("Ann");
  command(CCEUserCommand::OpenSendFiles, {ann});
  CWnd &add = sendPane().addFilesButton();
  addFiles(sendPane(), add, {"f1.txt", "f2.txt"});
  EXPECT_TRUE(sendPane().sendButton().IsWindowEnabled());
  std::ofstream(docs / "F1.TXT") << "other case";
  addFiles(sendPane(), add, {"F1.TXT"});
  EXPECT_EQ((Lines{"f1.txt", "f2.txt"}), sendFiles());
  addFiles(sendPane(), add, {"f3.txt", "f4.txt", "f5.txt", "f6.txt", "f7.txt", "f8.txt"});
  ASSERT_EQ(8u, sendFiles().size());
  EXPECT_TRUE(CCEMainFrame::pagers().empty());
  addFiles(sendPane(), add, {"f9.txt", "f10.txt", "f11.txt", "f12.txt"});
  EXPECT_EQ(10u, sendFiles().size());
  EXPECT_EQ("f10.txt", sendFiles().back());
  EXPECT_EQ(1u, pagerTexts(5).size());
  EXPECT_FALSE(sendPane().addFilesButton().IsWindowEnabled());
  press(sendPane(), sendPane().sendButton());
  const std::vector<Offer> offers = offersOf(LUM_VREN_EServiceIds_FTS, 1);
  ASSERT_EQ(1u, offers.size());
  EXPECT_EQ(10u, offers[0].paths.size());
}

// A path the services cannot carry whole is refused when chosen, by name; the others of the
// same choice are taken and offered.
TEST_F(FilePanesWithPeers, APathTooLongIsRefusedByName) {
  start();
  const LUM_VREN_HUid ann = online("Ann");
  ASSERT_LT(docs.string().size(), 150u);
  const fs::path deep = docs / std::string(150 - docs.string().size(), 'd');
  fs::create_directories(deep);
  const std::string base = deep.string() + "/";
  const struct {
    size_t length;
    bool taken;
  } cases[] = {{259, true}, {260, false}, {300, false}};
  std::ofstream(deep / "short.txt") << "short";
  CCEUIContext::instance().m_strLastFolder = wide(deep.string());
  command(CCEUserCommand::OpenSendFiles, {ann});
  Lines taken{"short.txt"};
  for (const auto &c : cases) {
    const std::string name = std::string(c.length - base.size() - 4, 'n') + ".txt";
    std::ofstream(deep / name) << "deep";
    ASSERT_EQ(c.length, (deep / name).string().size());
    std::string box;
    addFiles(sendPane(), sendPane().addFilesButton(), {name, "short.txt"}, c.taken ? nullptr : &box);
    const Lines listed = sendFiles();
    EXPECT_EQ(c.taken, std::find(listed.begin(), listed.end(), name) != listed.end()) << c.length;
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), "short.txt")) << c.length;
    if (c.taken) {
      taken.push_back(name);
    } else {
      EXPECT_NE(std::string::npos, box.find(name)) << box;
    }
  }
  press(sendPane(), sendPane().sendButton());
  const std::vector<Offer> offers = offersOf(LUM_VREN_EServiceIds_FTS, 1);
  ASSERT_EQ(1u, offers.size());
  Lines offered = namesOf(offers[0]);
  std::sort(offered.begin(), offered.end());
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(taken, offered);
}

// A recipient renamed stays listed; one going offline leaves the list; with no recipient left
// Send is disabled.
TEST_F(FilePanesWithPeers, ARecipientGoingOfflineLeaves) {
  start();
  const LUM_VREN_HUid ann = online("Ann"), bo = online("Bo");
  command(CCEUserCommand::OpenSendFiles, {ann, bo});
  addFiles(sendPane(), sendPane().addFilesButton(), {"f1.txt"});
  update(ann, infoOf("Anna", false));
  EXPECT_EQ((std::vector<unsigned>{ann, bo}), recipients());
  m_fake->leave(ann);
  EXPECT_TRUE(pumpUntil([&] { return recipients() == std::vector<unsigned>{bo}; }));
  EXPECT_TRUE(sendPane().sendButton().IsWindowEnabled());
  m_fake->leave(bo);
  EXPECT_TRUE(pumpUntil([&] { return recipients().empty(); }));
  EXPECT_FALSE(sendPane().sendButton().IsWindowEnabled());
}

// The keep flag: the next opening keeps recipients, files and text once; Send then offers them;
// the opening after starts empty.
TEST_F(FilePanesWithPeers, TheKeepFlagShowsThePreviousContents) {
  start();
  const LUM_VREN_HUid ann = online("Ann"), bo = online("Bo"), cy = online("Cy");
  command(CCEUserCommand::OpenSendFiles, {ann, bo});
  addFiles(sendPane(), sendPane().addFilesButton(), {"f2.txt", "f1.txt"});
  sendPane().messageEdit().SetWindowText(TEXT("for you"));
  press(sendPane(), sendPane().closeButton());
  sendPane().m_bKeepContents = TRUE;
  command(CCEUserCommand::OpenSendFiles, {cy});
  EXPECT_FALSE(sendPane().m_bKeepContents);
  EXPECT_EQ((std::vector<unsigned>{ann, bo}), recipients());
  EXPECT_EQ((Lines{"f2.txt", "f1.txt"}), sendFiles());
  press(sendPane(), sendPane().sendButton());
  const std::vector<Offer> offers = offersOf(LUM_VREN_EServiceIds_FTS, 1);
  ASSERT_EQ(1u, offers.size());
  EXPECT_EQ((std::vector<LUM_VREN_HUid>{ann, bo}), offers[0].users);
  EXPECT_EQ((Lines{"f2.txt", "f1.txt"}), namesOf(offers[0]));
  EXPECT_EQ("for you", offers[0].text);
  command(CCEUserCommand::OpenSendFiles, {cy});
  EXPECT_EQ((std::vector<unsigned>{cy}), recipients());
  EXPECT_TRUE(sendFiles().empty());
  CString text;
  sendPane().messageEdit().GetWindowText(text);
  EXPECT_TRUE(text.IsEmpty());
  press(sendPane(), sendPane().removeUserButton()); // nothing selected
  EXPECT_EQ((std::vector<unsigned>{cy}), recipients());
  tapOn(sendPane().sendButton()); // disabled: no file
  press(sendPane(), sendPane().closeButton());
  EXPECT_FALSE(m_frame->m_bViewShown);
  EXPECT_EQ(1u, m_fake->offers().size()) << "Close sends nothing";
}

// A tap on an empty list opens its dialog (the chooser or the file dialog); on a list with an
// entry it does not. The tap's notice is sent as the list sends it (a tap of the input queue
// would let the script start before the dialog is up).
TEST_F(FilePanesWithPeers, ATapOnAnEmptyListOpensItsDialog) {
  start();
  const LUM_VREN_HUid ann = online("Ann");
  const auto tapOpens = [&](NEB_CListCtrl &list) {
    bool opened = false;
    // the frame active, so that the script finds it when no dialog opens
    ::SetActiveWindow(m_hwnd);
    guitest::ModalScript script({[&](HWND dialog) {
      opened = dialog != m_hwnd;
      if (opened) guitest::pressButton(dialog, IDCANCEL);
    }});
    NMHDR tap{list.m_hWnd, UINT_PTR(list.GetDlgCtrlID()), UINT(NM_CLICK)};
    sendPane().SendMessage(WM_NOTIFY, tap.idFrom, LPARAM(&tap));
    uihost::pump();
    EXPECT_TRUE(script.finished());
    return opened;
  };
  command(CCEUserCommand::OpenSendFiles, {});
  EXPECT_TRUE(tapOpens(sendPane().recipientList()));
  EXPECT_TRUE(tapOpens(sendPane().fileList()));
  press(sendPane(), sendPane().closeButton());
  command(CCEUserCommand::OpenSendFiles, {ann});
  addFiles(sendPane(), sendPane().addFilesButton(), {"f1.txt"});
  EXPECT_FALSE(tapOpens(sendPane().recipientList()));
  EXPECT_FALSE(tapOpens(sendPane().fileList()));
  EXPECT_EQ((std::vector<unsigned>{ann}), recipients());
  EXPECT_EQ((Lines{"f1.txt"}), sendFiles());
}

// The own vCard as the membership service keeps it: with a card Send offers its path with
// "Here's My vCard"; without one nothing is listed and Send stays disabled.
TEST_F(FilePanesWithPeers, SendVCardOffersTheOwnCard) {
  start();
  const LUM_VREN_HUid ann = online("Ann"), bo = online("Bo");
  command(CCEUserCommand::SendVCard, {ann});
  EXPECT_EQ((std::vector<unsigned>{ann}), recipients());
  EXPECT_TRUE(sendFiles().empty());
  EXPECT_FALSE(sendPane().sendButton().IsWindowEnabled());
  press(sendPane(), sendPane().closeButton());

  const fs::path card = docs / "My Card.vcf";
  std::ofstream(card, std::ios::binary) << "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Me\r\nEND:VCARD\r\n";
  std::u16string source = win32::toUtf16(card.string());
  ASSERT_EQ(S_OK, m_frame->m_pMMS->importVCard(reinterpret_cast<LPWSTR>(source.data())));
  LPWSTR stored = nullptr;
  ASSERT_EQ(S_OK, m_frame->m_pMMS->getMyVCardFileName(&stored));
  const std::string storedPath = win32::toUtf8(reinterpret_cast<const char16_t *>(stored));
  ::CoTaskMemFree(stored);
  ASSERT_FALSE(storedPath.empty());
  command(CCEUserCommand::SendVCard, {ann, bo});
  EXPECT_EQ((std::vector<unsigned>{ann, bo}), recipients());
  CString text;
  sendPane().messageEdit().GetWindowText(text);
  EXPECT_EQ("Here's My vCard", u8(text));
  press(sendPane(), sendPane().sendButton());
  const std::vector<Offer> offers = offersOf(LUM_VREN_EServiceIds_FTS, 1);
  ASSERT_EQ(1u, offers.size());
  EXPECT_EQ((std::vector<std::string>{storedPath}), offers[0].paths);
  EXPECT_EQ("Here's My vCard", offers[0].text);
}

// -- the print-files pane and its host

// The file dialog's filter is built from the printing service's own types.
TEST_F(FilePanesWithPeers, ThePrintFilterComesFromTheService) {
  start();
  EXPECT_EQ("All Valid File Types|*.doc; *.xls; *.ppt; *.pdf; *.txt; *.psw; *.html; *.htm; *.msg|"
            "DOC Files (*.doc)|*.doc|XLS Files (*.xls)|*.xls|PPT Files (*.ppt)|*.ppt|PDF Files (*.pdf)|*.pdf|"
            "TXT Files (*.txt)|*.txt|PSW Files (*.psw)|*.psw|HTML Files (*.html)|*.html|HTM Files (*.htm)|*.htm|"
            "MSG Files (*.msg)|*.msg||",
            u8(printPane().m_strFilter));
}

// Seven chosen files add five; Add Files is then disabled and no alert comes; Print asks the
// host to print the five.
TEST_F(FilePanesWithPeers, SevenChosenAddFive) {
  start();
  const LUM_VREN_HUid bo = online("Bo", true);
  command(CCEUserCommand::OpenPrintFiles, {bo});
  addFiles(printPane(), printPane().addFilesButton(), {"f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt", "f6.txt", "f7.txt"});
  EXPECT_EQ((Lines{"f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt"}), printFiles());
  EXPECT_FALSE(printPane().addFilesButton().IsWindowEnabled());
  EXPECT_TRUE(CCEMainFrame::pagers().empty());
  press(printPane(), printPane().printButton());
  const unsigned int job = printRequestTo(bo);
  EXPECT_EQ((Lines{"0 " + std::to_string(job) + " f1.txt f2.txt f3.txt f4.txt f5.txt"}), printMessagesTo(bo));
}

// The host as the peer changes: away keeps Print; offline disables Print and keeps the host;
// ending printer sharing clears it, with the alert naming it only while the pane is seen. No host shows
// "(User not specified)" with Print disabled.
TEST_F(FilePanesWithPeers, TheHostFollowsThePeer) {
  start();
  const struct {
    const char *name;
    int status;
    bool sharing;
    bool visible;
    bool host;
    bool print;
    bool alert;
  } cases[] = {
      {"away", LUM_MMS_EUserStatus_AWAY, true, true, true, true, false},
      {"offline", LUM_MMS_EUserStatus_OFFLINE, true, true, true, false, false},
      {"sharing ends", LUM_MMS_EUserStatus_ONLINE, false, true, false, false, true},
      {"sharing ends unseen", LUM_MMS_EUserStatus_ONLINE, false, false, false, false, false},
  };
  int n = 0;
  for (const auto &c : cases) {
    const std::string name = "Printer" + std::to_string(++n);
    const LUM_VREN_HUid host = online(name, true);
    command(CCEUserCommand::OpenPrintFiles, {host});
    addFiles(printPane(), printPane().addFilesButton(), {"f1.txt"});
    ASSERT_TRUE(printPane().printButton().IsWindowEnabled()) << c.name;
    if (!c.visible) printPane().ShowWindow(SW_HIDE);
    if (c.status == LUM_MMS_EUserStatus_OFFLINE) {
      m_fake->leave(host);
      EXPECT_TRUE(pumpUntil([&] { return !printPane().printButton().IsWindowEnabled(); })) << c.name;
    } else {
      mmstest::PeerInfo info = infoOf(name, c.sharing);
      info.status = c.status;
      update(host, info);
    }
    EXPECT_EQ(c.host ? unsigned(host) : unsigned(CCEPrintFilesWnd::NoHost), printPane().m_hHost) << c.name;
    EXPECT_EQ(c.print, printPane().printButton().IsWindowEnabled() != FALSE) << c.name;
    EXPECT_EQ(c.host ? name : "(User not specified)", u8(printPane().hostText())) << c.name;
    const Lines alerts = pagerTexts(17);
    EXPECT_EQ(c.alert, std::any_of(alerts.begin(), alerts.end(),
                                   [&](const std::string &text) { return text.find(name) != std::string::npos; }))
        << c.name;
    printPane().ShowWindow(SW_SHOW);
    press(printPane(), printPane().closeButton());
    ASSERT_TRUE(pumpUntil([&] { return !m_frame->m_bViewShown; })) << c.name;
  }
  command(CCEUserCommand::OpenPrintFiles, {});
  EXPECT_EQ(unsigned(CCEPrintFilesWnd::NoHost), printPane().m_hHost);
  EXPECT_EQ("(User not specified)", u8(printPane().hostText()));
  addFiles(printPane(), printPane().addFilesButton(), {"f2.txt"});
  EXPECT_FALSE(printPane().printButton().IsWindowEnabled());
}

// The chooser names the host; Print asks it for the files in list order; the keep flag keeps
// host and files once; Close sends nothing. A peer that does not share its printer is no host.
TEST_F(FilePanesWithPeers, ChooserPrintKeepAndClose) {
  start();
  const LUM_VREN_HUid bo = online("Bo", true), cy = online("Cy", true), dee = online("Dee");
  command(CCEUserCommand::OpenPrintFiles, {});
  guitest::ModalScript script({[&](HWND dialog) {
    uihost::pump();
    auto &list = *static_cast<NEB_CListCtrl *>(CWnd::FromHandle(::GetDlgItem(dialog, 1000)));
    for (int i = 0; i < list.getItemCount(); ++i)
      if (reinterpret_cast<const LUM_MMS_TUserInfo *>(list.getItemData(i))->nId == cy)
        list.setItemState(i, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
    guitest::pressButton(dialog, IDOK);
  }});
  press(printPane(), printPane().chooseHostButton());
  ASSERT_TRUE(script.finished());
  EXPECT_EQ(unsigned(cy), printPane().m_hHost);
  EXPECT_EQ("Cy", u8(printPane().hostText()));
  addFiles(printPane(), printPane().addFilesButton(), {"f3.txt", "f1.txt"});
  press(printPane(), printPane().printButton());
  const unsigned int job = printRequestTo(cy);
  EXPECT_EQ((Lines{"0 " + std::to_string(job) + " f3.txt f1.txt"}), printMessagesTo(cy));
  EXPECT_FALSE(m_frame->m_bViewShown);

  printPane().m_bKeepContents = TRUE;
  command(CCEUserCommand::OpenPrintFiles, {bo});
  EXPECT_FALSE(printPane().m_bKeepContents);
  EXPECT_EQ(unsigned(cy), printPane().m_hHost);
  EXPECT_EQ((Lines{"f3.txt", "f1.txt"}), printFiles());
  press(printPane(), printPane().closeButton());
  command(CCEUserCommand::OpenPrintFiles, {bo});
  EXPECT_EQ(unsigned(bo), printPane().m_hHost);
  EXPECT_TRUE(printFiles().empty());
  press(printPane(), printPane().closeButton());
  EXPECT_FALSE(m_frame->m_bViewShown);
  EXPECT_EQ(1u, printMessagesTo(cy).size()) << "Close sends nothing";
  EXPECT_TRUE(printMessagesTo(bo).empty());

  // the frame opens the pane before it shows it: a host that shares no printer is cleared
  // without the alert, which is for a host that stops sharing while the pane is seen
  command(CCEUserCommand::OpenPrintFiles, {dee});
  EXPECT_EQ(unsigned(CCEPrintFilesWnd::NoHost), printPane().m_hHost);
  EXPECT_EQ("(User not specified)", u8(printPane().hostText()));
  EXPECT_TRUE(pagerTexts(17).empty());
}

} // namespace
