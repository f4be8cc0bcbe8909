// One test device: runs one middleware (the middleware is one per process) with its own
// MARVANE_HOME, ports and UID and a scriptable test service, driven line by line through
// standard input. Answers and events are lines on standard output:
//   pref Section/Key=Value   store a preference (before start)
//   start                    "started uid=<uid>" or "startfailed"
//   register <id>            a test service under that id: "registered <id> <result>"
//   net                      start networking: "net <result> port=<bound port>"
//   announce                 one presence announcement: "announced <result> iamhere=<0|1>"
//   info                     "info uid=<uid> instance=<instance id> port=<bound port>"
//   peers                    "peers <n> <huid> ..." of the connection table
//   send <id> <huid> <text>  a service message from service id to the peer: "sent <result>"
//   udp <ip> <port> <text>   one hand-made datagram: "udp <result>"
//   offer <id> <huid>[,<huid>...] [compress] <path> [<path>...]
//                            offer files/folders from service id to the same service id of
//                            the peers: "offered <result> handle=<handle>"
//   policy <id> accept <folder> | deny | none
//                            how the service answers incoming offers (default: none, no answer);
//                            an accepting service stores each finished file below the folder
//   fileanswer <id> <0|1|2>  the service's answer to each finished file (0 stored, 1 stored
//                            and pause, 2 failed; default 0)
//   control <id> <handle> <huid> <code>
//                            a transfer control code: "control <result> result=<result>"
//   gencert <user> <device> <days>
//                            a local certificate: "gencert <result>"
//   addpeer <address> <kind> connect to a peer by address: "addpeer <result>"
//   auth <huid> <0|1>        mark the peer (un)authenticated: "auth <result>"
//   ipsec <id> <huid>        the service asks for an IPsec association with the peer:
//                            "ipsec <result> active=<0|1> id=<request id>"
//   deactivate               stop networking: "deactivated"
//   trace <hex mask>         traces of the mask on standard error: "trace ok"
//   quit                     unregister everything and end: "bye"
// Events of the services: "event <id> arrived <huid>", "event <id> gone <huid>",
// "event <id> error <code>", "event <id> message <huid> auth=<0|1> <text>",
// "event <id> request <handle> <huid> items=<n> compress=<0|1> <name>:<size>:<0|1 folder> ...",
// "event <id> status <handle> <huid> recv=<0|1> item=<n> status=<status> answer=<n> name=<name>",
// "event <id> ipsec <huid> <request id> <0 active|1 inactive>".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "CConnectionTableMgr.h"
#include "CTcpipNetworkConnector.h"
#include "LUM_CApp.h"
#include "LUM_CError.h"
#include "LUM_CPreferences.h"
#include "LUM_VREN_CService.h"
#include "LUM_VREN_CVREN.h"
#include "VREN_CServiceMgr.h"

namespace {
std::mutex s_outputLock;

void say(const std::string &line) {
  std::lock_guard<std::mutex> guard(s_outputLock);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::string textOf(const LUM_CString &text) { return std::string(static_cast<const char *>(text.mb_str())); }

class TestService : public LUM_VREN_CService {
public:
  explicit TestService(int id) : m_id(std::to_string(id)) {}
  void onError(LUM_VREN_HUid, LUM_VREN_EServiceIds, int code) override {
    say("event " + m_id + " error " + std::to_string(code));
  }
  void onUserStatus(LUM_VREN_HUid huid, LUM_VREN_EUserStatus status) override {
    say("event " + m_id + (status == LUM_VREN_EUserStatus_ARRIVED ? " arrived " : " gone ") + std::to_string(huid));
  }
  void onServiceRegistration(LUM_VREN_EServiceIds, bool, int, int) override {}
  void onReceiveMsg(LUM_VREN_HUid huid, LUM_VREN_EServiceIds, LUM_CMessage &message, bool authenticated) override {
    LUM_CString text;
    message.popCString(text);
    say("event " + m_id + " message " + std::to_string(huid) + " auth=" + (authenticated ? "1 " : "0 ") +
        textOf(text));
  }
  void onFileTransferRequest(unsigned int handle, LUM_VREN_HUid huid, bool, const LUM_CString &,
                             LUM_CArray<LUM_VREN_TFtFileInfo> &items, bool compress, int,
                             LUM_CMessage &) override {
    std::string text = "event " + m_id + " request " + std::to_string(handle) + " " + std::to_string(huid) +
                       " items=" + std::to_string(items.getNumberOfElements()) + " compress=" + (compress ? "1" : "0");
    for (int i = 0; i < items.getNumberOfElements(); ++i)
      text += " " + textOf(items[i].m_cName) + ":" + std::to_string(items[i].m_uSize) + ":" +
              (items[i].m_bIsFolder ? "1" : "0");
    say(text);
    std::string policy = this->policy();
    if (policy == "none")
      return;
    int result = 0;
    sendFileControl(handle, huid, policy == "deny" ? LUM_VREN_EFtControlCodes_DENY : LUM_VREN_EFtControlCodes_ACCEPT,
                    result);
  }
  void onFileTransferStatus(unsigned int handle, LUM_VREN_HUid huid, bool receiving, int item,
                            const LUM_CString &name, const LUM_CString &path, bool isFolder,
                            LUM_VREN_EFtStatus status, float, int &answer) override {
    if (receiving && status == LUM_VREN_EFtStatus_FILE_FINISHED) {
      // A pausing service has taken the entry too; it lets the transfer go on later.
      answer = fileAnswer();
      if (answer != 2 && !store(textOf(name), textOf(path), isFolder))
        answer = 2;
    }
    say("event " + m_id + " status " + std::to_string(handle) + " " + std::to_string(huid) +
        " recv=" + (receiving ? "1" : "0") + " item=" + std::to_string(item) + " status=" +
        std::to_string(static_cast<int>(status)) + " answer=" + std::to_string(answer) + " name=" + textOf(name));
  }

  void onIpsecStatus(LUM_VREN_HUid huid, unsigned int requestId, LUM_VREN_EIpsecStatus status) override {
    say("event " + m_id + " ipsec " + std::to_string(huid) + " " + std::to_string(requestId) + " " +
        std::to_string(static_cast<int>(status)));
  }

  void setPolicy(const std::string &policy, const std::string &folder) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_policy = policy;
    m_folder = folder;
  }
  void setFileAnswer(int answer) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_fileAnswer = answer;
  }

private:
  std::string policy() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_policy;
  }
  int fileAnswer() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_fileAnswer;
  }
  // Moves a finished entry below the accept folder under its relative name, as a receiving
  // application does. The engine has already refused names that would leave the folder.
  bool store(std::string relative, const std::string &temporary, bool isFolder) {
    namespace fs = std::filesystem;
    std::string folder;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      folder = m_folder;
    }
    if (folder.empty())
      return false;
    for (char &ch : relative)
      if (ch == '\\')
        ch = '/';
    fs::path place = fs::path(folder) / relative;
    std::error_code error;
    if (isFolder) {
      fs::create_directories(place, error);
      return !error;
    }
    fs::create_directories(place.parent_path(), error);
    fs::rename(temporary, place, error);
    if (!error)
      return true;
    // Another file system: copy, then drop the temporary file.
    error.clear();
    fs::copy_file(temporary, place, fs::copy_options::overwrite_existing, error);
    if (error)
      return false;
    fs::remove(temporary, error);
    return true;
  }

  std::string m_id;
  std::mutex m_lock;
  std::string m_policy = "none";
  std::string m_folder;
  int m_fileAnswer = 0;
};

std::map<int, std::unique_ptr<TestService>> s_services;
LUM_VREN_CVREN *s_vren = nullptr;

CTcpipNetworkConnector *connector() {
  return dynamic_cast<CTcpipNetworkConnector *>(VREN_CServiceMgr::getInstance()->getTcpipConnector());
}

int boundPort() { return connector() != nullptr ? connector()->getListenPort() : 0; }

void setPreference(const std::string &argument) {
  size_t slash = argument.find('/'), equals = argument.find('=');
  if (slash == std::string::npos || equals == std::string::npos || equals < slash) {
    say("bad pref");
    return;
  }
  LUM_CString app;
  LUM_CApp::getInstance()->getAppNameAndInstance(app);
  LUM_CPreferences prefs(app, LUM_CString(argument.substr(0, slash).c_str()), _T(""));
  prefs.setPreference(LUM_CString(argument.substr(slash + 1, equals - slash - 1).c_str()),
                      LUM_CString(argument.substr(equals + 1).c_str()));
  say("pref ok");
}

int sendDatagram(const std::string &ip, int port, const std::string &text) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0)
    return -1;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
  struct sockaddr_in target = {};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<unsigned short>(port));
  inet_pton(AF_INET, ip.c_str(), &target.sin_addr);
  ssize_t sent = sendto(fd, text.data(), text.size(), 0, reinterpret_cast<struct sockaddr *>(&target), sizeof(target));
  close(fd);
  return sent == static_cast<ssize_t>(text.size()) ? 0 : -1;
}

bool runCommand(const std::string &line) {
  std::istringstream in(line);
  std::string command;
  in >> command;
  if (command == "pref") {
    std::string argument;
    in >> argument;
    setPreference(argument);
  } else if (command == "start") {
    s_vren = LUM_VREN_CVREN::getInstance();
    if (s_vren == nullptr) {
      say("startfailed");
    } else {
      LUM_CUid uid;
      s_vren->getLocalUid(uid);
      say("started uid=" + textOf(uid) + " level=" + std::to_string(s_vren->getSecurityLevel()));
    }
  } else if (command == "register") {
    int id = 0;
    in >> id;
    auto service = std::make_unique<TestService>(id);
    int result = s_vren != nullptr ? s_vren->registerService(service.get(), static_cast<LUM_VREN_EServiceIds>(id)) : -1;
    if (result == 0)
      s_services[id] = std::move(service);
    say("registered " + std::to_string(id) + " " + std::to_string(result));
  } else if (command == "trace") {
    unsigned int mask = 0;
    in >> std::hex >> mask;
    LUM_CError::m_pcErrorHandlerGlb->setConsoleDisplay(true);
    LUM_CError::m_pcErrorHandlerGlb->setTraceMask(mask);
    say("trace ok");
  } else if (s_vren == nullptr && command != "quit") {
    say("notstarted");
  } else if (command == "net") {
    int result = VREN_CServiceMgr::getInstance()->activateNetworking();
    say("net " + std::to_string(result) + " port=" + std::to_string(boundPort()));
  } else if (command == "announce") {
    int result = VREN_CServiceMgr::getInstance()->broadcastIAmHere();
    say("announced " + std::to_string(result) + " iamhere=" + std::to_string(s_vren->isIAmHereEnabled() ? 1 : 0));
  } else if (command == "info") {
    LUM_CUid uid;
    s_vren->getLocalUid(uid);
    std::string instance = connector() != nullptr ? textOf(connector()->getInstanceId()) : "none";
    say("info uid=" + textOf(uid) + " instance=" + instance + " port=" + std::to_string(boundPort()));
  } else if (command == "peers") {
    CConnectionTableMgr *table = VREN_CServiceMgr::getInstance()->getConnectionTableMgr();
    std::string text = "peers " + std::to_string(table != nullptr ? table->getNumberOfEntries() : 0);
    say(text);
  } else if (command == "send") {
    int id = 0;
    unsigned int huid = 0;
    std::string text;
    in >> id >> huid;
    std::getline(in >> std::ws, text);
    auto found = s_services.find(id);
    LUM_CMessage message;
    message.pushCString(LUM_CString(text.c_str()));
    int result = found == s_services.end()
                     ? -1
                     : found->second->sendMsg(huid, static_cast<LUM_VREN_EServiceIds>(id), message);
    say("sent " + std::to_string(result));
  } else if (command == "udp") {
    std::string ip, text;
    int port = 0;
    in >> ip >> port;
    std::getline(in >> std::ws, text);
    say("udp " + std::to_string(sendDatagram(ip, port, text)));
  } else if (command == "offer") {
    int id = 0;
    std::string huids, path;
    in >> id >> huids;
    LUM_CArray<LUM_VREN_HUid> users;
    std::stringstream list(huids);
    for (std::string huid; std::getline(list, huid, ',');)
      users.add(static_cast<LUM_VREN_HUid>(std::stoul(huid)));
    LUM_CArray<LUM_CString> paths;
    bool compress = false;
    while (in >> path) {
      if (path == "compress" && paths.getNumberOfElements() == 0 && !compress)
        compress = true;
      else
        paths.add(LUM_CString(path.c_str()));
    }
    auto found = s_services.find(id);
    LUM_CMessage attached;
    unsigned int handle = 0;
    int result = found == s_services.end()
                     ? -1
                     : found->second->sendFiles(LUM_CString("offer"), users, paths,
                                                static_cast<LUM_VREN_EServiceIds>(id), compress, 0, attached, handle);
    say("offered " + std::to_string(result) + " handle=" + std::to_string(handle));
  } else if (command == "policy") {
    int id = 0;
    std::string policy, folder;
    in >> id >> policy >> folder;
    auto found = s_services.find(id);
    if (found == s_services.end() || (policy != "accept" && policy != "deny" && policy != "none")) {
      say("policy bad");
    } else {
      found->second->setPolicy(policy, folder);
      say("policy ok");
    }
  } else if (command == "fileanswer") {
    int id = 0, answer = 0;
    in >> id >> answer;
    auto found = s_services.find(id);
    if (found == s_services.end() || answer < 0 || answer > 2) {
      say("fileanswer bad");
    } else {
      found->second->setFileAnswer(answer);
      say("fileanswer ok");
    }
  } else if (command == "control") {
    int id = 0, code = 0;
    unsigned int handle = 0, huid = 0;
    in >> id >> handle >> huid >> code;
    auto found = s_services.find(id);
    int result = 0;
    int status = found == s_services.end()
                     ? -1
                     : found->second->sendFileControl(handle, huid, static_cast<LUM_VREN_EFtControlCodes>(code), result);
    say("control " + std::to_string(status) + " result=" + std::to_string(result));
  } else if (command == "gencert") {
    std::string user, device;
    int days = 0;
    in >> user >> device >> days;
    say("gencert " + std::to_string(s_vren->generateLocalCertificate(LUM_CString(user.c_str()), _T("Test"),
                                                                     LUM_CString(device.c_str()), _T("test device"),
                                                                     days)));
  } else if (command == "addpeer") {
    std::string address;
    int kind = 0;
    in >> address >> kind;
    say("addpeer " + std::to_string(s_vren->addRemotePeer(LUM_CString(address.c_str()).wc_str(), kind)));
  } else if (command == "auth") {
    unsigned int huid = 0;
    int authenticated = 0;
    in >> huid >> authenticated;
    say("auth " + std::to_string(s_vren->setPeerAuthenticated(huid, authenticated != 0)));
  } else if (command == "ipsec") {
    int id = 0;
    unsigned int huid = 0;
    in >> id >> huid;
    auto found = s_services.find(id);
    bool active = false;
    unsigned int request = 0;
    int result = found == s_services.end() ? -1 : found->second->createIpsecAssociation(huid, active, request);
    say("ipsec " + std::to_string(result) + " active=" + (active ? "1" : "0") + " id=" + std::to_string(request));
  } else if (command == "deactivate") {
    s_vren->deactivateNetworking();
    say("deactivated");
  } else if (command == "quit") {
    return false;
  } else if (!command.empty()) {
    say("unknown " + command);
  }
  return true;
}
} // namespace

int main() {
  LUM_CApp::getInstance()->initialize();
  std::string line;
  while (std::getline(std::cin, line) && runCommand(line)) {
  }
  // The last unregistration shuts the middleware down: connectors, endpoints, table.
  for (auto &entry : s_services) {
    if (LUM_VREN_CVREN::m_pcInstance != nullptr)
      LUM_VREN_CVREN::m_pcInstance->unregisterService(entry.second.get());
  }
  s_services.clear();
  say("bye");
  return 0;
}
