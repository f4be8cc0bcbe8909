// A tool of the desktop client for tests: it reaches the automation object through the proxy
// on the session bus, registers under names, prints every listener call as a line and sends on
// command (one command a line on its input, one answer line each; HRESULTs in hex):
//   connect                         -> "connect <hr>"
//   version                         -> "version <hr> <major> <minor>"
//   members                         -> "members <hr> <count> <friendly name>..."
//   security <friendly name>        -> "security <hr> <security status>" (of that member as the
//                                   client keeps it; "security none" when it lists nobody so named)
//   post <command> <value>...       -> "post <hr>"
//   postcount <command> <number> <value>...  -> "post <hr>" (the number given as it is: 0 or
//                                   less, or other than the values')
//   register <name>                 -> "register <hr> <id>"
//   unregister <id>                 -> "unregister <hr>"
//   send <id> <peer> <target> <size>              -> "send <hr>"   (bytes 0, 1, 2, ...)
//   files <id> <peer> <target> <path> <size>      -> "files <hr> <transfer>"
//   control <id> <transfer> <second> <code>       -> "control <hr> <result>"
//   inside <id> <peer> <target> <size>  the next onMessage sends this itself ("inside send <hr>")
//   advise                          -> "advise <hr> <cookie>"
//   release                         -> "release" (lets go of the object)
//   quit                            -> "bye"
// Listener lines: "listener <name> message <peer> <local> <source> <target> <size> <first byte>",
// "listener <name> files <peer> <flag> <source> <target> <transfer> <file> <file size> <size>",
// "listener <name> control <transfer> <peer> <first> <second> <status>",
// "listener <name> member <friendly name>".
#include "NEB_APP_CApplicationProxy.h"

#include "com_runtime.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::mutex g_outputLock;
NEB_IApplication *g_app = nullptr;

void printLine(const std::string &line) {
  std::lock_guard guard(g_outputLock);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", unsigned(hr));
  return text;
}

std::string utf8(LPCWSTR text) {
  return text != nullptr ? com::narrow(reinterpret_cast<LPCOLESTR>(text)) : std::string("(null)");
}

std::u16string wide(const std::string &text) { return com::widen(text); }
LPWSTR callText(std::u16string &text) { return reinterpret_cast<LPWSTR>(&text[0]); }

std::vector<unsigned char> counted(int size) {
  std::vector<unsigned char> data(size_t(size > 0 ? size : 0));
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<unsigned char>(i);
  return data;
}

struct Inside {
  int id = 0;
  unsigned peer = 0;
  std::string target;
  int size = 0;
};

class Listener final : public NEB_IApplicationListener {
public:
  explicit Listener(std::string name) : m_name(std::move(name)) {}
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    if (riid == IID_IUnknown || riid == IID_NEB_IApplicationListener) {
      *ppv = static_cast<NEB_IApplicationListener *>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Kept until the program ends.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  STDMETHODIMP onMemberUpdate(LUM_MMS_TUserInfo *member) override {
    printLine("listener " + m_name + " member " + utf8(member->wszFriendlyName));
    return S_OK;
  }
  STDMETHODIMP onMessage(unsigned int peer, char local, LPWSTR source, LPWSTR target, int size,
                         unsigned char *data) override {
    printLine("listener " + m_name + " message " + std::to_string(peer) + " " + std::to_string(int(local)) + " " +
              utf8(source) + " " + utf8(target) + " " + std::to_string(size) + " " +
              std::to_string(size > 0 && data != nullptr ? int(data[size - 1]) : -1));
    std::optional<Inside> inside;
    {
      std::lock_guard guard(s_insideLock);
      inside.swap(s_inside);
    }
    if (inside) {
      std::vector<unsigned char> bytes = counted(inside->size);
      std::u16string to = wide(inside->target);
      HRESULT hr = g_app->sendMessage(inside->id, inside->peer, callText(to), int(bytes.size()), bytes.data());
      printLine("inside send " + hex(hr));
    }
    return S_OK;
  }
  STDMETHODIMP onFiles(unsigned int peer, char flag, LPWSTR source, LPWSTR target, unsigned int transfer,
                       LPWSTR fileName, unsigned int fileSize, int, int size, unsigned char *) override {
    printLine("listener " + m_name + " files " + std::to_string(peer) + " " + std::to_string(int(flag)) + " " +
              utf8(source) + " " + utf8(target) + " " + std::to_string(transfer) + " " + utf8(fileName) + " " +
              std::to_string(fileSize) + " " + std::to_string(size));
    return S_OK;
  }
  STDMETHODIMP onFileControl(unsigned int transfer, unsigned int peer, char, LPWSTR first, LPWSTR second,
                             LUM_VREN_EFtStatus status, float) override {
    printLine("listener " + m_name + " control " + std::to_string(transfer) + " " + std::to_string(peer) + " " +
              utf8(first) + " " + utf8(second) + " " + std::to_string(int(status)));
    return S_OK;
  }

  static std::mutex s_insideLock;
  static std::optional<Inside> s_inside;

private:
  std::string m_name;
};

std::mutex Listener::s_insideLock;
std::optional<Inside> Listener::s_inside;

// An advised sink of the event interface, which the client never calls.
class EventSink final : public IUnknown {
public:
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    *ppv = riid == IID_IUnknown || riid == IID__NEB_IApplicationEvents ? this : nullptr;
    return *ppv != nullptr ? S_OK : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
};

void run(const std::string &line) {
  std::istringstream in(line);
  std::string command;
  in >> command;
  if (command == "connect") {
    HRESULT hr = CoCreateInstance(CLSID_NEB_CApplication, nullptr, CLSCTX_LOCAL_SERVER, IID_NEB_IApplication,
                                  reinterpret_cast<void **>(&g_app));
    printLine("connect " + hex(hr));
    return;
  }
  if (g_app == nullptr) {
    printLine(command + " not connected");
    return;
  }
  if (command == "version") {
    int major = -1, minor = -1;
    HRESULT hr = g_app->getVersion(&major, &minor);
    printLine("version " + hex(hr) + " " + std::to_string(major) + " " + std::to_string(minor));
  } else if (command == "members") {
    int count = 0;
    LUM_MMS_TUserInfo *members = nullptr;
    HRESULT hr = g_app->getMembers(&count, &members);
    std::string text = "members " + hex(hr) + " " + std::to_string(count);
    for (int i = 0; i < count; ++i)
      text += " " + utf8(members[i].wszFriendlyName);
    CoTaskMemFree(members);
    printLine(text);
  } else if (command == "security") {
    std::string name;
    std::getline(in >> std::ws, name);
    int count = 0;
    LUM_MMS_TUserInfo *members = nullptr;
    HRESULT hr = g_app->getMembers(&count, &members);
    std::string text = "security none";
    for (int i = 0; i < count; ++i)
      if (utf8(members[i].wszFriendlyName) == name)
        text = "security " + hex(hr) + " " + std::to_string(int(members[i].eSecurityStatus));
    CoTaskMemFree(members);
    printLine(text);
  } else if (command == "post" || command == "postcount") {
    int number = 0, count = 0;
    in >> number;
    if (command == "postcount")
      in >> count;
    std::vector<int> values;
    for (int value; in >> value;)
      values.push_back(value);
    if (command == "post")
      count = int(values.size());
    HRESULT hr = g_app->postCommand(number, count, values.empty() ? nullptr : values.data());
    printLine("post " + hex(hr));
  } else if (command == "register") {
    std::string name;
    in >> name;
    auto *listener = new Listener(name);
    std::u16string text = wide(name);
    int id = -1;
    HRESULT hr = g_app->registerTool(callText(text), listener, 0, 0, &id);
    printLine("register " + hex(hr) + " " + std::to_string(id));
  } else if (command == "unregister") {
    int id = 0;
    in >> id;
    printLine("unregister " + hex(g_app->unregisterTool(id)));
  } else if (command == "send") {
    int id = 0, size = 0;
    unsigned peer = 0;
    std::string target;
    in >> id >> peer >> target >> size;
    std::vector<unsigned char> data = counted(size);
    std::u16string to = wide(target);
    unsigned char none = 0;
    HRESULT hr = g_app->sendMessage(id, peer, callText(to), size, data.empty() ? &none : data.data());
    printLine("send " + hex(hr));
  } else if (command == "files") {
    int id = 0, size = 0;
    unsigned peer = 0;
    std::string target, path;
    in >> id >> peer >> target >> path >> size;
    std::vector<unsigned char> data = counted(size);
    std::u16string to = wide(target), file = wide(path);
    unsigned int transfer = 0;
    HRESULT hr = g_app->sendFiles(id, peer, callText(to), callText(file), size, data.empty() ? nullptr : data.data(),
                                  &transfer);
    printLine("files " + hex(hr) + " " + std::to_string(transfer));
  } else if (command == "control") {
    int id = 0, code = 0;
    unsigned transfer = 0, second = 0;
    in >> id >> transfer >> second >> code;
    int result = -1;
    HRESULT hr = g_app->fileControl(id, transfer, second, LUM_VREN_EFtControlCodes(code), &result);
    printLine("control " + hex(hr) + " " + std::to_string(result));
  } else if (command == "inside") {
    Inside inside;
    in >> inside.id >> inside.peer >> inside.target >> inside.size;
    std::lock_guard guard(Listener::s_insideLock);
    Listener::s_inside = inside;
    printLine("inside set");
  } else if (command == "advise") {
    IConnectionPointContainer *container = nullptr;
    IConnectionPoint *point = nullptr;
    DWORD cookie = 0;
    HRESULT hr = g_app->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container));
    if (SUCCEEDED(hr))
      hr = container->FindConnectionPoint(IID__NEB_IApplicationEvents, &point);
    static EventSink sink;
    if (SUCCEEDED(hr))
      hr = point->Advise(&sink, &cookie);
    if (point != nullptr)
      point->Release();
    if (container != nullptr)
      container->Release();
    printLine("advise " + hex(hr) + " " + std::to_string(cookie));
  } else if (command == "release") {
    g_app->Release();
    g_app = nullptr;
    printLine("release");
  } else {
    printLine("unknown " + command);
  }
}

} // namespace

int main() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  NEB_APP_registerApplicationProxy();
  printLine("ready");
  std::string line;
  while (std::getline(std::cin, line) && line != "quit")
    run(line);
  if (g_app != nullptr)
    g_app->Release();
  printLine("bye");
  std::fflush(stdout);
  // The bus connection's loop thread may still run: end without the exit handlers.
  std::_Exit(0);
}
