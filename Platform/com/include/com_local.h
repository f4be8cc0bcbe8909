// Local servers: COM objects in another process, reached over D-Bus. A class id maps to a bus
// name and an object path, an interface id to a D-Bus interface name. The client-side proxy and
// the server-side stub of each interface are written by hand on this layer; methods answer their
// HRESULT as the first reply value, events travel as signals. The bus starts a registered server
// on first use (bus activation), as COM starts a local server.
//
// Both sides use the system bus; DBUS_SYSTEM_BUS_ADDRESS points them at another one (tests run a
// private bus), and a server started by a bus uses the bus that started it. A class registered
// for the session bus (the value "LocalServerBus" = "session" of its class key, beside
// LocalServer32) is served and reached on the user's session bus (DBUS_SESSION_BUS_ADDRESS)
// instead, and only the server's own user may call it.
//
// The server checks its callers twice: the bus policy written at registration admits only root,
// the server's own user and the members of one group to the server's name, and every call
// checks the caller's uid against the same rule.
#pragma once

#include "com_runtime.h"

#include <sdbus-c++/sdbus-c++.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

namespace com::local {

// "org.marvane.Class.C13781347D763459F9D1834EED7721939" and "/org/marvane/Class/C1378...".
std::string busNameOf(REFCLSID clsid);
std::string objectPathOf(REFCLSID clsid);
// "org.marvane.Interface.I1455E597D9774E3D9DD9348C8F65A1B2"
std::string interfaceNameOf(REFIID iid);

// The HRESULT a client reports for a D-Bus failure: access denied -> E_ACCESSDENIED; no server
// or failed start -> CO_E_SERVER_EXEC_FAILURE; lost or silent server -> RPC_E_SERVER_UNAVAILABLE;
// unknown method or interface -> E_NOINTERFACE; bad arguments -> E_INVALIDARG; else E_FAIL.
HRESULT hresultOfError(const sdbus::Error &error);

// Who may call a local server: root, the server's own user, and members (primary or
// supplementary) of allowedGroup. An empty or unknown group admits no one else.
bool callerAllowed(uid_t caller, uid_t serverUid, const std::string &allowedGroup);

// The bus policy of a server's name: only serverUser owns it; root, serverUser and allowedGroup
// may send to it; everyone else is refused by the bus.
std::string busPolicy(const std::string &busName, const std::string &serverUser, const std::string &allowedGroup);
// The bus's activation file of a server: the bus starts `program` with "-Embedding" when a
// client calls the name, or has systemd start the unit `systemdService` when one is given.
std::string activationFile(const std::string &busName, const std::string &program, const std::string &user,
                           const std::string &systemdService = std::string());

// Registers a local server: HKEY_CLASSES_ROOT\CLSID\{...} with its description and LocalServer32
// (the program), when serviceDir is not empty the bus's activation file there and, when policyDir
// is not empty, its bus policy there (a package may ship either). Unregistering removes them. Texts holding quotes, '<', '>', '&' or line
// breaks are refused (E_INVALIDARG): they would change the files they are written into.
// A server with more to register passes its own registry script (it must name the class's
// LocalServer32 as "%MODULE%"), run in place of the two default lines, and unregisters with it.
HRESULT registerLocalServer(REFCLSID clsid, const std::string &description, const std::string &program,
                            const std::string &serviceDir, const std::string &policyDir, const std::string &serverUser,
                            const std::string &allowedGroup, const std::string &script = std::string(),
                            const std::string &systemdService = std::string());
HRESULT unregisterLocalServer(REFCLSID clsid, const std::string &serviceDir, const std::string &policyDir,
                              const std::string &script = std::string());

// The bus a class is served on: Session when its class key says "LocalServerBus" = "session".
enum class Bus { System, Session };
Bus busOfClass(REFCLSID clsid);

// The folder the session bus reads activation files from: $XDG_DATA_HOME/dbus-1/services
// ($HOME/.local/share when XDG_DATA_HOME is not set).
std::string sessionServiceDir();

// Registers a local server of the session bus: runs the class's registry script (it names the
// class's LocalServer32 as "%MODULE%"), adds the class's bus value and writes the activation file
// (which starts `program` with "-Embedding") into sessionServiceDir(). A program path holding
// quotes, '<', '>', '&' or line breaks is refused (E_INVALIDARG). Unregistering removes both.
HRESULT registerSessionServer(REFCLSID clsid, const std::string &program, const std::string &script);
HRESULT unregisterSessionServer(REFCLSID clsid, const std::string &script);

// ---- client side ----

// The process's connection for proxies, with its event loop running (signals arrive on it).
// Null when the bus cannot be reached.
std::shared_ptr<sdbus::IConnection> clientConnection();
// The same on the session bus (its own connection and loop).
std::shared_ptr<sdbus::IConnection> clientConnection(Bus bus);
// Stops the client connections' event loops and drops them (a later use connects again).
void closeClientConnection();

// Makes the proxy of an interface for a local server; the proxy holds what it needs of the bus.
typedef HRESULT (*ProxyFactory)(REFCLSID clsid, REFIID riid, void **ppv);
void registerProxy(REFIID riid, ProxyFactory factory);

// The interface every local server answers besides its own: a proxy's open announces its
// client ("AddClient"), its close lets go of it ("ReleaseClient").
inline constexpr const char *kClientsInterface = "org.marvane.LocalServer";

// Helpers for hand-written proxies.
class ProxyChannel {
public:
  // Connects to the server of the class, makes sure it runs (the bus starts it if needed) and
  // announces this client to it; close() lets go of it again.
  HRESULT open(REFCLSID clsid, REFIID riid);
  sdbus::IProxy &proxy() { return *m_proxy; }
  const std::string &interfaceName() const { return m_interface; }
  // Calls a method whose reply starts with an HRESULT; fillArgs writes the arguments, readReply
  // reads what follows the HRESULT (only on success). Bus failures come back as HRESULTs.
  HRESULT call(const std::string &method, const std::function<void(sdbus::MethodCall &)> &fillArgs,
               const std::function<void(sdbus::MethodReply &)> &readReply = nullptr);
  // Subscribes to a signal of the interface `eventIid`. Handlers run on the client connection's
  // event loop thread, never after close() has returned.
  void onSignal(REFIID eventIid, const std::string &name, std::function<void(sdbus::Signal &)> handler);
  void finishRegistration() { m_proxy->finishRegistration(); }
  // Waits for a handler under way, then drops the bus proxy. Safe from inside a handler (the
  // last release of a COM proxy may happen in a sink): the bus proxy is then dropped later.
  void close();

private:
  // Shuts the handlers off: taken by every handler while it runs and by close().
  struct SignalGate {
    std::recursive_mutex lock;
    bool open = true;
  };

  std::shared_ptr<sdbus::IConnection> m_connection;
  std::unique_ptr<sdbus::IProxy> m_proxy;
  std::string m_interface;
  bool m_announced = false;
  std::shared_ptr<SignalGate> m_gate = std::make_shared<SignalGate>();
};

// ---- server side ----

// The uid of the client whose call this thread is serving inside a method body of
// LocalServerHost; nullopt outside one (an in-process call).
std::optional<uid_t> currentCallerUid();
// The unique bus name of the connection whose call this thread is serving inside a method body
// of LocalServerHost; nullopt outside one.
std::optional<std::string> currentCallerConnection();

// A server counts its clients: every proxy that announced itself and has not let go, by the bus
// connection it came from. A connection that leaves the bus lets go of all its clients at once
// (a client that crashed or was killed). When the count falls to 0 the host calls its
// last-client handler on the bus thread; a server that was started by hand and never had a client
// waits for one.
class LocalServerHost {
public:
  LocalServerHost(REFCLSID clsid, std::string allowedGroup);
  // A server of the session bus: only its own user may call.
  LocalServerHost(REFCLSID clsid, Bus bus);
  ~LocalServerHost();
  LocalServerHost(const LocalServerHost &) = delete;
  LocalServerHost &operator=(const LocalServerHost &) = delete;

  // Connects to the bus that started the program (or the system bus) and takes the class's name.
  HRESULT connect();
  sdbus::IObject &object() { return *m_object; }
  // The server's own connection (to call objects its clients export); valid after connect().
  sdbus::IConnection &connection() { return *m_connection; }

  // A method of interface `riid` whose reply starts with the HRESULT the body returns; on
  // success the body's OutValues (when it sets one) writes the out values after it. The caller
  // is checked first; a refused caller gets the bus's access-denied error.
  typedef std::function<void(sdbus::MethodReply &)> OutValues;
  void addMethod(REFIID riid, const std::string &name, const std::string &inSignature, const std::string &outSignature,
                 std::function<HRESULT(sdbus::MethodCall &, OutValues &)> body);
  void addSignal(REFIID eventIid, const std::string &name, const std::string &signature);
  sdbus::Signal createSignal(REFIID eventIid, const std::string &name);
  void emitSignal(const sdbus::Signal &signal);

  // Runs on the bus thread each time the last client has gone (set before run()).
  void onLastClient(std::function<void()> handler) { m_lastClient = std::move(handler); }
  // Runs on the bus thread each time a client connection has let go of all it announced, or
  // left the bus; before the last-client handler when it was the last (set before run()).
  void onClientGone(std::function<void(const std::string &connection)> handler) { m_clientGone = std::move(handler); }
  int clientCount() const;

  // Serves calls until stop() or until the bus goes away. stop() may be called from any thread.
  void run();
  void stop();
  // Ends serving for good, on the bus thread: new clients are turned away (their proxies try
  // again and reach a new server, which the bus starts once this one has given up its name).
  void retire();

private:
  bool callerOf(const sdbus::MethodCall &call) const;
  void registerClientMethods();
  void addClient(const std::string &connection);
  void releaseClients(const std::string &connection, bool all);

  CLSID m_clsid;
  std::string m_allowedGroup;
  Bus m_bus = Bus::System;
  std::unique_ptr<sdbus::IConnection> m_connection;
  std::unique_ptr<sdbus::IObject> m_object;
  std::unique_ptr<sdbus::IProxy> m_busWatch; // NameOwnerChanged of the bus
  std::function<void()> m_lastClient;
  std::function<void(const std::string &)> m_clientGone;
  bool m_retired = false; // bus thread only
  // Announced clients by bus connection; guarded by m_clientsLock.
  mutable std::mutex m_clientsLock;
  std::map<std::string, int> m_clients;
};

} // namespace com::local
