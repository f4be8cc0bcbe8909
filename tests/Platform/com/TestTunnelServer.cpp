// The test local server: keeps associations in memory, answers ITestTunnel over the bus through
// a hand-written stub and announces each change as a signal. Started by the bus.
#include "TestTunnel.h"

#include "com_local.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <map>

namespace {

// Keeps a map from address to key and serves it over the bus. main connects the host, registers
// the stub's handlers and then runs the host's loop, in that order, so the methods exist before
// calls are served. Handlers read their arguments from the call, answer with an HRESULT, and
// signal the changes they make through announce.
bool isAddress(const std::string &text) {
  in_addr address{};
  return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

class TunnelStub {
public:
  explicit TunnelStub(com::local::LocalServerHost &host) : m_host(host) {}

  // The strings are D-Bus signatures, arguments first and results second, where i is a 32-bit
  // integer and s a string. They must match what the handlers and the proxy read and write.
  void registerAll() {
    using Outs = com::local::LocalServerHost::OutValues;
    m_host.addSignal(IID__ITestTunnelEvents, "onAssociation", "si");
    m_host.addMethod(IID_ITestTunnel, "initializeTunnels", "ii", "", [](sdbus::MethodCall &call, Outs &) {
      int32_t restart = 0;
      int32_t delay = 0;
      call >> restart >> delay;
      return delay < 0 ? E_INVALIDARG : S_OK;
    });
    m_host.addMethod(IID_ITestTunnel, "shutdownTunnels", "", "", [this](sdbus::MethodCall &, Outs &) {
      // Drops the associations without a signal, unlike deleteAllAssociations.
      m_keys.clear();
      return S_OK;
    });
    m_host.addMethod(IID_ITestTunnel, "createAssociation", "ss", "", [this](sdbus::MethodCall &call, Outs &) {
      std::string address;
      std::string key;
      call >> address >> key;
      if (!isAddress(address))
        return comServiceFailure(TESTTUNNEL_BAD_ADDRESS);
      if (key.empty())
        return comServiceFailure(TESTTUNNEL_NO_KEY);
      // An address that is already there gets the new key and is announced as present again.
      m_keys[address] = key;
      announce(address, 1);
      return S_OK;
    });
    m_host.addMethod(IID_ITestTunnel, "deleteAssociation", "s", "", [this](sdbus::MethodCall &call, Outs &) {
      std::string address;
      call >> address;
      if (m_keys.erase(address) == 0)
        return comServiceFailure(TESTTUNNEL_NO_ASSOCIATION);
      announce(address, 0);
      return S_OK;
    });
    m_host.addMethod(IID_ITestTunnel, "deleteAllAssociations", "", "", [this](sdbus::MethodCall &, Outs &) {
      std::map<std::string, std::string> gone;
      gone.swap(m_keys);
      for (const auto &entry : gone)
        announce(entry.first, 0);
      return S_OK;
    });
    m_host.addMethod(IID_ITestTunnel, "getAssociationKey", "s", "s", [this](sdbus::MethodCall &call, Outs &outs) {
      std::string address;
      call >> address;
      auto found = m_keys.find(address);
      if (found == m_keys.end())
        return comServiceFailure(TESTTUNNEL_NO_ASSOCIATION);
      std::string key = found->second;
      // The key is captured by value, so writing the reply does not depend on the handler's locals
      // or the map.
      outs = [key](sdbus::MethodReply &reply) { reply << key; };
      return S_OK;
    });
  }

private:
  void announce(const std::string &address, int32_t present) {
    sdbus::Signal signal = m_host.createSignal(IID__ITestTunnelEvents, "onAssociation");
    signal << address << present;
    m_host.emitSignal(signal);
  }

  com::local::LocalServerHost &m_host;
  std::map<std::string, std::string> m_keys;
};

} // namespace

int main() {
  const char *group = getenv(TEST_TUNNEL_GROUP_ENV);
  com::local::LocalServerHost host(CLSID_TestTunnel, group ? group : "");
  // Without a bus connection the process ends with code 2 before anything is registered.
  if (FAILED(host.connect()))
    return 2;
  TunnelStub stub(host);
  stub.registerAll();
  host.run();
  return 0;
}
