// The transport inside a running middleware: endpoints made with the middleware's
// transport context take its settings, and a failed outgoing connection that asked for it
// is reported to every service through that context; an endpoint made without it knows
// nothing of the middleware. A program of its own, since the middleware is one per process.
#include <gtest/gtest.h>

#include "DeviceHome.h"
#include "LUM_CApp.h"
#include "LUM_VREN_CService.h"
#include "QuietService.h"
#include "LUM_VREN_CVREN.h"
#include "TransportFixture.h"
#include "VREN_CServiceMgr.h"

using namespace transport_test;

namespace {

class ErrorService : public testsupport::QuietService {
public:
  void onError(LUM_VREN_HUid huid, LUM_VREN_EServiceIds serviceId, int code) override {
    watch.change([&] { errors.push_back({huid, static_cast<int>(serviceId), code}); });
  }

  struct Error {
    LUM_VREN_HUid huid;
    int serviceId;
    int code;
  };
  Watch watch;
  std::vector<Error> errors;
};

class TransportInMiddleware : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    home = new testsupport::DeviceHome();
    LUM_CApp::getInstance()->initialize();
    service = new ErrorService();
    ASSERT_EQ(0, LUM_VREN_CVREN::getInstance()->registerService(service, LUM_VREN_EServiceIds_TEST_1));
  }
  static void TearDownTestSuite() {
    LUM_VREN_CVREN::getInstance()->unregisterService(service);
    delete service;
    LUM_CApp::getInstance()->shutdown();
    delete home;
  }

  // A port nobody listens on: taken from the system and given back.
  unsigned short closedPort() {
    CTcpipEndpoint probe(nullptr);
    EXPECT_TRUE(probe.Create(INADDR_LOOPBACK, 0, 1));
    LUM_CString address;
    unsigned short port = 0;
    EXPECT_TRUE(probe.GetSockName(address, port));
    return port;
  }

  static nia_ContextRef middlewareContext() { return VREN_CServiceMgr::getInstance()->getTransportContext(); }

  static testsupport::DeviceHome *home;
  static ErrorService *service;
  FakeConnector connector;
  RecordingListener listener;
};

testsupport::DeviceHome *TransportInMiddleware::home = nullptr;
ErrorService *TransportInMiddleware::service = nullptr;

TEST_F(TransportInMiddleware, EndpointsTakeTheMiddlewaresSettings) {
  LUM_VREN_CVREN *vren = LUM_VREN_CVREN::getInstance();
  ASSERT_NE(nullptr, vren);
  CTcpipEndpoint endpoint(nullptr, middlewareContext());
  EXPECT_EQ(vren->getConnectionTimeouts(), endpoint.areTimeoutsEnabled());
  EXPECT_EQ(vren->isEndpointLoggingEnabled(), endpoint.isEndpointLoggingEnabled());
  EXPECT_EQ(vren->getSecurityLevel() == LUM_VREN_ESecurityLevel_NONE, endpoint.isPeerAuthenticated());
  // The device's settings turn time-outs on; an endpoint without the context has none.
  ASSERT_TRUE(vren->getConnectionTimeouts());
  CTcpipEndpoint bare(nullptr);
  EXPECT_FALSE(bare.areTimeoutsEnabled());
  EXPECT_TRUE(bare.isPeerAuthenticated());
}

TEST_F(TransportInMiddleware, DiscoverySwitchesOfTheMiddlewareAreTheTransportsOwn) {
  LUM_VREN_CVREN *vren = LUM_VREN_CVREN::getInstance();
  nia_ContextRef context = middlewareContext();
  vren->setBroadcastEnabled(false);
  EXPECT_FALSE(context->isBroadcastEnabled());
  // The connector turns presence off on the context when another device claims the UID.
  context->setIAmHereEnabled(false);
  EXPECT_FALSE(vren->isIAmHereEnabled());
  vren->setBroadcastEnabled(true);
  vren->setIAmHereEnabled(true);
  EXPECT_TRUE(context->isBroadcastEnabled() && context->isIAmHereEnabled());
  vren->setTTL(7);
  EXPECT_EQ(7, context->getTTL());
}

TEST_F(TransportInMiddleware, AFailedConnectionIsReportedToTheServicesOnlyWhenAsked) {
  struct Case {
    bool withContext;
    bool report;
    bool heard;
  };
  for (Case c : {Case{true, false, false}, Case{true, true, true}, Case{false, true, false}}) {
    SCOPED_TRACE(std::string(c.withContext ? "middleware's context" : "no context") +
                 (c.report ? ", report asked" : ", no report asked"));
    bool report = c.report;
    {
      std::lock_guard<std::mutex> lock(service->watch.mutex());
      service->errors.clear();
    }
    CTcpipEndpoint *endpoint =
        c.withContext ? new CTcpipEndpoint(&connector, middlewareContext()) : new CTcpipEndpoint(&connector);
    endpoint->setConnectionListener(&listener);
    ASSERT_TRUE(endpoint->Create(0, 0, 1));
    connector.track(endpoint);
    ASSERT_TRUE(endpoint->Connect(_T("127.0.0.1"), closedPort(), report));
    ASSERT_TRUE(connector.waitRemoved(endpoint));
    std::lock_guard<std::mutex> lock(service->watch.mutex());
    if (!c.heard) {
      EXPECT_TRUE(service->errors.empty());
      continue;
    }
    ASSERT_EQ(1u, service->errors.size());
    EXPECT_EQ(LUM_VREN_HUID_LOCAL, service->errors[0].huid);
    EXPECT_EQ(651, service->errors[0].code);
  }
  std::lock_guard<std::mutex> lock(listener.watch.mutex());
  EXPECT_TRUE(listener.disconnected.empty()) << "a failed connect ends without OnClose";
}

} // namespace
