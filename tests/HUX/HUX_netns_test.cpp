// The engine against a peer: device A is this test process, its middleware, services and
// facade in one network namespace with the recorder window standing in for the engine window;
// device B is the device host with the real services in another. What B does reaches A's
// window as the sinks' records.
#include "ServiceDevices.h"

#include "CGSI.h"
#include "EngineRecorder.h"
#include "HUX_TestDevice.h"

#include "LUM_CApp.h"
#include "LUM_CPreferences.h"
#include "LUM_VREN_CVREN.h"
#include "com_runtime.h"

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using huxtest::kServices;
using huxtest::registerLibrary;

using testsupport::DeviceHost;

std::string contents(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The value of a record's field: from "key=" to the next " field=" or the end.
std::string field(const std::string &line, const std::string &key) {
  size_t start = line.find(" " + key + "=");
  if (start == std::string::npos)
    return "";
  start += key.size() + 2;
  size_t end = line.find('=', start);
  if (end != std::string::npos)
    end = line.rfind(' ', end);
  return line.substr(start, end == std::string::npos || end < start ? std::string::npos : end - start);
}

// The security provider lies beside the libraries, so this process's middleware loads it and
// needs a certificate of its own; the peer gets both too.
class EngineAndPeer : public testsupport::ServiceDevices {
protected:
  EngineAndPeer() : ServiceDevices(2) { m_secure = true; }
};

TEST_F(EngineAndPeer, APeersDoingsArriveAsRecords) {
  const std::string anna = "\xc3\x85nna", bert = "B\xc3\xa9r\xc3\xa9nice\xf0\x9f\x98\x80";
  for (const char *service : kServices)
    ASSERT_EQ(S_OK, registerLibrary(std::string(SERVICE_LIBRARY_DIR) + "/" + service + ".so")) << service;
  testsupport::EngineRecorder recorder;
  // A: its name, then its services made and its networking started inside its namespace.
  bool started = m_bridge.runInside(0, [&] {
    LUM_CString application;
    LUM_CApp::getInstance()->getAppNameAndInstance(application);
    LUM_CPreferences(application, "MMS", "").setPreference("Friendly Name", LUM_CString(anna.c_str()));
    CGSI *gsi = CGSI::getInstance();
    gsi->initialize(recorder.hwnd());
    EXPECT_EQ(0, LUM_VREN_CVREN::getInstance()->generateLocalCertificate(
                     LUM_CString(anna.c_str()), _T("Test"), _T("device"), _T("test device"), 365));
    gsi->activateMMS();
  });
  ASSERT_TRUE(started);
  CGSI &gsi = *CGSI::getInstance();

  DeviceHost &b = device(1, bert, {"ims create", "chs create", "fts create"});
  // B's arrival, with its name as it wrote it.
  std::string arrival = recorder.lineStarting("WM_MMS_UPDATE");
  ASSERT_FALSE(arrival.empty());
  ASSERT_TRUE(recorder.waitUntil([&](auto &lines) {
    for (const std::string &line : lines)
      if (line.rfind("WM_MMS_UPDATE", 0) == 0 && line.find(" name=" + bert) != std::string::npos)
        return true;
    return false;
  }));
  std::string bertAtA;
  for (const std::string &line : recorder.lines())
    if (line.rfind("WM_MMS_UPDATE", 0) == 0 && line.find(" name=" + bert) != std::string::npos)
      bertAtA = field(line, "id");
  std::string annaAtB = huidOf(b, anna);
  ASSERT_FALSE(annaAtB.empty()) << b.transcript();
  // With security installed only an authenticated peer may send files and pictures: this device
  // vouches for B, as the membership service does once the users have authenticated each other.
  ASSERT_FALSE(bertAtA.empty());
  EXPECT_EQ(0, LUM_VREN_CVREN::getInstance()->setPeerAuthenticated(std::stoul(bertAtA), true));

  // A sticky note with picture and thumbnail: the event, then the note taken from the service.
  std::string picture = (b.home() / "drawing.png").string(), thumbnail = (b.home() / "small.bmp").string();
  std::ofstream(picture, std::ios::binary) << "\x89PNG picture \x00\x01\x02";
  std::ofstream(thumbnail, std::ios::binary) << "BM thumbnail";
  EXPECT_EQ("ims sendInstantMsg 0x00000000",
            b.command("ims sendInstantMsg " + annaAtB + " " + picture + " " + thumbnail + " Gr\xc3\xbc\xc3\x9f" "e",
                      "ims sendInstantMsg"));
  ASSERT_FALSE(recorder.lineStarting("WM_IMS_UPDATE").empty());
  UINT sender = 0;
  bool authenticated = true;
  CString text, image, thumb;
  gsi.getNextInstantMessage(sender, authenticated, text, image, thumb);
  EXPECT_STREQ("Gr\xc3\xbc\xc3\x9f" "e", text);
  EXPECT_EQ(bertAtA, std::to_string(sender));
  EXPECT_EQ(contents(picture), contents(static_cast<LPCTSTR>(image)));
  EXPECT_EQ(contents(thumbnail), contents(static_cast<LPCTSTR>(thumb)));

  // A chat invitation with its subject.
  const std::string subject = "Pl\xc3\xa4ne f\xc3\xbcr morgen";
  b.command("chs createNewSession " + annaAtB + " " + subject, "chs createNewSession");
  std::string invite = recorder.lineStarting("WM_CHS_INVITE");
  EXPECT_EQ(subject, field(invite, "subject")) << invite;
  EXPECT_EQ(bertAtA, field(invite, "sender")) << invite;

  // An offer of two files with their totals.
  std::string first = (b.home() / "one.bin").string(), second = (b.home() / "two.bin").string();
  std::ofstream(first, std::ios::binary) << std::string(1000, 'x');
  std::ofstream(second, std::ios::binary) << std::string(2500, 'y');
  b.command("fts send " + annaAtB + " " + first + " " + second, "fts send");
  std::string offer = recorder.lineStarting("WM_FTS_QUERY");
  EXPECT_EQ("2", field(offer, "items")) << offer;
  EXPECT_EQ("3500", field(offer, "total")) << offer;
  EXPECT_EQ(bertAtA, field(offer, "sender")) << offer;

  // Do not disturb, then the departure: both as user updates of B.
  EXPECT_EQ("mms setUserDND 0x00000000", b.command("mms setUserDND 1", "mms setUserDND"));
  EXPECT_FALSE(recorder.lineStarting("WM_MMS_UPDATE id=" + bertAtA + " status=1").empty())
      << ::testing::PrintToString(recorder.lines());
  m_hosts.clear();
  EXPECT_FALSE(recorder.lineStarting("WM_MMS_UPDATE id=" + bertAtA + " status=2").empty())
      << ::testing::PrintToString(recorder.lines());
  CGSI::release();
}

} // namespace
