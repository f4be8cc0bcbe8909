// The chat window between two devices in network namespaces: A is the desktop client (the
// engine host, whose chat window is the real one), B a device with the membership and chat
// services driven line by line. What B sends shows in A's window as text; what A types reaches
// B's chat service escaped, as the chat wire carries it.
#include "EngineHost.h"
#include "ServiceDevices.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::DeviceHost;
using testsupport::idOf;

class ChatWithADevice : public testsupport::ServiceDevices {
protected:
  ChatWithADevice() : ServiceDevices(2) {}

  // Every host ends cleanly; under the sanitizer build of the engine host, without a fault or leak.
  void TearDown() override {
    const bool sanitized = std::getenv("MARVANE_ENGINE_HOST_PROGRAM") != nullptr;
    for (auto &host : m_hosts) {
      host->stop();
      const std::string errors = host->errors();
      EXPECT_EQ(std::string::npos, errors.find("Sanitizer")) << errors;
    }
    if (sanitized && m_client != nullptr) {
      const std::vector<std::string> lines = m_client->lines();
      EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "bye")) << "the leak check ran";
    }
  }

  DeviceHost &client(int index, const std::string &name) {
    testsupport::EngineHostOptions options;
    options.netns = m_bridge.device(index);
    options.provider = DEVICE_HOST_PROVIDER;
    options.environment = {"TZ=UTC",
                           "MARVANE_ENGINE_PREFERENCES=MMS/Friendly Name=" + name + ";CHS/CHS_PromptForSubject=0"};
    m_hosts.push_back(std::make_unique<DeviceHost>(testsupport::engineHostOptions(options)));
    DeviceHost &host = *m_hosts.back();
    EXPECT_TRUE(host.waitForLine("gui CfrmMain::OnDiscoveryActive 1")) << host.transcript() << host.errors();
    m_client = &host;
    return host;
  }

  // The session and handle of the chat window with this caption; empty when none came.
  static std::pair<std::string, std::string> chatWindow(DeviceHost &host, const std::string &title) {
    std::pair<std::string, std::string> found;
    host.until([&] {
      const std::string line = host.command("ui chat " + title, "chat ");
      if (line.empty() || line == "chat none")
        return false;
      std::istringstream(line.substr(5)) >> found.first >> found.second;
      return true;
    });
    return found;
  }
  // Whether the window's participant list shows a row of exactly this text, asked again until it does.
  static bool rowShown(DeviceHost &host, const std::string &window, const std::string &text) {
    return host.until([&] {
      const size_t from = host.lineCount();
      host.command("ui rows " + window + " 2007", "rows done");
      const std::vector<std::string> lines = host.lines();
      for (size_t at = from; at < lines.size(); ++at)
        if (lines[at].rfind("row " + text + " | ", 0) == 0)
          return true;
      return false;
    });
  }
  // The live chat transcript of the device (its one Transcript.html), empty when there is none.
  static std::string transcript(DeviceHost &host) {
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(host.home(), ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->path().filename() != "Transcript.html")
        continue;
      std::ifstream in(it->path(), std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    }
    return std::string();
  }
  // The transcript's line holding `text` once it came; empty when it never did.
  static std::string transcriptLine(DeviceHost &host, const std::string &text) {
    std::string found;
    host.until([&] {
      const std::string all = transcript(host);
      const size_t at = all.find(text);
      if (at == std::string::npos)
        return false;
      const size_t start = all.rfind("\r\n", at), end = all.find("\r\n", at);
      found = all.substr(start == std::string::npos ? 0 : start + 2, end == std::string::npos ? end : end - start - 2);
      return true;
    });
    return found;
  }
  // Whether the window's Send button is enabled, as "ui window" lists its controls.
  static bool sendEnabled(DeviceHost &host, const std::string &title) {
    const size_t from = host.lineCount();
    host.command("ui window " + title, "window done");
    const std::vector<std::string> lines = host.lines();
    return std::find(lines.begin() + std::ptrdiff_t(std::min(from, lines.size())), lines.end(),
                     "control 2016 Button 1 1 Send") != lines.end();
  }

  DeviceHost *m_client = nullptr;
};

TEST_F(ChatWithADevice, TextBothWaysTypingAndTheDevicesDeparture) {
  DeviceHost &bert = device(1, "Bert", {"chs create"});
  DeviceHost &anna = client(0, "Anna");
  const std::string bertOnAnna = idOf(anna, "Bert");
  ASSERT_FALSE(bertOnAnna.empty()) << anna.transcript();
  const std::string annaOnBert = huidOf(bert, "Anna");
  ASSERT_FALSE(annaOnBert.empty()) << bert.transcript();

  // A starts the chat from its user action; B's service is invited and accepts.
  const size_t fromBert = bert.lineCount();
  EXPECT_EQ(0u, anna.command("action 5 " + bertOnAnna + " 0 -2 -", "action done").rfind("action done", 0));
  const std::string window = chatWindow(anna, "Chat").second;
  ASSERT_FALSE(window.empty()) << anna.transcript();
  EXPECT_TRUE(rowShown(anna, window, "Bert (Pending)")) << anna.transcript();
  const std::string invitation = lineStarting(bert, "chs event invitation ", fromBert);
  ASSERT_FALSE(invitation.empty()) << bert.transcript();
  const std::vector<std::string> words = DeviceHost::split(invitation, ' ');
  ASSERT_GE(words.size(), 5u) << invitation;
  const std::string chat = words[3];
  EXPECT_EQ(annaOnBert, words[4]) << invitation;
  EXPECT_EQ("chs respondToInvitation 0x00000000",
            bert.command("chs respondToInvitation " + chat + " 0", "chs respondToInvitation"));
  EXPECT_FALSE(transcriptLine(anna, "* Bert has joined the chat. *").empty()) << transcript(anna);
  EXPECT_TRUE(rowShown(anna, window, "Bert")) << anna.transcript();
  EXPECT_FALSE(sendEnabled(anna, "Chat")) << "nothing typed yet";

  // Markup from B shows as text in A's file, with one link for the "www." word.
  EXPECT_EQ("chs sendMessage 0x00000000",
            bert.command("chs sendMessage " + chat + " x <b>y</b> www.a.com", "chs sendMessage"));
  const std::string received = transcriptLine(anna, "Bert</b>: ");
  EXPECT_NE(std::string::npos, received.find("</b>: x &lt;b&gt;y&lt;/b&gt; <a href=\"www.a.com\">www.a.com</a></FONT>"))
      << received;
  EXPECT_EQ(received.find("<a "), received.rfind("<a ")) << "one link: " << received;

  // A types and sends: B's service hands over the text escaped, from A.
  const size_t fromSend = bert.lineCount();
  EXPECT_EQ("type done", anna.command("ui type " + window + " 2030 1 < 2 & 3", "type done"));
  EXPECT_TRUE(sendEnabled(anna, "Chat"));
  EXPECT_EQ("click done", anna.command("ui click " + window + " 2016", "click"));
  EXPECT_EQ("chs event message " + chat + " " + annaOnBert + " 1 &lt; 2 &amp; 3",
            lineStarting(bert, "chs event message ", fromSend))
      << bert.transcript();
  EXPECT_FALSE(transcriptLine(anna, "Anna</b>: 1 &lt; 2 &amp; 3</FONT>").empty()) << transcript(anna);

  // B's typing presence shows on A's row, and goes again.
  EXPECT_EQ("chs setPresence 0x00000000", bert.command("chs setPresence " + chat + " 0", "chs setPresence"));
  EXPECT_TRUE(rowShown(anna, window, "Bert (Typing)")) << anna.transcript();
  EXPECT_EQ("chs setPresence 0x00000000", bert.command("chs setPresence " + chat + " 1", "chs setPresence"));
  EXPECT_TRUE(rowShown(anna, window, "Bert")) << anna.transcript();

  // B leaves: A's line says so, the row goes and Send stays off with text typed.
  EXPECT_EQ("chs exitSession 0x00000000", bert.command("chs exitSession " + chat, "chs exitSession"));
  EXPECT_FALSE(transcriptLine(anna, "* Bert has left the chat. *").empty()) << transcript(anna);
  EXPECT_EQ("type done", anna.command("ui type " + window + " 2030 anyone?", "type done"));
  EXPECT_FALSE(sendEnabled(anna, "Chat")) << anna.transcript();
}

} // namespace
