// One desktop client for the tests: the real application object, engine, services and
// middleware, with the stand-ins of the client's windows, offscreen. Standard input takes one
// command a line; standard output carries the windows' calls ("gui ..."), message boxes
// ("box ...") and the answers to commands. Answers to boxes and dialogs that come up during
// start-up are given by MARVANE_ENGINE_ANSWERS ("NEB_CDialog=1;box=7;CfrmFirstTime=2").
// With MARVANE_ENGINE_CLOCK=stepped the window timers run on a clock that "clock <ms>" moves on.
#include "CAppEngine.h"
#include "CChatManager.h"
#include "CPagerManager.h"
#include "CfrmPagerKinds.h"
#include "CSecurityManager.h"
#include "CUserAction.h"
#include "CfrmChat.h"
#include "CQuillfenApp.h"
#include "NEB_APP_Interfaces.h"
#include "CfrmICSViewer.h"
#include "CfrmMain.h"
#include "CfrmProperties.h"
#include "CfrmUserSelect.h"
#include "CUIScheme.h"
#include "COutOfProcCommandInfo.h"
#include "C32Internal.h"
#include "FakeGui.h"
#include "UiLines.h"
#include "psOptions.h"
#include "NEB_CListCtrl.h"
#include "NEB_CFreeBusyCtrl.h"
#include "HUX_CListCtrl.h"
#include "HUX_CMultiCtrl.h"
#include "NEB_CDialogBase.h"
#include "NEB_CDrawCtrl.h"
#include "atlbase.h"
#include "LUM_CApp.h"
#include "LUM_CError.h"
#include "LUM_CErrorClient.h"
#include "LUM_CPreferences.h"
#include "com_runtime.h"
#include "ui_host.h"
#include "win32_msgboxdisplay.h"
#include "win32_string.h"

#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <dlfcn.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The program's COM module, as the client program has one.
CComModule _Module;

namespace {

CQuillfenApp theApp;

std::mutex g_outputLock;
std::mutex g_boxLock;
std::deque<int> g_boxAnswers;
HWND g_hostWindow = nullptr;
// How far the window layer's clock runs ahead of the system's ("clock" moves it on), when the
// host was started with a stepped clock.
bool g_clockStepped = false;
std::atomic<DWORD> g_clockAhead{0};

void printLine(const std::string &line) {
  std::lock_guard<std::mutex> guard(g_outputLock);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// The window layer's clock as the system's plus what "clock" added, set before the engine sets
// its first timer: a timer runs on the clock that was in force when it was set. Timers on such a
// clock fire when it is seen to move, so a ticker looks every 20 ms, and they still fire as the
// time passes.
void startSteppedClock() {
  g_clockStepped = true;
  win32ui::setClockForTests([] { return GetTickCount() + g_clockAhead.load(); });
  std::thread([] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      win32ui::clockAdvanced();
    }
  }).detach();
}

// The clock moved on: the window timers that fall due in that time (the idle timer among them)
// fire now, as if the time had passed without input.
void moveClockOn(DWORD milliseconds) {
  g_clockAhead += milliseconds;
  win32ui::clockAdvanced();
}

int answerBox(HWND, const std::string &caption, const std::string &text, UINT type) {
  int result = (type & 0xF) == MB_YESNO ? IDYES : IDOK;
  {
    std::lock_guard<std::mutex> guard(g_boxLock);
    if (!g_boxAnswers.empty()) {
      result = g_boxAnswers.front();
      g_boxAnswers.pop_front();
    }
  }
  std::string oneLine = text;
  for (char &c : oneLine)
    if (c == '\n')
      c = '|';
  printLine("box " + caption + " | " + oneLine + " | " + std::to_string(type) + " -> " + std::to_string(result));
  return result;
}

// The engine's traces as lines ("trace ..."), for the bits MARVANE_ENGINE_TRACE names.
class TracePrinter : public LUM_CErrorClient {
public:
  void onTraceMessage(const LUM_CString &text, unsigned int) override {
    printLine(std::string("trace ") + static_cast<const TCHAR *>(text));
  }
};
TracePrinter g_tracePrinter;

// The service libraries beside the program, registered into this device's hive as the
// installer would.
void registerServices() {
  static const char *const services[] = {"LUM_MMS", "NEB_VREN", "LUM_IMS", "LUM_CHS", "LUM_FTS",
                                         "NEB_PSS", "NEB_PDS",  "NEB_WBS", "NEB_DBG", "NEB_PIM_OUTLOOK"};
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  char program[4096] = {};
  ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  std::string base(program, length > 0 ? size_t(length) : 0);
  base = base.substr(0, base.rfind('/') + 1);
  for (const char *service : services) {
    void *library = dlopen((base + service + ".so").c_str(), RTLD_NOW);
    if (library == nullptr) {
      printLine(std::string("error cannot load ") + service);
      continue;
    }
    auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
    if (registerServer != nullptr)
      registerServer();
    dlclose(library);
  }
}

// Preferences the device holds before the client starts: "Section/Name=value;...", written
// under the first copy's name as a user's earlier choices would be.
void storePreferences(const char *list) {
  if (list == nullptr || *list == 0)
    return;
  LUM_CApp::getInstance()->initialize();
  LUM_CString application;
  LUM_CApp::getInstance()->getAppNameAndInstance(application);
  std::stringstream in(list);
  std::string item;
  const char *home = std::getenv("MARVANE_HOME");
  while (std::getline(in, item, ';')) {
    // "{home}" stands for this device's home folder.
    for (size_t at = item.find("{home}"); home != nullptr && at != std::string::npos; at = item.find("{home}"))
      item.replace(at, 6, home);
    size_t slash = item.find('/'), equals = item.find('=');
    if (slash == std::string::npos || equals == std::string::npos || equals < slash)
      continue;
    LUM_CPreferences(application, item.substr(0, slash).c_str(), "")
        .setPreference(item.substr(slash + 1, equals - slash - 1).c_str(), item.substr(equals + 1).c_str());
  }
}

void loadAnswers(const char *script) {
  std::stringstream in(script != nullptr ? script : "");
  std::string item;
  while (std::getline(in, item, ';')) {
    size_t equals = item.find('=');
    if (equals == std::string::npos)
      continue;
    std::string name = item.substr(0, equals), value = item.substr(equals + 1);
    size_t dot = name.find('.');
    if (dot != std::string::npos)
      fakegui::answerText(name.substr(0, dot), name.substr(dot + 1), value);
    else if (name == "box")
      g_boxAnswers.push_back(atoi(value.c_str()));
    else
      fakegui::answer(name, atoi(value.c_str()));
  }
}

std::vector<std::string> splitOn(const std::string &text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, separator);)
    if (!part.empty())
      parts.push_back(part);
  return parts;
}

CUserInfoList usersOf(CAppEngine *engine, const std::string &ids) {
  CUserInfoList users;
  for (const std::string &id : splitOn(ids, ',')) {
    CUserInfo user;
    user.m_nUserId = atoi(id.c_str());
    user.m_strName = engine->getUserDisplayName(user.m_nUserId);
    users.AddTail(user);
  }
  return users;
}

std::vector<unsigned char> bytesOf(const std::string &hex) {
  std::vector<unsigned char> bytes;
  for (size_t at = 0; at + 1 < hex.size(); at += 2)
    bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(at, 2), nullptr, 16)));
  return bytes;
}

// A tool of this client, registered with the automation object in-process: every call of its
// listener is a line "tool <name> <call> ...".
class HostTool : public NEB_IApplicationListener {
public:
  explicit HostTool(const std::string &name) : m_name(name) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    *object = iid == IID_IUnknown || iid == IID_NEB_IApplicationListener ? this : nullptr;
    if (*object == nullptr)
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  // Kept until the process ends: the object may call a tool until it lets go.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP onMemberUpdate(LUM_MMS_TUserInfo *) override { return S_OK; }
  STDMETHODIMP onMessage(unsigned int peer, char local, LPWSTR source, LPWSTR target, int size,
                         unsigned char *data) override {
    printLine("tool " + m_name + " message " + std::to_string(peer) + " " + std::to_string(int(local)) + " " +
              win32::toUtf8(source) + " " + win32::toUtf8(target) + " " + std::to_string(size) +
              (size > 0 ? " last=" + std::to_string(data[size - 1]) : ""));
    return S_OK;
  }
  STDMETHODIMP onFiles(unsigned int peer, char, LPWSTR source, LPWSTR target, unsigned int transfer, LPWSTR fileName,
                       unsigned int fileSize, int, int size, unsigned char *) override {
    printLine("tool " + m_name + " files " + std::to_string(peer) + " " + win32::toUtf8(source) + " " +
              win32::toUtf8(target) + " " + std::to_string(transfer) + " " + win32::toUtf8(fileName) + " " +
              std::to_string(fileSize) + " " + std::to_string(size));
    return S_OK;
  }
  STDMETHODIMP onFileControl(unsigned int transfer, unsigned int, char, LPWSTR, LPWSTR, LUM_VREN_EFtStatus status,
                             float) override {
    printLine("tool " + m_name + " control " + std::to_string(transfer) + " " + std::to_string(int(status)));
    return S_OK;
  }

private:
  std::string m_name;
};

// tool <name>; toolsend <id> <peer> <target> <size>; toolfiles <id> <peer> <target> <path>;
// toolcontrol <id> <transfer> <peer> <code>. True when `command` was one of them.
bool runTool(const std::string &command, std::istringstream &in) {
  NEB_IApplication *automation = theApp.getAutomationObject();
  if (command.rfind("tool", 0) != 0)
    return false;
  if (automation == nullptr) {
    printLine(command + " no object");
    return true;
  }
  if (command == "tool") {
    std::string name;
    in >> name;
    static std::vector<std::unique_ptr<HostTool>> tools;
    tools.push_back(std::make_unique<HostTool>(name));
    std::u16string wide = win32::toUtf16(name);
    int id = -1;
    HRESULT result = automation->registerTool(reinterpret_cast<LPWSTR>(&wide[0]), tools.back().get(), 0, 0, &id);
    printLine("tool registered " + std::to_string(result) + " " + std::to_string(id));
  } else if (command == "toolsend") {
    int id = 0, size = 0;
    unsigned int peer = 0;
    std::string target;
    in >> id >> peer >> target >> size;
    std::vector<unsigned char> data(size_t(size > 0 ? size : 1));
    for (size_t i = 0; i < data.size(); ++i)
      data[i] = static_cast<unsigned char>(i % 251);
    std::u16string wide = win32::toUtf16(target);
    HRESULT result = automation->sendMessage(id, peer, reinterpret_cast<LPWSTR>(&wide[0]), size, data.data());
    printLine("toolsend " + std::to_string(unsigned(result)));
  } else if (command == "toolfiles") {
    int id = 0;
    unsigned int peer = 0, transfer = 0;
    std::string target, path;
    in >> id >> peer >> target >> path;
    std::u16string wideTarget = win32::toUtf16(target), widePath = win32::toUtf16(path);
    unsigned char data[] = {1, 2, 3};
    HRESULT result = automation->sendFiles(id, peer, reinterpret_cast<LPWSTR>(&wideTarget[0]),
                                           reinterpret_cast<LPWSTR>(&widePath[0]), 3, data, &transfer);
    printLine("toolfiles " + std::to_string(unsigned(result)) + " " + std::to_string(transfer));
  } else if (command == "toolcontrol") {
    int id = 0, code = 0, answer = -1;
    unsigned int transfer = 0, peer = 0;
    in >> id >> transfer >> peer >> code;
    HRESULT result = automation->fileControl(id, transfer, peer, LUM_VREN_EFtControlCodes(code), &answer);
    printLine("toolcontrol " + std::to_string(unsigned(result)) + " " + std::to_string(answer));
  } else {
    return false;
  }
  return true;
}

// What the windows' buttons would do: the facade and engine calls of the notes, chat,
// whiteboard, transfers, printing and calendar. True when `command` was one of them.
bool runConversation(CAppEngine *engine, const std::string &command, std::istringstream &in) {
  CGSI *gsi = engine->getGSI();
  if (command == "action") {
    // action <type> <ids a,b|-> <flag> <number> <files a|b|-> [second text]
    auto *action = new CUserAction;
    std::string ids, files;
    int flag = 0;
    in >> action->m_nType >> ids >> flag >> action->m_nNumber >> files;
    action->m_bFlag = BYTE(flag);
    if (ids != "-")
      action->m_users = usersOf(engine, ids);
    if (files != "-")
      for (const std::string &file : splitOn(files, '|'))
        action->m_files.Add(file.c_str());
    std::string rest;
    std::getline(in >> std::ws, rest);
    action->m_strSecondText = rest.c_str();
    action->m_strText = rest.c_str();
    LRESULT result = engine->performUserAction(action);
    printLine("action done " + std::to_string(result != 0));
  } else if (command == "note") {
    std::string ids, image, text;
    in >> ids >> image;
    std::getline(in >> std::ws, text);
    CUIntArray recipients;
    for (const std::string &id : splitOn(ids, ','))
      recipients.Add(UINT(atoi(id.c_str())));
    engine->sendInstantMsg(recipients, text.c_str(), image == "-" ? CString() : CString(image.c_str()), CString());
    printLine("note sent");
  } else if (command == "chataccept") {
    UINT session = 0;
    in >> session;
    engine->notifyPagerManager(EPagerKind_CHAT, session);
    if (gsi != nullptr)
      gsi->respondToChatInvitation(session, LUM_CHS_EChatResponses_ACCEPTED);
    engine->openChatWindow(session, CString());
    printLine("chataccept done");
  } else if (command == "chatsay") {
    UINT session = 0;
    std::string text;
    in >> session;
    std::getline(in >> std::ws, text);
    engine->sendChatMessage(session, text.c_str());
    printLine("chatsay done");
  } else if (command == "chatstatus") {
    UINT session = 0;
    std::string text;
    in >> session;
    std::getline(in >> std::ws, text);
    engine->sendChatStatusMsg(session, text.c_str());
    printLine("chatstatus done");
  } else if (command == "chatimage") {
    UINT session = 0;
    std::string path, text;
    in >> session >> path;
    std::getline(in >> std::ws, text);
    engine->sendChatImage(session, path.c_str(), text.c_str());
    printLine("chatimage done");
  } else if (command == "chatclose") {
    UINT session = 0;
    in >> session;
    CfrmChat *window = engine->getChatManager() != nullptr ? engine->getChatManager()->getWindow(session) : nullptr;
    if (window != nullptr)
      window->DestroyWindow();
    printLine("chatclose " + std::to_string(window != nullptr));
  } else if (command == "wbtool") {
    UINT session = 0;
    in >> session;
    engine->addChatTool(session, 1);
    printLine("wbtool done");
  } else if (command == "wbstroke") {
    // wbstroke <session> <action> <hex bytes>: on a new page of the session
    UINT session = 0, actionId = 0, page = 0;
    std::string hex;
    in >> session >> actionId >> hex;
    std::vector<unsigned char> bytes = bytesOf(hex);
    NEB_WBS_IService *wbs = gsi != nullptr ? gsi->getWBSService() : nullptr;
    HRESULT created = wbs != nullptr ? wbs->createPage(session, &page) : E_POINTER;
    HRESULT sent = wbs != nullptr ? wbs->sendAction(session, page, actionId, UINT(bytes.size()), bytes.data())
                                  : E_POINTER;
    printLine("wbstroke " + std::to_string(created) + " " + std::to_string(sent) + " page=" + std::to_string(page));
  } else if (command == "sharedlist") {
    UINT peer = 0;
    std::string folder;
    in >> peer;
    std::getline(in >> std::ws, folder);
    engine->getSharedFileList(peer, folder.c_str(), 0);
    printLine("sharedlist done");
  } else if (command == "sharedget") {
    UINT peer = 0;
    std::string file;
    in >> peer;
    std::getline(in >> std::ws, file);
    CList<CString, LPCTSTR> files;
    files.AddTail(file.c_str());
    engine->getSharedFiles(peer, files);
    printLine("sharedget done");
  } else if (command == "share") {
    // The local user shares a folder with everyone.
    std::string folder;
    std::getline(in >> std::ws, folder);
    if (gsi != nullptr) {
      gsi->setSharedFolder(folder.c_str(), 1);
      gsi->enableSharedFiles();
    }
    printLine("share done");
  } else if (command == "printshare") {
    // The local user shares a printer (the default one when none is named).
    std::string printer;
    std::getline(in >> std::ws, printer);
    if (gsi != nullptr)
      gsi->enablePrinterSharing(printer.c_str());
    printLine("printshare " + std::to_string(gsi != nullptr && gsi->isPrinterSharingEnabled()));
  } else if (command == "caps") {
    // Whether a user meets a capability mask, as this engine's records have them now.
    int user = 0, mask = 0;
    in >> user >> mask;
    printLine("caps " + std::to_string(engine != nullptr && engine->checkUserCapabilities(user, mask)));
  } else if (command == "calshare") {
    if (gsi != nullptr)
      gsi->enableCalendarSharing();
    printLine("calshare " + std::to_string(gsi != nullptr && gsi->isCalendarEnabled()));
  } else if (command == "pssreply") {
    UINT transaction = 0;
    int reply = 0;
    in >> transaction >> reply;
    if (gsi != nullptr)
      gsi->replyPrintRequest(transaction, NEB_PSS_EUserReply(reply));
    printLine("pssreply done");
  } else if (command == "pagerclose") {
    int kind = 0;
    UINT id = 0;
    in >> kind >> id;
    engine->notifyPagerManager(kind, id);
    printLine("pagerclose done");
  } else if (command == "secpager") {
    // A button of a security pager: secpager <transaction> <id>
    UINT transaction = 0, id = 0;
    in >> transaction >> id;
    printLine("secpager done " + std::to_string(fakegui::clickSecurityPager(transaction, id)));
  } else if (command == "certviewer") {
    // The certificate browser, as the main window's Security menu opens it.
    printLine("certviewer " + std::to_string(engine->showCertificateViewer() ? 1 : 0));
  } else if (command == "certexport") {
    // The local certificate written to a file, as the export dialog's OK does: certexport <path>
    std::string path;
    std::getline(in >> std::ws, path);
    std::u16string wide = win32::toUtf16(path);
    HRESULT result = gsi != nullptr ? gsi->exportLocalCertificate(reinterpret_cast<LPWSTR>(&wide[0])) : E_POINTER;
    printLine("certexport " + std::to_string(unsigned(result)));
  } else if (command == "answertext") {
    // What a dialog's text field answers from now on: answertext <dialog> <field> <value>
    std::string dialog, field, value;
    in >> dialog >> field;
    std::getline(in >> std::ws, value);
    fakegui::answerText(dialog, field, value);
    printLine("answertext queued");
  } else if (command == "groupmember") {
    // The local user puts a peer in a group of its own (made when missing): groupmember <group> <id>
    std::string group;
    unsigned int member = 0;
    in >> group >> member;
    std::u16string wide = win32::toUtf16(group);
    LUM_MMS_IService *mms = gsi != nullptr ? gsi->getMMSService() : nullptr;
    if (mms != nullptr)
      mms->createGroup(reinterpret_cast<LPWSTR>(&wide[0]));
    HRESULT result = mms != nullptr ? mms->addMember(reinterpret_cast<LPWSTR>(&wide[0]), member) : E_POINTER;
    printLine("groupmember " + std::to_string(unsigned(result)));
  } else if (command == "pagers") {
    for (const std::string &pager : fakegui::pagers())
      printLine(pager);
    printLine("pagers done");
  } else if (command == "settingchange") {
    // The display's work area changed: left, top, right, bottom.
    RECT work{};
    in >> work.left >> work.top >> work.right >> work.bottom;
    SystemParametersInfoA(SPI_SETWORKAREA, 0, &work, 0);
    engine->SendMessage(WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
    printLine("settingchange done");
  } else {
    return false;
  }
  return true;
}

std::string hresultOf(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", unsigned(result));
  return text;
}

// The user's instant networks and the switches, as the main window and its dialogs call them:
// ahnlist ("ahn <handle> <name>" each, then "ahnlist done"); ahnsave <name> <ssid> <key length>
// <key|-> (a new network, committed); ahnin <handle>; ahnname <name>; ahnout; ahnstate.
// True when `command` was one of them.
bool runInstantNetwork(CAppEngine *engine, const std::string &command, std::istringstream &in) {
  if (command.rfind("ahn", 0) != 0)
    return false;
  NEB_VREN_IVREN *vren = engine->getGSI() != nullptr ? engine->getGSI()->getVRENService() : nullptr;
  if (vren == nullptr) {
    printLine(command + " no facade");
    return true;
  }
  if (command == "ahnlist") {
    for (int handle = -1; SUCCEEDED(vren->getNextNetwork(NEB_VREN_ENetworkStatus_PERMANENT, handle, &handle));) {
      NEB_VREN_TNetworkInfo info{};
      NEB_VREN_TParseResults parse{};
      vren->getNetworkInfo(handle, &info, &parse);
      printLine("ahn " + std::to_string(handle) + " " + win32::toUtf8(info.wcszFriendlyName));
    }
    printLine("ahnlist done");
  } else if (command == "ahnsave") {
    std::string name, ssid, key;
    int length = 0;
    in >> name >> ssid >> length >> key;
    NEB_VREN_TNetworkInfo info{};
    info.eStatus = NEB_VREN_ENetworkStatus_PERMANENT;
    info.eKeyLength = NEB_VREN_EKeyLength(length);
    info.bEditable = 1;
    std::u16string wideName = win32::toUtf16(name), wideSsid = win32::toUtf16(ssid),
                   wideKey = key == "-" ? std::u16string() : win32::toUtf16(key);
    wideName.copy(info.wcszFriendlyName, 24);
    wideSsid.copy(info.wcszSSID, 32);
    wideKey.copy(info.wcszWEPKey, 64);
    int handle = -1;
    NEB_VREN_TParseResults parse{};
    HRESULT result = vren->setNetworkInfo(&info, &handle, &parse);
    if (SUCCEEDED(result))
      result = vren->commitNetworksToStore();
    printLine("ahnsave " + hresultOf(result) + " " + std::to_string(handle));
  } else if (command == "ahnin") {
    int handle = -1;
    in >> handle;
    printLine("ahnin " + hresultOf(engine->switchIntoInstantNetwork(handle)));
  } else if (command == "ahnname") {
    std::string name;
    std::getline(in >> std::ws, name);
    std::u16string wide = win32::toUtf16(name);
    printLine("ahnname " + hresultOf(vren->switchIntoNetworkByName(reinterpret_cast<LPWSTR>(&wide[0]))));
  } else if (command == "ahnout") {
    printLine("ahnout " + hresultOf(engine->switchOutOfInstantNetwork()));
  } else if (command == "ahnstate") {
    NEB_VREN_TInstantNetworksState state{};
    HRESULT result = vren->getInstantNetworksState(&state);
    printLine("ahnstate " + hresultOf(result) + " " + std::to_string(state.hCurrentAdhocNetwork));
  } else {
    return false;
  }
  return true;
}

void runMainWindow(CAppEngine *engine, std::istringstream &in);
bool runWindowLine(const std::string &what, std::istringstream &in);
bool runPagerLine(CAppEngine *engine, const std::string &what, std::istringstream &in);
using uilines::classOf;
using uilines::descendantWithId;
using uilines::handleOf;
using uilines::handleText;
using uilines::oneLine;
using uilines::textOf;
using uilines::windowTitled;

HWND openDialog();
void printOpenDialog();
void printInstantNetwork(CfrmMain *main);
void runModalRequest(const std::string &request);
void printOptionsPages();
void runOptionsSheet(const std::string &what, std::istringstream &in);
CpsOptions *openOptions();

void run(const std::string &line) {
  CAppEngine *engine = theApp.getEngine();
  std::istringstream in(line);
  std::string command;
  in >> command;
  if (engine == nullptr) {
    printLine("error no engine");
    return;
  }
  if (command == "status") {
    int value = -1;
    in >> value;
    auto status = LUM_MMS_EUserStatus(value);
    engine->setMyStatus(&status);
    printLine("status " + std::to_string(engine->getMyStatus()));
  } else if (command == "shellopen") {
    std::string target;
    std::getline(in >> std::ws, target);
    engine->SendMessage(engine->getMessageId(EEngineMessage_SHELLOPEN), reinterpret_cast<WPARAM>(new CString(target.c_str())), 0);
    printLine("shellopen done");
  } else if (command == "queryend") {
    printLine("queryend " + std::to_string(engine->SendMessage(WM_QUERYENDSESSION, 0, 0)));
  } else if (command == "endsession") {
    int ending = 0;
    in >> ending;
    engine->PostMessage(WM_ENDSESSION, WPARAM(ending), 0);
    printLine("endsession posted");
  } else if (command == "exit") {
    engine->exitApplication();
    printLine("exit asked");
  } else if (command == "tray") {
    int mouse = 0;
    in >> mouse;
    shell::trayMouse(engine->GetSafeHwnd(), 1, UINT(mouse));
    printLine("tray posted");
  } else if (command == "trayicons") {
    for (const shell::TrayIcon &icon : shell::trayIcons())
      printLine("trayicon " + std::to_string(icon.id) + " " + std::string(icon.tip.begin(), icon.tip.end()));
    printLine("trayicons done");
  } else if (command == "box") {
    int value = 0;
    in >> value;
    std::lock_guard<std::mutex> guard(g_boxLock);
    g_boxAnswers.push_back(value);
    printLine("box queued");
  } else if (command == "answer") {
    std::string dialog;
    int value = 0;
    in >> dialog >> value;
    fakegui::answer(dialog, value);
    printLine("answer queued");
  } else if (command == "idle") {
    printLine("idle " + std::to_string(engine->getIdleTimeout()) + " " + std::to_string(engine->getIdleTimerId() != 0) +
              " " + std::to_string(engine->isRegisteredWithUserMonitor()));
  } else if (command == "launch") {
    int value = 0;
    in >> value;
    engine->setLaunchAtStartup(BYTE(value));
    printLine("launch done");
  } else if (command == "sendfile") {
    UINT peer = 0;
    in >> peer;
    std::string path;
    std::getline(in >> std::ws, path);
    CList<UINT, UINT> recipients;
    recipients.AddTail(peer);
    CStringArray files;
    files.Add(path.c_str());
    UINT transaction = 0;
    CGSI *gsi = engine->getGSI();
    bool sent = gsi != nullptr && gsi->startFileTransaction(recipients, files, CString(), transaction);
    printLine("sendfile " + std::to_string(sent) + " " + std::to_string(transaction));
  } else if (command == "clock") {
    unsigned long milliseconds = 0;
    in >> milliseconds;
    if (!g_clockStepped) {
      printLine("clock not stepped");
    } else {
      moveClockOn(DWORD(milliseconds));
      printLine("clock moved " + std::to_string(milliseconds));
    }
  } else if (command == "timer") {
    // The idle timer's expiry, as the timer delivers it.
    engine->SendMessage(WM_TIMER, CAppEngine::IDLE_TIMER, 0);
    printLine("status " + std::to_string(engine->getMyStatus()));
  } else if (command == "activity") {
    engine->SendMessage(engine->getMessageId(EEngineMessage_UMDLL_ACTIVITY_DETECTED), 0, 0);
    printLine("status " + std::to_string(engine->getMyStatus()));
  } else if (command == "traymenu") {
    HMENU menu = GetSubMenu(engine->getTrayMenu(), 0);
    for (int i = 0; menu != nullptr && i < GetMenuItemCount(menu); ++i) {
      char text[128] = {};
      GetMenuStringA(menu, UINT(i), text, sizeof text - 1, MF_BYPOSITION);
      printLine("menu " + std::to_string(GetMenuItemID(menu, i)) + " " + text);
    }
    printLine("traymenu done");
  } else if (command == "error") {
    // A detailed error of the membership service as its sink posts it: type, code, parameters.
    auto *record = new CGenericErrorRecord;
    int type = 0;
    in >> type >> record->m_uErrorCode;
    record->m_eErrorType = LUM_MMS_EErrorType(type);
    for (std::string parameter; in >> parameter;)
      record->m_parameters.Add(parameter.c_str());
    engine->PostMessage(engine->getMessageId(EEngineMessage_MMS_GENERICERROR), reinterpret_cast<WPARAM>(record), 0);
    printLine("error posted");
  } else if (command == "instance") {
    printLine("instance " + std::to_string(LUM_CApp::getInstance()->getAppInstance()));
  } else if (command == "windows") {
    EnumWindows(
        [](HWND window, LPARAM) -> BOOL {
          char title[256] = {};
          GetWindowTextA(window, title, sizeof title - 1);
          printLine(std::string("window ") + title);
          return TRUE;
        },
        0);
    printLine("windows done");
  } else if (command == "showfocus") {
    // Shown and focused as a program that brings it to the front would: it hides again.
    ::SetFocus(nullptr);
    engine->ShowWindow(SW_SHOW);
    ::SetFocus(engine->GetSafeHwnd());
    printLine("visible " + std::to_string(IsWindowVisible(engine->GetSafeHwnd()) ? 1 : 0));
  } else if (command == "visible") {
    printLine("visible " + std::to_string(IsWindowVisible(engine->GetSafeHwnd()) ? 1 : 0));
  } else if (command == "cursor") {
    int x = 0, y = 0;
    in >> x >> y;
    SetCursorPos(x, y);
    printLine("cursor set");
  } else if (command == "popup") {
    // Runs inside an open popup menu's loop: its place, then Escape closes it.
    HWND popup = FindWindowA("#32768", nullptr);
    RECT place{};
    if (popup != nullptr)
      GetWindowRect(popup, &place);
    printLine("popup " + std::to_string(popup != nullptr ? 1 : 0) + " at " + std::to_string(place.left) + " " +
              std::to_string(place.top));
    PostMessageA(g_hostWindow, WM_KEYDOWN, VK_ESCAPE, 0);
  } else if (command == "ui") {
    runMainWindow(engine, in);
  } else if (command == "quit") {
    engine->PostMessage(WM_ENDSESSION, 1, 0);
  } else if (!runConversation(engine, command, in) && !runTool(command, in) &&
             !runInstantNetwork(engine, command, in)) {
    printLine("error unknown command " + command);
  }
}

// The main window's lists as the user sees them: "ui tree" a line per row in tree order (depth,
// text, image, overlay, state bits, extraData), "ui members" a line per member row in display
// order, "ui room <name>" the user's choice of a room, "ui capture <png>" the window's picture; "ui pick",
// "ui properties", "ui dialog" and "ui close" open, show and close the picker and the properties
// window. With the main window's stand-in the lists are empty.
void runMainWindow(CAppEngine *engine, std::istringstream &in) {
  std::string what;
  in >> what;
  CfrmMain *main = engine->getMainFrame();
  if (what == "tree") {
    HUX_CMultiCtrl *tree = main != nullptr ? main->userTree() : nullptr;
    for (int row = tree != nullptr ? tree->getNextItem(4, 0) : 0; row != 0; row = tree->getNextItem(6, row)) {
      const _MC_ITEM *item = tree->item(row);
      int depth = 0;
      for (const _MC_ITEM *up = item->parent; up != nullptr; up = up->parent)
        ++depth;
      std::ostringstream out;
      out << "tree " << depth << " " << static_cast<LPCTSTR>(item->text) << " | " << item->image << " "
          << item->overlay << " 0x" << std::hex << item->state << std::dec << " " << int(item->extraData);
      printLine(out.str());
    }
    printLine("tree done");
  } else if (what == "members") {
    HUX_CListCtrl *members = main != nullptr ? main->memberList() : nullptr;
    CUIntArray rows;
    if (members != nullptr)
      members->getDisplayedItems(rows);
    for (INT_PTR i = 0; i < rows.GetSize(); ++i) {
      const int row = int(rows[i]);
      std::ostringstream out;
      out << "member " << static_cast<LPCTSTR>(members->getItemText(row)) << " | " << members->getItemImage(row) << " "
          << members->getItemOverlay(row) << " 0x" << std::hex << members->getItemState(row, UINT(-1)) << std::dec << " "
          << unsigned(members->getItemData(row));
      printLine(out.str());
    }
    printLine("members done");
  } else if (what == "room") {
    // The user picks a room, as the room selector asks the engine.
    std::string room;
    std::getline(in >> std::ws, room);
    engine->setCurrentNetwork(room.c_str());
    printLine("room asked");
  } else if (what == "pick" || what == "properties") {
    // The modal run starts from the queue, so that the commands after this one reach the open
    // dialog: "ui pick <mask> <room> <ignore> <multiple>", "ui properties <user>".
    auto *request = new std::string(what + " " + std::string(std::istreambuf_iterator<char>(in), {}));
    PostMessageA(g_hostWindow, WM_APP + 1, 0, reinterpret_cast<LPARAM>(request));
    printLine(what + " asked");
  } else if (what == "options") {
    // "ui options [page]": the engine's sheet, run from the queue; its pages are printed from
    // inside its loop ("options page <caption>", "*" on the current one, then "options open").
    auto *request = new std::string("options " + std::string(std::istreambuf_iterator<char>(in), {}));
    PostMessageA(g_hostWindow, WM_APP + 1, 0, reinterpret_cast<LPARAM>(request));
    printLine("options asked");
  } else if (what == "page" || what == "set" || what == "ok" || (what == "click" && openOptions() != nullptr)) {
    // While the options sheet is open, "ui click <id>" presses a control of the page shown;
    // otherwise "ui click <hwnd> <id>" goes to the window named by its handle.
    runOptionsSheet(what, in);
  } else if (what == "command") {
    // A command of the window's menus or buttons, from the queue: "ui command <id>".
    int id = 0;
    in >> id;
    const bool posted = main != nullptr && main->GetSafeHwnd() != nullptr && main->PostMessage(WM_COMMAND, WPARAM(id), 0);
    printLine(std::string("command ") + (posted ? "posted" : "failed"));
  } else if (what == "press") {
    // A button of the dialog with this caption: "ui press <id> <caption>".
    int id = 0;
    std::string caption;
    in >> id;
    std::getline(in >> std::ws, caption);
    HWND dialog = ::FindWindowA(nullptr, caption.c_str());
    if (dialog != nullptr)
      ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    printLine(std::string("press ") + (dialog != nullptr ? "posted" : "none"));
  } else if (what == "choose") {
    // The row of the combo box 1024 in the dialog with this caption (-1: none):
    // "ui choose <row> <caption>".
    int row = 0;
    std::string caption;
    in >> row;
    std::getline(in >> std::ws, caption);
    HWND dialog = ::FindWindowA(nullptr, caption.c_str());
    if (dialog != nullptr)
      ::SendDlgItemMessageA(dialog, 1024, CB_SETCURSEL, WPARAM(row), 0);
    printLine(std::string("choose ") + (dialog != nullptr ? "done" : "none"));
  } else if (what == "launch") {
    // A tool program's launch command as the automation object posts it to the engine:
    // "ui launch <command> <count> <id>...".
    auto *record = new COutOfProcCommandInfo;
    in >> record->m_nCommand >> record->m_nValues;
    if (record->m_nValues > 0) {
      record->m_pValues = new int[size_t(record->m_nValues)]();
      for (int i = 0; i < record->m_nValues; ++i)
        in >> record->m_pValues[i];
    }
    engine->PostMessage(::RegisterWindowMessageA("WM_LAUNCH_COMMAND"), WPARAM(record), 0);
    printLine("launch posted");
  } else if (what == "instant") {
    printInstantNetwork(main);
  } else if (what == "dialog") {
    printOpenDialog();
    printLine("dialog done");
  } else if (what == "close") {
    HWND open = openDialog();
    if (open != nullptr)
      ::PostMessageA(open, WM_COMMAND, IDCANCEL, 0);
    printLine(std::string("close ") + (open != nullptr ? "asked" : "none"));
  } else if (what == "chat") {
    // The chat window with this caption: "chat <session> <hwnd>", or "chat none".
    std::string title;
    std::getline(in >> std::ws, title);
    HWND window = windowTitled(title);
    auto *chat = dynamic_cast<CfrmChat *>(CWnd::FromHandlePermanent(window));
    printLine(chat != nullptr ? "chat " + std::to_string(chat->getSessionHandle()) + " " + handleText(window)
                              : std::string("chat none"));
  } else if (what == "chatmenu") {
    // A command of a chat window's menu as the command bar shows it: "chatmenu <enabled>
    // <checked>", "chatmenu none" when the menu lacks it.
    std::string handle;
    UINT id = 0;
    in >> handle >> id;
    auto *chat = dynamic_cast<CfrmChat *>(CWnd::FromHandlePermanent(handleOf(handle)));
    const UINT state = chat != nullptr ? chat->menuBar().GetMenuState(id, MF_BYCOMMAND) : UINT(-1);
    printLine(state == UINT(-1) ? std::string("chatmenu none")
                                : std::string("chatmenu ") + ((state & (MF_GRAYED | MF_DISABLED)) ? "0" : "1") + " " +
                                      ((state & MF_CHECKED) ? "1" : "0"));
  } else if (what == "check") {
    // A button's check state: "check <0|1|2>", "check none".
    std::string handle;
    int id = 0;
    in >> handle >> id;
    HWND button = uilines::controlOf(handleOf(handle), id);
    printLine(button != nullptr ? "check " + std::to_string(::SendMessage(button, BM_GETCHECK, 0, 0))
                                : std::string("check none"));
  } else if (!runPagerLine(engine, what, in) && !runWindowLine(what, in)) {
    printLine("error unknown command ui " + what);
  }
}

// ---- any window of the client by its caption, and its controls as a user works them ----
std::mutex g_fileLock;
std::deque<std::string> g_fileAnswers; // a path, or "cancel"
std::deque<std::string> g_folderAnswers; // a folder, or "cancel" (under g_fileLock)

// The rows of the own list controls with image, overlay, state and data; false for any other
// control (the shared lines print a list view's or list box's).
bool printOwnRows(HWND control) {
  CWnd *object = CWnd::FromHandlePermanent(control);
  if (auto *tree = dynamic_cast<NEB_CMultiCtrl *>(object)) {
    // A tree's nodes in pre-order: "row <depth> <text> | <key text> <data> <x> <y>", the client
    // point of the text's middle last.
    const POINT scroll = tree->getScrollPos();
    for (int node = tree->getNextItem(4, 0); node != 0; node = tree->getNextItem(6, node)) {
      const _MC_ITEM *item = tree->item(node);
      int depth = 0;
      for (const _MC_ITEM *up = item->parent; up != nullptr; up = up->parent)
        ++depth;
      std::ostringstream out;
      out << "row " << depth << " " << static_cast<LPCTSTR>(item->text) << " | "
          << static_cast<LPCTSTR>(item->keyText) << " " << item->data << " "
          << item->rowRect.left + (item->textRect.left + item->textRect.right) / 2 - scroll.x << " "
          << item->rowRect.top + (item->textRect.top + item->textRect.bottom) / 2 - scroll.y;
      printLine(out.str());
    }
    return true;
  }
  if (auto *list = dynamic_cast<NEB_CListCtrl *>(object)) {
    for (int row = list->getNextItem(-1, 0); row != -1; row = list->getNextItem(row, 0)) {
      std::ostringstream out;
      out << "row " << static_cast<LPCTSTR>(list->getItemText(row)) << " | " << list->getItemImage(row) << " "
          << list->getItemOverlay(row) << " 0x" << std::hex << list->getItemState(row, UINT(-1)) << std::dec << " "
          << unsigned(list->getItemData(row));
      printLine(out.str());
    }
  } else if (auto *grid = dynamic_cast<NEB_CFreeBusyCtrl *>(object)) {
    // The grid's busy blocks in local time: "row <owner> <status> <start> <end>".
    SYSTEMTIME from{1900, 1, 0, 1, 0, 0, 0, 0}, to{3000, 1, 0, 1, 0, 0, 0, 0};
    FB_FREEBUSYINFO *blocks = nullptr;
    const int count = grid->getFreeBusyInfoInRange(from, to, &blocks, 1);
    auto stamp = [](const SYSTEMTIME &t) {
      char text[32];
      std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
      return std::string(text);
    };
    for (int i = 0; i < count && blocks != nullptr; ++i)
      printLine("row " + std::to_string(unsigned(blocks[i].key)) + " " + std::to_string(blocks[i].state) + " " +
                stamp(blocks[i].start) + " " + stamp(blocks[i].end));
    delete[] blocks;
  } else {
    return false;
  }
  return true;
}

// A file dialog came up: the next queued answer types its path into the name box and presses
// Open, or presses Cancel.
void answerFileDialog(HWND dialog) {
  if (!::IsWindow(dialog) || ::GetDlgItem(dialog, edt1) == nullptr || ::GetDlgItem(dialog, lst2) == nullptr)
    return;
  std::string answer;
  {
    std::lock_guard<std::mutex> guard(g_fileLock);
    if (g_fileAnswers.empty())
      return;
    answer = g_fileAnswers.front();
    g_fileAnswers.pop_front();
  }
  char folder[1024] = {};
  ::SendMessageA(dialog, CDM_GETFOLDERPATH, sizeof folder - 1, reinterpret_cast<LPARAM>(folder));
  printLine("file dialog " + textOf(dialog) + " | " + folder + " | " + textOf(::GetDlgItem(dialog, edt1)));
  if (answer == "cancel") {
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDCANCEL)));
  } else {
    ::SetDlgItemTextA(dialog, edt1, answer.c_str());
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
  }
  printLine("file answered " + answer);
}

// The folder browser's own controls: its title line, the chosen folder's line and its list.
const int kBrowserTitle = 0x3742, kBrowserPath = 0x3743, kBrowserList = 0x3741;

// A folder browser came up: the next queued answer chooses that folder and presses OK, or
// presses Cancel. A folder the browser does not accept (its OK stays disabled) is refused and
// the browser cancelled, as a user could do nothing else.
void answerFolderBrowser(HWND dialog) {
  if (!::IsWindow(dialog) || ::GetDlgItem(dialog, kBrowserList) == nullptr ||
      ::GetDlgItem(dialog, kBrowserPath) == nullptr)
    return;
  std::string answer;
  {
    std::lock_guard<std::mutex> guard(g_fileLock);
    if (g_folderAnswers.empty())
      return;
    answer = g_folderAnswers.front();
    g_folderAnswers.pop_front();
  }
  printLine("folder dialog " + textOf(::GetDlgItem(dialog, kBrowserTitle)) + " | " +
            textOf(::GetDlgItem(dialog, kBrowserPath)));
  HWND ok = ::GetDlgItem(dialog, IDOK);
  if (answer != "cancel")
    ::SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(answer.c_str()));
  if (answer == "cancel" || !::IsWindowEnabled(ok)) {
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDCANCEL)));
    printLine(answer == "cancel" ? "folder answered cancel" : "folder refused " + answer);
    return;
  }
  ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
  printLine("folder answered " + textOf(::GetDlgItem(dialog, kBrowserPath)));
}

// "ui tab <hwnd> <id> <index>": the tab chosen as a click on it chooses it (its owner hears of
// the change before and after).
void selectTab(HWND tabs, std::istringstream &in) {
  int index = -1;
  in >> index;
  if (tabs == nullptr || classOf(tabs) != "SysTabControl32" || index < 0 ||
      index >= int(::SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0))) {
    printLine("tab none");
    return;
  }
  HWND owner = ::GetParent(tabs);
  NMHDR header{tabs, UINT_PTR(::GetDlgCtrlID(tabs)), TCN_SELCHANGING};
  if (::SendMessageA(owner, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header)) != 0) {
    printLine("tab refused");
    return;
  }
  ::SendMessageA(tabs, TCM_SETCURSEL, WPARAM(index), 0);
  header.code = TCN_SELCHANGE;
  ::SendMessageA(owner, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
  printLine("tab done " + std::to_string(index));
}

// ---- the notification windows ----

std::string pagerText(const CString &text) {
  std::string out = static_cast<LPCTSTR>(text);
  for (char &c : out)
    if (c == '\n' || c == '\r')
      c = '|';
  return out;
}

// The pager the manager files under a kind and key.
CfrmPager *pagerOf(CAppEngine *engine, int kind, UINT key) {
  CPagerManager *manager = engine != nullptr ? engine->getPagerManager() : nullptr;
  return manager != nullptr ? manager->findPager(EPagerKind(kind), key) : nullptr;
}

// One pager as lines: "pager <kind> <key> docked=.. x=.. y=.. w=.. h=.. countdown=.. flash=..
// picture=<w>x<h> state=.. awaiting=..", then "pager caption|countdown|banner|message|info|detail
// <text>", "pager button <id> <enabled> <label>", "pager row <id> <active> <position> <counter> |
// <status> | <label>", "pager end".
void printPager(int kind, UINT key, CfrmPager *pager) {
  RECT r{};
  pager->GetWindowRect(&r);
  const SIZE picture = pager->getPictureSize();
  std::ostringstream head;
  head << "pager " << kind << " " << key << " docked=" << pager->isDocked() << " x=" << r.left << " y=" << r.top
       << " w=" << (r.right - r.left) << " h=" << (r.bottom - r.top) << " countdown=" << pager->getCountdown()
       << " flash=" << pager->getFlashCount() << " picture=" << picture.cx << "x" << picture.cy
       << " state=" << pager->getState() << " awaiting=" << (pager->needsReply() ? 1 : 0)
       << " visible=" << (IsWindowVisible(pager->GetSafeHwnd()) ? 1 : 0);
  printLine(head.str());
  printLine("pager caption " + pagerText(pager->getCaption()));
  printLine("pager countdown " + pagerText(pager->getCountdownText()));
  printLine("pager banner " + pagerText(pager->getBannerText()));
  printLine("pager message " + pagerText(pager->getMessageText()));
  printLine("pager info " + std::to_string(pager->isInfoShown() ? 1 : 0) + " " + pagerText(pager->getInfoText()));
  printLine("pager detail " + pagerText(pager->getDetailText()));
  for (int i = 0; i < pager->getButtonCount(); ++i) {
    NEB_CButton *button = pager->getButton(i);
    CString label;
    button->GetWindowText(label);
    printLine("pager button " + std::to_string(button->GetDlgCtrlID()) + " " +
              std::to_string(button->IsWindowEnabled() ? 1 : 0) + " " + pagerText(label));
  }
  for (int i = 0; i < pager->getRowCount(); ++i) {
    USER_PROGRESS *row = pager->getRow(i);
    CString status, counter;
    row->status.GetWindowText(status);
    row->counter.GetWindowText(counter);
    printLine("pager row " + std::to_string(row->id) + " " + std::to_string(row->active) + " " +
              std::to_string(row->bar.GetPos()) + " " + pagerText(counter) + " | " + pagerText(status) + " | " +
              pagerText(row->label.getFullText()));
  }
  printLine("pager end");
}

// "ui pagers": every pager, oldest first, then "pagers shown"; "ui pagerclick <kind> <key>
// <id>|picture|snap" presses a button (as the button posts it), the picture or the header's
// snap button; "ui pagerlink <kind> <key> <n>" clicks the n-th link of the message, "ui pagerlink
// <kind> <key> <n> detail" the n-th link of the detail text (a transfer's summary).
// The pagers the manager holds, in its order.
void printPagers(CAppEngine *engine) {
  CPagerManager *manager = engine != nullptr ? engine->getPagerManager() : nullptr;
  EPagerKind kind = EPagerKind_IMS;
  UINT key = 0;
  for (int i = 0; manager != nullptr; ++i) {
    CfrmPager *pager = manager->getPagerAt(i, kind, key);
    if (pager == nullptr)
      break;
    if (::IsWindow(pager->GetSafeHwnd()))
      printPager(int(kind), key, pager);
  }
}

bool runPagerLine(CAppEngine *engine, const std::string &what, std::istringstream &in) {
  if (what != "pagerclick" && what != "pagerlink")
    return false;
  int kind = 0;
  UINT key = 0;
  std::string target;
  in >> kind >> key >> target;
  CfrmPager *pager = pagerOf(engine, kind, key);
  if (pager == nullptr || !::IsWindow(pager->GetSafeHwnd())) {
    printLine(what + " none");
    return true;
  }
  if (what == "pagerlink") {
    std::string where;
    in >> where;
    const bool detail = where == "detail";
    NEB_CEdit &text = detail ? pager->detailControl() : pager->messageControl();
    NEB_NMEDITLINK link{};
    link.hdr.hwndFrom = text.GetSafeHwnd();
    link.hdr.idFrom = detail ? CfrmPager::IDC_DETAIL : CfrmPager::IDC_MESSAGE;
    link.hdr.code = NEB_EN_LINKCLICK;
    link.link = std::atoi(target.c_str());
    const CString url = text.textFormat().getLinkUrl(link.link);
    link.url = url;
    pager->SendMessage(WM_NOTIFY, WPARAM(link.hdr.idFrom), LPARAM(&link));
    printLine("pagerlink done");
    return true;
  }
  if (target == "picture") {
    pager->clickPicture();
    printLine("pagerclick done");
    return true;
  }
  if (target == "snap") {
    NEB_NMHCBUTTON click{};
    click.hdr.hwndFrom = pager->header().GetSafeHwnd();
    click.hdr.idFrom = CfrmPager::IDC_HEADER;
    click.hdr.code = NEB_HCN_BUTTONCLICK;
    click.button = 0;
    pager->SendMessage(WM_NOTIFY, WPARAM(click.hdr.idFrom), LPARAM(&click));
    printLine("pagerclick done");
    return true;
  }
  const int id = std::atoi(target.c_str());
  for (int i = 0; i < pager->getButtonCount(); ++i) {
    NEB_CButton *button = pager->getButton(i);
    if (button->GetDlgCtrlID() != id)
      continue;
    if (!button->IsWindowEnabled()) {
      printLine("pagerclick disabled");
      return true;
    }
    pager->PostMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(button->GetSafeHwnd()));
    printLine("pagerclick posted");
    return true;
  }
  printLine("pagerclick none");
  return true;
}

// The marked-up text of a generic dialog as it reads ("dialogtext <text>", a line break as
// '|'), or "dialogtext none" for another window.
void printDialogText(HWND window) {
  auto *dialog = dynamic_cast<NEB_CDialog *>(CWnd::FromHandlePermanent(window));
  if (dialog == nullptr) {
    printLine("dialogtext none");
    return;
  }
  const NEB_CTextFormat &text = dialog->mainText();
  std::basic_string<TCHAR> plain(size_t(std::max(text.exportText(0, -1, nullptr, NEB_ETFExport_PLAIN), 1)), 0);
  text.exportText(0, -1, &plain[0], NEB_ETFExport_PLAIN);
  printLine("dialogtext " + oneLine(std::string(plain.c_str())));
}

// ---- the whiteboard of a chat window ----

// The whiteboard canvas (control 10000) inside the window: a chat window, its whiteboard
// session window, or the canvas itself.
NEB_CDrawCtrl *whiteboardCanvas(HWND window) {
  if (auto *canvas = dynamic_cast<NEB_CDrawCtrl *>(CWnd::FromHandlePermanent(window)))
    return canvas;
  struct Search {
    NEB_CDrawCtrl *found;
  } search{nullptr};
  ::EnumChildWindows(
      window,
      [](HWND child, LPARAM out) -> BOOL {
        auto *canvas = dynamic_cast<NEB_CDrawCtrl *>(CWnd::FromHandlePermanent(child));
        if (canvas == nullptr || ::GetDlgCtrlID(child) != 10000 || classOf(::GetParent(child)) != "NEB_CWhiteboardSession")
          return TRUE;
        reinterpret_cast<Search *>(out)->found = canvas;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// "board <session hwnd> pages=<n> current=<index> size=<w>x<h> label=<text>" (the canvas's client
// size), then per page "board page <index> actions=<n>" and per action, oldest first, "board
// action <page> <id> owner=<handle> received=<0|1> hidden=<0|1> points=<x>,<y> <x>,<y> ..." (the
// points as the canvas holds them), then "board done"; "board none" and "board done" without a
// whiteboard.
void printBoard(HWND window) {
  NEB_CDrawCtrl *canvas = ::IsWindow(window) ? whiteboardCanvas(window) : nullptr;
  if (canvas == nullptr) {
    printLine("board none");
    printLine("board done");
    return;
  }
  const NEB_CDrawModel &model = canvas->model();
  HWND session = ::GetParent(canvas->GetSafeHwnd());
  HWND label = ::GetDlgItem(session, 10002);
  RECT client{};
  canvas->GetClientRect(&client);
  printLine("board " + handleText(session) + " pages=" + std::to_string(model.pageCount()) +
            " current=" + std::to_string(model.currentIndex()) + " size=" + std::to_string(client.right) + "x" +
            std::to_string(client.bottom) + " label=" + (label != nullptr ? textOf(label) : ""));
  for (int index = 0; index < model.pageCount(); ++index) {
    const _DC_IMAGEINFO &page = model.page(index);
    printLine("board page " + std::to_string(index) + " actions=" + std::to_string(page.actions.size()));
    for (const _DC_ACTIONINFO &action : page.actions) {
      std::ostringstream out;
      out << "board action " << index << " " << action.id << " owner=" << action.owner
          << " received=" << (action.received ? 1 : 0) << " hidden=" << (action.hidden ? 1 : 0) << " points=";
      for (size_t at = 0; at < action.points.size(); ++at)
        out << (at > 0 ? " " : "") << action.points[at].x << "," << action.points[at].y;
      printLine(out.str());
    }
  }
  printLine("board done");
}

// "ui board <hwnd>": the whiteboard's pages and actions (above). "ui snapshot <hwnd> <id> <png>":
// the control's rectangle as the screen shows it. True when `what` was one of them.
bool runBoardLine(const std::string &what, std::istringstream &in) {
  if (what != "board" && what != "snapshot")
    return false;
  std::string handle;
  in >> handle;
  HWND window = handleOf(handle);
  if (what == "board") {
    printBoard(window);
    return true;
  }
  int id = 0;
  std::string path;
  in >> id >> path;
  HWND control = uilines::controlOf(window, id);
  if (control == nullptr || path.empty()) {
    printLine("snapshot none");
    return true;
  }
  const bool saved = uihost::savePng(uihost::captureWindow(control), path);
  printLine(std::string("snapshot ") + (saved ? "saved" : "failed"));
  return true;
}

const uilines::Host &sharedLines();

// The lines both hosts share (UiLines.h), then "ui tab <hwnd> <id> <index>",
// "ui drop <hwnd> <path>...", "ui answer file <path>|cancel", "ui answer folder <path>|cancel"
// (the next folder browser), "ui stroke <hwnd> <id> <x1> <y1> <x2> <y2> [<x> <y>...]",
// "ui select <hwnd> <id> <row>...", "ui dragdrop <hwnd> <id> <x> <y> <path>...",
// "ui dialogtext <hwnd>". A control id 0 is the window itself. True when `what` was one of them.
bool runWindowLine(const std::string &what, std::istringstream &in) {
  if (uilines::run(what, in, sharedLines()) || runBoardLine(what, in))
    return true;
  if (what == "dialogtext") {
    std::string handle;
    in >> handle;
    printDialogText(handleOf(handle));
    return true;
  }
  if (what != "drop" && what != "stroke" && what != "tab" && what != "select" && what != "dragdrop")
    return false;
  std::string handle;
  in >> handle;
  HWND window = handleOf(handle);
  if (!::IsWindow(window)) {
    printLine(what + " none");
    return true;
  }
  if (what == "drop") {
    std::vector<std::u16string> files;
    for (std::string path; in >> path;)
      files.push_back(win32::toUtf16(path));
    HDROP drop = shell::makeDrop(files, POINT{10, 10});
    ::SendMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    printLine("drop done " + std::to_string(files.size()));
    return true;
  }
  int id = 0;
  in >> id;
  HWND control = uilines::controlOf(window, id);
  if (what == "tab") {
    selectTab(control, in);
    return true;
  }
  if (control == nullptr) {
    printLine(what + " none");
    return true;
  }
  if (what == "select") {
    // "ui select <hwnd> <id> <row>...": exactly these rows of a list view, the row of a list box, the node at this
    // place in a tree's pre-order, or the free/busy grid's free slot, selected as clicks select them.
    std::vector<int> rows;
    for (int row = 0; in >> row;)
      rows.push_back(row);
    if (auto *tree = dynamic_cast<NEB_CMultiCtrl *>(CWnd::FromHandlePermanent(control))) {
      int node = tree->getNextItem(4, 0);
      for (int at = 0; node != 0 && !rows.empty() && at < rows.front(); ++at)
        node = tree->getNextItem(6, node);
      NEB_MCItemInfo info;
      info.mask = NEB_MCIF_STATE;
      info.stateMask = info.state = NEB_MCIS_SELECTED;
      if (node != 0)
        tree->setItem(node, info);
    } else if (auto *own = dynamic_cast<NEB_CListCtrl *>(CWnd::FromHandlePermanent(control))) {
      // the own list (the picker's): rows counted as "ui rows" prints them
      int at = 0;
      for (int row = own->getNextItem(-1, 0); row != -1; row = own->getNextItem(row, 0), ++at)
        own->setItemState(row, NEB_LCIS_SELECTED,
                          std::find(rows.begin(), rows.end(), at) != rows.end() ? NEB_LCIS_SELECTED : 0);
    } else if (auto *grid = dynamic_cast<NEB_CFreeBusyCtrl *>(CWnd::FromHandlePermanent(control))) {
      // the free/busy grid's free slot of that place in its list, clicked as the mouse clicks it
      if (!rows.empty() && rows.front() >= 0 && size_t(rows.front()) < grid->freeSlots().size()) {
        const RECT &row = grid->freeSlots()[size_t(rows.front())].rcRow;
        POINT at{grid->gridRect().left + (row.left + row.right) / 2,
                 grid->gridRect().top + (row.top + row.bottom) / 2 - grid->scrollY()};
        ::ClientToScreen(control, &at);
        win32ui::injectMouse(WM_MOUSEMOVE, at);
        win32ui::injectMouse(WM_LBUTTONDOWN, at);
        win32ui::injectMouse(WM_LBUTTONUP, at);
      }
    } else if (classOf(control) == "ListBox") {
      ::SendMessageA(control, LB_SETCURSEL, WPARAM(rows.empty() ? -1 : rows.front()), 0);
    } else {
      const int count = int(::SendMessageA(control, LVM_GETITEMCOUNT, 0, 0));
      for (int row = 0; row < count; ++row) {
        LVITEMA item{};
        // the first row named also takes the focus, as the click on it would
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = std::find(rows.begin(), rows.end(), row) != rows.end() ? LVIS_SELECTED : 0;
        if (!rows.empty() && row == rows.front())
          item.state |= LVIS_FOCUSED;
        ::SendMessageA(control, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&item));
      }
    }
    printLine("select done");
    return true;
  }
  if (what == "dragdrop") {
    // "ui dragdrop <hwnd> <id> <x> <y> <path>...": files dragged from outside the program and
    // dropped at this client point of the control, as the display delivers them.
    POINT at{0, 0};
    in >> at.x >> at.y;
    shell::DragData dragged;
    for (std::string path; in >> path;)
      dragged.files.push_back(win32::toUtf16(path));
    ::ClientToScreen(control, &at);
    IDataObject *data = shell::createDataObject(dragged);
    DWORD effect = DROPEFFECT_NONE;
    {
      shell::ExternalDrag drag(data, DROPEFFECT_COPY);
      drag.enter(at, 0);
      effect = drag.drop(at, 0);
    }
    data->Release();
    printLine("dragdrop " + std::to_string(effect));
    return true;
  }
  if (what == "stroke") {
    // A drag with the left button from one point of the control to another (client points).
    POINT from{0, 0}, to{0, 0};
    in >> from.x >> from.y >> to.x >> to.y;
    ::ClientToScreen(control, &from);
    ::ClientToScreen(control, &to);
    win32ui::injectMouse(WM_MOUSEMOVE, from);
    win32ui::injectMouse(WM_LBUTTONDOWN, from);
    win32ui::injectMouse(WM_MOUSEMOVE, to);
    // Further points: the same drag goes on through them.
    for (POINT next{0, 0}; in >> next.x >> next.y;) {
      ::ClientToScreen(control, &next);
      win32ui::injectMouse(WM_MOUSEMOVE, next);
      to = next;
    }
    win32ui::injectMouse(WM_LBUTTONUP, to);
    printLine("stroke done");
  }
  return true;
}

const uilines::Host &sharedLines() {
  static const uilines::Host host{
      printLine, printOwnRows,
      [](const std::string &kind, const std::string &value) {
        std::lock_guard<std::mutex> guard(kind == "box" ? g_boxLock : g_fileLock);
        if (kind == "box")
          g_boxAnswers.push_back(atoi(value.c_str()));
        else if (kind == "file")
          g_fileAnswers.push_back(value);
        else if (kind == "folder")
          g_folderAnswers.push_back(value);
        else
          return false;
        return true;
      },
      [] {
        CfrmMain *main = theApp.getEngine() != nullptr ? theApp.getEngine()->getMainFrame() : nullptr;
        return main != nullptr ? main->GetSafeHwnd() : HWND(nullptr);
      },
      [] { printPagers(theApp.getEngine()); }};
  return host;
}

CpsOptions *openOptions() {
  HWND open = openDialog();
  return open != nullptr ? dynamic_cast<CpsOptions *>(CWnd::FromHandlePermanent(open)) : nullptr;
}

void printOptionsPages() {
  CpsOptions *sheet = openOptions();
  if (sheet == nullptr) {
    printLine("options none");
    return;
  }
  for (int i = 0; i < sheet->GetPageCount(); ++i)
    printLine(std::string("options page ") + static_cast<LPCTSTR>(sheet->GetPage(i)->GetCaption()) +
              (sheet->GetPage(i) == sheet->GetActivePage() ? " *" : ""));
  printLine("options open");
}

// The open options sheet: "ui page <caption>" shows a page and prints its controls ("control
// <id> <check> <text>"), "ui set <id> <text>" and "ui click <id>" act on the page shown, "ui ok"
// presses OK.
void runOptionsSheet(const std::string &what, std::istringstream &in) {
  CpsOptions *sheet = openOptions();
  if (sheet == nullptr) {
    printLine(what + " none");
    return;
  }
  if (what == "ok") {
    sheet->PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    printLine("ok asked");
    return;
  }
  if (what == "page") {
    std::string caption;
    std::getline(in >> std::ws, caption);
    for (int i = 0; i < sheet->GetPageCount(); ++i)
      if (caption == static_cast<LPCTSTR>(sheet->GetPage(i)->GetCaption()))
        sheet->SetActivePage(i);
  }
  CPropertyPage *page = sheet->GetActivePage();
  HWND hwnd = page != nullptr ? page->GetSafeHwnd() : nullptr;
  int id = 0;
  std::string text;
  if (what == "set" || what == "click") {
    in >> id;
    std::getline(in >> std::ws, text);
  }
  if (what == "set")
    ::SetDlgItemTextA(hwnd, id, text.c_str());
  else if (what == "click")
    ::SendMessage(::GetDlgItem(hwnd, id), BM_CLICK, 0, 0);
  else if (hwnd != nullptr) {
    printLine(std::string("page ") + static_cast<LPCTSTR>(page->GetCaption()));
    for (HWND child = ::GetWindow(hwnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
      char value[256] = {};
      ::GetWindowTextA(child, value, sizeof value - 1);
      printLine("control " + std::to_string(::GetDlgCtrlID(child)) + " " +
                std::to_string(::SendMessage(child, BM_GETCHECK, 0, 0)) + " " + value);
    }
  }
  printLine(what + " done");
}

// The picker or properties window the engine has open (the first visible one of this thread).
HWND openDialog() {
  HWND found = nullptr;
  ::EnumWindows(
      [](HWND window, LPARAM out) -> BOOL {
        CWnd *object = CWnd::FromHandlePermanent(window);
        if (!::IsWindowVisible(window) || object == nullptr ||
            (dynamic_cast<CfrmUserSelect *>(object) == nullptr && dynamic_cast<CfrmProperties *>(object) == nullptr &&
             dynamic_cast<CfrmICSViewer *>(object) == nullptr && dynamic_cast<CpsOptions *>(object) == nullptr))
          return TRUE;
        *reinterpret_cast<HWND *>(out) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// "dialog <caption>", then "row <text> | <image> <overlay> 0x<state> <user>" per list row or
// "line <text>" per properties line.
void printOpenDialog() {
  HWND open = openDialog();
  if (open == nullptr)
    return;
  char caption[256] = {};
  ::GetWindowTextA(open, caption, sizeof caption - 1);
  printLine(std::string("dialog ") + caption);
  CWnd *object = CWnd::FromHandlePermanent(open);
  NEB_CListCtrl *list = nullptr;
  if (auto *picker = dynamic_cast<CfrmUserSelect *>(object))
    list = picker->list();
  else if (auto *viewer = dynamic_cast<CfrmICSViewer *>(object))
    list = viewer->list();
  if (auto *view = dynamic_cast<CfrmProperties *>(object)) {
    printLine(std::string("line ") + static_cast<LPCTSTR>(view->title()));
    for (INT_PTR i = 0; i < view->lines().GetSize(); ++i)
      printLine(std::string("line ") + static_cast<LPCTSTR>(view->lines()[i]));
  }
  for (int row = list != nullptr ? list->getNextItem(-1, 0) : -1; row != -1; row = list->getNextItem(row, 0)) {
    std::ostringstream out;
    out << "row " << static_cast<LPCTSTR>(list->getItemText(row)) << " | " << list->getItemImage(row) << " "
        << list->getItemOverlay(row) << " 0x" << std::hex << list->getItemState(row, UINT(-1)) << std::dec << " "
        << unsigned(list->getItemData(row));
    printLine(out.str());
  }
}

// "instant <entered> <network id> <name> | button <picture> checked=<0|1> enabled=<0|1> | tray <tip>",
// the picture as the scheme names it, the tray's tip "-" without the icon.
void printInstantNetwork(CfrmMain *main) {
  if (main == nullptr || main->GetSafeHwnd() == nullptr) {
    printLine("instant none");
    return;
  }
  std::ostringstream out;
  out << "instant " << (main->isInInstantNetwork() ? 1 : 0) << " " << main->instantNetworkId() << " "
      << static_cast<LPCTSTR>(main->instantNetworkName()) << " | button ";
  C32BUTTONINFO info{};
  info.mask = C32BIF_IMAGE | C32BIF_CHECKED | C32BIF_ENABLED;
  if (main->instantNetworkButtonId() >= 0 && main->buttonBar().getButton(main->instantNetworkButtonId(), &info)) {
    CUIScheme *scheme = main->scheme();
    std::string picture = std::to_string(info.image);
    for (const char *name : {"ADHOC_Enabled", "ADHOC_Disabled"})
      if (scheme != nullptr && info.image == scheme->getStatusIndex(name))
        picture = name;
    out << picture << " checked=" << info.checked << " enabled=" << info.enabled;
  } else {
    out << "none";
  }
  const _SB_TRAYICON *tray = main->statusBar().trayIcon(0);
  out << " | tray " << (tray != nullptr && tray->icon != nullptr ? static_cast<LPCTSTR>(tray->tooltip) : "-");
  // the menu entry 3225 as its update handler leaves it
  std::function<HMENU(HMENU)> holder = [&](HMENU menu) -> HMENU {
    for (int i = 0; menu != nullptr && i < ::GetMenuItemCount(menu); ++i) {
      if (::GetMenuItemID(menu, i) == 3225)
        return menu;
      if (HMENU found = holder(::GetSubMenu(menu, i)))
        return found;
    }
    return nullptr;
  };
  HMENU menu = holder(main->getMainMenu().m_hMenu);
  if (menu != nullptr) {
    main->updateMenuItems(menu);
    out << " | menu checked=" << ((::GetMenuState(menu, 3225, MF_BYCOMMAND) & MF_CHECKED) != 0 ? 1 : 0);
    // the entry's picture as the command bars draw it
    const HICON icon = C32LookupCommandIcon(3225, false);
    std::string shown = icon != nullptr ? "other" : "none";
    for (const char *name : {"ADHOC_Enabled", "ADHOC_Disabled"})
      if (icon != nullptr && main->scheme() != nullptr &&
          icon == main->scheme()->getIcon((std::string(name) + ".ico").c_str(), 16))
        shown = name;
    out << " icon=" << shown;
  }
  printLine(out.str());
}

void runModalRequest(const std::string &request) {
  CAppEngine *engine = CAppEngine::getInstance();
  std::istringstream in(request);
  std::string what;
  in >> what;
  if (engine == nullptr)
    return;
  if (what == "options") {
    int page = 0;
    in >> page;
    PostMessageA(g_hostWindow, WM_APP + 3, 0, 0);
    engine->showOptionsDialog(page);
    printLine("options done");
  } else if (what == "pick") {
    int mask = 0, room = 0, ignore = 0, multiple = 1;
    in >> mask >> room >> ignore >> multiple;
    CUserInfoList users;
    engine->selectUsers(users, "Add Users...", "Please select users to add:", mask, room, ignore, multiple);
    printLine("pick done " + std::to_string(users.GetCount()));
  } else {
    int user = 0;
    in >> user;
    engine->showUserProperties(user);
    printLine("properties done");
  }
}

LRESULT hostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) {
    std::unique_ptr<std::string> line(reinterpret_cast<std::string *>(lParam));
    run(*line);
    return 0;
  }
  if (message == WM_APP + 3) {
    printOptionsPages();
    return 0;
  }
  if (message == WM_APP + 1) {
    std::unique_ptr<std::string> request(reinterpret_cast<std::string *>(lParam));
    runModalRequest(*request);
    return 0;
  }
  if (message == WM_APP + 2) {
    answerFileDialog(reinterpret_cast<HWND>(lParam));
    return 0;
  }
  if (message == WM_APP + 4) {
    answerFolderBrowser(reinterpret_cast<HWND>(lParam));
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

std::string menuItems(HMENU menu) {
  std::string items;
  for (int i = 0; menu != nullptr && i < GetMenuItemCount(menu); ++i) {
    char text[128] = {};
    GetMenuStringA(menu, UINT(i), text, sizeof text - 1, MF_BYPOSITION);
    items += std::string(i != 0 ? "|" : "") + text;
  }
  return items;
}

void readCommands() {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty())
      continue;
    if (!PostMessageA(g_hostWindow, WM_APP, 0, reinterpret_cast<LPARAM>(new std::string(line))))
      break;
  }
}

} // namespace

// Each command a security pager posts, once, as the security manager's window takes it from
// the queue: "security command <id> <request>".
LRESULT securityCommandHook(int code, WPARAM removed, LPARAM lParam) {
  static const UINT command = RegisterWindowMessageA("WM_SECURITYPAGER_COMMAND");
  const MSG *message = reinterpret_cast<const MSG *>(lParam);
  CAppEngine *engine = theApp.getEngine();
  if (code == HC_ACTION && removed == PM_REMOVE && message != nullptr && message->message == command &&
      engine != nullptr && engine->getSecurityManager() != nullptr &&
      message->hwnd == engine->getSecurityManager()->GetSafeHwnd())
    printLine("security command " + std::to_string(message->wParam) + " " + std::to_string(UINT(message->lParam)));
  return CallNextHookEx(nullptr, code, removed, lParam);
}

int main(int argc, char **argv) {
  uihost::start(1024, 768);
  fakegui::setPrinter(printLine);
  win32::setMessageBoxDisplay(answerBox);
  loadAnswers(std::getenv("MARVANE_ENGINE_ANSWERS"));
  storePreferences(std::getenv("MARVANE_ENGINE_PREFERENCES"));
  if (const char *clock = std::getenv("MARVANE_ENGINE_CLOCK"); clock != nullptr && std::string(clock) == "stepped")
    startSteppedClock();
  if (const char *services = std::getenv("MARVANE_ENGINE_SERVICES"); services != nullptr && *services == '1')
    registerServices();
  if (const char *mask = std::getenv("MARVANE_ENGINE_TRACE"); mask != nullptr && LUM_CError::m_pcErrorHandlerGlb)
    LUM_CError::m_pcErrorHandlerGlb->addClient(&g_tracePrinter, unsigned(strtoul(mask, nullptr, 16)));
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = hostProc;
  windowClass.lpszClassName = "MarvaneEngineHost";
  RegisterClassA(&windowClass);
  g_hostWindow = CreateWindowExA(0, "MarvaneEngineHost", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  std::thread(readCommands).detach();
  // Another copy bringing this one to the front reaches the engine window as focus.
  win32ui::setMessageObserver([](HWND window, UINT message, WPARAM wParam, LPARAM) {
    // A dialog starting up may be a file dialog with an answer waiting: answered from its loop.
    if (message == WM_INITDIALOG) {
      std::lock_guard<std::mutex> guard(g_fileLock);
      if (!g_fileAnswers.empty())
        PostMessageA(g_hostWindow, WM_APP + 2, 0, reinterpret_cast<LPARAM>(window));
      if (!g_folderAnswers.empty())
        PostMessageA(g_hostWindow, WM_APP + 4, 0, reinterpret_cast<LPARAM>(window));
    }
    CAppEngine *engine = theApp.getEngine();
    if (engine == nullptr)
      return;
    // A popup menu owned by the main window: its items as it opens, and the WM_NULL after it.
    HWND main = engine->getMainFrame() != nullptr ? engine->getMainFrame()->GetSafeHwnd() : nullptr;
    if (main != nullptr && window == main) {
      if (message == WM_INITMENU)
        printLine("main menu " + menuItems(reinterpret_cast<HMENU>(wParam)));
      else if (message == WM_NULL)
        printLine("main null");
      else if (message == WM_POWERBROADCAST)
        printLine("main power " + std::to_string(wParam));
      return;
    }
    if (window != engine->GetSafeHwnd())
      return;
    if (message == WM_SETFOCUS)
      printLine("engine focused");
    else if (message == WM_SHOWWINDOW)
      printLine("engine shown " + std::to_string(wParam));
  });
  HHOOK securityCommands = SetWindowsHookExA(WH_GETMESSAGE, securityCommandHook, nullptr, GetCurrentThreadId());
  printLine("started");
  int code = AfxWinMain(argc, argv);
  printLine("exit " + std::to_string(code));
  if (securityCommands != nullptr)
    UnhookWindowsHookEx(securityCommands);
#if defined(__SANITIZE_ADDRESS__)
  // The program ends without running the exit handlers: the leak check runs here, and a leak
  // ends the program before "bye".
  __lsan_do_leak_check();
#endif
  printLine("bye");
  std::fflush(stdout);
  std::_Exit(code);
}
