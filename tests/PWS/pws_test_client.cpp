// A further client of the privileged network service, for runs in another process, under
// another user or on another device: reaches the service on the bus named by
// DBUS_SYSTEM_BUS_ADDRESS, either through CoCreateInstance ("cocreate": the class must be
// registered in this device's hive) or through the proxy factory alone ("proxy"), makes the
// calls in order and prints "open=0x........" and " call=0x........" for each call, followed by
// " out=<values>" (separated by '|', records of a list by ';') for a call that answers values.
//   pws_test_client cocreate|proxy [events] [hold] <call> [arguments]...   (the two words in any order)
// A call is a method name of NEB_PWS_IService followed by its [in] arguments (texts as they are,
// numbers and flags in decimal or 0x hex), or one of the short forms "init", "create <address>
// <key>", "delete <address>", "deleteall". "hold" keeps the service open after the calls and
// takes further calls from standard input, one line each (words separated by blanks), printing
// one result line for each, until standard input ends. "events" advises a sink on the proxy's
// connection point that prints every event on a line of its own as it arrives:
// "event=onCardControlStatus:<status>", "event=onCardEvent:<event>" or
// "event=onLaunchApplication:<text>".
#include "NEB_PWS_CServiceProxy.h"

#include "com_local.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <atomic>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>
#include <string>

namespace {

// Whole lines only: events arrive on another thread while calls are answered.
std::mutex g_outputLock;

// Takes the lock itself, so it must not be called while holding it. The newline is joined to the
// text and the stream flushed, so that a reader at the other end of a pipe, where stdout is fully
// buffered, gets each line at once.
void printLine(const std::string &line) {
  std::lock_guard guard(g_outputLock);
  fputs((line + "\n").c_str(), stdout);
  fflush(stdout);
}

// The sink that "events" advises. It is counted like any COM object and deletes itself on the last
// Release, so it must be created with new and never deleted directly.
class EventPrinter final : public _NEB_PWS_IServiceEvents {
public:
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    // The out pointer is cleared before the interface is looked up, so a refused request leaves
    // null behind rather than an old value.
    if (!ppv)
      return E_POINTER;
    *ppv = nullptr;
    if (!(riid == IID_IUnknown) && !(riid == IID__NEB_PWS_IServiceEvents))
      return E_NOINTERFACE;
    *ppv = static_cast<_NEB_PWS_IServiceEvents *>(this);
    // The pointer handed out carries a reference of its own, which the caller has to release.
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is copied first because m_refs is gone once the object has deleted itself.
    ULONG left = --m_refs;
    if (left == 0)
      delete this;
    return left;
  }
  STDMETHODIMP onCardControlStatus(NEB_PWS_ECardControlStatus eStatus) override {
    printLine("event=onCardControlStatus:" + std::to_string(int(eStatus)));
    return S_OK;
  }
  STDMETHODIMP onCardEvent(NEB_PWS_ECardEvent eEvent) override {
    printLine("event=onCardEvent:" + std::to_string(int(eEvent)));
    return S_OK;
  }
  STDMETHODIMP onLaunchApplication(LPCWSTR wcsAppNameWithPath) override {
    // A null name prints as an empty text after the colon.
    printLine("event=onLaunchApplication:" + (wcsAppNameWithPath ? com::narrow(wcsAppNameWithPath) : std::string()));
    return S_OK;
  }

private:
  // Starts at one, the creator's own reference. Atomic because references may be taken and dropped
  // on the event thread as well as on the main one.
  std::atomic<ULONG> m_refs{1};
};

// Advises a printer on the service's connection point; the point and cookie to unadvise with.
HRESULT adviseEvents(NEB_PWS_IService *service, IConnectionPoint *&point, DWORD &cookie) {
  IConnectionPointContainer *container = nullptr;
  HRESULT hr = service->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container));
  if (FAILED(hr))
    return hr;
  // On success `point` holds a reference that passes to the caller, who unadvises with the cookie
  // and then releases it. The container serves only for this lookup and is released before the
  // result is checked, so both outcomes let it go.
  hr = container->FindConnectionPoint(IID__NEB_PWS_IServiceEvents, &point);
  container->Release();
  if (FAILED(hr))
    return hr;
  EventPrinter *printer = new EventPrinter();
  hr = point->Advise(printer, &cookie);
  // Drops the creator's reference. From here the printer lives by the references the connection
  // point took; if Advise took none, it is destroyed here.
  printer->Release();
  return hr;
}

// A cursor over the words. `at` stands on the word used last, and each read steps forward before
// taking the next one, so after a call it rests on that call's last argument.
struct Arguments {
  int argc;
  char **argv;
  int at;
  // A missing argument at the end gives an empty text and leaves the cursor where it is. Call
  // names are not recognised here: with too few arguments, the next call's name is taken as one.
  std::u16string text() { return at + 1 < argc ? com::widen(argv[++at]) : std::u16string(); }
  // Base 0 lets the prefix choose: "16" and "0x10" both give 16, while a leading zero means octal,
  // so "010" gives 8. A word that is no number gives 0.
  unsigned long number() { return at + 1 < argc ? strtoul(argv[++at], nullptr, 0) : 0; }
};

// Takes ownership of a text the service answered and frees it, so the pointer must not be used
// afterwards. A null text prints as "(null)", which keeps it apart from an empty one.
std::string narrowOf(LPWSTR text) {
  std::string value = text ? com::narrow(text) : std::string("(null)");
  CoTaskMemFree(text);
  return value;
}

// One entry of the call table: takes its arguments from the cursor and may fill the text printed
// after " out=". Left empty, nothing is printed for it.
typedef std::function<HRESULT(NEB_PWS_IService *, Arguments &, std::string &)> Call;

// The templates below build table entries from a method pointer, one template for each common
// signature. Methods with other signatures have a lambda of their own in the table.
template <HRESULT (STDMETHODCALLTYPE NEB_PWS_IService::*method)()> Call plain() {
  return [](NEB_PWS_IService *s, Arguments &, std::string &) { return (s->*method)(); };
}
template <HRESULT (STDMETHODCALLTYPE NEB_PWS_IService::*method)(LPCWSTR)> Call oneText() {
  // The temporary text lives until the end of the full expression, so the pointer stays valid
  // throughout the call.
  return [](NEB_PWS_IService *s, Arguments &a, std::string &) { return (s->*method)(a.text().c_str()); };
}
template <HRESULT (STDMETHODCALLTYPE NEB_PWS_IService::*method)(LPCWSTR, LPCWSTR)> Call twoTexts() {
  return [](NEB_PWS_IService *s, Arguments &a, std::string &) {
    // Read in statements of their own: the order in which a call's arguments are evaluated is not
    // fixed, and two reads inside the call could swap the texts.
    std::u16string first = a.text();
    std::u16string second = a.text();
    return (s->*method)(first.c_str(), second.c_str());
  };
}
template <HRESULT (STDMETHODCALLTYPE NEB_PWS_IService::*method)(char *)> Call flagOut() {
  return [](NEB_PWS_IService *s, Arguments &, std::string &out) {
    // Starts at zero and is printed even when the call fails, so " out=0" means something only
    // together with the result before it.
    char value = 0;
    HRESULT hr = (s->*method)(&value);
    out = std::to_string(int(value));
    return hr;
  };
}
template <HRESULT (STDMETHODCALLTYPE NEB_PWS_IService::*method)(LPCWSTR, char *)> Call textFlagOut() {
  return [](NEB_PWS_IService *s, Arguments &a, std::string &out) {
    char value = 0;
    HRESULT hr = (s->*method)(a.text().c_str(), &value);
    out = std::to_string(int(value));
    return hr;
  };
}
template <HRESULT (STDMETHODCALLTYPE NEB_PWS_IService::*method)(LPCWSTR, LPWSTR *)> Call textTextOut() {
  return [](NEB_PWS_IService *s, Arguments &a, std::string &out) {
    // Null unless the method sets it, so a call that fails without an answer prints "(null)".
    LPWSTR value = nullptr;
    HRESULT hr = (s->*method)(a.text().c_str(), &value);
    out = narrowOf(value);
    return hr;
  };
}
template <HRESULT (STDMETHODCALLTYPE NEB_PWS_IService::*method)(LPCWSTR, char)> Call textFlag() {
  return [](NEB_PWS_IService *s, Arguments &a, std::string &) {
    // The name is read before the call so that the number after it is sure to be the second word.
    std::u16string name = a.text();
    return (s->*method)(name.c_str(), char(a.number()));
  };
}

// Maps each word of the command line to its call; the short forms are entries of their own. The
// table is built on first use and not changed afterwards, so iterators into it stay valid.
const std::map<std::string, Call> &calls() {
  using S = NEB_PWS_IService;
  static const std::map<std::string, Call> table = {
      {"switchIntoInstantNetwork",
       [](S *s, Arguments &a, std::string &) {
         // "(null)" passes no SSID at all.
         std::u16string ssid = a.text();
         // SSID, flag and key are read one by one to keep the order of the command line. A missing
         // SSID goes through as an empty text, not as null.
         int useWep = int(a.number());
         std::u16string key = a.text();
         return s->switchIntoInstantNetwork(ssid == u"(null)" ? nullptr : ssid.c_str(), useWep, key.c_str());
       }},
      {"switchOutOfInstantNetwork", [](S *s, Arguments &a, std::string &) { return s->switchOutOfInstantNetwork(int(a.number())); }},
      {"getRoutingSvcStateAndStartupType",
       [](S *s, Arguments &, std::string &out) {
         char running = 0;
         ULONG startupType = 0;
         HRESULT hr = s->getRoutingSvcStateAndStartupType(&running, &startupType);
         // A running service with startup type 2, for example, prints as "1|2".
         out = std::to_string(int(running)) + "|" + std::to_string(startupType);
         return hr;
       }},
      {"enableRoutingSvc", plain<&S::enableRoutingSvc>()},
      {"disableRoutingSvc", plain<&S::disableRoutingSvc>()},
      {"setInterfaceDefaultGateway", twoTexts<&S::setInterfaceDefaultGateway>()},
      {"clearInterfaceDefaultGateway", oneText<&S::clearInterfaceDefaultGateway>()},
      {"setInterfaceDNS", twoTexts<&S::setInterfaceDNS>()},
      {"getInterfaceDNS", textTextOut<&S::getInterfaceDNS>()},
      {"addRoutingNatInfo", textFlag<&S::addRoutingNatInfo>()},
      {"deleteRoutingNatInfo", textFlag<&S::deleteRoutingNatInfo>()},
      {"setRoutingNatInfo", textFlag<&S::setRoutingNatInfo>()},
      {"startRoutingSvc", plain<&S::startRoutingSvc>()},
      {"stopRoutingSvc", plain<&S::stopRoutingSvc>()},
      {"installNAT", plain<&S::installNAT>()},
      {"uninstallNAT", plain<&S::uninstallNAT>()},
      {"getLastError",
       [](S *s, Arguments &, std::string &out) {
         LPWSTR text = nullptr;
         HRESULT hr = s->getLastError(&text);
         out = narrowOf(text);
         return hr;
       }},
      {"isNetshAvailable", flagOut<&S::isNetshAvailable>()},
      {"startDNSClientSvc", plain<&S::startDNSClientSvc>()},
      {"stopDNSClientSvc", plain<&S::stopDNSClientSvc>()},
      {"doIHaveAnyVPNConnections", flagOut<&S::doIHaveAnyVPNConnections>()},
      {"disableAllVPNConnections", plain<&S::disableAllVPNConnections>()},
      {"setIcsPref", twoTexts<&S::setIcsPref>()},
      {"getIcsPref", textTextOut<&S::getIcsPref>()},
      {"isFirewallEnabled", flagOut<&S::isFirewallEnabled>()},
      {"setPwsPrefs",
       [](S *s, Arguments &a, std::string &) {
         // Three of the four numbers are read beforehand, which leaves a single read inside the
         // call. "setPwsPrefs 1 0x0F 6 0" thus passes tracing 1, mask 15, channel 6 and a last
         // flag of 0.
         char tracing = char(a.number());
         unsigned int mask = unsigned(a.number());
         unsigned int channel = unsigned(a.number());
         return s->setPwsPrefs(tracing, mask, channel, char(a.number()));
       }},
      {"IsInstantNetworkUsingStaticIpMethod", flagOut<&S::IsInstantNetworkUsingStaticIpMethod>()},
      {"getNetworkShareList",
       [](S *s, Arguments &, std::string &out) {
         // Minus one shows in the output when the call never set the count, which tells that apart
         // from an empty list.
         int count = -1;
         NEB_PWS_NetShareInfo *records = nullptr;
         HRESULT hr = s->getNetworkShareList(&count, &records);
         out = std::to_string(count);
         // The loop needs both a list and a positive count, so a null list prints the count alone.
         // One record gives "1;name|path|comment|type".
         for (int i = 0; records && i < count; ++i)
           out += ";" + com::narrow(records[i].m_wszShareName) + "|" + com::narrow(records[i].m_wszSharePath) + "|" +
                  com::narrow(records[i].m_wszShareComment) + "|" + std::to_string(int(records[i].m_eNetShareType));
         // The list belongs to the caller whatever the result was; freeing null does nothing.
         CoTaskMemFree(records);
         return hr;
       }},
      {"processCardEvent", [](S *s, Arguments &a, std::string &) { return s->processCardEvent(NEB_PWS_ECardEvent(a.number())); }},
      {"checkNeedToConfigureXPFirewall", textFlagOut<&S::checkNeedToConfigureXPFirewall>()},
      {"configureXPFirewall", textFlagOut<&S::configureXPFirewall>()},
      {"sharePrinter", twoTexts<&S::sharePrinter>()},
      {"shareFolder", twoTexts<&S::shareFolder>()},
      {"removeSharedFolder", oneText<&S::removeSharedFolder>()},
      {"removeSharedPrinter", twoTexts<&S::removeSharedPrinter>()},
      {"createRMU", plain<&S::createRMU>()},
      {"removeRMU", plain<&S::removeRMU>()},
      {"updateRMUPassword", plain<&S::updateRMUPassword>()},
      {"getRMUCredentials",
       [](S *s, Arguments &, std::string &out) {
         LPWSTR user = nullptr;
         LPWSTR password = nullptr;
         HRESULT hr = s->getRMUCredentials(&user, &password);
         // Each text is freed as it is converted; one that was not answered prints as "(null)".
         out = narrowOf(user) + "|" + narrowOf(password);
         return hr;
       }},
      {"addRMUToSharedFolderACL",
       [](S *s, Arguments &a, std::string &) {
         std::u16string name = a.text();
         std::u16string path = a.text();
         // Read before the call because the flag that follows is read inside it.
         NEB_PWS_EShareRights rights = NEB_PWS_EShareRights(a.number());
         return s->addRMUToSharedFolderACL(name.c_str(), path.c_str(), rights, char(a.number()));
       }},
      {"removeRMUFromSharedFolderACL", twoTexts<&S::removeRMUFromSharedFolderACL>()},
      {"addRMUToSharedPrinterACL", oneText<&S::addRMUToSharedPrinterACL>()},
      {"removeRMUFromSharedPrinterACL", oneText<&S::removeRMUFromSharedPrinterACL>()},
      {"modifySharedFolderACL",
       [](S *s, Arguments &a, std::string &) {
         std::u16string name = a.text();
         std::u16string path = a.text();
         return s->modifySharedFolderACL(name.c_str(), path.c_str(), NEB_PWS_EShareRights(a.number()));
       }},
      {"doesRMUExist", flagOut<&S::doesRMUExist>()},
      {"applySharedResourceConfig", plain<&S::applySharedResourceConfig>()},
      {"restoreSharedResourceConfig", plain<&S::restoreSharedResourceConfig>()},
      {"initializeIpsec",
       [](S *s, Arguments &a, std::string &) {
         // The restart value comes first on the command line, so it is read before the number
         // inside the call.
         long restart = long(a.number());
         return s->initializeIpsec(restart, int(a.number()));
       }},
      {"init", [](S *s, Arguments &, std::string &) { return s->initializeIpsec(0, 0); }},
      {"shutdownIpsec", plain<&S::shutdownIpsec>()},
      {"createIpsecAssociation", twoTexts<&S::createIpsecAssociation>()},
      {"create", twoTexts<&S::createIpsecAssociation>()},
      {"deleteIpsecAssociation", oneText<&S::deleteIpsecAssociation>()},
      {"delete", oneText<&S::deleteIpsecAssociation>()},
      {"deleteAllIpsecAssociations", plain<&S::deleteAllIpsecAssociations>()},
      {"deleteall", plain<&S::deleteAllIpsecAssociations>()},
      {"isFwIcsServiceRunning", flagOut<&S::isFwIcsServiceRunning>()},
      {"stopFwIcsService", plain<&S::stopFwIcsService>()},
      {"startFwIcsService", plain<&S::startFwIcsService>()},
      {"setInterfaceDomain", twoTexts<&S::setInterfaceDomain>()},
      {"getInterfaceDomain", textTextOut<&S::getInterfaceDomain>()},
      {"isIpsecActive", flagOut<&S::isIpsecActive>()},
  };
  return table;
}

std::string hex(HRESULT hr) {
  // "0x", eight digits and the terminator take 11 characters. E_FAIL prints as 0x80004005.
  char text[16];
  snprintf(text, sizeof text, "0x%08X", unsigned(hr));
  return text;
}

// The calls' results, each " call=0x........" and maybe " out=...".
std::string runCalls(NEB_PWS_IService *service, Arguments &arguments) {
  std::string line;
  // The step moves from a call's last argument to the next call's name. With "create X K
  // deleteall" from index 2, create reads indexes 3 and 4, and the step lands on deleteall at 5.
  for (; arguments.at < arguments.argc; ++arguments.at) {
    auto found = calls().find(arguments.argv[arguments.at]);
    // Stays for a word that names no call. Only that word is skipped, so arguments after a
    // misspelt name are looked up as calls too and each adds a result.
    HRESULT called = E_INVALIDARG;
    std::string out;
    if (found != calls().end())
      called = found->second(service, arguments, out);
    line += " call=" + hex(called);
    // An answer that is an empty text also prints no " out=", the same as a call without values.
    if (!out.empty())
      line += " out=" + out;
  }
  return line;
}

} // namespace

int main(int argc, char **argv) {
  // Code 2 means the mode is missing. Every other run that gets to the end returns 0, even if
  // opening or a call failed, so the caller has to read the printed results.
  if (argc < 2)
    return 2;
  // The multithreaded apartment needs no message loop, so the main thread may block on standard
  // input while events arrive on another thread.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  NEB_PWS_registerServiceProxy();
  NEB_PWS_IService *service = nullptr;
  HRESULT opened = E_FAIL;
  // Any word other than "cocreate" selects the proxy factory.
  if (strcmp(argv[1], "cocreate") == 0)
    opened = CoCreateInstance(CLSID_NEB_PWS_CService, nullptr,
                              CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                              IID_NEB_PWS_IService, reinterpret_cast<void **>(&service));
  else
    opened = NEB_PWS_createServiceProxy(CLSID_NEB_PWS_CService, IID_NEB_PWS_IService,
                                        reinterpret_cast<void **>(&service));
  std::string line = "open=" + hex(opened);
  // Index 2 is the first word after the program name and the mode.
  Arguments arguments{argc, argv, 2};
  bool events = false;
  bool hold = false;
  // Stops at the first word that is neither option and leaves the cursor on it, as runCalls
  // expects. Further on, "events" or "hold" would be taken as a call or an argument.
  for (; arguments.at < argc; ++arguments.at) {
    if (strcmp(argv[arguments.at], "events") == 0)
      events = true;
    else if (strcmp(argv[arguments.at], "hold") == 0)
      hold = true;
    else
      break;
  }
  IConnectionPoint *point = nullptr;
  DWORD cookie = 0;
  // Advised before the first call so that events raised by the calls themselves are printed. A
  // failure is reported in the line, and the calls are still made.
  if (events && SUCCEEDED(opened)) {
    HRESULT advised = adviseEvents(service, point, cookie);
    line += " advise=" + hex(advised);
  }
  if (SUCCEEDED(opened))
    line += runCalls(service, arguments);
  // After a failed open the line still has one call result, however many calls were asked for.
  if (FAILED(opened))
    line += " call=" + hex(E_FAIL);
  // Printed only when all calls of the command line have returned, so events they raise can appear
  // before it.
  printLine(line);
  if (hold && SUCCEEDED(opened)) {
    std::string line;
    // A blank line runs no call and prints an empty line, so the answers still match the input one
    // to one.
    while (std::getline(std::cin, line)) {
      std::vector<std::string> words;
      std::istringstream split(line);
      for (std::string word; split >> word;)
        words.push_back(word);
      // The first two entries only fill the places of program name and mode, so that the cursor
      // starts at 2 here as well.
      std::vector<char *> lineArgv = {argv[0], argv[1]};
      // The pointers lead into the strings of `words`, which must be complete by now: growing the
      // vector could move the strings and leave the pointers dangling.
      for (std::string &word : words)
        lineArgv.push_back(word.data());
      Arguments more{int(lineArgv.size()), lineArgv.data(), 2};
      printLine(runCalls(service, more));
    }
  }
  if (point) {
    // A cookie of zero means that no sink was advised; the point may still have been found and
    // then has to be released.
    if (cookie)
      point->Unadvise(cookie);
    point->Release();
  }
  if (service)
    service->Release();
  // Comes after the last release of the proxy and its connection point, and before COM is shut
  // down.
  com::local::closeClientConnection();
  CoUninitialize();
  return 0;
}
