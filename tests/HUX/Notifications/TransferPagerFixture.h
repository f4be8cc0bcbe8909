// The file transfer, overwrite question and printer pagers as the engine shows them for the
// real file transfer and printer sharing services over the fake middleware, which plays the
// peers: a peer's offer or print request comes in through its service, the pager shows, and
// what the pager answers is read where the peer would read it (the control code its transfer
// gets, the printer sharing service's reply message, the folder a received file lands in).
// The layer's clock is in the test's hands, so countdowns run when the test says.
#pragma once

#include "CPagerManager.h"
#include "CfrmPagerKinds.h"
#include "EngineServicesTest.h"
#include "GSI_Records.h"
#include "GUI/GuiTest.h"
#include "TempDir.h"
#include "PagerQueue.h"
#include "UiTest.h"
#include "win32_ui.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace pagertest {

using Texts = std::vector<std::string>;

// One step run from inside the modal loop of the dialog a window owns (its folder browser or
// file dialog), found by its owner, not by activation: a window another test left active is
// never taken for it. Start it before the dialog opens.
class OwnedDialogScript {
public:
  OwnedDialogScript(HWND owner, std::function<void(HWND dialog)> step) : m_owner(owner), m_step(std::move(step)) {
    static bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = driverProc;
      wc.lpszClassName = "TransferPagerDialogScript";
      return RegisterClassA(&wc) != 0;
    }();
    (void)registered;
    current() = this;
    m_driver = CreateWindowExA(0, "TransferPagerDialogScript", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                               nullptr);
    PostMessageA(m_driver, WM_APP, 0, 0);
  }
  ~OwnedDialogScript() {
    current() = nullptr;
    DestroyWindow(m_driver);
  }
  bool finished() const { return m_done; }

private:
  static OwnedDialogScript *&current() {
    static OwnedDialogScript *script = nullptr;
    return script;
  }
  static HWND ownedBy(HWND owner) {
    struct Search {
      HWND owner, found;
    } search{owner, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          auto *search = reinterpret_cast<Search *>(data);
          if (GetWindow(window, GW_OWNER) != search->owner || GetDlgItem(window, IDOK) == nullptr)
            return TRUE;
          search->found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }
  static LRESULT driverProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    OwnedDialogScript *s = current();
    if (m != WM_APP || s == nullptr || s->m_done)
      return DefWindowProcA(h, m, wp, lp);
    HWND dialog = ownedBy(s->m_owner);
    if (dialog == nullptr) { // not up yet
      PostMessageA(h, WM_APP, 0, 0);
      return 0;
    }
    if (!IsWindowVisible(dialog))
      ShowWindow(dialog, SW_SHOWNORMAL);
    s->m_done = true;
    s->m_step(dialog);
    return 0;
  }
  HWND m_owner;
  std::function<void(HWND)> m_step;
  HWND m_driver = nullptr;
  bool m_done = false;
};

class TransferPagerFixture : public huxtest::EngineServicesTest {
protected:
  // Bob, in the helpers' arguments.
  static constexpr UINT kBob = 0xFFFFFFF7;

  // One offered item: its name, size and whether it is a folder.
  struct Item {
    std::string name;
    unsigned int size = 10;
    bool folder = false;
  };

  void SetUp() override {
    win32ui::setScreenSize(1024, 768);
    RECT none{0, 0, 0, 0};
    SystemParametersInfoA(SPI_SETWORKAREA, 0, &none, 0);
    // the engine starts on the test's clock: every timer it arms runs on that clock
    uitest::Clock::install();
    huxtest::EngineServicesTest::SetUp();
    recordCallsAndBoxes();
    ASSERT_TRUE(startEngine());
    m_pagers = m_engine->getPagerManager();
    ASSERT_NE(nullptr, m_pagers);
    m_shellOpen = ::RegisterWindowMessageA("WM_NEB_SHELLOPEN");
    m_received = (m_home.path() / "Received").string();
    std::filesystem::create_directories(m_received);
    CGSI *gsi = m_engine->getGSI();
    gsi->setFileTransferOptions(m_received.c_str(), 0, 30, 0);
    gsi->enablePrinterSharing("");
    gsi->setPrinterShareWithEveryone(1);
    gsi->setPrinterRequestTimeout(30);
    // the folder as the service keeps it, which the pagers are given
    CString folder;
    char compression = 0, email = 0;
    unsigned int timeout = 0;
    gsi->getFileTransferOptions(folder, compression, timeout, email);
    m_receiveFolder = static_cast<LPCTSTR>(folder);
    m_fake->numberTransfers(900);
    person("Ann", false); // a first peer: Bob's handle is not 0, the handle of every peer of a transfer
    m_bob = person("Bob", false);
    m_carl = person("Carl", true);
    takeShellOpens();
  }
  void TearDown() override {
    takeShellOpens();
    huxtest::EngineServicesTest::TearDown();
    win32ui::setClockForTests(nullptr);
  }

  // A peer with the printer shared and e-mail as given, once the engine knows it.
  UINT person(const std::string &name, bool email) {
    mmstest::PeerInfo info;
    info.friendly = name;
    info.emailAvailable = email;
    info.printerSharing = true;
    LUM_VREN_HUid huid = peer(info);
    EXPECT_TRUE(pumpUntil([&] { return std::string(m_engine->getUserDisplayName(int(huid))) == name; })) << name;
    return UINT(huid);
  }

  // Every message in the queue, except the shell requests to the engine, which stay.
  void pump() { pagertest::pumpKeepingShellOpens(m_shellOpen); }
  // The targets posted for the shell since the last call, taken from the engine's queue.
  std::vector<std::string> takeShellOpens() { return pagertest::takeShellOpensOf(m_engine->GetSafeHwnd(), m_shellOpen); }
  // Time on the layer's clock, the timers due served in steps of a quarter second.
  void advance(DWORD ms) { pagertest::advanceKeepingShellOpens(ms, m_shellOpen); }

  // ---- the pagers ----

  // The pager of this class the engine showed last that was not there before.
  template <class Pager> Pager *newest(const std::set<HWND> &before) {
    Pager *found = nullptr;
    struct Search {
      const std::set<HWND> *before;
      Pager **found;
    } search{&before, &found};
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          auto *s = reinterpret_cast<Search *>(data);
          auto *pager = dynamic_cast<Pager *>(CWnd::FromHandlePermanent(window));
          if (pager != nullptr && s->before->count(window) == 0)
            *s->found = pager;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return found;
  }
  static std::set<HWND> windows() {
    std::set<HWND> all;
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          reinterpret_cast<std::set<HWND> *>(data)->insert(window);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    return all;
  }
  bool queued(CfrmPager *pager) const { return m_pagers->isQueued(pager); }
  static std::string text(const CString &value) { return static_cast<LPCTSTR>(value); }
  static Texts buttons(CfrmPager *pager) {
    Texts out;
    for (int i = 0; i < pager->getButtonCount(); ++i) {
      CString label;
      pager->getButton(i)->GetWindowText(label);
      out.push_back(std::to_string(pager->getButton(i)->GetDlgCtrlID()) + ":" + static_cast<LPCTSTR>(label) +
                    (pager->getButton(i)->IsWindowEnabled() ? "" : "(off)"));
    }
    return out;
  }
  // Each row as "label | status | counter".
  static Texts rows(CfrmPager *pager) {
    Texts out;
    for (int i = 0; i < pager->getRowCount(); ++i) {
      USER_PROGRESS *row = pager->getRow(i);
      CString label, status, counter;
      row->label.GetWindowText(label);
      row->status.GetWindowText(status);
      row->counter.GetWindowText(counter);
      out.push_back(std::string(label) + " | " + std::string(status) + " | " + std::string(counter));
    }
    return out;
  }
  // A button press as the button reports it: a posted command.
  void press(CfrmPager *pager, UINT id) {
    for (int i = 0; i < pager->getButtonCount(); ++i)
      if (UINT(pager->getButton(i)->GetDlgCtrlID()) == id) {
        pager->PostMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(pager->getButton(i)->GetSafeHwnd()));
        break;
      }
    pump();
  }
  // A click on link n of the detail text, as the text control reports it.
  static void clickDetailLink(CfrmPager *pager, int n) {
    NEB_NMEDITLINK link{};
    link.hdr.hwndFrom = pager->detailControl().GetSafeHwnd();
    link.hdr.idFrom = CfrmPager::IDC_DETAIL;
    link.hdr.code = NEB_EN_LINKCLICK;
    link.link = n;
    pager->SendMessage(WM_NOTIFY, WPARAM(link.hdr.idFrom), LPARAM(&link));
  }

  // ---- the file transfer service and the peer's transfers ----

  static Item file(const std::string &name, unsigned int size = 10) { return Item{name, size, false}; }
  static Item folder(const std::string &name) { return Item{name, 0, true}; }

  // The peer's offer of these items through the file transfer service (a countdown of 30
  // seconds); the pager it shows.
  CfrmPagerFTS *offer(const std::vector<Item> &items, UINT from = kBob) {
    from = from == kBob ? m_bob : from;
    const unsigned int transfer = ++m_nextTransfer;
    LUM_CArray<LUM_VREN_TFtFileInfo> offered;
    for (const Item &item : items) {
      LUM_VREN_TFtFileInfo info;
      info.m_cName = LUM_CString(item.name.c_str());
      info.m_uSize = item.size;
      info.m_bIsFolder = item.folder;
      offered.add(info);
    }
    LUM_CMessage header; // a plain transfer
    header.pushCString(LUM_CString());
    header.pushInt(0);
    const std::set<HWND> before = windows();
    LUM_VREN_CService *service = m_fake->serviceAt(LUM_VREN_EServiceIds_FTS);
    m_fake->onPeerThread(from, [&] {
      service->onFileTransferRequest(transfer, from, true, LUM_CString("take these"), offered, false, 30, header);
    });
    pump();
    auto *pager = newest<CfrmPagerFTS>(before);
    if (pager != nullptr)
      m_transfers[pager->getKey()] = {transfer, from};
    return pager;
  }
  // The offer, accepted: the transfer runs.
  CfrmPagerFTS *accepted(const std::vector<Item> &items) {
    CfrmPagerFTS *pager = offer(items);
    press(pager, CfrmPagerFTS::ID_ACCEPT);
    return pager;
  }
  // The local user's sending of two files to Bob, as the File Transfer window's Send starts it.
  CfrmPagerFTS *sending() {
    CUserInfoList users;
    CUserInfo bob;
    bob.m_strName = "Bob";
    bob.m_nUserId = int(m_bob);
    users.AddTail(bob);
    CStringArray paths;
    for (const char *name : {"a.txt", "b.txt"}) {
      const std::string path = (m_home.path() / name).string();
      std::ofstream(path) << name;
      paths.Add(path.c_str());
    }
    const std::set<HWND> before = windows();
    m_engine->sendFiles(users, paths, "for you");
    pump();
    auto *pager = newest<CfrmPagerFTS>(before);
    if (pager != nullptr && !m_fake->offers().empty())
      m_transfers[pager->getKey()] = {m_fake->offers().back().handle, m_bob};
    return pager;
  }
  // What the middleware reports to the file transfer service about the pager's transfer, on
  // the peer's thread; the service's answer to it.
  int transferStatus(CfrmPager *pager, LUM_VREN_EFtStatus status, int item = 0, const std::string &name = "",
                     const std::string &path = "", bool isFolder = false) {
    const auto &transfer = m_transfers.at(pager->getKey());
    LUM_VREN_CService *service = m_fake->serviceAt(LUM_VREN_EServiceIds_FTS);
    int answer = -1;
    m_fake->onPeerThread(transfer.second, [&] {
      service->onFileTransferStatus(transfer.first, transfer.second, true, item, LUM_CString(name.c_str()),
                                    LUM_CString(path.c_str()), isFolder, status, 1.0f, answer);
    });
    pump();
    return answer;
  }
  // A file of the transfer arrived in the middleware's temporary place: the service places it;
  // its answer (0 placed, 1 waiting for the overwrite question).
  int arrive(CfrmPager *pager, int item, const std::string &name, const std::string &bytes = "x",
             bool executable = false) {
    const std::string temporary = (m_home.path() / ("part" + std::to_string(++m_parts))).string();
    std::ofstream(temporary, std::ios::binary) << bytes;
    ::chmod(temporary.c_str(), executable ? 0755 : 0644);
    return transferStatus(pager, LUM_VREN_EFtStatus_FILE_FINISHED, item, name, temporary);
  }
  // The item arrived whole: placed, then complete.
  void receive(CfrmPager *pager, int item, const std::string &name, const std::string &bytes = "x",
               bool executable = false) {
    arrive(pager, item, name, bytes, executable);
    transferStatus(pager, LUM_VREN_EFtStatus_TRANSFER_COMPLETE, item, name, name);
  }
  // The control codes the pager's transfer got, as the peer's side reads them.
  Texts controls(CfrmPager *pager) { return controls(pager->getKey()); }
  Texts controls(UINT key) {
    static const char *const names[] = {"CANCEL",         "CANCEL_PEER",  "PERMISSION_TIMEOUT",
                                        "ACCEPT",         "DENY",         "ACCEPT_VIA_EMAIL",
                                        "GET_PROGRESS",   "FILE_NOT_SAVED", "FILE_SAVED",
                                        "HOLD"};
    Texts out;
    const auto found = m_transfers.find(key);
    if (found == m_transfers.end())
      return out;
    for (const auto &control : m_fake->controls())
      if (control.handle == found->second.first)
        out.push_back(std::string(names[int(control.code)]) + (control.huid == found->second.second ? ""
                                                               : control.huid == 0 ? " to everyone"
                                                                                   : " to " + std::to_string(control.huid)));
    return out;
  }
  // The overwrite question the service asks about the pager's transfer.
  CfrmPagerOverwrite *overwriteQuestion(CfrmPager *transfer) {
    return dynamic_cast<CfrmPagerOverwrite *>(m_pagers->findPager(EPagerKind_OVERWRITE, transfer->getKey()));
  }
  // A file in the receive folder before the transfer (the one a clash is about).
  std::string existing(const std::string &name, const std::string &content = "mine") {
    const std::string where = (std::filesystem::path(m_received) / name).string();
    std::ofstream(where, std::ios::binary) << content;
    return where;
  }
  static std::string contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // ---- the printer sharing service and the peer's print jobs ----

  // Bob's request to print these files on this device (a countdown of 30 seconds); the pager.
  CfrmPagerPSS *printRequest(const std::vector<std::string> &names) {
    const unsigned int requester = ++m_nextRequest;
    LUM_CMessage request;
    for (size_t i = names.size(); i-- > 0;)
      request.pushCString(LUM_CString(names[i].c_str()));
    request.pushInt(int(names.size()));
    request.pushInt(30);
    request.pushUnsigned(requester);
    request.pushInt(0); // REQUEST
    const std::set<HWND> before = windows();
    m_fake->clearSent();
    m_fake->deliver(m_bob, LUM_VREN_EServiceIds_PSS, request);
    pump();
    return newest<CfrmPagerPSS>(before);
  }
  // The local user's print job of two files on Bob's printer; Bob's side has its request.
  CfrmPagerPSS *printing() {
    CUserInfoList users;
    CUserInfo bob;
    bob.m_strName = "Bob";
    bob.m_nUserId = int(m_bob);
    users.AddTail(bob);
    CStringArray paths;
    paths.Add("/home/u/a.txt");
    paths.Add("/home/u/b.txt");
    const std::set<HWND> before = windows();
    m_fake->clearSent();
    m_engine->printFiles(users, paths);
    pump();
    return newest<CfrmPagerPSS>(before);
  }
  // A printer sharing message from Bob: a reply to the local user's job (answer, Bob's own id
  // of it), or one id after its type (FILE_TRANSFERRED and the like carry an index first).
  void printerReply(CfrmPager *job, int reply) {
    LUM_CMessage message;
    message.pushInt(reply);
    message.pushUnsigned(job->getKey());
    message.pushUnsigned(77); // the job's id on Bob's side
    message.pushInt(1);       // REPLY
    m_fake->deliver(m_bob, LUM_VREN_EServiceIds_PSS, message);
    pump();
  }
  void printerMessage(CfrmPager *job, int type, bool withIndex = false) {
    LUM_CMessage message;
    if (withIndex)
      message.pushInt(0);
    message.pushUnsigned(job->getKey());
    message.pushInt(type);
    m_fake->deliver(m_bob, LUM_VREN_EServiceIds_PSS, message);
    pump();
  }
  // The printer sharing messages Bob got since the request, as "REPLY <answer>" (0 accept, 1
  // decline, 2 time-out), "CANCEL" or "REQUEST <names>"; others by their type.
  Texts printerMessages() {
    Texts out;
    for (const auto &sent : m_fake->sentTo(m_bob)) {
      if (sent.destination != LUM_VREN_EServiceIds_PSS)
        continue;
      LUM_CMessage message;
      message.push(sent.bytes.data(), unsigned(sent.bytes.size()));
      const int type = message.popInt();
      if (type == 1) {
        message.popUnsigned();
        message.popUnsigned();
        out.push_back("REPLY " + std::to_string(message.popInt()));
      } else if (type == 9) {
        out.push_back("CANCEL");
      } else if (type == 0) {
        message.popUnsigned();
        message.popInt();
        const int count = message.popInt();
        std::string names = "REQUEST";
        for (int i = 0; i < count; ++i) {
          LUM_CString name;
          message.popCString(name);
          names += " " + std::string(static_cast<const char *>(name.mb_str()));
        }
        out.push_back(names);
      } else {
        out.push_back("type " + std::to_string(type));
      }
    }
    return out;
  }

  CPagerManager *m_pagers = nullptr;
  UINT m_shellOpen = 0;
  UINT m_bob = 0, m_carl = 0;
  testsupport::TempDir m_home;
  std::string m_received;      // the receive folder as the test named it
  std::string m_receiveFolder; // and as the service keeps it
  std::map<UINT, std::pair<unsigned int, UINT>> m_transfers; // pager key -> transfer handle, peer
  unsigned int m_nextTransfer = 500, m_nextRequest = 40;
  int m_parts = 0;
};

} // namespace pagertest
