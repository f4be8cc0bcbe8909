// The automation object served on a private session bus to a tool program, which reaches it
// through the proxy and hears its listener calls at its own bus name; the peers are played by
// the fake middleware on service 18.
#include "HUX_EngineOutsideFixture.h"

#include "DeviceHost.h"
#include "NEB_APP_Messages.h"
#include "NEB_CAppEventSink.h"
#include "NEB_CApplication.h"
#include "NEB_CApplicationServer.h"
#include "SessionBus.h"

#include "com_local.h"

#include <memory>
#include <cstdio>

namespace {

using outsidetest::EngineOutside;

// The class's registration as "-RegServer" writes it, with a program that is never started.
std::string classScript() {
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(658), "REGISTRY");
  HGLOBAL loaded = found != nullptr ? LoadResource(nullptr, found) : nullptr;
  return loaded != nullptr ? std::string(static_cast<const char *>(LockResource(loaded)), SizeofResource(nullptr, found))
                           : std::string();
}

class AutomationBus : public EngineOutside {
protected:
  void SetUp() override {
    EngineOutside::SetUp();
    std::string script = classScript();
    ASSERT_FALSE(script.empty());
    ASSERT_EQ(S_OK, com::local::registerSessionServer(CLSID_NEB_CApplication, "/nonexistent/marvane", script));
    m_bus = std::make_unique<testsupport::SessionBus>(m_busHome.str());
    ASSERT_TRUE(m_bus->start()) << m_bus->error();
    m_scope = std::make_unique<testsupport::SessionBus::Scope>(m_bus->address());
    ASSERT_EQ(S_OK, CComObject<NEB_CApplication>::CreateInstance(&m_app));
    m_app->AddRef();
    m_server = std::make_unique<NEB_CApplicationServer>(m_app);
    ASSERT_EQ(S_OK, m_server->start());
  }
  void TearDown() override {
    m_tools.clear();
    m_server.reset();
    if (m_app != nullptr)
      m_app->Release();
    m_app = nullptr;
    m_scope.reset();
    m_bus.reset();
    com::local::unregisterSessionServer(CLSID_NEB_CApplication, classScript());
    EngineOutside::TearDown();
  }

  // A tool program on the bus, connected to the object.
  testsupport::DeviceHost &tool() {
    testsupport::DeviceHost::Options options;
    options.program = TOOL_PROGRAM;
    options.programName = "marvane_test_tool";
    options.linkLibrariesOf = SERVICE_LIBRARY_DIR;
    options.sharedHome = getenv("MARVANE_HOME"); // the hive the class is registered in
    options.environment = {m_bus->addressVariable()};
    m_tools.push_back(std::make_unique<testsupport::DeviceHost>(options));
    testsupport::DeviceHost &host = *m_tools.back();
    EXPECT_TRUE(host.waitForLine("ready")) << host.errors();
    EXPECT_EQ("connect 0x00000000", host.command("connect", "connect ")) << host.errors();
    return host;
  }
  static int idOf(const std::string &answer) { return std::atoi(answer.substr(answer.rfind(' ') + 1).c_str()); }

  LUM_VREN_HUid arrived() {
    testsupport::FakeMiddleware::Peer played;
    played.uid = LUM_CUid(0xBE300000u + ++s_peers, 0x5EED, 3, 4);
    LUM_VREN_HUid huid = m_fake->addPeer(played);
    m_fake->arrive(huid);
    return huid;
  }
  size_t toolSends(LUM_VREN_HUid peer) {
    size_t count = 0;
    for (const auto &sent : m_fake->sentTo(peer))
      count += sent.destination == NEB_CAppEventSink::SERVICE_ID ? 1 : 0;
    return count;
  }
  void deliver(LUM_VREN_HUid peer, const char *source, const char *target, unsigned size) {
    std::vector<unsigned char> data(size, 7);
    LUM_CMessage message;
    NEB_APP_buildToolMessage(message, NEB_EToolMessageType_MESSAGE, source, target, data.data(), size);
    m_fake->deliver(peer, NEB_CAppEventSink::SERVICE_ID, message);
  }
  static bool waitForTools(int count) {
    return pumpUntil([&] { return NEB_CApplication::getToolCount() == count; });
  }

  static inline unsigned s_peers = 0;
  testsupport::TempDir m_busHome;
  std::unique_ptr<testsupport::SessionBus> m_bus;
  std::unique_ptr<testsupport::SessionBus::Scope> m_scope;
  CComObject<NEB_CApplication> *m_app = nullptr;
  std::unique_ptr<NEB_CApplicationServer> m_server;
  std::vector<std::unique_ptr<testsupport::DeviceHost>> m_tools;
};

// The object's answers through the proxy: the version, registrations by name without regard to
// case, the checks of sending in their order, the members with the local user first, and the
// event interface that takes Advise.
TEST_F(AutomationBus, TheObjectsAnswersReachAToolProgram) {
  testsupport::DeviceHost &host = tool();
  EXPECT_EQ("version 0x00000000 1 0", host.command("version", "version "));
  int older = idOf(host.command("register Draw", "register 0x00000000 "));
  int newer = idOf(host.command("register draw", "register 0x00000000 "));
  EXPECT_GT(newer, older);
  EXPECT_EQ(1, NEB_CApplication::getToolCount()) << "the newer registration replaced the older";
  LUM_VREN_HUid peer = arrived();
  std::string to = " " + std::to_string(peer) + " draw ";
  EXPECT_EQ("send 0x80040001", host.command("send " + std::to_string(newer) + to + "10001", "send "));
  EXPECT_EQ("send 0x80040000", host.command("send " + std::to_string(older) + to + "10", "send ")) << "not registered";
  EXPECT_EQ(0u, toolSends(peer));
  EXPECT_EQ("send 0x00000000", host.command("send " + std::to_string(newer) + to + "10000", "send "));
  EXPECT_EQ(1u, toolSends(peer));
  m_fake->failSends(651);
  EXPECT_EQ("send 0x8004028b", host.command("send " + std::to_string(newer) + to + "1", "send "));
  m_fake->failSends(0);
  std::string members = host.command("members", "members ");
  EXPECT_EQ(0u, members.find("members 0x00000000 "));
  std::string me = std::string(m_engine->getMyDisplayName());
  EXPECT_NE(std::string::npos, members.find(" " + me)) << members;
  EXPECT_EQ("advise 0x00000000 1", host.command("advise", "advise "));
  EXPECT_EQ("control 0x00000000 -1", host.command("control " + std::to_string(newer) + " 77 0 1", "control "))
      << "an unknown transfer is left alone";
  EXPECT_EQ("unregister 0x00000000", host.command("unregister " + std::to_string(newer), "unregister "));
  EXPECT_TRUE(waitForTools(0));
}

// A peer's message reaches the tool's listener at the tool's bus name; the tool sends from
// inside its callback without a deadlock, since the client does not wait for the listener.
TEST_F(AutomationBus, AToolSendsFromInsideItsCallback) {
  testsupport::DeviceHost &host = tool();
  int id = idOf(host.command("register Draw", "register 0x00000000 "));
  LUM_VREN_HUid peer = LUM_VREN_HUid(EngineOutside::peer("Bert"));
  std::string peerText = std::to_string(peer);
  // A member's update reaches the tool with the record itself.
  EXPECT_TRUE(host.waitForLine("listener Draw member Bert")) << host.transcript();
  EXPECT_EQ("inside set", host.command("inside " + std::to_string(id) + " " + peerText + " Pen 3", "inside "));
  deliver(peer, "Pen", "draw", 10000);
  EXPECT_TRUE(host.waitForLine("listener Draw message " + peerText + " 1 Pen draw 10000 7")) << host.transcript();
  EXPECT_TRUE(host.waitForLine("inside send 0x00000000")) << host.transcript();
  EXPECT_TRUE(m_fake->waitUntil([&] { return toolSends(peer) == 1; }));
  // Later messages still arrive.
  deliver(peer, "Pen", "DRAW", 1);
  EXPECT_TRUE(host.waitForLine("listener Draw message " + peerText + " 1 Pen DRAW 1 7")) << host.transcript();
}

// A tool's calls cross the object's calls to its listener: while the object calls the listener
// (on the sink's thread) the tool's own calls arrive on the bus thread, and neither waits on the
// other. Each round lets them meet at a different moment.
TEST_F(AutomationBus, AToolsCallsCrossItsListenerCalls) {
  testsupport::DeviceHost &host = tool();
  int id = idOf(host.command("register Draw", "register 0x00000000 "));
  LUM_VREN_HUid peer = arrived();
  const std::string send = "send " + std::to_string(id) + " " + std::to_string(peer) + " Pen 1";
  const std::string peerText = std::to_string(peer);
  constexpr int ROUNDS = 200;
  for (int round = 0; round < ROUNDS; ++round) {
    host.send(send);
    deliver(peer, "Pen", "draw", 100);
  }
  EXPECT_TRUE(host.until([&] { return host.count("send ") == size_t(ROUNDS); })) << host.transcript();
  EXPECT_TRUE(host.until([&] { return host.count("listener Draw message " + peerText) == size_t(ROUNDS); }))
      << host.transcript();
  EXPECT_EQ(size_t(ROUNDS), host.count("send 0x00000000")) << host.transcript();
  EXPECT_TRUE(m_fake->waitUntil([&] { return toolSends(peer) == size_t(ROUNDS); }));
}

// A posted command reaches the main window, which carries it out; the engine frees its record.
TEST_F(AutomationBus, APostedCommandReachesTheMainWindow) {
  testsupport::DeviceHost &host = tool();
  EXPECT_EQ("post 0x00000000", host.command("post 3020 4 5", "post "));
  EXPECT_EQ("post 0x00000000", host.command("post 3021", "post "));
  ASSERT_TRUE(pumpUntil([&] { return linesOf("gui CfrmMain::OnLaunchCommand").size() == 2; }));
  EXPECT_EQ((std::vector<std::string>{"gui CfrmMain::OnLaunchCommand 3020 4 5", "gui CfrmMain::OnLaunchCommand 3021"}),
            linesOf("gui CfrmMain::OnLaunchCommand"));
}

// A tool that was killed, or that let go of the object, loses its registrations; another
// tool's stay.
TEST_F(AutomationBus, AToolThatLeavesLosesItsRegistrations) {
  testsupport::DeviceHost &killed = tool();
  testsupport::DeviceHost &released = tool();
  testsupport::DeviceHost &staying = tool();
  killed.command("register Draw", "register ");
  killed.command("register Chat", "register ");
  released.command("register Board", "register ");
  int kept = idOf(staying.command("register Pen", "register 0x00000000 "));
  ASSERT_EQ(4, NEB_CApplication::getToolCount());
  killed.killNow();
  EXPECT_TRUE(waitForTools(2));
  EXPECT_EQ("release", released.command("release", "release"));
  EXPECT_TRUE(waitForTools(1));
  LUM_VREN_HUid peer = arrived();
  EXPECT_EQ("send 0x00000000",
            staying.command("send " + std::to_string(kept) + " " + std::to_string(peer) + " Pen 1", "send "));
}

// What a command prints, its errors included.
std::string printed(const std::string &command) {
  std::string answer;
  if (FILE *output = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[512];
    while (size_t got = fread(buffer, 1, sizeof buffer, output))
      answer.append(buffer, got);
    pclose(output);
  }
  return answer;
}

// A call whose arguments do not fit the method gets an error reply; the object serves on.
TEST_F(AutomationBus, AMalformedCallIsAnsweredWithAnErrorAndTheObjectServesOn) {
  std::string call = "dbus-send --bus=" + m_bus->address() + " --print-reply --dest=" +
                     com::local::busNameOf(CLSID_NEB_CApplication) + " " +
                     com::local::objectPathOf(CLSID_NEB_CApplication) + " " +
                     com::local::interfaceNameOf(IID_NEB_IApplication);
  std::string answer = printed(call + ".registerTool string:Draw");
  EXPECT_NE(std::string::npos, answer.find("Error")) << answer;
  answer = printed(call + ".sendMessage int32:0 string:draw");
  EXPECT_NE(std::string::npos, answer.find("Error")) << answer;
  EXPECT_EQ(0, NEB_CApplication::getToolCount());
  testsupport::DeviceHost &host = tool();
  EXPECT_EQ("register 0x00000000 0", host.command("register Draw", "register "));
}

// Only the server's own user may call: another user's call is refused by the server.
TEST_F(AutomationBus, AnotherUsersCallIsRefused) {
  if (getuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0)
    GTEST_SKIP() << "needs root and setpriv to call as another user";
  std::string call = "setpriv --reuid=65534 --regid=65534 --clear-groups dbus-send --bus=" + m_bus->address() +
                     " --print-reply --dest=" + com::local::busNameOf(CLSID_NEB_CApplication) + " " +
                     com::local::objectPathOf(CLSID_NEB_CApplication) + " " +
                     com::local::interfaceNameOf(IID_NEB_IApplication) + ".getVersion 2>&1";
  std::string answer;
  if (FILE *output = popen(call.c_str(), "r")) {
    char buffer[512];
    while (size_t got = fread(buffer, 1, sizeof buffer, output))
      answer.append(buffer, got);
    pclose(output);
  }
  EXPECT_NE(std::string::npos, answer.find("org.freedesktop.DBus.Error.AccessDenied")) << answer;
  // The same call as the server's own user is served.
  std::string own = call.substr(call.find("dbus-send"));
  answer.clear();
  if (FILE *output = popen(own.c_str(), "r")) {
    char buffer[512];
    while (size_t got = fread(buffer, 1, sizeof buffer, output))
      answer.append(buffer, got);
    pclose(output);
  }
  EXPECT_NE(std::string::npos, answer.find("int32 1")) << answer;
}

} // namespace
