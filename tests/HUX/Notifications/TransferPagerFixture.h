// The file transfer, overwrite question and printer pagers as the engine's pager manager shows
// them: a facade that records each answer as the peer's service would read it (one line per
// call: "<method> <values>"), the receive folder the file transfer service reports, and the
// service events the engine turns into pager updates.
#pragma once

#include "GUI/GuiTest.h"
#include "PagerFixture.h"

#include <functional>

#include "GSI_Records.h"

#include <sys/stat.h>

namespace pagertest {

class TransferFacade : public huxtest::FakeFacade {
public:
  std::string receiveFolder;

  static TransferFacade *install() {
    auto *fake = new TransferFacade;
    replaceInstance(fake);
    return fake;
  }
  void cancelFileTransaction(UINT &transaction) override {
    calls.push_back("cancelFileTransaction " + std::to_string(transaction));
  }
  void replyFileTransaction(UINT &transaction, LUM_FTS_EUserReply reply, const CString &folder, int) override {
    calls.push_back("replyFileTransaction " + std::to_string(transaction) + " " + std::to_string(int(reply)) + " " +
                    static_cast<LPCTSTR>(folder));
  }
  bool handleFileSaveAs(UINT &transaction, const CString &path) override {
    calls.push_back("handleFileSaveAs " + std::to_string(transaction) + " " + static_cast<LPCTSTR>(path));
    return true;
  }
  void cancelFileTransactionWith(UINT &transaction, UINT &user) override {
    calls.push_back("cancelFileTransactionWith " + std::to_string(transaction) + " " + std::to_string(user));
  }
  void handleFileOverwrite(UINT &transaction, LUM_FTS_EFileOverwriteOptions option) override {
    calls.push_back("handleFileOverwrite " + std::to_string(transaction) + " " + std::to_string(int(option)));
  }
  void getFileTransferOptions(CString &folder, char &, unsigned int &, char &) override {
    folder = receiveFolder.c_str();
  }
  void replyPrintRequest(UINT transaction, NEB_PSS_EUserReply reply) override {
    calls.push_back("replyPrintRequest " + std::to_string(transaction) + " " + std::to_string(int(reply)));
  }
  void cancelPrintRequest(UINT transaction) override {
    calls.push_back("cancelPrintRequest " + std::to_string(transaction));
  }
};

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

class TransferPagerFixture : public PagerFixture {
protected:
  static constexpr UINT kKey = 12;

  huxtest::FakeFacade *installFacade() override {
    m_transfers = TransferFacade::install();
    return m_transfers;
  }
  void SetUp() override {
    PagerFixture::SetUp();
    m_received = (m_folder / "Received").string();
    std::filesystem::create_directories(m_received);
    m_transfers->receiveFolder = m_received;
  }

  static NEB_CFileInfo file(const std::string &name, uint64_t size = 10, BYTE folder = 0) {
    NEB_CFileInfo info;
    info.m_strName = name.c_str();
    info.m_uSize = size;
    info.m_bIsDir = folder;
    return info;
  }
  // Bob's offer of these files (a countdown of 30 seconds).
  CfrmPagerFTS *offer(const std::vector<NEB_CFileInfo> &files, UINT key = kKey) {
    CFileInfoList list;
    for (const NEB_CFileInfo &one : files)
      list.AddTail(one);
    auto *pager = dynamic_cast<CfrmPagerFTS *>(
        m_pagers->showFileOffer(key, int(kBob), "Bob", list, "", 30, true, "", true, "", true));
    pump();
    return pager;
  }
  // The local user's sending of two files to Bob.
  CfrmPagerFTS *sending() {
    CUserInfoList users;
    CUserInfo bob;
    bob.m_strName = "Bob";
    bob.m_nUserId = int(kBob);
    users.AddTail(bob);
    CStringArray paths;
    paths.Add("/home/u/a.txt");
    paths.Add("/home/u/b.txt");
    auto *pager = dynamic_cast<CfrmPagerFTS *>(m_pagers->showOutgoingTransfer(kKey, users, paths));
    pump();
    return pager;
  }
  // An event of the file transfer service about the transaction, as the engine gets it.
  void transferEvent(int status, int index = 0, const std::string &path = std::string(), UINT user = kBob,
                     UINT key = kKey) {
    auto *record = new CFTSUpdateRecord;
    record->m_hTransaction = key;
    record->m_eStatus = LUM_FTS_EStatus(status);
    record->m_hUser = user;
    record->m_strCurrentFilePath = path.c_str();
    record->m_strOrigFileName = path.substr(path.rfind('/') + 1).c_str();
    record->m_nRequestIndex = index;
    m_engine->onFTSUpdate(record);
    pump();
  }
  // The overwrite question about the file (FILE_EXIST), as the engine shows it.
  CfrmPagerOverwrite *question(const std::string &path, UINT key = kKey) {
    auto *pager = dynamic_cast<CfrmPagerOverwrite *>(m_pagers->showOverwriteQuery(key, int(kBob), "Bob", path.c_str()));
    pump();
    return pager;
  }
  // The answers the services got, in order.
  std::vector<std::string> answers() const {
    std::vector<std::string> out;
    for (const std::string &call : m_facade->calls)
      for (const char *method : {"replyFileTransaction", "cancelFileTransaction", "handleFileOverwrite",
                                 "handleFileSaveAs", "replyPrintRequest", "cancelPrintRequest"})
        if (call.rfind(method, 0) == 0)
          out.push_back(call);
    return out;
  }
  // Each row as "label | status | counter".
  static std::vector<std::string> rows(CfrmPager *pager) {
    std::vector<std::string> out;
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
  // A click on link n of the detail text, as the text control reports it.
  static void clickDetailLink(CfrmPager *pager, int n) {
    NEB_NMEDITLINK link{};
    link.hdr.hwndFrom = pager->detailControl().GetSafeHwnd();
    link.hdr.idFrom = CfrmPager::IDC_DETAIL;
    link.hdr.code = NEB_EN_LINKCLICK;
    link.link = n;
    pager->SendMessage(WM_NOTIFY, WPARAM(link.hdr.idFrom), LPARAM(&link));
  }
  std::string writeFile(const std::string &name, const std::string &content = "x", bool executable = false) {
    const std::string where = (std::filesystem::path(m_received) / name).string();
    std::ofstream(where, std::ios::binary) << content;
    ::chmod(where.c_str(), executable ? 0755 : 0644);
    return where;
  }

  TransferFacade *m_transfers = nullptr;
  std::string m_received;
};

} // namespace pagertest
