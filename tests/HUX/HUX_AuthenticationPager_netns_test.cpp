// The authentication pagers between two desktop clients, A and B, each the engine host with the
// real services and the security provider, in network namespaces of their own: B acts on A,
// who is not authenticated; what each pager shows, and what each of its buttons posts to the
// security manager's window (the host prints "security command <id> <request>" for each).
#include "EngineHost.h"
#include "ServiceDevices.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::DeviceHost;
using testsupport::idOf;
using testsupport::lineMatching;

const int kSecurityKind = 7;

class AuthenticationPagers : public testsupport::ServiceDevices {
protected:
  AuthenticationPagers() : ServiceDevices(2) {}

  void TearDown() override {
    for (auto &host : m_hosts) {
      host->stop();
      EXPECT_EQ(std::string::npos, host->errors().find("Sanitizer")) << host->errors();
    }
  }

  DeviceHost &client(int index, const std::string &name) {
    testsupport::EngineHostOptions options;
    options.netns = m_bridge.device(index);
    options.withProvider = true;
    options.provider = DEVICE_HOST_PROVIDER;
    options.answers = "CfrmNewCertificateDlg.user=" + name;
    options.environment = {"TZ=UTC", "MARVANE_ENGINE_PREFERENCES=MMS/Friendly Name=" + name +
                                         ";CHS/CHS_PromptForSubject=0"};
    m_hosts.push_back(std::make_unique<DeviceHost>(testsupport::engineHostOptions(options)));
    DeviceHost &host = *m_hosts.back();
    EXPECT_TRUE(host.waitForLine("gui CfrmMain::OnDiscoveryActive 1")) << host.transcript() << host.errors();
    return host;
  }

  // The authentication pagers of a host as "ui pagers" shows them, each its lines joined by
  // newlines; asked again until `ready` holds.
  static std::vector<std::string> pagers(DeviceHost &host,
                                         const std::function<bool(const std::vector<std::string> &)> &ready) {
    std::vector<std::string> found;
    host.until([&] {
      found.clear();
      size_t from = host.lineCount();
      host.command("ui pagers", "pagers shown");
      std::vector<std::string> lines = host.lines();
      bool inside = false;
      for (size_t at = from; at < lines.size(); ++at) {
        const std::string &line = lines[at];
        if (line.rfind("pager " + std::to_string(kSecurityKind) + " ", 0) == 0) {
          found.push_back(line);
          inside = true;
        } else if (line == "pager end") {
          inside = false;
        } else if (inside && line.rfind("pager ", 0) == 0) {
          found.back() += "\n" + line;
        }
      }
      return ready(found);
    });
    return found;
  }
  // The one pager whose lines hold `text`; empty when none came.
  static std::string pagerWith(DeviceHost &host, const std::string &text) {
    std::vector<std::string> shown = pagers(host, [&](const std::vector<std::string> &all) {
      return std::any_of(all.begin(), all.end(), [&](const std::string &p) { return p.find(text) != std::string::npos; });
    });
    for (const std::string &pager : shown)
      if (pager.find(text) != std::string::npos)
        return pager;
    return std::string();
  }
  // The pager's buttons: "<id> <enabled> <label>".
  static std::vector<std::string> buttonsOf(const std::string &pager) {
    std::vector<std::string> out;
    std::istringstream in(pager);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("pager button ", 0) == 0)
        out.push_back(line.substr(13));
    return out;
  }
  static std::string keyOf(const std::string &pager) {
    std::istringstream in(pager);
    std::string word, kind, key;
    in >> word >> kind >> key;
    return key;
  }
  static std::string field(const std::string &pager, const std::string &name) {
    return DeviceHost::field(pager.substr(0, pager.find('\n')), name);
  }
  // The "security command" lines of a host from `from` on.
  static std::vector<std::string> commands(DeviceHost &host, size_t from) {
    std::vector<std::string> out;
    std::vector<std::string> lines = host.lines();
    for (size_t at = from; at < lines.size(); ++at)
      if (lines[at].rfind("security command ", 0) == 0)
        out.push_back(lines[at].substr(17));
    return out;
  }
  // B acts on A (a sticky note), A not being authenticated: B's question answered Yes.
  void bActsOnA() {
    EXPECT_EQ("box queued", m_b->command("box 6", "box"));
    EXPECT_EQ("action done 0", m_b->command("action 1 " + m_annaOnB + " 0 -2 - hello", "action done"));
  }
  void start() {
    m_a = &client(0, "Anna");
    m_b = &client(1, "Bert");
    m_annaOnB = idOf(*m_b, "Anna");
    ASSERT_FALSE(m_annaOnB.empty()) << m_b->transcript();
  }

  DeviceHost *m_a = nullptr;
  DeviceHost *m_b = nullptr;
  std::string m_annaOnB;
};

// The request and the pending request, their buttons, the flash of a repeated action, and A's
// Decline: posted once, and B's pager tells the denial with Close only.
TEST_F(AuthenticationPagers, TheRequestThePendingRequestAndADenial) {
  start();
  bActsOnA();
  const std::string request = pagerWith(*m_a, "pager caption Authentication Request\n");
  ASSERT_FALSE(request.empty()) << m_a->transcript();
  EXPECT_NE(std::string::npos, request.find("pager message Bert wishes to authenticate with you.  Do you accept?"))
      << request;
  EXPECT_EQ((std::vector<std::string>{"2145 1 Accept", "2146 1 Decline", "2154 1 &Help"}), buttonsOf(request))
      << request;
  EXPECT_NE("0", field(request, "countdown")) << request;

  const std::string pending = pagerWith(*m_b, "pager caption Pending Authentication Request\n");
  ASSERT_FALSE(pending.empty()) << m_b->transcript();
  EXPECT_NE(std::string::npos, pending.find("pager message Waiting for response from Anna.")) << pending;
  EXPECT_NE(std::string::npos, pending.find("pager countdown \n")) << "no countdown runs: " << pending;
  EXPECT_EQ((std::vector<std::string>{"2153 1 Cancel"}), buttonsOf(pending)) << pending;

  // B acting again brings its waiting pager forward: it flashes, and no second one comes.
  size_t fromB = m_b->lineCount();
  EXPECT_EQ("action done 0", m_b->command("action 1 " + m_annaOnB + " 0 -2 - again", "action done"));
  EXPECT_FALSE(lineMatching(*m_b, "gui CfrmPagerSecurity\\(" + keyOf(pending) + "\\)::startFlashing", fromB).empty())
      << m_b->transcript();
  EXPECT_EQ(1u, pagers(*m_b, [](const std::vector<std::string> &) { return true; }).size());

  size_t fromA = m_a->lineCount();
  EXPECT_EQ("pagerclick posted", m_a->command("ui pagerclick 7 " + keyOf(request) + " 2146", "pagerclick"));
  const std::string denied = pagerWith(*m_b, "pager message Anna has denied your request.");
  ASSERT_FALSE(denied.empty()) << m_b->transcript();
  EXPECT_EQ((std::vector<std::string>{"2142 1 Close"}), buttonsOf(denied)) << denied;
  EXPECT_EQ((std::vector<std::string>{"2146 " + keyOf(request)}), commands(*m_a, fromA));
  EXPECT_TRUE(m_a->until([&] { return pagers(*m_a, [](const std::vector<std::string> &) { return true; }).empty(); }))
      << "the manager closed A's pager";

  // Close on B posts once and the manager closes it.
  fromB = m_b->lineCount();
  EXPECT_EQ("pagerclick posted", m_b->command("ui pagerclick 7 " + keyOf(denied) + " 2142", "pagerclick"));
  EXPECT_TRUE(m_b->until([&] { return pagers(*m_b, [](const std::vector<std::string> &) { return true; }).empty(); }));
  EXPECT_EQ((std::vector<std::string>{"2142 " + keyOf(denied)}), commands(*m_b, fromB));
}

// A lets the countdown end: 2147 once, A's caption says so, B's pager tells the time-out. Then
// B cancels its next request: 2153 once, and A's pager tells that the initiator cancelled.
TEST_F(AuthenticationPagers, ATimeOutAndTheInitiatorsCancel) {
  start();
  bActsOnA();
  const std::string request = pagerWith(*m_a, "pager caption Authentication Request\n");
  ASSERT_FALSE(request.empty()) << m_a->transcript();
  size_t fromA = m_a->lineCount();
  EXPECT_EQ("secpager done 1", m_a->command("secpager " + keyOf(request) + " 2147", "secpager done"));
  const std::string timedOutOnA = pagerWith(*m_a, "pager caption Authentication Request Timed Out");
  ASSERT_FALSE(timedOutOnA.empty()) << m_a->transcript();
  EXPECT_EQ((std::vector<std::string>{"2142 1 Close"}), buttonsOf(timedOutOnA)) << timedOutOnA;
  const std::string timedOutOnB = pagerWith(*m_b, "pager message The request to Anna has timed-out.");
  ASSERT_FALSE(timedOutOnB.empty()) << m_b->transcript();
  EXPECT_EQ((std::vector<std::string>{"2142 1 Close"}), buttonsOf(timedOutOnB)) << timedOutOnB;
  EXPECT_EQ((std::vector<std::string>{"2147 " + keyOf(request)}), commands(*m_a, fromA));
  m_a->command("ui pagerclick 7 " + keyOf(timedOutOnA) + " 2142", "pagerclick");
  m_b->command("ui pagerclick 7 " + keyOf(timedOutOnB) + " 2142", "pagerclick");
  ASSERT_TRUE(m_b->until([&] { return pagers(*m_b, [](const std::vector<std::string> &) { return true; }).empty(); }));

  bActsOnA();
  const std::string pending = pagerWith(*m_b, "pager caption Pending Authentication Request\n");
  ASSERT_FALSE(pending.empty()) << m_b->transcript();
  ASSERT_FALSE(pagerWith(*m_a, "pager caption Authentication Request\n").empty()) << m_a->transcript();
  size_t fromB = m_b->lineCount();
  EXPECT_EQ("pagerclick posted", m_b->command("ui pagerclick 7 " + keyOf(pending) + " 2153", "pagerclick"));
  const std::string cancelled = pagerWith(*m_a, "pager message The initiator cancelled the authentication request.");
  ASSERT_FALSE(cancelled.empty()) << m_a->transcript();
  EXPECT_NE(std::string::npos, cancelled.find("pager countdown \n")) << cancelled;
  EXPECT_EQ((std::vector<std::string>{"2142 1 Close"}), buttonsOf(cancelled)) << cancelled;
  EXPECT_EQ((std::vector<std::string>{"2153 " + keyOf(pending)}), commands(*m_b, fromB));
}

} // namespace
