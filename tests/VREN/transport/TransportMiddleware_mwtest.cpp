// The transport inside a running middleware: endpoints take its settings, and a failed
// outgoing connection that asked for it is reported to every service. A program of its
// own, since the middleware is one per process.
#include <gtest/gtest.h>

#include "DeviceHome.h"
#include "LUM_CApp.h"
#include "LUM_VREN_CService.h"
#include "QuietService.h"
#include "LUM_VREN_CVREN.h"
#include "TransportFixture.h"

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
  CTcpipEndpoint endpoint(nullptr);
  EXPECT_EQ(vren->getConnectionTimeouts(), endpoint.areTimeoutsEnabled());
  EXPECT_EQ(vren->isEndpointLoggingEnabled(), endpoint.isEndpointLoggingEnabled());
  EXPECT_EQ(vren->getSecurityLevel() == LUM_VREN_ESecurityLevel_NONE, endpoint.isPeerAuthenticated());
}

TEST_F(TransportInMiddleware, AFailedConnectionIsReportedToTheServicesOnlyWhenAsked) {
  for (bool report : {false, true}) {
    {
      std::lock_guard<std::mutex> lock(service->watch.mutex());
      service->errors.clear();
    }
    CTcpipEndpoint *endpoint = new CTcpipEndpoint(&connector);
    endpoint->setConnectionListener(&listener);
    ASSERT_TRUE(endpoint->Create(0, 0, 1));
    connector.track(endpoint);
    ASSERT_TRUE(endpoint->Connect(_T("127.0.0.1"), closedPort(), report));
    ASSERT_TRUE(connector.waitRemoved(endpoint));
    std::lock_guard<std::mutex> lock(service->watch.mutex());
    if (!report) {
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
