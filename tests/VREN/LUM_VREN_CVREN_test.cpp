// The middleware's lifetime, settings and security provider binding. The middleware lives
// once per process, so every case runs the probe program in an install folder of its own,
// on a test device home, on a Windows version without IPsec.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "DeviceHome.h"
#include "VrenProbe.h"

using vrentest::InstallFolder;
using vrentest::ProbeRun;

namespace {

// Runs the probe program with a list of steps and checks the values it prints, its error text and
// the log written by the test provider. The fixture gives each test a fresh device home and
// install folder. Runs made through the same fixture share both, so a second run sees what the
// first one stored. Steps take effect in the order given, which is why preferences come before
// "start". Two parameterised fixtures build on this one: one feeds a table of setting values, the
// other a table of file and folder modes that get a provider refused.
class VrenLifetime : public ::testing::Test {
protected:
  // These variables have to be in place before a run, because the probe and the provider read them
  // in their own process. Null-provider mode is unset explicitly so that a value inherited from
  // the shell cannot switch it on. A test that needs other conditions overrides them in its body.
  VrenLifetime() {
    m_home.set("MARVANE_WINDOWS_VERSION", "xp-home");
    m_home.set("NEB_SEC_TEST_LOG", (m_home.path() / "provider.log").string());
    m_home.unset("NEB_SEC_TEST_NULL_PROVIDER");
  }
  // The log lies in the device home, so it gathers the calls of every run in one test and starts
  // afresh with the next test.
  std::string providerLog() const { return vrentest::readAll(m_home.path() / "provider.log"); }

  testsupport::DeviceHome m_home;
  InstallFolder m_install;
};

// Four groups of eight lowercase hex digits joined by hyphens, 35 characters in all. Uppercase
// digits or a missing group do not match.
const char *const kUidPattern = "^[0-9a-f]{8}-[0-9a-f]{8}-[0-9a-f]{8}-[0-9a-f]{8}$";

TEST_F(VrenLifetime, FirstGetInstanceInitialisesOnceAndLaterCallsAnswerTheSameObject) {
  m_install.addProvider();
  ProbeRun run = m_install.run({"plant", "start", "same", "same", "tempcount"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run["start"], "1");
  EXPECT_EQ(run["same"], "1");
  // One line although several steps ask for the instance: a second initialisation would add a
  // second "initialize:0". There is no "shutdown" line either, since no service was registered and
  // unregistered.
  EXPECT_EQ(providerLog(), "initialize:0\n");
  EXPECT_EQ(run["tempcount"], "0") << "the temporary folder is emptied";
}

TEST_F(VrenLifetime, EveryStaleTemporaryFileGoesWhateverTheFolderAlsoHolds) {
  ProbeRun run = m_install.run({"plantmany", "start", "tempfiles", "tempcount"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run["tempfiles"], "0");
  EXPECT_EQ(run["tempcount"], "16") << "folders inside are left alone";
}

// Services 1 and 2 hold the middleware up between them: after 1 leaves, an instance is still
// there, and after 2 leaves there is none. A registration after that does not bring it back, so
// the provider log shows a single initialize and a single shutdown.
TEST_F(VrenLifetime, LastUnregisterShutsDownForTheRestOfTheProcess) {
  m_install.addProvider();
  ProbeRun run = m_install.run({"start", "register:1", "register:2", "unregister:1", "instance", "unregister:2",
                                "instance", "register:3", "instance"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run["register:1"], "0");
  EXPECT_EQ(run["unregister:2"], "0");
  // The "instance" step runs three times under the same name, so the neighbouring output lines are
  // compared as one text. That ties each answer to the unregistration just before it.
  EXPECT_NE(run.out.find("unregister:1=0\ninstance=1\nunregister:2=0\ninstance=0\n"), std::string::npos) << run.out;
  EXPECT_EQ(run["register:3"], "none") << "a service that comes later finds no middleware";
  EXPECT_EQ(providerLog(), "initialize:0\nshutdown\n");
}

// Every key at its default, at "1", at "0" and at some other text. Flags that are true
// only for "1" and flags that are false only for "0" part ways at the other text.
struct SettingsRow {
  const char *name;
  const char *value; // nullptr: nothing stored
  // Expected values are kept as the text the probe prints. One column can serve several keys: udp
  // also covers the TCP port, and discovery covers IAmHere, broadcast and multicast.
  const char *udp, *ttl, *timeouts, *logging, *discovery, *ipsec, *highsec, *level;
};

// In the "other" row the text "yes" turns timeouts, logging and high security off but leaves
// discovery and IPsec on, and the numeric keys read it as 0. The level follows high security: 3 in
// the "one" row, 2 in the rest.
const SettingsRow kSettingsRows[] = {
    {"defaults", nullptr, "7550", "3", "1", "0", "1", "1", "0", "2"},
    {"one", "1", "1", "1", "1", "1", "1", "1", "1", "3"},
    {"zero", "0", "0", "0", "0", "0", "0", "0", "0", "2"},
    {"other", "yes", "0", "0", "0", "0", "1", "1", "0", "2"},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in failure
// messages. Without it the struct would be shown as raw bytes, mostly pointers.
void PrintTo(const SettingsRow &row, std::ostream *out) { *out << row.name; }

class VrenSettings : public VrenLifetime, public ::testing::WithParamInterface<SettingsRow> {};

TEST_P(VrenSettings, EachKeyIsReadByItsRule) {
  const SettingsRow &row = GetParam();
  // The provider is needed for the "one" row: it turns high security on, and without a usable
  // provider the middleware would then not start at all.
  m_install.addProvider();
  std::vector<std::string> steps;
  if (row.value != nullptr) {
    for (const char *key : {"VREN/EndpointLoggingEnabled", "VREN/ConnectionTimeoutsEnabled", "VREN/IAmHereEnabled",
                            "VREN/BroadcastEnabled", "VREN/MulticastEnabled", "VREN/UDPPort", "VREN/TCPPort",
                            "VREN/TTL", "VREN/IpsecEnabled", "Security/HighSecurityEnabled"})
      steps.push_back(std::string("pref:") + key + "=" + row.value);
  }
  // Appended after the preferences, so that the values are already stored when the middleware
  // starts and reads them.
  steps.insert(steps.end(), {"start", "settings"});
  ProbeRun run = m_install.run(steps);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(run["start"], "1") << run.err;
  EXPECT_EQ(run["udp"], row.udp);
  EXPECT_EQ(run["tcp"], row.udp);
  EXPECT_EQ(run["ttl"], row.ttl);
  EXPECT_EQ(run["timeouts"], row.timeouts);
  EXPECT_EQ(run["logging"], row.logging);
  EXPECT_EQ(run["iamhere"], row.discovery);
  EXPECT_EQ(run["broadcast"], row.discovery);
  EXPECT_EQ(run["multicast"], row.discovery);
  EXPECT_EQ(run["ipsec"], row.ipsec);
  EXPECT_EQ(run["highsec"], row.highsec);
  EXPECT_EQ(run["level"], row.level);
  EXPECT_EQ(run["crypto"], "0");
}

// The row name becomes part of the test name, so it must be unique in the table and hold nothing
// but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, VrenSettings, ::testing::ValuesIn(kSettingsRows),
                         [](const ::testing::TestParamInfo<SettingsRow> &info) { return info.param.name; });

// Larger numbers wrap instead of being refused or replaced by the default: 70000 - 65536 = 4464,
// and 65536 itself leaves 0.
TEST_F(VrenLifetime, PortsKeepTheLow16BitsOfTheNumber) {
  ProbeRun run = m_install.run({"pref:VREN/UDPPort=70000", "pref:VREN/TCPPort=65536", "start", "settings"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run["udp"], "4464");
  EXPECT_EQ(run["tcp"], "0");
}

TEST_F(VrenLifetime, SettersStoreOnlyWhatTheyMayAndKeepTheRunningLevel) {
  m_install.addProvider();
  // The TTL is stored as 5 first, so a setter that accepted 0 or -2 would show both in the stored
  // preference and in the running value read afterwards.
  ProbeRun run = m_install.run({"pref:VREN/TTL=5", "start", "setttl:0", "setttl:-2", "readpref:VREN/TTL", "settings",
                                "sethighsec:1", "readpref:Security/HighSecurityEnabled"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run["readpref:VREN/TTL"], "5") << "0 and negative values are ignored";
  EXPECT_EQ(run["ttl"], "5");
  EXPECT_EQ(run["readpref:Security/HighSecurityEnabled"], "1");
  EXPECT_EQ(run["level"], "2");

  // A new process on the same folders reads what the first run stored. The high security switch
  // set there now gives level 3, and a positive TTL is accepted and stored.
  ProbeRun next = m_install.run({"start", "settings", "setttl:9", "readpref:VREN/TTL"});
  EXPECT_EQ(next["readpref:VREN/TTL"], "9");
  EXPECT_EQ(next["level"], "3") << "the stored switch applies from the next start";
}

TEST_F(VrenLifetime, FirstStartGeneratesAndStoresTheUidAndTheNextStartKeepsIt) {
  ProbeRun first = m_install.run({"start", "settings", "readpref:VREN/UID"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_THAT(first["uid"], ::testing::MatchesRegex(kUidPattern));
  // The stored text must equal the UID in use; otherwise the next start would come up under a
  // different identity.
  EXPECT_EQ(first["readpref:VREN/UID"], first["uid"]);

  ProbeRun second = m_install.run({"start", "settings"});
  EXPECT_EQ(second["uid"], first["uid"]);
}

// The stored text fails to parse, so a new UID takes its place both in memory and in the
// preferences. The report quotes the rejected text once, and the start still succeeds.
TEST_F(VrenLifetime, ACorruptUidIsReplacedStoredAndReportedWithoutEndingTheProcess) {
  ProbeRun run = m_install.run({"pref:VREN/UID=not-a-uid", "start", "settings", "readpref:VREN/UID"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run["start"], "1");
  EXPECT_THAT(run["uid"], ::testing::MatchesRegex(kUidPattern));
  EXPECT_EQ(run["readpref:VREN/UID"], run["uid"]);
  EXPECT_EQ(run.countInErr("UID preference \"not-a-uid\" is not a UID"), 1u) << run.err;
}

// No privileged network service is registered on the test device: the desktop middleware
// starts without IPsec, says so once, and a service's request answers "not initialised".
TEST_F(VrenLifetime, OnASystemThatCouldRunIpsecTheMiddlewareRunsWithoutIt) {
  // Replaces the fixture's "xp-home", so that the desktop build attempts IPsec and has to fall
  // back. The association is requested twice to show that the message belongs to the start and is
  // not repeated with each request.
  m_home.set("MARVANE_WINDOWS_VERSION", "xp-sp2");
  ProbeRun run = m_install.run({"start", "ipsecassoc", "ipsecassoc"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run["start"], "1");
#ifndef MARVANE_HANDHELD
  EXPECT_EQ(run["ipsecassoc"], "725");
  EXPECT_EQ(run.countInErr("privileged network service cannot be reached: running without IPsec"), 1u) << run.err;
#else
  EXPECT_EQ(run["ipsecassoc"], "3");
  EXPECT_EQ(run.countInErr("running without IPsec"), 0u) << run.err;
#endif
}

// ---- the security provider -----------------------------------------------------------------

TEST_F(VrenLifetime, ProviderBesideTheProgramInstallsSecurityAtLevel2) {
  // The log proves that the password went through to the provider unchanged. The name "Test
  // provider 1.2" is put together from the provider's separate name, major number 1 and minor
  // number 2.
  m_install.addProvider();
  ProbeRun run = m_install.run({"start", "settings", "security"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run["installed"], "1");
  EXPECT_EQ(run["level"], "2");
  EXPECT_EQ(run["providerinfo"], "0");
  EXPECT_EQ(run["providername"], "Test provider 1.2");
  EXPECT_EQ(run["password"], "0");
  // The test provider's certificate belongs to no device.
  EXPECT_EQ(run["validpresent"], "791");
  EXPECT_EQ(run["present"], "0");
  EXPECT_EQ(providerLog(), "initialize:0\nsetPrivateKeyPassword:secret\n");
}

TEST_F(VrenLifetime, ProviderWithHighSecurityGivesLevel3) {
  m_install.addProvider();
  ProbeRun run = m_install.run({"pref:Security/HighSecurityEnabled=1", "start", "settings"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run["installed"], "1");
  EXPECT_EQ(run["level"], "3");
}

TEST_F(VrenLifetime, WithoutProviderLevelIs0AndEverySecurityOperationAnswers604) {
  ProbeRun run = m_install.run({"start", "settings", "security"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run["installed"], "0");
  EXPECT_EQ(run["level"], "0");
  EXPECT_EQ(run["provider"], "0");
  for (const char *operation :
       {"providerinfo", "password", "localinfo", "validpresent", "export", "sign", "compare", "fingerprint"})
    EXPECT_EQ(run[operation], "604") << operation;
  // This answer is 0 with a provider as well, so it cannot tell the two situations apart; the 604
  // codes above do that.
  EXPECT_EQ(run["present"], "0");
  EXPECT_EQ(run.countInErr("no security provider at " + m_install.providerPath().string()), 1u) << run.err;
}

// A provider that other users could have replaced is never loaded.
struct UnsafeProvider {
  const char *name;
  mode_t fileMode;
  mode_t folderMode;
};

// Each row sets a single write bit too many, on either the file or the folder, and keeps the other
// one strict. A check that was dropped therefore fails exactly its own row. The owner keeps full
// access in all rows, so the probe can still run.
const UnsafeProvider kUnsafeProviders[] = {
    {"GroupWritableFile", 0775, 0700},
    {"OtherWritableFile", 0757, 0700},
    {"GroupWritableFolder", 0755, 0770},
    {"OtherWritableFolder", 0755, 0707},
};

void PrintTo(const UnsafeProvider &provider, std::ostream *out) { *out << provider.name; }

class VrenUnsafeProvider : public VrenLifetime, public ::testing::WithParamInterface<UnsafeProvider> {};

TEST_P(VrenUnsafeProvider, IsRefusedAndReported) {
  m_install.addProvider(GetParam().fileMode);
  // The folder mode is changed after the provider has been copied in and put back right after the
  // run, ahead of the first ASSERT, which would leave the test early and skip the restoring call.
  chmod(m_install.path().c_str(), GetParam().folderMode);
  ProbeRun run = m_install.run({"start", "settings", "security"});
  chmod(m_install.path().c_str(), 0700);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run["installed"], "0");
  EXPECT_EQ(run["level"], "0");
  EXPECT_EQ(run["providerinfo"], "604");
  EXPECT_EQ(run.countInErr(" refused: "), 1u) << run.err;
  // A provider that had been loaded and initialised would have written "initialize:0", so an empty
  // log shows that the refusal came first.
  EXPECT_EQ(providerLog(), "") << "the library was not loaded";
}

// The same refusal that otherwise means level 0 now prevents the start, because high security does
// not allow running without a provider. The probe itself still ends with exit code 0.
TEST_P(VrenUnsafeProvider, WithHighSecurityInitialisationFails) {
  m_install.addProvider(GetParam().fileMode);
  chmod(m_install.path().c_str(), GetParam().folderMode);
  ProbeRun run = m_install.run({"pref:Security/HighSecurityEnabled=1", "start", "start"});
  chmod(m_install.path().c_str(), 0700);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run["start"], "0");
}

INSTANTIATE_TEST_SUITE_P(Modes, VrenUnsafeProvider, ::testing::ValuesIn(kUnsafeProviders),
                         [](const ::testing::TestParamInfo<UnsafeProvider> &info) { return info.param.name; });

// A link to the provider, as a package may install it, is followed when what it leads to is safe.
TEST_F(VrenLifetime, ProviderThroughALinkIsLoaded) {
  // The second folder holds the real file and must live until the run is over, or the link would
  // lead nowhere.
  InstallFolder elsewhere;
  elsewhere.addProvider();
  std::filesystem::create_symlink(elsewhere.providerPath(), m_install.providerPath());
  ProbeRun run = m_install.run({"start", "settings"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run["installed"], "1") << run.err;
  EXPECT_EQ(run.countInErr(" refused: "), 0u) << run.err;
}

TEST_F(VrenLifetime, ALinkToAnUnsafeOrMissingProviderIsRefusedAndReported) {
  struct Case {
    const char *name;
    mode_t targetMode;
    bool targetThere;
    const char *reason;
  } cases[] = {
      {"group-writable target", 0775, true, "other users can change the file"},
      {"dangling link", 0755, false, "the link leads nowhere"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Both folders are made anew for each case, since create_symlink throws if the link's name is
    // already taken. In the dangling case the target folder exists but no provider was put in it,
    // so the target mode plays no part.
    InstallFolder elsewhere, install;
    if (c.targetThere)
      elsewhere.addProvider(c.targetMode);
    std::filesystem::create_symlink(elsewhere.providerPath(), install.providerPath());
    ProbeRun run = install.run({"start", "settings"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run["installed"], "0");
    EXPECT_EQ(run.countInErr(std::string(" refused: ") + c.reason), 1u) << run.err;
  }
}

TEST_F(VrenLifetime, HighSecurityWithoutProviderYieldsNoMiddleware) {
  ProbeRun run = m_install.run({"pref:Security/HighSecurityEnabled=1", "start", "start", "instance"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run["start"], "0");
  EXPECT_EQ(run["instance"], "0");
  // Two "start" steps and one "instance" step make three attempts, and each of them reports the
  // failure again.
  EXPECT_EQ(run.countInErr("HighSecurityEnabled is set but no security provider can be used"), 3u) << run.err;
  EXPECT_EQ(run.countInErr("no security provider at "), 1u) << "the missing file is told once";
}

// Here the library loads and its export is found, but the export returns null. The failed check is
// reported by its expression, and the middleware carries on at level 0 as if there were no
// provider.
TEST_F(VrenLifetime, ProviderExportWithoutObjectRunsWithoutSecurity) {
  m_install.addProvider();
  m_home.set("NEB_SEC_TEST_NULL_PROVIDER", "1");
  ProbeRun run = m_install.run({"start", "settings"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run["start"], "1");
  EXPECT_EQ(run["installed"], "0");
  EXPECT_EQ(run["level"], "0");
  EXPECT_EQ(run.countInErr("m_pSSLProvider != NULL"), 1u) << run.err;
}

} // namespace
