// Instant networks from the desktop client: one device in a network namespace of its own with
// its privileged service on a private bus, the device's "eth0" (one end of a veth pair) listed as
// the driver stand-in's wireless adapter, and the engine host (the real client, facade and
// services with the stand-ins of its windows). The client's saved networks, its switches in and
// out, and what the card-control pager and the main window show.
#include "EngineHost.h"
#include "InstantNetworkDevice.h"
#include "PwsClient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

using testsupport::DeviceHost;
using Lines = std::vector<std::string>;

// Home: the adapter takes it (a hexadecimal 40-bit key); Bad: a key the adapter refuses.
const std::string kSavedNetworks =
    "<?xml version='1.0'?>\r\n"
    "<InstantNetworks>\r\n"
    "\t<Network Name='Home' SSID='marvane' KeyLength='1' Key='0123456789' KeyEntry='0' Editable='1'/>\r\n"
    "\t<Network Name='Bad' SSID='marvane' KeyLength='1' Key='012345678g' KeyEntry='0' Editable='1'/>\r\n"
    "</InstantNetworks>\r\n";

// Runs one real client against the device that the base fixture provides. SetUp writes the saved
// networks before any client starts; client() then launches one and waits until its discovery
// runs. Tests send it commands and check three views of the result: the command's answer, the
// lines shown by the pager and main window, and the adapter's own state. A switch goes on after
// its command has answered, so tests note lineCount() first and then wait with
// pagerLinesUntilButton().
class InstantNetworks : public testsupport::InstantNetworkDeviceTest {
protected:
  void SetUp() override {
    InstantNetworkDeviceTest::SetUp();
    // A skip or fatal failure in the base only returns from the base's SetUp, so it has to be
    // checked here before its device is used.
    if (IsSkipped() || HasFatalFailure())
      return;
    makeDhcpAdapter();
    makeDataFolder();
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the mode changes and before a client reads it.
    std::ofstream(profileFile(), std::ios::binary) << kSavedNetworks;
    chmod(profileFile().c_str(), 0600);
  }

  std::filesystem::path profileFile() const { return dataFolder() / "InstantNetworks.xml"; }

  // The extra preferences are appended to the same variable, so they must begin with the
  // separator, as in ";VREN/AutoEnterInstantNetwork=1".
  DeviceHost &client(const std::string &preferences = std::string()) {
    testsupport::EngineHostOptions options;
    options.netns = m_net->device(0);
    options.sharedHome = m_home.str();
    options.environment = {"MARVANE_ENGINE_PREFERENCES=MMS/Friendly Name=Anna" + preferences,
                           "MARVANE_WINDOWS_VERSION=xp-sp2", m_bus->addressVariable()};
    m_host = std::make_unique<DeviceHost>(testsupport::engineHostOptions(options));
    EXPECT_TRUE(m_host->waitForLine("gui CfrmMain::OnDiscoveryActive 1")) << m_host->transcript() << m_host->errors();
    return *m_host;
  }

  // The status lines the card-control pager got from `from` on, until the main window's button
  // was set (that line last).
  static Lines pagerLinesUntilButton(DeviceHost &host, size_t from) {
    const std::string status = "gui CfrmPagerCardControl(0)::addStatusLine ";
    Lines lines;
    // The predicate collects lines as it looks for the button line. If that line never comes, the
    // lines gathered so far are returned, and the caller's comparison shows how far the switch
    // got.
    host.waitFor(
        [&](const std::string &line) {
          if (line.rfind(status, 0) == 0)
            lines.push_back(line.substr(status.size()));
          if (line.rfind("gui CfrmMain::setInstantNetworkButton ", 0) != 0)
            return false;
          // Drops "gui ", so the last entry reads "CfrmMain::setInstantNetworkButton 1", with the
          // button's value still to be compared.
          lines.push_back(line.substr(4));
          return true;
        },
        std::chrono::seconds(60), from);
    return lines;
  }

  static std::string contentsOf(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  std::unique_ptr<DeviceHost> m_host;
};

const Lines kEntered = {"Connecting ...", "Waiting for network address or other users to connect ...",
                        "Completed successfully", "CfrmMain::setInstantNetworkButton 1"};
const Lines kLeft = {"Disconnecting ...", "Completed successfully", "CfrmMain::setInstantNetworkButton 1"};

TEST_F(InstantNetworks, SavedNetworksAreEnteredByHandleAndByNameAndLeft) {
  DeviceHost &a = client();
  size_t from = a.lineCount();
  EXPECT_EQ("ahnlist done", a.command("ahnlist", "ahnlist done"));
  Lines all = a.lines(), listed;
  // Only lines after the command count. The blank in "ahn " keeps the closing "ahnlist done" out
  // of the list.
  for (size_t i = from; i < all.size(); ++i)
    if (all[i].rfind("ahn ", 0) == 0)
      listed.push_back(all[i]);
  EXPECT_EQ((Lines{"ahn 1 Home", "ahn 2 Bad"}), listed);
  EXPECT_EQ("ahnsave 0x00000000 3", a.command("ahnsave Cafe cafe 0 -", "ahnsave"));
  // The last 20 characters are the closing tag with its line end (18 + 2). They are cut off so
  // that the new entry stands before the tag, after the two untouched ones.
  EXPECT_EQ(kSavedNetworks.substr(0, kSavedNetworks.size() - 20) +
                "\t<Network Name='Cafe' SSID='cafe' KeyLength='0' Key='' KeyEntry='0' Editable='1'/>\r\n"
                "</InstantNetworks>\r\n",
            contentsOf(profileFile()));
  // The client rewrote the file, which holds keys, and it must still be readable by its owner
  // alone.
  EXPECT_EQ(std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
            std::filesystem::status(profileFile()).permissions());
  EXPECT_EQ("queryend 1", a.command("queryend", "queryend"));

  from = a.lineCount();
  // Success here means only that the switch began; its outcome is read from the pager lines that
  // follow.
  EXPECT_EQ("ahnin 0x00000000", a.command("ahnin 1", "ahnin"));
  EXPECT_EQ(kEntered, pagerLinesUntilButton(a, from)) << a.transcript();
  EXPECT_EQ("ahnstate 0x00000000 1", a.command("ahnstate", "ahnstate"));
  EXPECT_EQ(0u, adapter().mode) << "ad hoc";
  EXPECT_EQ("marvane", adapter().ssid);
  EXPECT_EQ("queryend 0", a.command("queryend", "queryend")) << "the session may not end while in";

  // Taken anew before each switch, because the lines of the previous one would otherwise satisfy
  // the wait at once.
  from = a.lineCount();
  EXPECT_EQ("ahnout 0x00000000", a.command("ahnout", "ahnout"));
  EXPECT_EQ(kLeft, pagerLinesUntilButton(a, from)) << a.transcript();
  EXPECT_EQ("ahnstate 0x00000000 -1", a.command("ahnstate", "ahnstate"));
  EXPECT_EQ(1u, adapter().mode) << "infrastructure again";
  EXPECT_EQ("queryend 1", a.command("queryend", "queryend"));

  from = a.lineCount();
  EXPECT_EQ("ahnname 0x00000000", a.command("ahnname Home", "ahnname"));
  EXPECT_EQ(kEntered, pagerLinesUntilButton(a, from)) << a.transcript();
  EXPECT_EQ("ahnstate 0x00000000 1", a.command("ahnstate", "ahnstate"));
  // 0x80070057 is E_INVALIDARG: a name that is not saved is refused in the answer itself. The
  // client is still in Home, so the switch out below works as before.
  EXPECT_EQ("ahnname 0x80070057", a.command("ahnname Nowhere", "ahnname"));
  from = a.lineCount();
  EXPECT_EQ("ahnout 0x00000000", a.command("ahnout", "ahnout"));
  EXPECT_EQ(kLeft, pagerLinesUntilButton(a, from)) << a.transcript();
  // Goes through everything the client printed during the test, for the key of Home, the network
  // it entered twice.
  for (const std::string &line : a.lines())
    EXPECT_EQ(std::string::npos, line.find("0123456789")) << "the key is never shown: " << line;
}

TEST_F(InstantNetworks, AKeyTheAdapterRefusesEndsInFailure) {
  DeviceHost &a = client();
  // Kept from before the attempt, since the failed switch must put back both the mode and the
  // network name.
  win32::NdisBindingState before = adapter();
  size_t from = a.lineCount();
  // Handle 2 is Bad, whose key ends in "g" and so is not hexadecimal. The call still answers
  // success; the refusal shows only in the status lines and in the button's 0.
  EXPECT_EQ("ahnin 0x00000000", a.command("ahnin 2", "ahnin"));
  EXPECT_EQ((Lines{"Connecting ...", "Restoring original settings ...", "Settings restored",
                   "CfrmMain::setInstantNetworkButton 0"}),
            pagerLinesUntilButton(a, from))
      << a.transcript();
  EXPECT_EQ("ahnstate 0x00000000 -1", a.command("ahnstate", "ahnstate"));
  EXPECT_EQ(before.mode, adapter().mode);
  EXPECT_EQ(before.ssid, adapter().ssid);
  EXPECT_EQ("queryend 1", a.command("queryend", "queryend"));
}

TEST_F(InstantNetworks, TheAdaptersRemovalWhileInShowsTheNotice) {
  DeviceHost &a = client();
  size_t from = a.lineCount();
  EXPECT_EQ("ahnin 0x00000000", a.command("ahnin 1", "ahnin"));
  ASSERT_EQ(kEntered, pagerLinesUntilButton(a, from)) << a.transcript();
  from = a.lineCount();
  // Deleting the link takes the adapter away under the running client, which has to notice without
  // any command.
  ASSERT_TRUE(testsupport::NetnsBridge::run({"ip", "-n", m_net->device(0), "link", "del", "eth0"}));
  EXPECT_TRUE(a.waitFor([](const std::string &line) { return line == "gui CfrmMain::showLeftInstantNetworkMessage 0"; },
                        std::chrono::seconds(60), from))
      << a.transcript();
}

TEST_F(InstantNetworks, AutoEnterAtStartUpEntersTheNamedNetwork) {
  DeviceHost &a = client(";VREN/AutoEnterInstantNetwork=1;VREN/AutoEnterInstantNetworkName=Home");
  EXPECT_EQ(kEntered, pagerLinesUntilButton(a, 0)) << a.transcript();
  EXPECT_EQ("ahnstate 0x00000000 1", a.command("ahnstate", "ahnstate"));
  EXPECT_EQ(0u, adapter().mode);
}

TEST_F(InstantNetworks, TheClientKilledWhileInIsSwitchedOutByTheService) {
  DeviceHost &a = client();
  size_t from = a.lineCount();
  EXPECT_EQ("ahnin 0x00000000", a.command("ahnin 1", "ahnin"));
  ASSERT_EQ(kEntered, pagerLinesUntilButton(a, from)) << a.transcript();
  ASSERT_EQ(0u, adapter().mode);
  a.killNow();
  // The killed client can no longer switch out, so the change has to come from the service. Here
  // the host object only serves to poll the adapter.
  EXPECT_TRUE(a.until([&] { return adapter().mode == 1; }, std::chrono::seconds(60)))
      << "the adapter is back in infrastructure mode";
}

TEST_F(InstantNetworks, AnEndingClientLeavesOnlyANetworkItEntered) {
  DeviceHost &a = client();
  // A second client of the same service, in the same namespace and on the same bus, enters the
  // network; the desktop client itself never does.
  testsupport::PwsClient other(PWS_TEST_CLIENT_PATH, {"events", "switchIntoInstantNetwork", "marvane", "0", "x"},
                               {"ip", "netns", "exec", m_net->device(0)},
                               {"MARVANE_HOME=" + m_home.str(), m_bus->addressVariable()});
  // The switch's first events may come before the call's answer: the service reports from its
  // card-control thread while the answer is still on its way.
  std::string answer, line;
  bool succeeded = false;
  // Ends once both the answer and the success event have been read, in either order, or when
  // nextLine() returns an empty line. The assertions below tell these cases apart.
  while ((answer.empty() || !succeeded) && !(line = other.nextLine()).empty()) {
    if (line.rfind("event=", 0) != 0)
      answer = line;
    else if (line == "event=onCardControlStatus:29")
      succeeded = true;
  }
  ASSERT_EQ("open=0x00000000 advise=0x00000000 call=0x00000000", answer);
  ASSERT_TRUE(succeeded) << "the other client's switch succeeded";
  ASSERT_EQ(0u, adapter().mode);
  size_t from = a.lineCount();
  a.send("quit");
  EXPECT_TRUE(a.waitFor([](const std::string &each) { return each == "bye"; }, std::chrono::seconds(60), from))
      << a.transcript();
  // A further call from the other client shows that the service still answers it after the desktop
  // client has gone.
  EXPECT_EQ(" call=0x00000000 out=0", other.call("IsInstantNetworkUsingStaticIpMethod")) << "the service goes on";
  EXPECT_EQ(0u, adapter().mode) << "the other client's network stays";
}

} // namespace
