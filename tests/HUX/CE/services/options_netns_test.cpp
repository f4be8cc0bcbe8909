// The handheld's Options sheet between devices in network namespaces: the handheld
// (marvane_ce_commands_host, with the frame's real commands) turns rooms on in the sheet and
// enters a room, or changes its name and e-mail address on My Info, and a desktop device
// (vren_device_host) sees the room, or the new name and address, in the handheld's record.
#include "CeHost.h"
#include "ServiceDevices.h"

#include <string>
#include <vector>

namespace {

using testsupport::DeviceHost;

class HandheldOptions : public testsupport::ServiceDevices {
protected:
  HandheldOptions() : ServiceDevices(2) {}

  DeviceHost &handheld(const std::string &name) {
    DeviceHost::Options options = testsupport::ceHostOptions({m_bridge.device(0), {}, {}});
    options.program = CE_COMMANDS_HOST_PROGRAM;
    options.programName = "marvane_ce_commands_host";
    // an e-mail address, which My Info (the sheet's first page) asks for before it is left
    options.installFiles = {{"marvane.ini", "[MMS]\nFriendly Name=" + name + "\nEmail Address=" + name +
                                                "@example.org\n[/MMS]\n"}};
    m_hosts.push_back(std::make_unique<DeviceHost>(options));
    DeviceHost &a = *m_hosts.back();
    EXPECT_TRUE(a.waitForLine("started")) << a.transcript() << a.errors();
    return a;
  }
};

TEST_F(HandheldOptions, RoomsTurnedOnInTheSheetAndARoomEnteredReachThePeer) {
  DeviceHost &a = handheld("Alma");
  DeviceHost &b = device(1, "Bruno", {});
  const std::string alma = huidOf(b, "Alma");
  ASSERT_FALSE(alma.empty()) << b.transcript();
  const std::string frame = testsupport::windowHandle(a, "Marvane");
  ASSERT_FALSE(frame.empty()) << a.transcript();

  // Options..., the Rooms page, Enable Rooms, OK
  const size_t opened = a.lineCount();
  a.send("ui click " + frame + " 10007");
  const std::string sheet = testsupport::windowHandle(a, "Options");
  ASSERT_FALSE(sheet.empty()) << a.transcript() << a.errors();
  EXPECT_EQ("page done", a.command("ui page " + sheet + " Rooms", "page"));
  EXPECT_EQ("click done", a.command("ui click " + sheet + " 1274", "click"));
  a.send("ui click " + sheet + " 1");
  EXPECT_TRUE(a.waitFor([](const std::string &line) { return line == "click command"; }, DeviceHost::WAIT_LIMIT, opened))
      << a.transcript();

  // Manage, Create Room..., "Lab"
  const size_t created = a.lineCount();
  a.send("ui click " + frame + " 10063");
  std::string dialog; // the dialog draws its title: it is the window that comes to the front
  a.until([&] {
    const std::string active = a.command("ui active", "active");
    dialog = active != "active " + frame && active != "active none" ? active.substr(7) : std::string();
    return !dialog.empty();
  });
  ASSERT_FALSE(dialog.empty()) << a.transcript();
  EXPECT_EQ("type done", a.command("ui type " + dialog + " 1213 Lab", "type"));
  a.send("ui click " + dialog + " 1216");
  EXPECT_TRUE(a.waitFor([](const std::string &line) { return line == "click command"; }, DeviceHost::WAIT_LIMIT, created))
      << a.transcript();
  EXPECT_FALSE(testsupport::windowHandle(a, "Marvane - Lab").empty()) << "the title names the room";

  std::string seen;
  EXPECT_TRUE(b.until([&] {
    seen = b.command("mms getRemoteNetwork " + alma, "mms getRemoteNetwork");
    return seen == "mms getRemoteNetwork 0x00000000 Lab";
  })) << seen << "\n" << b.transcript();
}

TEST_F(HandheldOptions, ANameAndEMailChangedOnMyInfoReachThePeerInItsUpdate) {
  DeviceHost &a = handheld("Alma");
  DeviceHost &b = device(1, "Bruno", {});
  const std::string alma = huidOf(b, "Alma");
  ASSERT_FALSE(alma.empty()) << b.transcript();
  const std::string frame = testsupport::windowHandle(a, "Marvane");
  ASSERT_FALSE(frame.empty()) << a.transcript();

  // Options..., on My Info (the first page) the name and the address typed on, OK
  const size_t opened = a.lineCount(), heard = b.lineCount();
  a.send("ui click " + frame + " 10007");
  const std::string sheet = testsupport::windowHandle(a, "Options");
  ASSERT_FALSE(sheet.empty()) << a.transcript() << a.errors();
  EXPECT_EQ("type done", a.command("ui type " + sheet + " 1003 -Lee", "type"));
  EXPECT_EQ("type done", a.command("ui type " + sheet + " 1007 .net", "type"));
  a.send("ui click " + sheet + " 1");
  EXPECT_TRUE(a.waitFor([](const std::string &line) { return line == "click command"; }, DeviceHost::WAIT_LIMIT, opened))
      << a.transcript();

  const std::string update = "mms event update " + alma + " ";
  EXPECT_TRUE(b.waitFor(
      [&](const std::string &line) {
        return line.rfind(update, 0) == 0 && line.size() > 14 && line.compare(line.size() - 14, 14, " name=Alma-Lee") == 0;
      },
      DeviceHost::WAIT_LIMIT, heard))
      << b.transcript();
  // the address may follow the name in an update of its own
  std::string record;
  EXPECT_TRUE(b.until([&] {
    record = b.command("mms getRemoteUserInfo " + alma, "mms getRemoteUserInfo");
    return record.find(" email=Alma@example.org.net name=Alma-Lee") != std::string::npos;
  })) << record;
}

} // namespace
