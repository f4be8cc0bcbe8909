// The peer shared-folder browser and the printer window as the engine opens them, with the real
// services over the fake middleware (which plays the peers): scripted listings handed to the
// window as CFileShareMgr hands them, the requests the file transfer service sends the peer, and
// the puts it offers.
#pragma once

#include "CFileShareMgr.h"
#include "CUserAction.h"
#include "CfrmSharedFiles.h"
#include "FTS_Messages.h"
#include "HUX_CMultiCtrl.h"
#include "MainDialogsTest.h"
#include "ServicesMainWindowFixture.h"
#include "TempDir.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace sharedtest {

using maintest::Texts;

inline std::string utf8(const LUM_CString &text) { return std::string(static_cast<const char *>(text.mb_str())); }

inline LUM_CMessage messageOf(const std::vector<unsigned char> &bytes) {
  LUM_CMessage message;
  if (!bytes.empty())
    message.push(bytes.data(), unsigned(bytes.size()));
  return message;
}

inline SYSTEMTIME day(int year, int month, int date, int hour = 10) {
  SYSTEMTIME t{};
  t.wYear = WORD(year);
  t.wMonth = WORD(month);
  t.wDay = WORD(date);
  t.wHour = WORD(hour);
  return t;
}

inline CFileAttributes folder(const std::string &name, bool subfolders = false) {
  CFileAttributes entry;
  entry.m_strName = name.c_str();
  entry.m_bIsDir = 1;
  entry.m_bHasSubFolder = subfolders ? 1 : 0;
  entry.m_lastAccess = day(2026, 3, 4);
  return entry;
}

inline CFileAttributes file(const std::string &name, ULONG size = 10, SYSTEMTIME time = day(2026, 3, 4)) {
  CFileAttributes entry;
  entry.m_strName = name.c_str();
  entry.m_uSize = size;
  entry.m_lastAccess = time;
  return entry;
}

class SharedFilesFixture : public maintest::ServicesMainWindowFixture {
protected:
  void SetUp() override {
    maintest::ServicesMainWindowFixture::SetUp();
    OleInitialize(nullptr);
    for (const char *name : {"SFWndLeft", "SFWndTop", "SFWndWidth", "SFWndHeight", "PSWndLeft", "PSWndTop",
                             "PSWndWidth", "PSWndHeight"})
      section("WinPos").deletePreference(name);
  }
  void TearDown() override {
    maintest::ServicesMainWindowFixture::TearDown();
    for (const char *name : {"SFWndLeft", "SFWndTop", "SFWndWidth", "SFWndHeight", "PSWndLeft", "PSWndTop",
                             "PSWndWidth", "PSWndHeight"})
      section("WinPos").deletePreference(name);
  }
  bool startRecording() {
    recordCallsAndBoxes();
    if (!start())
      return false;
    m_window->ShowWindow(SW_HIDE);
    pump();
    clearCalls();
    return true;
  }
  static mmstest::PeerInfo person(const std::string &name) {
    mmstest::PeerInfo info;
    info.friendly = name;
    return info;
  }
  static CUserInfo user(const std::string &name, LUM_VREN_HUid id) {
    CUserInfo made;
    made.m_strName = name.c_str();
    made.m_nUserId = int(id);
    return made;
  }
  // A peer that shares files, known to the engine.
  LUM_VREN_HUid sharingPeer(const std::string &name = "Bert") {
    const LUM_VREN_HUid huid = peer(person(name));
    EXPECT_TRUE(waitForUser(huid));
    return huid;
  }
  // The browser of the peer, opened by the browse action as the main window's command gives it.
  CfrmSharedFiles *open(LUM_VREN_HUid huid, const std::string &name = "Bert") {
    auto *action = new CUserAction;
    action->m_nType = 3;
    action->m_users.AddTail(user(name, huid));
    m_engine->performUserAction(action);
    pump();
    return m_engine->getFileShareManager()->getWindow(UINT(huid));
  }
  // A listing answered for `where`, handed to the window as CFileShareMgr hands it.
  static void list(CfrmSharedFiles *window, const std::string &where, const std::vector<CFileAttributes> &entries,
                   BYTE writeable = 1) {
    CList<CFileAttributes, const CFileAttributes &> all;
    for (const CFileAttributes &entry : entries)
      all.AddTail(entry);
    window->onFolderContents(where.c_str(), all, writeable);
    pump();
  }
public:
  struct Request {
    std::string folder;
    int foldersOnly;
    bool operator==(const Request &other) const { return folder == other.folder && foldersOnly == other.foldersOnly; }
  };

protected:
  // The listings the file transfer service asked the peer for, in order.
  std::vector<Request> listRequests(LUM_VREN_HUid huid) {
    std::vector<Request> found;
    for (const auto &sent : m_fake->sentTo(huid)) {
      if (sent.destination != LUM_VREN_EServiceIds_FTS)
        continue;
      LUM_CMessage message = messageOf(sent.bytes);
      int type = -1;
      LUM_CString where;
      unsigned char foldersOnly = 0;
      if (FTS_readType(message, type) == 0 && type == FTS_EMsgType_LIST_REQUEST &&
          FTS_readListRequest(message, where, foldersOnly) == 0)
        found.push_back({utf8(where), int(foldersOnly)});
    }
    return found;
  }
  // The files the service asked the peer for, request by request.
  std::vector<std::vector<std::string>> fetches(LUM_VREN_HUid huid) {
    std::vector<std::vector<std::string>> found;
    for (const auto &sent : m_fake->sentTo(huid)) {
      LUM_CMessage message = messageOf(sent.bytes);
      int type = -1;
      std::vector<LUM_CString> names;
      if (sent.destination == LUM_VREN_EServiceIds_FTS && FTS_readType(message, type) == 0 &&
          type == FTS_EMsgType_GET_FILES && FTS_readGetFiles(message, names) == 0) {
        found.emplace_back();
        for (const LUM_CString &name : names)
          found.back().push_back(utf8(name));
      }
    }
    return found;
  }
  // The destination folders of the puts offered to peers, in order.
  std::vector<std::string> putDestinations() {
    std::vector<std::string> found;
    for (const auto &offer : m_fake->offers()) {
      LUM_CMessage header = messageOf(offer.header);
      int kind = -1;
      LUM_CString destination;
      unsigned int handle = 0;
      if (FTS_readTransferHeader(header, kind, destination, handle) == 0 && kind == FTS_ETransferKind_PUT)
        found.push_back(utf8(destination));
    }
    return found;
  }
  // The tree in pre-order: indentation by depth, text, path and node state.
  static Texts tree(CfrmSharedFiles *window) {
    Texts out;
    HUX_CMultiCtrl *nodes = window->folderTree();
    for (int node = nodes->getNextItem(4, 0); node != 0; node = nodes->getNextItem(6, node)) {
      const _MC_ITEM *item = nodes->item(node);
      std::string line;
      for (const _MC_ITEM *up = item->parent; up != nullptr; up = up->parent)
        line += "  ";
      out.push_back(line + std::string(item->text) + " | " + std::string(item->keyText) + " | " +
                    std::to_string(item->data));
    }
    return out;
  }
  static std::string cell(CListCtrl *list, int row, int column) {
    char text[512] = {};
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text - 1;
    list->SendMessage(LVM_GETITEMTEXTA, WPARAM(row), reinterpret_cast<LPARAM>(&item));
    return text;
  }
  // The first column of every row, in the order shown.
  static Texts rows(CfrmSharedFiles *window) {
    Texts out;
    CListCtrl *list = window->fileList();
    for (int row = 0; row < list->GetItemCount(); ++row)
      out.push_back(cell(list, row, 0));
    return out;
  }
  // Selects exactly the rows with these names, as clicks with Ctrl would.
  static void selectRows(CfrmSharedFiles *window, const std::vector<std::string> &names) {
    CListCtrl *list = window->fileList();
    for (int row = 0; row < list->GetItemCount(); ++row) {
      const bool chosen = std::find(names.begin(), names.end(), cell(list, row, 0)) != names.end();
      LVITEM item{};
      item.stateMask = LVIS_SELECTED;
      item.state = chosen ? LVIS_SELECTED : 0;
      list->SendMessage(LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&item));
    }
    pump();
  }
  // A click on a column header, as the list tells its parent.
  static void clickColumn(CfrmSharedFiles *window, int column) {
    NMLISTVIEW note{};
    note.hdr = NMHDR{window->fileList()->GetSafeHwnd(), CfrmSharedFiles::ID_FILES, LVN_COLUMNCLICK};
    note.iItem = -1;
    note.iSubItem = column;
    window->SendMessage(WM_NOTIFY, CfrmSharedFiles::ID_FILES, reinterpret_cast<LPARAM>(&note));
    pump();
  }
  // The tree node with this text, selected as a click selects it; the nodes above it were
  // expanded before (their listings came then).
  static void selectNode(CfrmSharedFiles *window, const std::string &text) {
    HUX_CMultiCtrl *nodes = window->folderTree();
    for (int node = nodes->getNextItem(4, 0); node != 0; node = nodes->getNextItem(6, node))
      if (std::string(nodes->item(node)->text) == text) {
        const UINT notified = nodes->getNotifyFlags();
        nodes->setNotifyFlags(0);
        for (int up = nodes->getNextItem(3, node); up != 0; up = nodes->getNextItem(3, up))
          nodes->expand(up, 0);
        nodes->setNotifyFlags(notified);
        NEB_MCItemInfo info;
        info.mask = NEB_MCIF_STATE;
        info.stateMask = info.state = NEB_MCIS_SELECTED;
        nodes->setItem(node, info);
        pump();
        return;
      }
    ADD_FAILURE() << "no node " << text;
  }
  static bool enabled(CWnd *window, int id) { return ::IsWindowEnabled(::GetDlgItem(*window, id)) != 0; }
  static std::string textOf(CWnd *window, int id) {
    char text[128] = {};
    ::GetWindowTextA(::GetDlgItem(*window, id), text, sizeof text - 1);
    return text;
  }
  std::vector<std::string> boxTexts() {
    std::vector<std::string> out;
    for (const huxtest::RecordedBox &box : boxes())
      out.push_back(box.caption + " | " + box.text);
    return out;
  }
  std::string makeFile(const std::string &relative, const std::string &content = "x") {
    std::filesystem::path path = m_dir.path() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  testsupport::TempDir m_dir;
};

} // namespace sharedtest
