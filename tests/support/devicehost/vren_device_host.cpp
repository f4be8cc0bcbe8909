// One test device: runs one middleware (the middleware is one per process) with its own
// MARVANE_HOME, ports and UID and a scriptable test service, driven line by line through
// standard input. Answers and events are lines on standard output:
//   pref Section/Key=Value   store a preference (before start); the key may hold blanks
//   start                    "started uid=<uid>" or "startfailed"
//   register <id>            a test service under that id: "registered <id> <result>"
//   slow <microseconds>      every hand-off to a waiting thread of this device comes that much
//                            later (as on a busy processor): "slow ok"
//   net                      start networking: "net <result> port=<bound port>"
//   announce                 one presence announcement, through the first registered service
//                            when there is one: "announced <result> iamhere=<0|1>"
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
//   export <path>            the local certificate into a file: "export <result>"
//   addpeer <address> <kind> connect to a peer by address: "addpeer <result>"
//   svcaddpeer <id> <address>
//                            the service asks to connect to the address: "svcaddpeer <result>"
//   auth <huid> <0|1>        mark the peer (un)authenticated: "auth <result>"
//   ip                       "ip <first local address> <every local address>..."
//   huid <uid>               "huid <result> <huid>"
//   uid <huid>               "uid <result> <uid>"
//   peerip <huid>            "peerip <result> <address>"
//   secure <huid>            whether the connection to the peer is secure: "secure <0|1>"
//   close <huid>             end the connection to the peer: "close <result>"
//   inband <huid>            the certificate the peer presented:
//                            "inband <result> uid=<subject uid> valid=<validation result>"
//   trusted <huid>           "trusted <result> <0|1>" of the peer's in-band certificate
//   import <huid> <file>     the file's bytes as the peer's certificate: "import <result>"
//   importinband <huid>      the peer's own in-band certificate: "import <result>"
//   certs                    "certs <result> <subject uid>..." of the trusted peers
//   signatures               "signatures <result> <subject uid>..." of the peers' signatures kept
//   removeold <days from now>
//                            remove certificates and signatures made before that time:
//                            "removeold <result>"
//   allsec                   every security operation once, with harmless arguments:
//                            "allsec <name>=<result>..." and "present=<0|1>" for the answers
//                            of isValidCertificatePresent and isInBandCertificateTrusted
//   ipsec <id> <huid>        the service asks for an IPsec association with the peer:
//                            "ipsec <result> active=<0|1> id=<request id>"
//   flood <id> <huid> <count> <first handle>
//                            count raw offers of one small file to service id of the peer,
//                            sent at once without an engine behind them (sender handles from
//                            first handle on): "flooded <result> sent=<n>"
//   threads                  "threads <n>" of this process, the socket workers' pool left out
//   deactivate               stop networking: "deactivated"
//   trace <hex mask>         traces of the mask on standard error: "trace ok"
//   sendtyped <id> <huid> <value>...
//                            a message of typed values pushed in order (i:<int> u:<unsigned>
//                            b:<byte> s:<text> d:<hex raw block> x:<hex bare bytes>) from the
//                            test service id to the same service id of the peer: "sent <result>"
//   dump <id> <0|1>          the service shows received bodies as hex: "dump ok"
//   quit                     unregister everything and end: "bye"
// Further command tables join through DeviceHostCommands.h (the membership service's "mms").
// Events of the services: "event <id> arrived <huid>", "event <id> gone <huid>",
// "event <id> error <code>", "event <id> message <huid> auth=<0|1> <text>",
// "event <id> request <handle> <huid> items=<n> compress=<0|1> <name>:<size>:<0|1 folder> ...",
// "event <id> status <handle> <huid> recv=<0|1> item=<n> status=<status> answer=<n> name=<name>",
// "event <id> ipsec <huid> <request id> <0 active|1 inactive>",
// "event <id> body <huid> auth=<0|1> <hex>" in dump mode.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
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
#include "LUM_CThread.h"
#include "LUM_CTimeSpan.h"
#include "LUM_VREN_CService.h"
#include "LUM_VREN_CVREN.h"
#include "NEB_CConfigFile.h"
#include "VREN_CServiceMgr.h"

#include "DeviceHostCommands.h"

std::vector<devicehost::CommandTable> &devicehost::commandTables() {
  static std::vector<CommandTable> tables;
  return tables;
}

namespace {
std::mutex s_outputLock;
} // namespace

void devicehost::say(const std::string &line) {
  std::lock_guard<std::mutex> guard(s_outputLock);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

namespace {
using devicehost::say;

std::string hexOf(const unsigned char *bytes, unsigned int count) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < count; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0xF];
  }
  return text;
}

bool bytesOfHex(const std::string &hex, std::string &bytes) {
  if (hex.size() % 2 != 0)
    return false;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int value = 0;
    if (std::sscanf(hex.substr(i, 2).c_str(), "%2x", &value) != 1)
      return false;
    bytes += char(value);
  }
  return true;
}

// Typed values pushed in the order given; false for a value of no known kind.
bool buildTyped(std::istringstream &in, LUM_CMessage &message) {
  std::string item;
  while (in >> item) {
    if (item.size() < 2 || item[1] != ':')
      return false;
    std::string value = item.substr(2);
    std::string bytes;
    switch (item[0]) {
    case 'i':
      message.pushInt(int(std::stol(value)));
      break;
    case 'u':
      message.pushUnsigned(unsigned(std::stoul(value)));
      break;
    case 'b':
      message.pushByte(static_cast<unsigned char>(std::stoul(value)));
      break;
    case 's':
      message.pushCString(LUM_CString(value.c_str()));
      break;
    case 'd': {
      if (!bytesOfHex(value, bytes))
        return false;
      unsigned char *room = message.pushDirty(unsigned(bytes.size()));
      if (!bytes.empty())
        std::memcpy(room, bytes.data(), bytes.size());
      break;
    }
    case 'x':
      if (!bytesOfHex(value, bytes))
        return false;
      if (!bytes.empty())
        message.push(bytes.data(), unsigned(bytes.size()));
      break;
    default:
      return false;
    }
  }
  return true;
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
    if (m_bDump) {
      say("event " + m_id + " body " + std::to_string(huid) + " auth=" + (authenticated ? "1 " : "0 ") +
          hexOf(message.data(), message.size()));
      return;
    }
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
  void setDump(bool dump) { m_bDump = dump; }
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
  std::atomic<bool> m_bDump{false};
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

// Offers as a peer's engine sends them, but with no transfer waiting for the answers: what a
// hostile device can do to the receiving engine.
void flood(std::istringstream &in) {
  int id = 0, count = 0;
  unsigned int huid = 0, first = 0;
  in >> id >> huid >> count >> first;
  int result = 0, sent = 0;
  for (; sent < count && result == 0; ++sent) {
    LUM_CMessage offer;
    offer.pushInt(0);                           // tag
    offer.pushByte(0);                          // compress
    offer.pushUnsigned(first + static_cast<unsigned int>(sent));
    offer.pushByte(0);                          // the one item: a file
    offer.pushUnsigned(1);
    offer.pushCString(LUM_CString("x"));
    offer.pushInt(1);
    offer.pushCString(LUM_CString("flood"));
    offer.pushByte(static_cast<unsigned char>(id)); // destination service
    offer.pushByte(static_cast<unsigned char>(id)); // source service
    offer.pushInt(3);                           // protocol version
    offer.pushByte(1);                          // an offer
    result = VREN_CServiceMgr::getInstance()->sendMsg(huid, LUM_VREN_EServiceIds_VREN_FTS,
                                                      LUM_VREN_EServiceIds_VREN_FTS, offer);
  }
  say("flooded " + std::to_string(result) + " sent=" + std::to_string(result == 0 ? sent : sent - 1));
}

// This process's threads besides the socket workers' pool ("socket worker", "socket keeper"),
// which grows while all its workers are busy and keeps its keeper: not a thread of any one
// transfer or connection.
int threadCount() {
  int count = 0;
  std::error_code error;
  for (const auto &task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (!std::getline(comm, name))
      continue; // ended meanwhile
    count += name.rfind("socket ", 0) == 0 ? 0 : 1;
  }
  return error ? -1 : count;
}

NEB_CBuffer readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return NEB_CBuffer(reinterpret_cast<unsigned char *>(bytes.data()), static_cast<unsigned int>(bytes.size()), true);
}

// Each operation once with arguments that change nothing a test relies on: without a provider
// every one must answer, and none may read as a present or trusted certificate.
void runEverySecurityOperation() {
  LUM_CUid uid(LUM_CString("0000abcd-00000002-00000003-00000004"));
  NEB_CBuffer buffer, out;
  NEB_CCertificateInfo info;
  LUM_CArray<NEB_CCertificateInfo> infos;
  LUM_CArray<LUM_CUid> uids;
  LUM_CString text1, text2;
  int value = 0;
  bool flag = false, valid = true, trusted = true;
  LUM_VREN_CVREN &v = *s_vren;
  const std::pair<const char *, int> results[] = {
      {"setPrivateKeyPassword", v.setPrivateKeyPassword(_T("secret"))},
      {"getSSLProviderInfo", v.getSSLProviderInfo(text1, value, value)},
      {"generateLocalCertificate", v.generateLocalCertificate(_T("u"), _T("o"), _T("d"), _T("x"), 10)},
      {"getLocalCertificateInfo", v.getLocalCertificateInfo(info)},
      {"isValidCertificatePresent", v.isValidCertificatePresent(valid)},
      {"exportLocalCertificate", v.exportLocalCertificate(_T("/nonexistent/x.cer"))},
      {"signCertificate", v.signCertificate(out, buffer, false, text1, text2, 0)},
      {"compareCertificateSubjects", v.compareCertificateSubjects(buffer, buffer, flag)},
      {"deriveDynamicFingerprint", v.deriveDynamicFingerprint(buffer, buffer, out)},
      {"verifySignature", v.verifySignature(uid, buffer, flag, text1, text2, value)},
      {"getInBandCertificateInfo", v.getInBandCertificateInfo(0, info)},
      {"isInBandCertificateTrusted", v.isInBandCertificateTrusted(0, trusted)},
      {"getPeerCertificate", v.getPeerCertificate(0, out)},
      {"importPeerCertificate", v.importPeerCertificate(0, buffer)},
      {"removeCertificate", v.removeCertificate(0)},
      {"removeCertAndSignature", v.removeCertAndSignature(uid)},
      {"removeCertsAndSignatures", v.removeCertsAndSignatures(LUM_CTime::GetCurrentTime())},
      {"removeAllCertsAndSignatures", v.removeAllCertsAndSignatures()},
      {"getCertificateInfos", v.getCertificateInfos(infos)},
      {"getTrustedPeerInfos", v.getTrustedPeerInfos(infos)},
      {"getAuthenticatorInfos", v.getAuthenticatorInfos(infos)},
      {"getSignatures", v.getSignatures(infos)},
      {"getAuthenticatorList", v.getAuthenticatorList(uids)},
      {"importSignature", v.importSignature(0, buffer)},
      {"getSignature", v.getSignature(uid, out)},
      {"setAuthenticationsTrusted", v.setAuthenticationsTrusted(0, true)},
  };
  std::string line = "allsec";
  for (const auto &result : results)
    line += std::string(" ") + result.first + "=" + std::to_string(result.second);
  say(line + " present=" + (valid || trusted ? "1" : "0"));
}

// The local certificate and the certificates of peers. False: not one of these commands.
bool runCertificateCommand(const std::string &command, std::istringstream &in) {
  unsigned int huid = 0;
  if (command == "gencert") {
    std::string user, device;
    int days = 0;
    in >> user >> device >> days;
    say("gencert " + std::to_string(s_vren->generateLocalCertificate(LUM_CString(user.c_str()), _T("Test"),
                                                                     LUM_CString(device.c_str()), _T("test device"),
                                                                     days)));
  } else if (command == "export") {
    std::string path;
    in >> path;
    say("export " + std::to_string(s_vren->exportLocalCertificate(LUM_CString(path.c_str()))));
  } else if (command == "inband") {
    in >> huid;
    NEB_CCertificateInfo info;
    int result = s_vren->getInBandCertificateInfo(huid, info);
    say("inband " + std::to_string(result) + " uid=" + textOf(info.m_cSubject.m_cUid) +
        " valid=" + std::to_string(info.m_iValidationResult));
  } else if (command == "trusted") {
    in >> huid;
    bool trusted = true;
    int result = s_vren->isInBandCertificateTrusted(huid, trusted);
    say("trusted " + std::to_string(result) + (trusted ? " 1" : " 0"));
  } else if (command == "import") {
    std::string path;
    in >> huid >> path;
    say("import " + std::to_string(s_vren->importPeerCertificate(huid, readFile(path))));
  } else if (command == "importinband") {
    in >> huid;
    NEB_CCertificateInfo info;
    int result = s_vren->getInBandCertificateInfo(huid, info);
    say("import " + std::to_string(result != 0 ? result : s_vren->importPeerCertificate(huid, info.m_cData)));
  } else if (command == "certs") {
    LUM_CArray<NEB_CCertificateInfo> infos;
    int result = s_vren->getTrustedPeerInfos(infos);
    std::string line = "certs " + std::to_string(result);
    for (int i = 0; i < infos.getNumberOfElements(); ++i)
      line += " " + textOf(infos[i].m_cSubject.m_cUid);
    say(line);
  } else if (command == "signatures") {
    LUM_CArray<NEB_CCertificateInfo> infos;
    int result = s_vren->getSignatures(infos);
    std::string line = "signatures " + std::to_string(result);
    for (int i = 0; i < infos.getNumberOfElements(); ++i)
      line += " " + textOf(infos[i].m_cSubject.m_cUid);
    say(line);
  } else if (command == "removeold") {
    int days = 0;
    in >> days;
    LUM_CTime now = LUM_CTime::GetCurrentTime();
    LUM_CTimeSpan span(static_cast<unsigned short>(days < 0 ? -days : days), 0, 0, 0, 0);
    say("removeold " + std::to_string(s_vren->removeCertsAndSignatures(days < 0 ? now - span : now + span)));
  } else if (command == "allsec") {
    runEverySecurityOperation();
  } else {
    return false;
  }
  return true;
}

// What the facade knows of one peer, and ending its connection. False: not one of these.
bool runPeerCommand(const std::string &command, std::istringstream &in) {
  unsigned int huid = 0;
  if (command == "addpeer") {
    std::string address;
    int kind = 0;
    in >> address >> kind;
    say("addpeer " + std::to_string(s_vren->addRemotePeer(LUM_CString(address.c_str()).wc_str(), kind)));
  } else if (command == "svcaddpeer") {
    int id = 0;
    std::string address;
    in >> id >> address;
    auto service = s_services.find(id);
    int result = service == s_services.end() ? -1 : service->second->addRemotePeer(LUM_CString(address.c_str()).wc_str());
    say("svcaddpeer " + std::to_string(result));
  } else if (command == "auth") {
    int authenticated = 0;
    in >> huid >> authenticated;
    say("auth " + std::to_string(s_vren->setPeerAuthenticated(huid, authenticated != 0)));
  } else if (command == "ip") {
    LUM_CString first;
    s_vren->getIPAddress(first);
    LUM_CArray<LUM_CString> list;
    s_vren->getIPAddressesList(list);
    std::string line = "ip " + textOf(first);
    for (int i = 0; i < list.getNumberOfElements(); ++i)
      line += " " + textOf(list[i]);
    say(line);
  } else if (command == "huid") {
    std::string uidText;
    in >> uidText;
    LUM_VREN_HUid found = 0;
    int result = s_vren->getHUidFromUid(LUM_CUid(LUM_CString(uidText.c_str())), found);
    say("huid " + std::to_string(result) + " " + std::to_string(found));
  } else if (command == "uid") {
    in >> huid;
    LUM_CUid uid;
    int result = s_vren->getUidFromHUid(huid, uid);
    say("uid " + std::to_string(result) + " " + textOf(uid));
  } else if (command == "peerip") {
    in >> huid;
    LUM_CString address;
    int result = s_vren->getPeerIPAddr(huid, address);
    say("peerip " + std::to_string(result) + " " + textOf(address));
  } else if (command == "secure") {
    in >> huid;
    say(std::string("secure ") + (s_vren->isPeerSecure(huid) ? "1" : "0"));
  } else if (command == "close") {
    in >> huid;
    say("close " + std::to_string(s_vren->closeConnection(huid)));
  } else {
    return false;
  }
  return true;
}

bool runTableCommand(const std::string &command, std::istringstream &in) {
  for (const devicehost::CommandTable &table : devicehost::commandTables()) {
    if (table.run(command, in))
      return true;
  }
  return false;
}

bool runCommand(const std::string &line) {
  std::istringstream in(line);
  std::string command;
  in >> command;
  if (command == "pref") {
    // The rest of the line: key names may hold blanks ("Friendly Name").
    std::string argument;
    std::getline(in >> std::ws, argument);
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
  } else if (command == "slow") {
    long long microseconds = 0;
    in >> microseconds;
    LUM_CThread::setHandOffDelay(std::chrono::microseconds(microseconds));
    say("slow ok");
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
    int result = s_services.empty() ? VREN_CServiceMgr::getInstance()->broadcastIAmHere()
                                    : s_services.begin()->second->broadcastIAmHere();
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
  } else if (command == "sendtyped") {
    int id = 0;
    unsigned int huid = 0;
    in >> id >> huid;
    auto found = s_services.find(id);
    LUM_CMessage message;
    int result = -1;
    if (found != s_services.end() && buildTyped(in, message))
      result = found->second->sendMsg(huid, static_cast<LUM_VREN_EServiceIds>(id), message);
    say("sent " + std::to_string(result));
  } else if (command == "dump") {
    int id = 0, on = 0;
    in >> id >> on;
    auto found = s_services.find(id);
    if (found == s_services.end()) {
      say("dump bad");
    } else {
      found->second->setDump(on != 0);
      say("dump ok");
    }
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
  } else if (command == "ipsec") {
    int id = 0;
    unsigned int huid = 0;
    in >> id >> huid;
    auto found = s_services.find(id);
    bool active = false;
    unsigned int request = 0;
    int result = found == s_services.end() ? -1 : found->second->createIpsecAssociation(huid, active, request);
    say("ipsec " + std::to_string(result) + " active=" + (active ? "1" : "0") + " id=" + std::to_string(request));
  } else if (command == "flood") {
    flood(in);
  } else if (command == "threads") {
    say("threads " + std::to_string(threadCount()));
  } else if (command == "deactivate") {
    s_vren->deactivateNetworking();
    say("deactivated");
  } else if (command == "quit") {
    return false;
  } else if (!command.empty() && !runPeerCommand(command, in) && !runCertificateCommand(command, in) &&
             !runTableCommand(command, in)) {
    say("unknown " + command);
  }
  return true;
}
} // namespace

int main() {
  LUM_CApp::getInstance()->initialize();
#ifndef UNICODE
  // As the desktop client does: config.xml beside the program names remote peers (the
  // handheld has none).
  NEB_CConfigFile::getInstance()->initialize();
#endif
  std::string line;
  while (std::getline(std::cin, line) && runCommand(line)) {
  }
  // The last unregistration shuts the middleware down: connectors, endpoints, table.
  for (auto &entry : s_services) {
    if (LUM_VREN_CVREN::m_pcInstance != nullptr)
      LUM_VREN_CVREN::m_pcInstance->unregisterService(entry.second.get());
  }
  s_services.clear();
  for (const devicehost::CommandTable &table : devicehost::commandTables()) {
    if (table.finish)
      table.finish();
  }
  say("bye");
  return 0;
}
