// Running copies of the desktop client on one device (one home, one window session): the
// number each copy takes, the copy that may not run, copies started together, a copy that
// was killed, and the registration switches.
#include "EngineHost.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::DeviceHost;
using testsupport::EngineHostOptions;

// Both ports are zero, so copies running side by side on one device do not ask for the same fixed
// port. Tests also pass this text to copy() to mean a copy without the MultiInst preference.
const char kFreePorts[] = "[VREN]\nTCPPort=0\nUDPPort=0\n[/VREN]\n";
// Read before the INI override is loaded: a preference of the user's.
const std::string kMultiInst = "MultiInst";
const char kStarted[] = "gui CfrmMain::OnDiscoveryActive 1";

class Instances : public ::testing::Test {
protected:
  // Starts a copy without waiting for it. The ini argument is only compared with kMultiInst; the
  // INI text is kFreePorts in either case. Every copy gets the same home, which makes them compete
  // for numbers. The returned reference survives later calls, because the vector holds pointers,
  // but not m_copies.clear().
  DeviceHost &copy(const std::string &ini, std::vector<std::string> arguments = {}) {
    EngineHostOptions options;
    options.ini = kFreePorts;
    if (ini == kMultiInst)
      options.environment.push_back("MARVANE_ENGINE_PREFERENCES=General/MultiInst=1");
    options.arguments = std::move(arguments);
    options.sharedHome = m_home.str();
    m_copies.push_back(std::make_unique<DeviceHost>(testsupport::engineHostOptions(options)));
    return *m_copies.back();
  }
  // Stops at the start line or at an "exit " line, whichever comes first, so a copy that ends
  // early gives false without using up the whole wait.
  static bool started(DeviceHost &host) {
    bool running = false;
    host.waitFor([&](const std::string &line) {
      running = line == kStarted;
      return running || line.rfind("exit ", 0) == 0;
    });
    return running;
  }
  static int number(DeviceHost &host) {
    // The nine characters skipped are "instance ", so "instance 3" gives 3. No answer gives -2,
    // which is neither a valid number nor the -1 of the switch.
    std::string answer = host.command("instance", "instance");
    return answer.empty() ? -2 : std::stoi(answer.substr(9));
  }
  int running(const std::string &ini, std::vector<std::string> arguments = {}) {
    DeviceHost &host = copy(ini, std::move(arguments));
    EXPECT_TRUE(started(host)) << host.transcript() << host.errors();
    return number(host);
  }

  testsupport::TempDir m_home;
  std::vector<std::unique_ptr<DeviceHost>> m_copies;
};

TEST_F(Instances, ACopyTakesTheSmallestNumberNoRunningCopyHolds) {
  EXPECT_EQ(0, running(kMultiInst, {"-instance", "0"}));
  EXPECT_EQ(2, running(kMultiInst, {"-instance", "2"}));
  // With 0 and 2 held, the gap at 1 is filled first; the copy after it goes past 2 and gets 3.
  EXPECT_EQ(1, running(kMultiInst));
  EXPECT_EQ(3, running(kMultiInst));
}

TEST_F(Instances, TheSwitchNamesTheNumberWithoutAskingAndMinusOneCountsAsAbsent) {
  EXPECT_EQ(0, running(kMultiInst));
  // The switch is read in capitals too, and 3 is granted although 1 and 2 are free.
  EXPECT_EQ(3, running(kMultiInst, {"-INSTANCE", "3"}));
  EXPECT_EQ(1, running(kMultiInst, {"-instance", "-1"}));
}

// Two copies of one number would share one preference root: the second says so and ends.
TEST_F(Instances, ACopyAskingForANumberInUseSaysSoAndEnds) {
  EXPECT_EQ(3, running(kMultiInst, {"-instance", "3"}));
  // Uses copy() and not running(), since this one is expected to exit before it shows the start
  // line.
  DeviceHost &second = copy(kMultiInst, {"-instance", "3"});
  ASSERT_TRUE(second.waitForExit()) << second.transcript();
  const std::string said = "already running as instance 3";
  bool boxed = false;
  for (const std::string &line : second.lines()) {
    boxed = boxed || (line.rfind("box ", 0) == 0 && line.find(said) != std::string::npos);
    // rfind from position 0 yields 0 only for a line that begins with the text, so this demands
    // that the main window was never touched.
    EXPECT_NE(0u, line.rfind("gui CfrmMain", 0)) << line;
  }
  EXPECT_TRUE(boxed) << second.transcript();
  EXPECT_NE(std::string::npos, second.errors().find(said)) << second.errors();
  EXPECT_EQ(3, number(*m_copies.front()));
}

TEST_F(Instances, WithoutMultipleCopiesTheSecondEndsAndBringsTheFirstToTheFront) {
  DeviceHost &first = copy(kFreePorts);
  ASSERT_TRUE(started(first)) << first.transcript();
  DeviceHost &second = copy(kFreePorts);
  ASSERT_TRUE(second.waitForExit()) << second.transcript();
  for (const std::string &line : second.lines())
    EXPECT_NE(0u, line.rfind("gui CfrmMain", 0)) << line;
  EXPECT_TRUE(first.waitForLine("engine focused")) << first.transcript() << "\n----\n" << second.transcript() << second.errors();
  // Focused, the engine window hides itself.
  EXPECT_EQ("visible 0", first.command("showfocus", "visible"));
  EXPECT_EQ(0, number(first));
}

TEST_F(Instances, CopiesStartedTogetherNeverShareANumber) {
  // Whether two copies collide depends on timing, so the race is repeated. Both are launched
  // before either is waited for, so that their starts overlap.
  for (int round = 0; round < 20; ++round) {
    DeviceHost &a = copy(kMultiInst);
    DeviceHost &b = copy(kMultiInst);
    ASSERT_TRUE(started(a)) << a.transcript();
    ASSERT_TRUE(started(b)) << b.transcript();
    int first = number(a), second = number(b);
    EXPECT_NE(first, second) << "round " << round;
    // Without the lower bounds, a copy that gave no answer (-2) would still pass as different from
    // the other.
    EXPECT_LE(0, first);
    EXPECT_LE(0, second);
    a.killNow();
    b.killNow();
    // Destroys both hosts, leaving a and b dangling, so nothing may use them after this. The next
    // round starts with no copy running.
    m_copies.clear();
  }
}

TEST_F(Instances, AKilledCopyFreesItsNumber) {
  EXPECT_EQ(0, running(kMultiInst));
  EXPECT_EQ(1, running(kMultiInst));
  // The kill leaves the copy no chance to give its number back itself. Number 0 is still held, so
  // the next copy must get 1 again.
  m_copies.back()->killNow();
  EXPECT_EQ(1, running(kMultiInst));
}

// The automation server's registration switches end the program before any window.
TEST_F(Instances, TheRegistrationSwitchesEndTheProgramInAnyCase) {
  for (const char *argument : {"-RegServer", "/regserver", "-UNREGSERVER", "/UnregServer"}) {
    DeviceHost &host = copy(kFreePorts, {argument, "-instance", "4"});
    ASSERT_TRUE(host.waitForExit()) << argument << host.transcript();
    for (const std::string &line : host.lines())
      EXPECT_NE(0u, line.rfind("gui ", 0)) << argument << ": " << line;
  }
  // An argument that merely begins like the switch is not one: this copy starts normally and takes
  // number 0.
  EXPECT_EQ(0, running(kFreePorts, {"-Regserverx"}));
}

} // namespace
