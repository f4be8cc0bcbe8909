// Local servers over D-Bus: names, the caller rule, registration, the client connection and
// the helpers the hand-written proxies and stubs stand on.
#include "com_local.h"
#include "com_internal.h"
#include "com_register.h"

#include "win32_registry.h"
#include "win32_registry_batch.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <strings.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace com::local {

namespace {

// Leaves the 32 hex digits of the class id, since D-Bus object paths and interface names allow
// neither braces nor dashes.
std::string hexOf(const GUID &guid) {
  std::string text;
  for (char c : guidToString(guid)) {
    if (c != '{' && c != '}' && c != '-')
      text += c;
  }
  return text;
}

std::string errorName(const char *suffix) { return std::string("org.freedesktop.DBus.Error.") + suffix; }

// Proxy factories by interface id; guarded by g_proxiesLock.
std::mutex g_proxiesLock;
// Holds at most one entry per interface, because registerProxy overwrites an entry it finds. A
// plain search is enough for lookups.
std::vector<std::pair<IID, ProxyFactory>> g_proxies;

ProxyFactory proxyFor(REFIID riid) {
  std::lock_guard guard(g_proxiesLock);
  for (const auto &entry : g_proxies) {
    if (entry.first == riid)
      return entry.second;
  }
  return nullptr;
}

// Bus proxies closed on the loop thread, inside one of their own handlers: dropped once the loop
// has stopped. Guarded by g_retiredLock (never held while waiting for the loop).
std::mutex g_retiredLock;
std::vector<std::unique_ptr<sdbus::IProxy>> g_retired;

// A client connection and the thread of its event loop; guarded by g_clientLock.
struct ClientBus {
  // The environment's address when the connection was opened. clientConnection() compares it with
  // the present one to notice that the process should now use another bus.
  std::string address;
  std::shared_ptr<sdbus::IConnection> connection;
  std::thread loop;
  // Set by the loop thread itself and read by onClientLoop() without g_clientLock, so it has to be
  // atomic. The default id matches no running thread.
  std::atomic<std::thread::id> loopThread{};

  ~ClientBus() { stop(); }
  // The order matters: the loop is left and joined first, so no handler runs any more, then the
  // retired proxies go, and the connection they stand on goes last. It must not run on the loop
  // thread, which cannot join itself.
  void stop() {
    if (connection)
      connection->leaveEventLoop();
    if (loop.joinable())
      loop.join();
    loopThread = std::thread::id();
    std::vector<std::unique_ptr<sdbus::IProxy>> retired;
    {
      std::lock_guard guard(g_retiredLock);
      // Swapped out under the lock but destroyed after it, so that the proxies' destructors do not
      // run while g_retiredLock is held.
      retired.swap(g_retired);
    }
    retired.clear();
    connection.reset();
  }
};

std::mutex g_clientLock;
// Defined after g_retired and its lock on purpose: statics are destroyed in reverse order, and
// stop() in the destructors still uses both.
ClientBus g_client;
ClientBus g_sessionClient;

std::string systemBusAddress() {
  const char *address = getenv("DBUS_SYSTEM_BUS_ADDRESS");
  return address ? address : "";
}

std::string sessionBusAddress() {
  const char *address = getenv("DBUS_SESSION_BUS_ADDRESS");
  return address ? address : "";
}

// Takes no lock, because stop() joins the loop while g_clientLock is held: a handler that waited
// for that lock here would block the join for good.
bool onClientLoop() {
  std::thread::id self = std::this_thread::get_id();
  return self == g_client.loopThread.load() || self == g_sessionClient.loopThread.load();
}

// Where a class's bus is named: a value of ours beside LocalServer32.
constexpr const char *kBusValue = "LocalServerBus";

// True when the group is the user's primary group or one of the supplementary ones. An empty name,
// an unknown group or user, or a failed lookup counts as no membership, so errors refuse access.
bool userInGroup(uid_t uid, const std::string &group) {
  if (group.empty())
    return false;
  // getgrnam_r keeps the entry's strings in this buffer, so it has to live as long as groupFound
  // is used; the same holds for userBuffer, whose pw_name is read further down.
  std::vector<char> buffer(16384);
  struct group groupEntry {};
  struct group *groupFound = nullptr;
  if (getgrnam_r(group.c_str(), &groupEntry, buffer.data(), buffer.size(), &groupFound) != 0 || !groupFound)
    return false;
  gid_t allowed = groupFound->gr_gid;
  std::vector<char> userBuffer(16384);
  struct passwd userEntry {};
  struct passwd *userFound = nullptr;
  if (getpwuid_r(uid, &userEntry, userBuffer.data(), userBuffer.size(), &userFound) != 0 || !userFound)
    return false;
  if (userFound->pw_gid == allowed)
    return true;
  // In: the room in the array; out: the number of groups. For a user with 80 groups the first call
  // fails and sets count to 80, the array grows, and the second call succeeds.
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  while (getgrouplist(userFound->pw_name, userFound->pw_gid, groups.data(), &count) < 0) {
    // A failure that does not ask for more room would repeat forever, so it ends the search.
    if (count <= int(groups.size()))
      return false;
    groups.resize(size_t(count));
  }
  for (int i = 0; i < count; ++i) {
    if (groups[size_t(i)] == allowed)
      return true;
  }
  return false;
}

// The length of the complete type at the start of a D-Bus signature.
size_t completeTypeLength(const std::string &signature, size_t pos) {
  if (pos >= signature.size())
    return 0;
  char c = signature[pos];
  // An array is its 'a' plus one element type: for "a{sv}i" that is 1 + 4 = 5, leaving "i" for the
  // next call.
  if (c == 'a')
    return 1 + completeTypeLength(signature, pos + 1);
  if (c == '(' || c == '{') {
    char close = c == '(' ? ')' : '}';
    size_t at = pos + 1;
    // Steps over whole member types, so a nested bracket is not taken for the closing one. For
    // "(is)u", at goes 1, 2, 3, finds ')' and the length is 3 - 0 + 1 = 4. An unclosed bracket
    // gives 0.
    while (at < signature.size() && signature[at] != close) {
      size_t length = completeTypeLength(signature, at);
      if (length == 0)
        return 0;
      at += length;
    }
    return at < signature.size() ? at - pos + 1 : 0;
  }
  return 1;
}

// Writes empty values for every type of `signature`: a failed call still answers the method's
// declared out values, which the caller does not read.
void writeEmptyValues(sdbus::Message &message, const std::string &signature) {
  size_t pos = 0;
  // Takes one complete type per round: "sa{sv}(iu)" is handled as "s", "a{sv}" and "(iu)".
  while (pos < signature.size()) {
    size_t length = completeTypeLength(signature, pos);
    if (length == 0)
      return;
    std::string type = signature.substr(pos, length);
    switch (type[0]) {
    case 'a':
      // An array may be empty, so only its element type is named: "as" opens a container of "s"
      // and closes it with nothing inside.
      message.openContainer(type.substr(1));
      message.closeContainer();
      break;
    case '(':
      // Unlike an array, a struct must hold every member, so the brackets are stripped and the
      // inside is written by recursion: "(iu)" becomes "iu", two zeros.
      message.openStruct(type.substr(1, type.size() - 2));
      writeEmptyValues(message, type.substr(1, type.size() - 2));
      message.closeStruct();
      break;
    case 'y': message << uint8_t(0); break;
    case 'b': message << false; break;
    case 'n': message << int16_t(0); break;
    case 'q': message << uint16_t(0); break;
    case 'i': message << int32_t(0); break;
    case 'u': message << uint32_t(0); break;
    case 'x': message << int64_t(0); break;
    case 't': message << uint64_t(0); break;
    case 'd': message << 0.0; break;
    case 's': message << std::string(); break;
    // An object path cannot be empty; "/" is the shortest valid one. A variant likewise has to
    // hold some value, hence the zero below.
    case 'o': message << sdbus::ObjectPath("/"); break;
    case 'g': message << sdbus::Signature(""); break;
    case 'v': message << sdbus::Variant(int32_t(0)); break;
    default: return;
    }
    pos += length;
  }
}

bool writeFile(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
  // Also reports a file that could not be opened: the stream is then already in a failed state and
  // flushing does not clear it.
  return bool(out.flush());
}

} // namespace

// The "C" before the digits is needed because an element of a bus name or interface name may not
// start with a digit, and the hex text often does.
std::string busNameOf(REFCLSID clsid) { return "org.marvane.Class.C" + hexOf(clsid); }
std::string objectPathOf(REFCLSID clsid) { return "/org/marvane/Class/C" + hexOf(clsid); }
std::string interfaceNameOf(REFIID iid) { return "org.marvane.Interface.I" + hexOf(iid); }

// Maps bus errors to the codes callers of COM expect. ProxyChannel::open() tries again only on
// RPC_E_SERVER_UNAVAILABLE, so moving an error name into or out of that group also changes what is
// retried.
HRESULT hresultOfError(const sdbus::Error &error) {
  const std::string &name = error.getName();
  if (name == errorName("AccessDenied"))
    return E_ACCESSDENIED;
  if (name == errorName("ServiceUnknown") || name == errorName("NameHasNoOwner") ||
      name.rfind(errorName("Spawn."), 0) == 0)
    return CO_E_SERVER_EXEC_FAILURE;
  if (name == errorName("NoReply") || name == errorName("Timeout") || name == errorName("Disconnected") ||
      name == errorName("NoServer"))
    return RPC_E_SERVER_UNAVAILABLE;
  if (name == errorName("UnknownMethod") || name == errorName("UnknownObject") || name == errorName("UnknownInterface"))
    return E_NOINTERFACE;
  if (name == errorName("InvalidArgs") || name == errorName("InvalidSignature"))
    return E_INVALIDARG;
  if (name == errorName("NoMemory"))
    return E_OUTOFMEMORY;
  return E_FAIL;
}

// Root and the server's own user pass without a group lookup; with an empty group nobody else
// does.
bool callerAllowed(uid_t caller, uid_t serverUid, const std::string &allowedGroup) {
  if (caller == 0 || caller == serverUid)
    return true;
  return userInGroup(caller, allowedGroup);
}

std::string busPolicy(const std::string &busName, const std::string &serverUser, const std::string &allowedGroup) {
  // Denies owning and calling the name to everyone by default, then opens it again. The bus
  // applies group and user policies after the default one, so their allow rules win. The names are
  // not escaped here; registerLocalServer() has refused quotes, angle brackets and ampersands
  // before.
  std::string text = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig>\n";
  text += "  <policy context=\"default\">\n    <deny own=\"" + busName + "\"/>\n    <deny send_destination=\"" + busName +
          "\"/>\n  </policy>\n";
  if (!allowedGroup.empty())
    text += "  <policy group=\"" + allowedGroup + "\">\n    <allow send_destination=\"" + busName + "\"/>\n  </policy>\n";
  text += "  <policy user=\"root\">\n    <allow send_destination=\"" + busName + "\"/>\n  </policy>\n";
  text += "  <policy user=\"" + serverUser + "\">\n    <allow own=\"" + busName + "\"/>\n    <allow send_destination=\"" +
          busName + "\"/>\n  </policy>\n";
  text += "</busconfig>\n";
  return text;
}

// An empty user or systemd service leaves its line out. Session servers have no user line, as the
// session bus starts them under its own user.
std::string activationFile(const std::string &busName, const std::string &program, const std::string &user,
                           const std::string &systemdService) {
  // Single quotes keep a path with blanks one word for the bus.
  std::string text = "[D-BUS Service]\nName=" + busName + "\nExec='" + program + "' -Embedding\n";
  if (!user.empty())
    text += "User=" + user + "\n";
  if (!systemdService.empty())
    text += "SystemdService=" + systemdService + "\n";
  return text;
}

// Writes the registry entries first, then the activation file, then the bus policy. An empty
// serviceDir or policyDir skips its file. The class script is checked by runRegistryScript, not by
// the character test below.
HRESULT registerLocalServer(REFCLSID clsid, const std::string &description, const std::string &program,
                            const std::string &serviceDir, const std::string &policyDir, const std::string &serverUser,
                            const std::string &allowedGroup, const std::string &classScript,
                            const std::string &systemdService) {
  // Names and paths end up in XML and key files: refuse what would break out of them.
  for (const std::string *text : {&description, &program, &serverUser, &allowedGroup, &systemdService}) {
    if (text->find_first_of("\"'<>&\n\r") != std::string::npos)
      return E_INVALIDARG;
  }
  std::string classKey = detail::classKey(clsid);
  std::string script = classScript;
  if (script.empty()) {
    // "replace" clears what an earlier registration left below the class key. %MODULE% becomes the
    // server program, whose path is passed in place of a library's.
    script = "replace \"" + classKey + "\" = \"" + description + "\"\n";
    script += "key \"" + classKey + "\\LocalServer32\" = \"%MODULE%\"\n";
  }
  HRESULT hr = runRegistryScript(script, program, true);
  if (FAILED(hr))
    return hr;
  std::string busName = busNameOf(clsid);
  // A directory that cannot be created needs no handling of its own: the write into it then fails
  // and is reported.
  std::error_code ignored;
  if (!serviceDir.empty()) {
    std::filesystem::create_directories(serviceDir, ignored);
    if (!writeFile(serviceDir + "/" + busName + ".service", activationFile(busName, program, serverUser, systemdService)))
      return SELFREG_E_CLASS;
  }
  if (policyDir.empty())
    return S_OK;
  std::filesystem::create_directories(policyDir, ignored);
  return writeFile(policyDir + "/" + busName + ".conf", busPolicy(busName, serverUser, allowedGroup)) ? S_OK
                                                                                                     : SELFREG_E_CLASS;
}

HRESULT unregisterLocalServer(REFCLSID clsid, const std::string &serviceDir, const std::string &policyDir,
                              const std::string &classScript) {
  std::string busName = busNameOf(clsid);
  std::error_code ignored;
  if (!serviceDir.empty())
    std::filesystem::remove(serviceDir + "/" + busName + ".service", ignored);
  if (!policyDir.empty())
    std::filesystem::remove(policyDir + "/" + busName + ".conf", ignored);
  // A class registered with its own script is undone through that script; otherwise the whole
  // class key made by the default script is deleted below.
  if (!classScript.empty())
    return runRegistryScript(classScript, std::string(), false);
  win32::RegistryTreeTurn turn;
  if (turn.busy())
    return SELFREG_E_CLASS;
  win32::RegistryBatch batch;
  const bool removed = deleteClassesRootTree(detail::classKey(clsid)) == 0;
  // commit() stands first in the condition so that it runs even when the deletion failed; the
  // other order would skip it.
  return batch.commit() == 0 && removed ? S_OK : SELFREG_E_CLASS;
}

// ---- client side ----

std::shared_ptr<sdbus::IConnection> clientConnection() { return clientConnection(Bus::System); }

// Hands out one shared connection per bus, with a thread running its event loop. It is reused
// while the environment names the same address; when that changes, the old loop is stopped and a
// new connection opened. Null means the bus could not be reached.
std::shared_ptr<sdbus::IConnection> clientConnection(Bus bus) {
  std::lock_guard guard(g_clientLock);
  ClientBus &client = bus == Bus::Session ? g_sessionClient : g_client;
  std::string address = bus == Bus::Session ? sessionBusAddress() : systemBusAddress();
  if (client.connection && client.address == address)
    return client.connection;
  client.stop();
  try {
    if (bus == Bus::Session)
      client.connection = std::shared_ptr<sdbus::IConnection>(sdbus::createSessionBusConnection());
    else
      client.connection = std::shared_ptr<sdbus::IConnection>(sdbus::createSystemBusConnection());
  } catch (const sdbus::Error &) {
    return nullptr;
  }
  client.address = address;
  std::shared_ptr<sdbus::IConnection> connection = client.connection;
  // The loop ends when the bus goes away; that must not end the process.
  client.loop = std::thread([connection, &client] {
    client.loopThread = std::this_thread::get_id();
    try {
      connection->enterEventLoop();
    } catch (const sdbus::Error &) {
    }
  });
  return client.connection;
}

// Not to be called from a signal handler: stop() joins the loop thread the handler is running on.
void closeClientConnection() {
  std::lock_guard guard(g_clientLock);
  g_client.stop();
  g_client.address.clear();
  g_sessionClient.stop();
  g_sessionClient.address.clear();
}

Bus busOfClass(REFCLSID clsid) {
  std::optional<std::string> bus = detail::classesRootString(detail::classKey(clsid), kBusValue);
  // Only the text "session", in either case, picks the session bus. A missing value or any other
  // text means the system bus.
  return bus && strcasecmp(bus->c_str(), "session") == 0 ? Bus::Session : Bus::System;
}

std::string sessionServiceDir() {
  const char *data = getenv("XDG_DATA_HOME");
  // Only an absolute XDG_DATA_HOME counts; unset, empty or relative falls back to the folder under
  // HOME.
  if (data && *data == '/')
    return std::string(data) + "/dbus-1/services";
  const char *home = getenv("HOME");
  return std::string(home ? home : "") + "/.local/share/dbus-1/services";
}

HRESULT registerSessionServer(REFCLSID clsid, const std::string &program, const std::string &script) {
  if (program.find_first_of("\"'<>&\n\r") != std::string::npos)
    return E_INVALIDARG;
  std::string classKey = detail::classKey(clsid);
  // The line added to the caller's script stores the bus beside the class, where busOfClass()
  // reads it when a client connects. No policy file is written: callerOf() limits a session server
  // to its own user.
  HRESULT hr = runRegistryScript(script + "value \"" + classKey + "\" \"" + kBusValue + "\" = \"session\"\n", program,
                                 true);
  if (FAILED(hr))
    return hr;
  std::string busName = busNameOf(clsid);
  std::string folder = sessionServiceDir();
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return writeFile(folder + "/" + busName + ".service", activationFile(busName, program, std::string()))
             ? S_OK
             : SELFREG_E_CLASS;
}

HRESULT unregisterSessionServer(REFCLSID clsid, const std::string &script) {
  std::error_code ignored;
  std::filesystem::remove(sessionServiceDir() + "/" + busNameOf(clsid) + ".service", ignored);
  std::string classKey = detail::classKey(clsid);
  // Has to add the same bus line as registerSessionServer(), so that going back through the script
  // covers this value too.
  return runRegistryScript(script + "value \"" + classKey + "\" \"" + kBusValue + "\" = \"session\"\n",
                           std::string(), false);
}

void registerProxy(REFIID riid, ProxyFactory factory) {
  std::lock_guard guard(g_proxiesLock);
  for (auto &entry : g_proxies) {
    if (entry.first == riid) {
      entry.second = factory;
      return;
    }
  }
  g_proxies.emplace_back(riid, factory);
}

HRESULT ProxyChannel::open(REFCLSID clsid, REFIID riid) {
  // The bus comes from the class's registration, so the caller need not know whether the server
  // belongs to the system or the session.
  m_connection = clientConnection(busOfClass(clsid));
  if (!m_connection)
    return CO_E_SERVER_EXEC_FAILURE;
  m_interface = interfaceNameOf(riid);
  // Starts the server through the bus when it is not running yet. A server that is ending with
  // its last client turns new clients away, or leaves without answering: the next try reaches
  // the server the bus starts after it.
  HRESULT hr = S_OK;
  // At most 50 tries with 100 ms after each, about five seconds of pauses plus the time of the
  // calls themselves.
  for (int attempt = 0; attempt < 50; ++attempt) {
    try {
      m_proxy = sdbus::createProxy(*m_connection, busNameOf(clsid), objectPathOf(clsid));
      m_proxy->callMethod("AddClient").onInterface(kClientsInterface);
      // Remembers that the server counted us, so that close() gives back this one count and a
      // channel that never got this far gives back none.
      m_announced = true;
      return S_OK;
    } catch (const sdbus::Error &error) {
      m_proxy.reset();
      hr = hresultOfError(error);
    }
    // Other failures, such as a refused caller or a server that cannot be started, would not
    // change by waiting and are returned at once.
    if (hr != RPC_E_SERVER_UNAVAILABLE)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return hr;
}

// Every reply starts with the method's HRESULT as an int32, followed by the out values. These are
// read only on success, since addMethod() sends placeholders after a failure. Errors of the bus
// itself come back as HRESULTs too, not as exceptions.
HRESULT ProxyChannel::call(const std::string &method, const std::function<void(sdbus::MethodCall &)> &fillArgs,
                           const std::function<void(sdbus::MethodReply &)> &readReply) {
  // Before a successful open() and after close() there is no proxy.
  if (!m_proxy)
    return RPC_E_DISCONNECTED;
  try {
    sdbus::MethodCall call = m_proxy->createMethodCall(m_interface, method);
    if (fillArgs)
      fillArgs(call);
    sdbus::MethodReply reply = m_proxy->callMethod(call);
    int32_t result = E_FAIL;
    reply >> result;
    if (SUCCEEDED(result) && readReply)
      readReply(reply);
    return HRESULT(result);
  } catch (const sdbus::Error &error) {
    return hresultOfError(error);
  }
}

void ProxyChannel::onSignal(REFIID eventIid, const std::string &name, std::function<void(sdbus::Signal &)> handler) {
  // The handler shares ownership of the gate, so it can still look at it after the channel is
  // gone. It runs with the gate's lock held: a close() on another thread waits for it, and signals
  // arriving later find the gate shut.
  std::shared_ptr<SignalGate> gate = m_gate;
  m_proxy->registerSignalHandler(interfaceNameOf(eventIid), name,
                                 [gate, handler = std::move(handler)](sdbus::Signal &signal) {
                                   std::lock_guard guard(gate->lock);
                                   if (gate->open)
                                     handler(signal);
                                 });
}

void ProxyChannel::close() {
  {
    // Shut first, before the proxy is touched, so that no handler starts while the rest is taken
    // down.
    std::lock_guard guard(m_gate->lock);
    m_gate->open = false;
  }
  if (!m_proxy)
    return;
  if (m_announced) {
    // Cleared before the call, so a second close() cannot release the same count twice.
    m_announced = false;
    try {
      // Not waited for: close() may run on the loop thread, inside a handler.
      m_proxy->callMethod("ReleaseClient").onInterface(kClientsInterface).dontExpectReply();
    } catch (const sdbus::Error &) {
      // the server is gone, and with it its count of us
    }
  }
  // Destroying the proxy now would destroy the handler that is still running on this thread. It is
  // parked instead, until ClientBus::stop() has joined the loop.
  if (onClientLoop()) {
    std::lock_guard guard(g_retiredLock);
    g_retired.push_back(std::move(m_proxy));
    return;
  }
  m_proxy.reset();
}

// ---- server side ----

namespace {
// Set only on the thread serving a call and only while its body runs. A body that passes work to
// another thread has to pass the caller along itself.
thread_local std::optional<uid_t> t_callerUid;
thread_local std::optional<std::string> t_callerConnection;

// Sets the caller of the call being served for the body's time.
class CallerScope {
public:
  CallerScope(uid_t uid, const std::string &connection) {
    t_callerUid = uid;
    t_callerConnection = connection;
  }
  // Runs also when the body throws, so the next call on this thread never sees the previous
  // caller.
  ~CallerScope() {
    t_callerUid.reset();
    t_callerConnection.reset();
  }
  CallerScope(const CallerScope &) = delete;
  CallerScope &operator=(const CallerScope &) = delete;
};
} // namespace

std::optional<uid_t> currentCallerUid() { return t_callerUid; }
std::optional<std::string> currentCallerConnection() { return t_callerConnection; }

LocalServerHost::LocalServerHost(REFCLSID clsid, std::string allowedGroup)
    : m_clsid(clsid), m_allowedGroup(std::move(allowedGroup)) {}

// A session server has no group: callerOf() then asks for the server's own user.
LocalServerHost::LocalServerHost(REFCLSID clsid, Bus bus) : m_clsid(clsid), m_bus(bus) {}

LocalServerHost::~LocalServerHost() {
  // The watch and the object stand on the connection, so they have to go before it.
  m_busWatch.reset();
  m_object.reset();
  m_connection.reset();
}

HRESULT LocalServerHost::connect() {
  try {
    // The bus sets this variable for a program it starts. It wins over m_bus, so an activated
    // server answers on the bus its client is waiting on.
    const char *starter = getenv("DBUS_STARTER_ADDRESS");
    if (starter && *starter)
      m_connection = sdbus::createSessionBusConnectionWithAddress(starter);
    else if (m_bus == Bus::Session)
      m_connection = sdbus::createSessionBusConnection();
    else
      m_connection = sdbus::createSystemBusConnection();
    m_connection->requestName(busNameOf(m_clsid));
    m_object = sdbus::createObject(*m_connection, objectPathOf(m_clsid));
    registerClientMethods();
  } catch (const sdbus::Error &error) {
    // Back to the unconnected state, in the destructor's order; run() and stop() then do nothing.
    m_busWatch.reset();
    m_object.reset();
    m_connection.reset();
    return hresultOfError(error);
  }
  return S_OK;
}

void LocalServerHost::registerClientMethods() {
  m_object->registerMethod(kClientsInterface, "AddClient", "", "", [this](sdbus::MethodCall call) {
    if (!callerOf(call))
      throw sdbus::Error(errorName("AccessDenied"), "caller is not allowed");
    // The client side maps NoServer to RPC_E_SERVER_UNAVAILABLE, which makes ProxyChannel::open()
    // wait and try again until the bus has started a new server.
    if (m_retired)
      throw sdbus::Error(errorName("NoServer"), "the server is ending");
    // The sender is the client's unique connection name, so several proxies of one process on one
    // connection add up under a single entry.
    addClient(call.getSender());
    call.createReply().send();
  });
  m_object->registerMethod(kClientsInterface, "ReleaseClient", "", "", [this](sdbus::MethodCall call) {
    releaseClients(call.getSender(), false);
    // ProxyChannel::close() asks for no reply, so none is sent to it.
    if (!call.doesntExpectReply())
      call.createReply().send();
  });
  m_busWatch = sdbus::createProxy(*m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
  // Catches clients that end without ReleaseClient: when connection ":1.42" closes, the bus
  // reports ":1.42" as old owner and an empty new owner, and all its counts are dropped at once.
  m_busWatch->registerSignalHandler("org.freedesktop.DBus", "NameOwnerChanged", [this](sdbus::Signal &signal) {
    std::string name, oldOwner, newOwner;
    signal >> name >> oldOwner >> newOwner;
    if (newOwner.empty() && !oldOwner.empty())
      releaseClients(oldOwner, true);
  });
  m_busWatch->finishRegistration();
}

void LocalServerHost::addClient(const std::string &connection) {
  std::lock_guard guard(m_clientsLock);
  // A connection not seen before starts from zero, so its first announcement makes it 1.
  ++m_clients[connection];
}

// Drops one count of a connection, or all of them; a connection that was never counted changes
// nothing. With two counts, the first release leaves 1 and calls nobody, while the second erases
// the entry, calls m_clientGone and, if no other client is left, m_lastClient.
void LocalServerHost::releaseClients(const std::string &connection, bool all) {
  bool gone = false;
  bool last = false;
  {
    std::lock_guard guard(m_clientsLock);
    auto found = m_clients.find(connection);
    if (found == m_clients.end())
      return;
    if (all || --found->second <= 0) {
      m_clients.erase(found);
      gone = true;
    }
    last = m_clients.empty();
  }
  // Both callbacks run after the lock is released, so they may call clientCount() or retire()
  // without blocking on it.
  if (gone && m_clientGone)
    m_clientGone(connection);
  if (last && m_lastClient)
    m_lastClient();
}

// Adds up announcements, not connections: one client with three open proxies counts as 3.
int LocalServerHost::clientCount() const {
  std::lock_guard guard(m_clientsLock);
  int count = 0;
  for (const auto &entry : m_clients)
    count += entry.second;
  return count;
}

bool LocalServerHost::callerOf(const sdbus::MethodCall &call) const {
  try {
    // On the session bus only the user running the server is served, root included in the refusal
    // when the server runs as someone else.
    if (m_bus == Bus::Session)
      return call.getCredsUid() == getuid();
    return callerAllowed(call.getCredsUid(), getuid(), m_allowedGroup);
  } catch (const sdbus::Error &) {
    return false; // a caller whose identity cannot be learnt is not served
  }
}

void LocalServerHost::addMethod(REFIID riid, const std::string &name, const std::string &inSignature,
                                const std::string &outSignature,
                                std::function<HRESULT(sdbus::MethodCall &, OutValues &)> body) {
  // The "i" in front declares the HRESULT that leads every reply; ProxyChannel::call() reads it
  // before anything else.
  m_object->registerMethod(interfaceNameOf(riid), name, inSignature, "i" + outSignature,
                           [this, outSignature, body = std::move(body)](sdbus::MethodCall call) {
                             if (!callerOf(call))
                               throw sdbus::Error(errorName("AccessDenied"), "caller is not allowed");
                             // The body only leaves a writer for its out values here. They can go
                             // into the reply only after the HRESULT, which is not known until the
                             // body has returned.
                             OutValues outs;
                             HRESULT hr = E_FAIL;
                             try {
                               CallerScope caller(call.getCredsUid(), call.getSender());
                               hr = body(call, outs);
                             } catch (const std::bad_alloc &) {
                               hr = E_OUTOFMEMORY;
                               // Drops a writer the body may have set before memory ran out.
                               outs = nullptr;
                             }
                             sdbus::MethodReply reply = call.createReply();
                             reply << int32_t(hr);
                             if (SUCCEEDED(hr) && outs)
                               outs(reply);
                             else
                               writeEmptyValues(reply, outSignature);
                             reply.send();
                           });
}

void LocalServerHost::addSignal(REFIID eventIid, const std::string &name, const std::string &signature) {
  m_object->registerSignal(interfaceNameOf(eventIid), name, signature);
}

// The caller fills in the arguments and passes the signal to emitSignal(); its interface and name
// must match an earlier addSignal().
sdbus::Signal LocalServerHost::createSignal(REFIID eventIid, const std::string &name) {
  return m_object->createSignal(interfaceNameOf(eventIid), name);
}

void LocalServerHost::emitSignal(const sdbus::Signal &signal) { m_object->emitSignal(signal); }

// Serves calls until stop() is called or the bus goes away, and blocks the calling thread
// meanwhile.
void LocalServerHost::run() {
  if (!m_connection)
    return;
  // Makes the methods and signals known to the bus, so addMethod() and addSignal() have to come
  // between connect() and run().
  m_object->finishRegistration();
  try {
    m_connection->enterEventLoop();
  } catch (const sdbus::Error &) {
    // the bus went away: the server ends
  }
}

void LocalServerHost::retire() {
  // Set before the name is given up: a client that still reaches this process is turned away by
  // AddClient and tries again, and once the name is free its next try lets the bus start a fresh
  // server.
  m_retired = true;
  try {
    m_connection->releaseName(busNameOf(m_clsid));
  } catch (const sdbus::Error &) {
    // the bus is gone already
  }
  stop();
}

void LocalServerHost::stop() {
  if (m_connection)
    m_connection->leaveEventLoop();
}

} // namespace com::local

namespace com::detail {

HRESULT createLocalServerObject(REFCLSID clsid, REFIID riid, void **ppv) {
  // Checked before the proxy, so an unregistered class is reported as such and E_NOINTERFACE is
  // left for a registered class whose interface has no factory in this process.
  if (!classesRootString(classKey(clsid) + "\\LocalServer32"))
    return REGDB_E_CLASSNOTREG;
  com::local::ProxyFactory factory = com::local::proxyFor(riid);
  if (!factory)
    return E_NOINTERFACE;
  return factory(clsid, riid, ppv);
}

} // namespace com::detail
