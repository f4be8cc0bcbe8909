// What the transport needs of the middleware above it. The middleware makes one when it
// starts and hands it to the session manager, which gives it to the connectors, the
// endpoints and the connection table when they are made: the transport never reaches up to
// the facade or the service manager. A default context is a transport without a middleware:
// no security, no connection time-outs, no endpoint log, the default ports, discovery on,
// and errors for the services go nowhere.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "LUM_CUid.h"
#include "LUM_VREN_Defs.h"
#include "NEB_SEC_CSSLProvider.h"

// Where errors of the whole middleware go: every service's onError (0xFFFFFFFF, 0, code).
class nia_IErrorSink {
public:
  virtual ~nia_IErrorSink() {}
  virtual void notifyServicesOfError(int errorCode, int secondValue) = 0;
};

class nia_CContext {
public:
  static const unsigned short DEFAULT_PORT = 7550;
  static const int DEFAULT_TTL = 3;

  // Fixed while the middleware runs.
  struct TSettings {
    LUM_VREN_ESecurityLevel m_eSecurityLevel = LUM_VREN_ESecurityLevel_NONE;
    bool m_bSecurityInstalled = false;
    NEB_SEC_CSSLProvider *m_pSSLProvider = nullptr;
    bool m_bConnectionTimeouts = false;
    bool m_bEndpointLogging = false;
    LUM_CUid m_cLocalUid;
    unsigned short m_usUDPPort = DEFAULT_PORT;
    unsigned short m_usTCPPort = DEFAULT_PORT;
  };

  nia_CContext() = default;
  nia_CContext(const nia_CContext &) = delete;
  nia_CContext &operator=(const nia_CContext &) = delete;

  // A context of its own for a transport made without a middleware (its discovery
  // switches are its own too).
  static std::shared_ptr<nia_CContext> none() { return std::make_shared<nia_CContext>(); }

  LUM_VREN_ESecurityLevel getSecurityLevel() const { return m_cSettings.m_eSecurityLevel; }
  bool isSecurityInstalled() const { return m_cSettings.m_bSecurityInstalled; }
  // Null without a provider and once the middleware has let go of the context.
  NEB_SEC_CSSLProvider *getSSLProvider() const { return m_bDetached ? nullptr : m_cSettings.m_pSSLProvider; }
  bool getConnectionTimeouts() const { return m_cSettings.m_bConnectionTimeouts; }
  bool isEndpointLoggingEnabled() const { return m_cSettings.m_bEndpointLogging; }
  const LUM_CUid &getLocalUid() const { return m_cSettings.m_cLocalUid; }
  unsigned short getUDPPort() const { return m_cSettings.m_usUDPPort; }
  unsigned short getTCPPort() const { return m_cSettings.m_usTCPPort; }

  // Given once by the middleware, before it hands the context to anyone.
  void setSettings(const TSettings &settings, nia_IErrorSink *errorSink) {
    m_cSettings = settings;
    m_pErrorSink = errorSink;
  }

  // Discovery switches: the middleware changes them while the device runs (the connector
  // turns presence off itself when another device claims this device's UID).
  bool isBroadcastEnabled() const { return m_bBroadcastEnabled; }
  bool isMulticastEnabled() const { return m_bMulticastEnabled; }
  bool isIAmHereEnabled() const { return m_bIAmHereEnabled; }
  int getTTL() const { return m_iTTL; }
  void setBroadcastEnabled(bool enabled) { m_bBroadcastEnabled = enabled; }
  void setMulticastEnabled(bool enabled) { m_bMulticastEnabled = enabled; }
  void setIAmHereEnabled(bool enabled) { m_bIAmHereEnabled = enabled; }
  void setTTL(int ttl) { m_iTTL = ttl; }

  // Nothing once detached. A call in flight on another thread finishes before detach
  // returns; the sink's own thread may detach from inside a call.
  void notifyServicesOfError(int errorCode, int secondValue) const {
    std::lock_guard<std::recursive_mutex> guard(m_cSinkLock);
    if (!m_bDetached && m_pErrorSink != nullptr)
      m_pErrorSink->notifyServicesOfError(errorCode, secondValue);
  }

  // The middleware is going: parts of the transport that outlive it hear nothing more and
  // reach no provider.
  void detach() {
    std::lock_guard<std::recursive_mutex> guard(m_cSinkLock);
    m_bDetached = true;
  }

private:
  TSettings m_cSettings;
  nia_IErrorSink *m_pErrorSink = nullptr;
  mutable std::recursive_mutex m_cSinkLock;
  std::atomic<bool> m_bDetached{false};
  std::atomic<bool> m_bBroadcastEnabled{true};
  std::atomic<bool> m_bMulticastEnabled{true};
  std::atomic<bool> m_bIAmHereEnabled{true};
  std::atomic<int> m_iTTL{DEFAULT_TTL};
};

typedef std::shared_ptr<nia_CContext> nia_ContextRef;
