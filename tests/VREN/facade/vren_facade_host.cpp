// One test device driven through the middleware's facade, line by line on standard input;
// answers and events are lines on standard output (run by tests/support/DeviceHost.h):
//   pref Section/Key=Value          before start: "pref ok"
//   start                           "started uid=<uid> level=<level>" or "startfailed"
//   register <id>                   "registered <id> <result>"
//   net                             activateNetworking and one presence announcement (sent
//                                   only with IAmHereEnabled; it opens the listener to peers
//                                   in any case): "net port=<bound port>"
//   gencert <user> <device> <days>  "gencert <result>"
//   export <path>                   "export <result>"
//   addpeer <address> <kind>        "addpeer <result>"
//   peers                           "peers <number of connections>"
//   ip                              "ip <first local address> <every local address>..."
//   huid <uid>                      "huid <result> <huid>"
//   uid <huid>                      "uid <result> <uid>"
//   peerip <huid>                   "peerip <result> <address>"
//   secure <huid>                   "secure <0|1>"
//   close <huid>                    "close <result>"
//   auth <huid> <0|1>               setPeerAuthenticated: "auth <result>"
//   inband <huid>                   "inband <result> uid=<subject uid> valid=<validation result>"
//   trusted <huid>                  "trusted <result> <0|1>"
//   import <huid> <file>            the file's bytes as the peer's certificate: "import <result>"
//   importinband <huid>             the peer's own in-band certificate: "import <result>"
//   certs                           "certs <result> <subject uid>..." of the trusted peers
//   removeold <days from now>       "removeold <result>"
//   send <id> <huid> <text>         "sent <result>"
//   allsec                          every security operation once, with harmless arguments:
//                                   "allsec <name>=<result>..." and "present=<0|1>" for the
//                                   answers of isValidCertificatePresent and
//                                   isInBandCertificateTrusted
//   quit                            unregister everything and end: "bye"
// Events: "event <id> arrived <huid>", "event <id> gone <huid>", "event <id> error <code>",
// "event <id> message <huid> auth=<0|1> <text>".
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "LUM_CApp.h"
#include "LUM_CPreferences.h"
#include "LUM_CTimeSpan.h"
#include "LUM_VREN_CService.h"
#include "LUM_VREN_CVREN.h"
#include "VREN_CServiceMgr.h"

namespace {
// Held for one whole line, so answers from the command loop and events from the middleware's
// callbacks cannot mix within a line when they come from different threads.
std::mutex s_outputLock;

// Output to a pipe is buffered in blocks, so without the flush a test waiting for an answer would
// wait while the line sat in this process.
void say(const std::string &line) {
  std::lock_guard<std::mutex> guard(s_outputLock);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Copies the characters at once, so the result does not depend on how long the buffer behind
// mb_str lives.
std::string textOf(const LUM_CString &text) { return std::string(static_cast<const char *>(text.mb_str())); }
std::string str(int value) { return std::to_string(value); }

// Turns the middleware's callbacks into event lines. Registration notices and file transfers
// produce no output, so a test cannot wait for them.
class TestService : public LUM_VREN_CService {
public:
  explicit TestService(int id) : m_id(std::to_string(id)) {}
  void onError(LUM_VREN_HUid, LUM_VREN_EServiceIds, int code) override { say("event " + m_id + " error " + str(code)); }
  // Only ARRIVED is singled out; whatever other status comes in is printed as "gone".
  void onUserStatus(LUM_VREN_HUid huid, LUM_VREN_EUserStatus status) override {
    say("event " + m_id + (status == LUM_VREN_EUserStatus_ARRIVED ? " arrived " : " gone ") + std::to_string(huid));
  }
  void onServiceRegistration(LUM_VREN_EServiceIds, bool, int, int) override {}
  // Pops exactly one string, the counterpart of the single pushCString in the send command. The
  // two must change together.
  void onReceiveMsg(LUM_VREN_HUid huid, LUM_VREN_EServiceIds, LUM_CMessage &message, bool authenticated) override {
    LUM_CString text;
    message.popCString(text);
    say("event " + m_id + " message " + std::to_string(huid) + (authenticated ? " auth=1 " : " auth=0 ") +
        textOf(text));
  }
  void onFileTransferRequest(unsigned int, LUM_VREN_HUid, bool, const LUM_CString &, LUM_CArray<LUM_VREN_TFtFileInfo> &,
                             bool, int, LUM_CMessage &) override {}
  void onFileTransferStatus(unsigned int, LUM_VREN_HUid, bool, int, const LUM_CString &, const LUM_CString &, bool,
                            LUM_VREN_EFtStatus, float, int &) override {}

private:
  std::string m_id;
};

// Owns the services that registered with result 0, by service id. The middleware is given the raw
// pointer, so an entry has to stay here until it is unregistered.
std::map<int, std::unique_ptr<TestService>> s_services;
// Null until a start command succeeds. runCommand answers "notstarted" while it is null, which is
// why the command functions below use it without a check.
LUM_VREN_CVREN *s_vren = nullptr;

// Splits at the first slash and the first equals sign. For "VREN/IAmHereEnabled=0" they are at 4
// and 19, so the section is "VREN", the key is the 14 characters from 5, and the value is "0".
void setPreference(const std::string &argument) {
  size_t slash = argument.find('/'), equals = argument.find('=');
  // The slash has to come before the equals sign, so "a=b/c" is refused. After the first equals
  // sign the value may contain either character.
  if (slash == std::string::npos || equals == std::string::npos || equals < slash)
    return say("bad pref");
  LUM_CString app;
  // The preferences are opened under the name the application object reports, so main must have
  // initialized that object before any pref command.
  LUM_CApp::getInstance()->getAppNameAndInstance(app);
  LUM_CPreferences prefs(app, LUM_CString(argument.substr(0, slash).c_str()), _T(""));
  prefs.setPreference(LUM_CString(argument.substr(slash + 1, equals - slash - 1).c_str()),
                      LUM_CString(argument.substr(equals + 1).c_str()));
  say("pref ok");
}

// A file that cannot be opened gives the same zero-length buffer as an empty one; no error is
// reported here, and the caller sees only what the import makes of it.
NEB_CBuffer readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep the compiler from reading this line as a
  // function declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return NEB_CBuffer(reinterpret_cast<unsigned char *>(bytes.data()), static_cast<unsigned int>(bytes.size()), true);
}

// Last in the chain of command functions, so its final branch answers for every word that none of
// them knows. A missing or unreadable number leaves 0 in its variable, and the operation is still
// called with it.
void runNetworkCommand(const std::string &command, std::istringstream &in) {
  unsigned int huid = 0;
  if (command == "net") {
    s_vren->activateNetworking();
    VREN_CServiceMgr::getInstance()->broadcastIAmHere();
    bool listening = false;
    int requested = 0, highest = 0, bound = 0;
    // Asked only after networking has been activated, since the port printed is the bound one. It
    // starts at 0, so "net port=0" also appears when the call leaves it untouched.
    s_vren->getTCPListenInfo(listening, requested, highest, bound);
    say("net port=" + str(bound));
  } else if (command == "addpeer") {
    std::string address;
    int kind = 0;
    in >> address >> kind;
    // The temporary string lives until the end of this statement, so the pointer passed is valid
    // during the call.
    say("addpeer " + str(s_vren->addRemotePeer(LUM_CString(address.c_str()).wc_str(), kind)));
  } else if (command == "peers") {
    LUM_CString dump;
    s_vren->dumpConnectionTable(dump);
    std::string text = textOf(dump);
    // Cuts the count out of the text dump: in "Connections = 2\n" the match is at 12 and the
    // newline at 15, so one character from 14 is taken, "2". Without a newline the length is huge
    // and substr stops at the end of the text. A dump without "= " gives "peers ?".
    size_t at = text.find("= ");
    say("peers " + (at == std::string::npos ? std::string("?") : text.substr(at + 2, text.find('\n') - at - 2)));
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
    // The result is printed next to the HUID because the number alone does not tell a failure: it
    // stays 0 unless the call sets it.
    int result = s_vren->getHUidFromUid(LUM_CUid(LUM_CString(uidText.c_str())), found);
    say("huid " + str(result) + " " + std::to_string(found));
  } else if (command == "uid") {
    in >> huid;
    LUM_CUid uid;
    int result = s_vren->getUidFromHUid(huid, uid);
    say("uid " + str(result) + " " + textOf(uid));
  } else if (command == "peerip") {
    in >> huid;
    LUM_CString address;
    int result = s_vren->getPeerIPAddr(huid, address);
    say("peerip " + str(result) + " " + textOf(address));
  } else if (command == "auth") {
    int authenticated = 0;
    in >> huid >> authenticated;
    say("auth " + str(s_vren->setPeerAuthenticated(huid, authenticated != 0)));
  } else if (command == "close") {
    in >> huid;
    say("close " + str(s_vren->closeConnection(huid)));
  } else if (command == "secure") {
    in >> huid;
    say(std::string("secure ") + (s_vren->isPeerSecure(huid) ? "1" : "0"));
  } else if (command == "send") {
    int id = 0;
    std::string text;
    in >> id >> huid;
    // Takes the rest of the line, so the text may contain spaces; only the blanks in front of it
    // are dropped.
    std::getline(in >> std::ws, text);
    auto found = s_services.find(id);
    LUM_CMessage message;
    message.pushCString(LUM_CString(text.c_str()));
    // The host's own -1 stands for an id with no registered service here; other values come from
    // sendMsg. The id both selects the service and is passed on as the service id.
    int result = found == s_services.end()
                     ? -1
                     : found->second->sendMsg(huid, static_cast<LUM_VREN_EServiceIds>(id), message);
    say("sent " + str(result));
  } else {
    say("unknown " + command);
  }
}

// Calls each operation on the running instance with HUID 0, empty buffers or fixed texts. The
// calls are real: they include generating a local certificate and removing all peer certificates,
// so run it only on a device whose certificates may be lost.
void runEverySecurityOperation() {
  LUM_CUid uid(LUM_CString("0000abcd-00000002-00000003-00000004"));
  NEB_CBuffer buffer, out;
  NEB_CCertificateInfo info;
  LUM_CArray<NEB_CCertificateInfo> infos;
  LUM_CArray<LUM_CUid> uids;
  LUM_CString text1, text2;
  int value = 0;
  // Both answers start as true, so "present=0" proves that both calls wrote false. If either one
  // leaves its flag alone, the line ends in "present=1".
  bool flag = false, valid = true, trusted = true;
  LUM_VREN_CVREN &v = *s_vren;
  // The elements of a braced list are evaluated from left to right, so the operations run in the
  // order listed. Moving a row changes what later calls find, for example the certificate
  // information asked for after the generation.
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
    line += std::string(" ") + result.first + "=" + str(result.second);
  say(line + " present=" + (valid || trusted ? "1" : "0"));
}

// Takes the commands about certificates and hands the others on with the same stream, which
// already stands behind the command word.
void runCertificateCommand(const std::string &command, std::istringstream &in) {
  unsigned int huid = 0;
  if (command == "allsec") {
    runEverySecurityOperation();
  } else if (command == "gencert") {
    std::string user, device;
    int days = 0;
    in >> user >> device >> days;
    say("gencert " + str(s_vren->generateLocalCertificate(LUM_CString(user.c_str()), _T("Test"),
                                                          LUM_CString(device.c_str()), _T("test device"), days)));
  } else if (command == "export") {
    std::string path;
    in >> path;
    say("export " + str(s_vren->exportLocalCertificate(LUM_CString(path.c_str()))));
  } else if (command == "inband") {
    in >> huid;
    NEB_CCertificateInfo info;
    int result = s_vren->getInBandCertificateInfo(huid, info);
    // The fields are printed even if the call failed; they mean something only when the first
    // number is 0.
    say("inband " + str(result) + " uid=" + textOf(info.m_cSubject.m_cUid) + " valid=" + str(info.m_iValidationResult));
  } else if (command == "trusted") {
    in >> huid;
    // Starts as true so that a printed 0 must have been written by the call.
    bool trusted = true;
    int result = s_vren->isInBandCertificateTrusted(huid, trusted);
    say("trusted " + str(result) + (trusted ? " 1" : " 0"));
  } else if (command == "import") {
    std::string path;
    in >> huid >> path;
    say("import " + str(s_vren->importPeerCertificate(huid, readFile(path))));
  } else if (command == "importinband") {
    in >> huid;
    NEB_CCertificateInfo info;
    // A failure to get the certificate is reported as the import's result and the import is not
    // tried, so "import 0" means both steps worked.
    int result = s_vren->getInBandCertificateInfo(huid, info);
    say("import " + str(result != 0 ? result : s_vren->importPeerCertificate(huid, info.m_cData)));
  } else if (command == "certs") {
    LUM_CArray<NEB_CCertificateInfo> infos;
    int result = s_vren->getTrustedPeerInfos(infos);
    std::string line = "certs " + str(result);
    for (int i = 0; i < infos.getNumberOfElements(); ++i)
      line += " " + textOf(infos[i].m_cSubject.m_cUid);
    say(line);
  } else if (command == "removeold") {
    int days = 0;
    in >> days;
    LUM_CTime now = LUM_CTime::GetCurrentTime();
    // The span holds only the size of the offset, which must fit an unsigned short; the sign picks
    // the direction below. For -3 the limit is now minus three days, for 3 it is now plus three
    // days.
    LUM_CTimeSpan span(static_cast<unsigned short>(days < 0 ? -days : days), 0, 0, 0, 0);
    say("removeold " + str(s_vren->removeCertsAndSignatures(days < 0 ? now - span : now + span)));
  } else {
    runNetworkCommand(command, in);
  }
}

// Returns false only for quit, which ends the loop in main. A blank line gets no answer, so a test
// must not wait for one.
bool runCommand(const std::string &line) {
  std::istringstream in(line);
  std::string command;
  in >> command;
  if (command == "quit")
    return false;
  if (command.empty())
    return true;
  if (command == "pref") {
    std::string argument;
    in >> argument;
    setPreference(argument);
  } else if (command == "start") {
    s_vren = LUM_VREN_CVREN::getInstance();
    // A failed start keeps the loop running with the pointer still null, so later commands answer
    // "notstarted" and start can be sent again.
    if (s_vren == nullptr)
      return say("startfailed"), true;
    LUM_CUid uid;
    s_vren->getLocalUid(uid);
    say("started uid=" + textOf(uid) + " level=" + str(s_vren->getSecurityLevel()));
  } else if (s_vren == nullptr) {
    say("notstarted");
  } else if (command == "register") {
    int id = 0;
    in >> id;
    auto service = std::make_unique<TestService>(id);
    // The middleware gets a plain pointer while the unique_ptr keeps ownership. With a result
    // other than 0 the service is destroyed at the end of this branch.
    int result = s_vren->registerService(service.get(), static_cast<LUM_VREN_EServiceIds>(id));
    if (result == 0)
      s_services[id] = std::move(service);
    say("registered " + str(id) + " " + str(result));
  } else {
    runCertificateCommand(command, in);
  }
  return true;
}
} // namespace

// The end of standard input closes the host just as quit does. The instance pointer is tested
// before each unregistration because the last one shuts the middleware down, and it is read
// directly because getInstance is what start uses to obtain an instance.
int main() {
  LUM_CApp::getInstance()->initialize();
  std::string line;
  while (std::getline(std::cin, line) && runCommand(line)) {
  }
  // The last unregistration shuts the middleware down: connectors, endpoints, table.
  for (auto &entry : s_services)
    if (LUM_VREN_CVREN::m_pcInstance != nullptr)
      LUM_VREN_CVREN::m_pcInstance->unregisterService(entry.second.get());
  // The services may go only now, after the loop has unregistered them; before that the middleware
  // could still call into them.
  s_services.clear();
  say("bye");
  return 0;
}
