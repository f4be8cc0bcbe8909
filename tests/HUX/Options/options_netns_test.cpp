// The options sheet between devices: A is the client as scripts/run.sh starts it, B a device host
// with the membership and chat services, each in a network namespace of its own. What A's pages
// store reaches B through the services.
#include "EngineHost.h"
#include "ServiceDevices.h"

#include <string>
#include <vector>

namespace {

using testsupport::DeviceHost;

// The pages' controls, as the page templates number them.
enum {
  ID_CHAT_TIMEOUT = 2421, ID_CUSTOM_NAME = 2431, ID_EMAIL = 2436, ID_ENABLE_ROOMS = 2451, ID_PUBLIC_DND = 2454
};

class OptionsPeers : public testsupport::ServiceDevices {
protected:
  OptionsPeers() : ServiceDevices(2) {}

  DeviceHost &client() {
    testsupport::EngineHostOptions options;
    options.netns = m_bridge.device(0);
    // the chat started below goes without the subject question
    options.environment = {"MARVANE_ENGINE_PREFERENCES=MMS/Friendly Name=Anna;CHS/CHS_PromptForSubject=0"};
    m_hosts.push_back(std::make_unique<DeviceHost>(testsupport::engineHostOptions(options)));
    DeviceHost &a = *m_hosts.back();
    EXPECT_TRUE(a.waitForLine("started")) << a.transcript() << a.errors();
    return a;
  }
  // Opens A's sheet on a page, sets its fields and clicks its buttons, then OK.
  static void change(DeviceHost &a, const std::string &page, const std::vector<std::pair<int, std::string>> &texts,
                     const std::vector<int> &clicks = {}) {
    const size_t from = a.lineCount();
    EXPECT_EQ("options asked", a.command("ui options", "options asked"));
    ASSERT_TRUE(a.waitForLine("options open")) << a.transcript();
    EXPECT_EQ("page done", a.command("ui page " + page, "page done"));
    for (const auto &text : texts)
      EXPECT_EQ("set done", a.command("ui set " + std::to_string(text.first) + " " + text.second, "set done"));
    for (int id : clicks)
      EXPECT_EQ("click done", a.command("ui click " + std::to_string(id), "click done"));
    EXPECT_EQ("ok asked", a.command("ui ok", "ok asked"));
    EXPECT_FALSE(testsupport::lineMatching(a, "options done", from).empty()) << a.transcript();
  }
  // B's record of A, as its membership service answers.
  static std::string recordOf(DeviceHost &b, const std::string &user) {
    return b.command("mms getRemoteUserInfo " + user, "mms getRemoteUserInfo");
  }
};

TEST_F(OptionsPeers, WhatThePagesStoreReachesThePeer) {
  DeviceHost &a = client();
  DeviceHost &b = device(1, "Björk", {"chs create"});
  const std::string annaAtB = huidOf(b, "Anna");
  ASSERT_FALSE(annaAtB.empty()) << b.transcript();

  // the sheet lists its pages and opens on My Information
  const size_t from = a.lineCount();
  change(a, "My Information", {{ID_CUSTOM_NAME, "Zoë"}, {ID_EMAIL, "zoe@example.org"}});
  std::vector<std::string> pages;
  const std::vector<std::string> lines = a.lines();
  for (size_t i = from; i < lines.size(); ++i)
    if (lines[i].rfind("options page ", 0) == 0)
      pages.push_back(lines[i].substr(13));
  EXPECT_EQ((std::vector<std::string>{"Calendar", "Chat", "File Transfer", "Folder Sharing", "General", "History",
                                      "My Information *", "Printer Sharing", "Rooms", "Shared Web Pages"}),
            pages);
  EXPECT_TRUE(b.until([&] {
    const std::string record = recordOf(b, annaAtB);
    return record.find(" email=zoe@example.org name=Zoë") != std::string::npos;
  })) << recordOf(b, annaAtB);

  // the chat invitation carries A's timeout
  change(a, "Chat", {{ID_CHAT_TIMEOUT, "17"}});
  EXPECT_EQ("pick asked", a.command("ui pick 1025 0 0 1", "pick asked"));
  std::string bjorkAtA;
  ASSERT_TRUE(a.until([&] {
    a.command("ui dialog", "dialog done");
    for (const std::string &line : a.lines())
      if (line.rfind("row Björk | ", 0) == 0)
        bjorkAtA = line.substr(line.rfind(' ') + 1);
    return !bjorkAtA.empty();
  })) << a.transcript();
  EXPECT_EQ("close asked", a.command("ui close", "close"));
  ASSERT_TRUE(a.waitForLine("pick done 0")) << a.transcript();
  EXPECT_EQ("action done 0", a.command("action 5 " + bjorkAtA + " 0 -2 -", "action done"));
  const std::string invitation = testsupport::lineMatching(b, R"(chs event invitation \d+ \d+ 17 .*)");
  EXPECT_FALSE(invitation.empty()) << b.transcript();

  // do not disturb for the public room while A is in "Lab"
  change(a, "Rooms", {}, {ID_ENABLE_ROOMS, ID_PUBLIC_DND});
  EXPECT_EQ("room asked", a.command("ui room Lab", "room"));
  EXPECT_TRUE(b.until([&] { return recordOf(b, annaAtB).find(" status=1 ") != std::string::npos; }))
      << recordOf(b, annaAtB);
}

} // namespace
