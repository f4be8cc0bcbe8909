// Wireless adapter access against the protocol driver stand-in: the exact buffers each
// operation sends, the binding walk, and finding the wireless adapter among real links.
#include "NEB_CNdis.h"

#include "../netcfg/NetnsFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

using Bytes = std::vector<BYTE>;

// One device control request as the observer saw it. Requests are kept in the order sent, so a
// case can check how many went out as well as their bytes.
struct IoCall {
  DWORD code;
  Bytes input;
  DWORD outSize;
};

// Copies the value in the machine's own byte order, which is how the code under test lays out its
// records: on a little-endian machine 0x0D010108 becomes 08 01 01 0D.
Bytes dword(DWORD value) {
  Bytes bytes(4);
  memcpy(bytes.data(), &value, 4);
  return bytes;
}

// Joins the parts with no padding between them, so an expected buffer reads as its layout: an OID,
// a length and a 32-byte field give 4 + 4 + 32 = 40 bytes.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes &part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Fills a fixed-size field with zeros behind the text: "home" in 32 bytes is four letters and 28
// zeros. The text must not be longer than size, since the copy takes its whole length.
Bytes padded(const std::string &text, size_t size) {
  Bytes bytes(size, 0);
  memcpy(bytes.data(), text.data(), text.size());
  return bytes;
}

win32::NdisBindingState wireless(const std::string &link) {
  win32::NdisBindingState binding;
  binding.link = link;
  binding.wireless = true;
  return binding;
}

win32::NdisBindingState wired(const std::string &link) {
  win32::NdisBindingState binding;
  binding.link = link;
  return binding;
}

// Gives a case its own machine directory and a record of the requests sent. A case installs the
// binding list first, then opens the device, since opening fails while no driver state exists.
class NdisStandIn : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("MARVANE_MACHINE_DIR", m_dir.str().c_str(), 1);
    // The observer holds a pointer to this fixture, so TearDown has to remove it before m_calls is
    // destroyed.
    win32::setDeviceIoObserver([this](DWORD code, const Bytes &input, DWORD outSize) {
      m_calls.push_back({code, input, outSize});
    });
  }
  void TearDown() override {
    win32::setDeviceIoObserver(nullptr);
    unsetenv("MARVANE_MACHINE_DIR");
  }
  // A failed assertion here returns from this helper alone; the calling case is marked failed but
  // goes on.
  void install(const std::vector<win32::NdisBindingState> &bindings) {
    ASSERT_TRUE(win32::writeNdisState(bindings));
  }
  win32::NdisBindingState stored(size_t index) {
    std::vector<win32::NdisBindingState> bindings;
    EXPECT_TRUE(win32::readNdisState(bindings));
    return index < bindings.size() ? bindings[index] : win32::NdisBindingState();
  }
  // The card thread's way in: open the device and bind it to loopback, listed as wireless.
  void openOnLoopback(NEB_CNdis &ndis) {
    install({wireless("lo")});
    ASSERT_TRUE(ndis.OpenNdisDevice());
    ASSERT_EQ(S_OK, ndis.OpenAdapter(u"\\DEVICE\\{lo}"));
    // Drops the requests made by opening and binding, so that m_calls[0] is the caller's own first
    // request.
    m_calls.clear();
  }

  testsupport::TempDir m_dir;
  std::vector<IoCall> m_calls;
};

// Runs the set operations one after another on the same bound handle, so the state read at the end
// is the sum of them all and depends on their order.
TEST_F(NdisStandIn, SetsSendTheExactBuffers) {
  NEB_CNdis ndis;
  openOnLoopback(ndis);
  DWORD error = 0;
  const BYTE ssid[] = {'h', 'o', 'm', 'e'};
  struct Case {
    const char *what;
    std::function<HRESULT()> call;
    Bytes expected;
  };
  // A request is the OID followed by its data. The key record counts itself: 4 (length) + 4
  // (index) + 4 (key length) + 32 (key field) = 44. Hex keys pass 1 as the last argument and halve
  // in length, 26 digits to 13 bytes and 10 to 5, in either letter case; the text key passes 0 and
  // goes as it is. Disassociate fills its buffer to 4 + 1020 = 1024 bytes.
  const std::vector<Case> cases = {
      {"ad hoc mode", [&] { return ndis.SetNetworkMode(0); }, concat({dword(0x0D010108), dword(0)})},
      {"ssid", [&] { return ndis.SetSsid(ssid, 4); }, concat({dword(0x0D010102), dword(4), padded("home", 32)})},
      {"wep disabled", [&] { return ndis.SetWepStatus(1); }, concat({dword(0x0D01011B), dword(1)})},
      {"open authentication", [&] { return ndis.SetAuthenticationMode(0, error); },
       concat({dword(0x0D010118), dword(0)})},
      {"26-digit hex key", [&] { return ndis.AddWEP("0102030405060708090a0b0cFF", 0x80000000u, 1); },
       concat({dword(0x0D010113), dword(44), dword(0x80000000u), dword(13),
               padded("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\xff", 32)})},
      {"10-digit hex key", [&] { return ndis.AddWEP("A1b2C3d4E5", 1, 1); },
       concat({dword(0x0D010113), dword(44), dword(1), dword(5), padded("\xa1\xb2\xc3\xd4\xe5", 32)})},
      {"text key", [&] { return ndis.AddWEP("s3cr!", 2, 0); },
       concat({dword(0x0D010113), dword(44), dword(2), dword(5), padded("s3cr!", 32)})},
      {"disassociate", [&] { return ndis.Disassociate(); }, concat({dword(0x0D010115), Bytes(1020, 0)})},
  };
  for (const Case &c : cases) {
    // Cleared for each case, so the size check proves that one operation sends exactly one
    // request.
    m_calls.clear();
    EXPECT_EQ(S_OK, c.call()) << c.what;
    ASSERT_EQ(1u, m_calls.size()) << c.what;
    EXPECT_EQ(0x12C814u, m_calls[0].code) << c.what;
    EXPECT_EQ(c.expected, m_calls[0].input) << c.what;
    // A set asks for no answer, so it offers the driver no output room.
    EXPECT_EQ(0u, m_calls[0].outSize) << c.what;
  }
  // The driver decoded every record into the adapter's state.
  win32::NdisBindingState state = stored(0);
  EXPECT_EQ(0u, state.mode);
  EXPECT_EQ("home", state.ssid);
  EXPECT_EQ(1u, state.wepStatus);
  // Disassociate ran last: it ends the association but leaves the SSID set earlier in place.
  EXPECT_FALSE(state.associated);
  ASSERT_EQ(3u, state.keys.size());
  // The high bit of the key index has to survive the trip, because it is part of what the caller
  // passed and not a separate flag argument.
  EXPECT_EQ(0x80000000u, state.keys[0].first);
  EXPECT_EQ(std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\xff", 13), state.keys[0].second);
  EXPECT_EQ("s3cr!", state.keys[2].second);
}

// Stores known values first and then reads them back. The results start at -1, which no expected
// value equals, so a query that leaves its output untouched can't pass.
TEST_F(NdisStandIn, QueriesReadTheValueAfterTheOid) {
  NEB_CNdis ndis;
  openOnLoopback(ndis);
  ASSERT_EQ(S_OK, ndis.SetNetworkMode(2));
  ASSERT_EQ(S_OK, ndis.SetWepStatus(0));
  m_calls.clear();
  int mode = -1, status = -1, media = -1;
  DWORD code = 0;
  EXPECT_EQ(S_OK, ndis.GetNetworkMode(mode));
  EXPECT_EQ(S_OK, ndis.GetWepStatus(status));
  EXPECT_EQ(S_OK, ndis.GetMediaConnectStatus(media, code));
  EXPECT_EQ(2, mode);
  EXPECT_EQ(0, status);
  EXPECT_EQ(0, media); // loopback is up: connected
  // 4 bytes of OID and 4 of value: the answer repeats the OID, and the value starts behind it.
  EXPECT_EQ(8u, code); // bytes the driver returned
  ASSERT_EQ(3u, m_calls.size());
  EXPECT_EQ(0x12C804u, m_calls[0].code);
  // A query sends a full 1024-byte buffer, the OID and 1020 zeros, and offers the same size for
  // the answer.
  EXPECT_EQ(concat({dword(0x0D010108), Bytes(1020, 0)}), m_calls[0].input);
  EXPECT_EQ(1024u, m_calls[0].outSize);
}

// The length is the room on entry and the name's length on return. A 32-byte name is read with
// room for 33, but fails with room for exactly 32 and then sets the length to 0.
TEST_F(NdisStandIn, SsidOfThirtyTwoBytesNeedsRoomForMore) {
  NEB_CNdis ndis;
  openOnLoopback(ndis);
  const std::string name(32, 'S');
  ASSERT_EQ(S_OK, ndis.SetSsid(reinterpret_cast<const BYTE *>(name.data()), 32));
  BYTE buffer[33] = {};
  DWORD length = 33;
  EXPECT_EQ(S_OK, ndis.GetSsid(buffer, length));
  EXPECT_EQ(32u, length);
  EXPECT_EQ(name, std::string(reinterpret_cast<char *>(buffer), 32));
  length = 32;
  EXPECT_EQ(E_FAIL, ndis.GetSsid(buffer, length));
  EXPECT_EQ(0u, length);
}

TEST_F(NdisStandIn, ClosedDeviceAndNullArgumentsFail) {
  install({wireless("lo")});
  NEB_CNdis ndis;
  int value = 0;
  DWORD length = 4, code = 0;
  BYTE buffer[4];
  // With the device closed these calls give E_FAIL. The null checks further down run on an open
  // device, where the answer is E_POINTER.
  EXPECT_EQ(E_FAIL, ndis.OpenAdapter(u"\\DEVICE\\{lo}"));
  EXPECT_EQ(E_FAIL, ndis.GetNetworkMode(value));
  EXPECT_EQ(E_FAIL, ndis.GetSsid(buffer, length));
  EXPECT_EQ(E_FAIL, ndis.AddWEP("abcde", 0, 0));
  EXPECT_EQ(E_FAIL, ndis.GetMediaConnectStatus(value, code));
  // Closing returns 0 when nothing was open and non-zero when it closed a device, as the last line
  // of this case shows.
  EXPECT_EQ(0, ndis.CloseNdisDevice());
  ASSERT_TRUE(ndis.OpenNdisDevice());
  EXPECT_TRUE(ndis.OpenNdisDevice()); // already open
  EXPECT_EQ(E_POINTER, ndis.OpenAdapter(nullptr));
  EXPECT_EQ(E_POINTER, ndis.GetSsid(nullptr, length));
  EXPECT_EQ(E_POINTER, ndis.SetSsid(nullptr, 1));
  EXPECT_EQ(E_POINTER, ndis.AddWEP(nullptr, 0, 0));
  // Unbound, the driver answers no OID.
  EXPECT_EQ(E_FAIL, ndis.GetNetworkMode(value));
  // A key longer than the record's key field is refused before anything is sent.
  m_calls.clear();
  // 33 characters are one more than the 32-byte key field holds.
  EXPECT_EQ(E_FAIL, ndis.AddWEP(std::string(33, 'k').c_str(), 0, 0));
  EXPECT_TRUE(m_calls.empty());
  EXPECT_NE(0, ndis.CloseNdisDevice());
}

TEST_F(NdisStandIn, DriverNotInstalledOrNotBoundLeavesTheDeviceClosed) {
  NEB_CNdis ndis;
  EXPECT_FALSE(ndis.OpenNdisDevice());
  EXPECT_FALSE(ndis.IsOpen());
  SNdisAdapterInfo info;
  EXPECT_FALSE(ndis.IsNicPresent(info));

  install({wireless("lo")});
  // The count is compared with its value before the attempt, not with zero, so handles open
  // elsewhere in the process don't matter.
  size_t handles = win32::openHandleCount();
  win32::setNdisBindWaitFailsForTests(true);
  EXPECT_FALSE(ndis.OpenNdisDevice());
  // TearDown doesn't reset this switch, so it must be cleared here, before the retry below and
  // before other cases run.
  win32::setNdisBindWaitFailsForTests(false);
  EXPECT_FALSE(ndis.IsOpen());
  EXPECT_EQ(handles, win32::openHandleCount()); // the handle was closed again
  EXPECT_EQ(E_FAIL, ndis.OpenAdapter(u"\\DEVICE\\{lo}"));
  EXPECT_TRUE(ndis.OpenNdisDevice());
  EXPECT_EQ(S_OK, ndis.OpenAdapter(u"\\DEVICE\\{lo}"));
}

// Talks to the device directly, without NEB_CNdis, to fix the layout of the answer: five dwords,
// then both strings with their terminators. The device name has 12 characters, so it takes 13 * 2
// = 26 bytes at offset 20; the description follows at 46 with 6 bytes, and 52 bytes are returned.
TEST_F(NdisStandIn, QueryBindingLayoutCountsTheTerminators) {
  install({wired("lo")});
  HANDLE device = CreateFileA("\\\\.\\nebndis", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, device);
  BYTE request[20] = {};
  BYTE answer[1024] = {};
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(device, 0x12C80C, request, 20, answer, 1024, &returned, nullptr));
  const std::u16string name = u"\\DEVICE\\{lo}";
  DWORD nameBytes = static_cast<DWORD>((name.size() + 1) * 2);
  DWORD fields[5];
  memcpy(fields, answer, sizeof fields);
  EXPECT_EQ(0u, fields[0]);
  EXPECT_EQ(20u, fields[1]);
  EXPECT_EQ(nameBytes, fields[2]);
  EXPECT_EQ(20u + nameBytes, fields[3]);
  EXPECT_EQ(6u, fields[4]); // "lo" and its terminator
  EXPECT_EQ(name, std::u16string(reinterpret_cast<const char16_t *>(answer + 20)));
  EXPECT_EQ(20u + nameBytes + 6u, returned);
  // End of the list.
  request[0] = 1;
  EXPECT_FALSE(DeviceIoControl(device, 0x12C80C, request, 20, answer, 1024, &returned, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_ITEMS), GetLastError());
  // Any other path is not a device of ours.
  EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA("/etc/passwd", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_TRUE(CloseHandle(device));
}

TEST_F(NdisStandIn, EnumerationEndsNormallyAndStopsAtTheListSize) {
  NEB_CNdis ndis;
  install({});
  ASSERT_TRUE(ndis.OpenNdisDevice());
  SNdisBinding *list = nullptr;
  int count = -1;
  EXPECT_EQ(S_OK, ndis.EnumerateDevices(list, count));
  EXPECT_EQ(0, count);
  // Freed even with a count of 0, before the next enumeration overwrites the pointer.
  NEB_CNdis::FreeDeviceList(list, count);

  // More bindings than the list holds: the walk stops at the last entry, nothing written past it.
  install(std::vector<win32::NdisBindingState>(NEB_CNdis::MaxBindings + 5, wired("lo")));
  m_calls.clear();
  EXPECT_EQ(S_OK, ndis.EnumerateDevices(list, count));
  EXPECT_EQ(NEB_CNdis::MaxBindings, count);
  // One request per stored entry: the walk ends on its own limit and doesn't ask for the five
  // bindings beyond it.
  EXPECT_EQ(static_cast<size_t>(NEB_CNdis::MaxBindings), m_calls.size());
  // Index 47 is valid only while MaxBindings is at least 48.
  EXPECT_EQ(std::u16string(u"\\DEVICE\\{lo}"), std::u16string(list[47].pwszDeviceName));
  EXPECT_EQ(std::u16string(u"lo"), std::u16string(list[47].pwszDescription));
  NEB_CNdis::FreeDeviceList(list, count);
}

TEST_F(NdisStandIn, OpenDeviceSendsTheNameWithoutReadingPastIt) {
  install({wireless("lo")});
  NEB_CNdis ndis;
  ASSERT_TRUE(ndis.OpenNdisDevice());
  m_calls.clear();
  const std::u16string longName = u"\\DEVICE\\{" + std::u16string(50, u'x') + u"}";
  EXPECT_EQ(E_FAIL, ndis.OpenAdapter(longName.c_str()));
  EXPECT_EQ(S_OK, ndis.OpenAdapter(u"\\DEVICE\\{lo}"));
  ASSERT_EQ(2u, m_calls.size());
  // The long name has 9 + 50 + 1 = 60 characters, 120 bytes, and is cut to 46 characters. The
  // short one goes out as its 12 characters, 24 bytes, without a terminator.
  EXPECT_EQ(92u, m_calls[0].input.size());
  const std::u16string shortName = u"\\DEVICE\\{lo}";
  EXPECT_EQ(shortName.size() * 2, m_calls[1].input.size());
  EXPECT_EQ(0, memcmp(shortName.data(), m_calls[1].input.data(), shortName.size() * 2));
  // A bound handle stays with its adapter.
  EXPECT_EQ(E_FAIL, ndis.OpenAdapter(u"\\DEVICE\\{lo}"));
}

// Real links of a namespace: the wireless one is found among wired ones.
class NdisNetns : public netcfgtest::NetnsFixture {
protected:
  void SetUp() override {
    NetnsFixture::SetUp();
    // The base fixture may skip or fail, and a return from it doesn't end this method, so both are
    // checked before going on. TearDown runs in either case.
    if (IsSkipped() || HasFatalFailure())
      return;
    setenv("MARVANE_MACHINE_DIR", m_dir.str().c_str(), 1);
  }
  void TearDown() override {
    unsetenv("MARVANE_MACHINE_DIR");
    NetnsFixture::TearDown();
  }
  testsupport::TempDir m_dir;
};

TEST_F(NdisNetns, FindsTheWirelessAdapterAndStaysBoundToIt) {
  // mvGone is listed but not a link of the namespace: the driver has no binding for it.
  ASSERT_TRUE(win32::writeNdisState({wired("mvA"), wired("mvGone"), wired("mvB"), wireless("mvC")}));
  runInside([] {
    NEB_CNdis ndis;
    ASSERT_TRUE(ndis.OpenNdisDevice());
    SNdisAdapterInfo info;
    ASSERT_TRUE(ndis.IsNicPresent(info));
    // The index counts the driver's bindings, not the entries written: without mvGone the list is
    // mvA 0, mvB 1, mvC 2, although mvC was written fourth.
    EXPECT_EQ(2, info.nBindingIndex);
    EXPECT_EQ(std::u16string(u"\\DEVICE\\{mvC}"), std::u16string(info.pwszDeviceName));
    EXPECT_EQ(std::u16string(u"mvC"), std::u16string(info.pwszDescription));
    int media = -1;
    DWORD code = 0;
    EXPECT_EQ(S_OK, ndis.GetMediaConnectStatus(media, code));
    EXPECT_EQ(0, media);
    EXPECT_EQ(E_FAIL, ndis.OpenAdapter(u"\\DEVICE\\{mvA}")); // still bound to mvC
    // The strings of a found adapter belong to the caller, who frees them with delete[].
    delete[] info.pwszDeviceName;
    delete[] info.pwszDescription;
  });
}

// The search has to bind to adapters to query them, and a bound handle refuses another adapter.
// That mvA can still be opened afterwards shows the handle was left unbound.
TEST_F(NdisNetns, NoWirelessAdapterLeavesTheDeviceReopenedAndUnbound) {
  ASSERT_TRUE(win32::writeNdisState({wired("mvA"), wired("mvB")}));
  runInside([] {
    NEB_CNdis ndis;
    ASSERT_TRUE(ndis.OpenNdisDevice());
    SNdisAdapterInfo info;
    EXPECT_FALSE(ndis.IsNicPresent(info));
    EXPECT_EQ(nullptr, info.pwszDeviceName);
    EXPECT_TRUE(ndis.IsOpen());
    EXPECT_EQ(S_OK, ndis.OpenAdapter(u"\\DEVICE\\{mvA}")); // nothing bound it
    // Names are matched whole and case-sensitively.
    NEB_CNdis other;
    // A second device is needed because the first is now bound to mvA and would refuse any name,
    // which would hide the reason for the failures below.
    ASSERT_TRUE(other.OpenNdisDevice());
    EXPECT_EQ(E_FAIL, other.OpenAdapter(u"\\DEVICE\\{mv}"));
    EXPECT_EQ(E_FAIL, other.OpenAdapter(u"\\DEVICE\\{mva}"));
  });
}

TEST_F(NdisNetns, MediaStatusFollowsTheCarrier) {
  ASSERT_TRUE(win32::writeNdisState({wireless("mvA")}));
  // Takes down the other end of the link, so mvA stays up itself but loses its carrier. The
  // command runs outside the namespace and therefore names it; the name must match the one the
  // fixture gives it.
  ASSERT_TRUE(netcfgtest::runTool({netcfgtest::ipTool(), "-n", "mvnetcfg-" + std::to_string(getpid()), "link", "set",
                                   "mvB", "down"}));
  // The kernel may report the lost carrier a little later than the command returns, so the query
  // waits for it.
  ASSERT_TRUE(waitForRunning("mvA", false)) << "the kernel still counts mvA as running";
  runInside([] {
    NEB_CNdis ndis;
    ASSERT_TRUE(ndis.OpenNdisDevice());
    ASSERT_EQ(S_OK, ndis.OpenAdapter(u"\\DEVICE\\{mvA}"));
    int media = -1;
    DWORD code = 0;
    EXPECT_EQ(S_OK, ndis.GetMediaConnectStatus(media, code));
    EXPECT_EQ(1, media); // peer down: no carrier
  });
}

} // namespace
