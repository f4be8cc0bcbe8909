// config.xml: remote addresses and shared resources, read in file order.
#include "NEB_CConfigFile.h"

#include "DeviceHome.h"
#include "LUM_CApp.h"
#include "LUM_CError.h"
#include "LUM_CErrorClient.h"
#include "LUM_TestText.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The build can name the data folder; otherwise it is taken to lie beside this source file, which
// needs the path the compiler saw to be valid at run time.
fs::path dataDir() {
#ifdef MARVANE_TEST_DATA_DIR
  return fs::path(MARVANE_TEST_DATA_DIR);
#else
  return fs::path(__FILE__).parent_path() / "data";
#endif
}

using lumtest::utf8;

// The process-wide object reads config.xml beside the program; a test object reads the
// file it is given.
class ConfigFile : public NEB_CConfigFile {
public:
  using NEB_CConfigFile::loadFile;
  ~ConfigFile() override = default;

  // Converts to UTF-8 so that expected lists can be plain literals in either string width.
  std::vector<std::string> addresses() const {
    std::vector<LUM_CString> list;
    getRemoteAddrs(list);
    std::vector<std::string> result;
    for (const LUM_CString &address : list)
      result.push_back(utf8(address));
    return result;
  }

  // "P|F name path rw drive" per resource.
  std::vector<std::string> resources() const {
    std::vector<TSharedResource> list;
    getSharedResources(list);
    std::vector<std::string> result;
    for (const TSharedResource &r : list)
      result.push_back(std::string(r.isPrinter ? "P " : "F ") + utf8(r.displayName) + " " + utf8(r.path) + " " +
                       std::to_string(r.readWrite) + " " + utf8(r.defaultDrive));
    return result;
  }
};

// Goes through the path's narrow form, which LUM_CString converts to the build's width.
LUM_CString pathText(const fs::path &path) { return LUM_CString(path.string().c_str()); }

TEST(NEB_CConfigFile, SampleGivesPeersPrintersAndFoldersInFileOrder) {
  ConfigFile config;
  ASSERT_EQ(0, config.loadFile(pathText(dataDir() / "config.xml")));
  EXPECT_EQ((std::vector<std::string>{"192.168.10.20", "10.0.0.7", "10.1.2.3"}), config.addresses())
      << "an empty Address adds nothing; elements outside RemoteAddrs are ignored; names ignore case";
  EXPECT_EQ((std::vector<std::string>{
                "F Projects D:\\Projects 1 E:",
                "F Docs /srv/docs 0 F:",
                "P Laser \\\\server\\laser 0 G:",
                "F Music /srv/music2 0 E:",
            }),
            config.resources())
      << "the printer without a Path is skipped and the entries after it are still read";
}

// Keeps the text of each trace message the error handler passes to it, in order of arrival.
class TraceCollector : public LUM_CErrorClient {
public:
  void onTraceMessage(const LUM_CString &text, unsigned int) override { texts.push_back(utf8(text)); }
  std::vector<std::string> texts;
};

TEST(NEB_CConfigFile, SkippedEntryIsTracedAsInformation) {
  TraceCollector collector;
  LUM_CError::m_pcErrorHandlerGlb->addClient(&collector, 0x80);
  ConfigFile config;
  const int result = config.loadFile(pathText(dataDir() / "config.xml"));
  // Removed before the first ASSERT, which would leave the function on failure: the handler would
  // then still hold a pointer to a collector that no longer exists.
  LUM_CError::m_pcErrorHandlerGlb->removeClient(&collector);
  ASSERT_EQ(0, result);
  ASSERT_EQ(1u, collector.texts.size());
  EXPECT_NE(std::string::npos, collector.texts[0].find("Invalid shared resource node, missing name and/or path"))
      << collector.texts[0];
}

TEST(NEB_CConfigFile, BrokenOrMissingFileLeavesTheListsAsTheyWere) {
  testsupport::TempDir dir;
  ConfigFile config;
  // Fills the lists first, so that the failed loads below have something they could damage.
  ASSERT_EQ(0, config.loadFile(pathText(dataDir() / "config.xml")));
  const fs::path broken = dir / "config.xml";
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // loadFile opens it. The Address element is complete but its parents are never closed.
  std::ofstream(broken, std::ios::binary) << "<?xml version='1.0'?>\r\n<Config><RemoteAddrs><Address>1.2.3.4</Address>";
  EXPECT_EQ(483, config.loadFile(pathText(broken)));
  EXPECT_EQ(123, config.loadFile(pathText(dir / "absent.xml")));
  EXPECT_EQ(3u, config.addresses().size());
  EXPECT_EQ(4u, config.resources().size());
}

TEST(NEB_CConfigFile, EmptyDocumentAndFieldsWithoutText) {
  testsupport::TempDir dir;
  const fs::path file = dir / "config.xml";
  std::ofstream(file, std::ios::binary) << "";
  ConfigFile config;
  EXPECT_EQ(0, config.loadFile(pathText(file)));
  EXPECT_TRUE(config.addresses().empty());

  std::ofstream(file, std::ios::binary | std::ios::trunc)
      << "<?xml version='1.0'?><C><SharedResources>"
         "<Folder><DisplayName/><Path>/x</Path></Folder>"
         "<Folder><DisplayName>A</DisplayName><Path>/a</Path><Permissions> </Permissions><DefaultDrive/></Folder>"
         "</SharedResources></C>";
  EXPECT_EQ(0, config.loadFile(pathText(file)));
  // The first folder has no display name and is skipped. The second stays, its blank Permissions
  // reading as 0 and its empty DefaultDrive as E:.
  EXPECT_EQ((std::vector<std::string>{"F A /a 0 E:"}), config.resources());
}

// The host of the program's web pages: a plain http or https address, else none.
TEST(NEB_CConfigFile, WebHostIsAPlainWebAddressOrNone) {
  testsupport::TempDir dir;
  const fs::path file = dir / "config.xml";
  // The accepted rows show that the element name ignores case, blanks around the address are
  // trimmed and its letter case is kept. The refused ones lack a host or a scheme, use another
  // scheme, or carry a path, a blank or a user part.
  struct Case {
    const char *element;
    const char *host;
  } cases[] = {
      {"", ""},
      {"<WebHost>https://pages.example.org</WebHost>", "https://pages.example.org"},
      {"<webhost> http://[2001:db8::1]:8080 </webhost>", "http://[2001:db8::1]:8080"},
      {"<WebHost>HTTPS://Pages.Example.org</WebHost>", "HTTPS://Pages.Example.org"},
      {"<WebHost>https://</WebHost>", ""},
      {"<WebHost>javascript:alert(1)</WebHost>", ""},
      {"<WebHost>file:///etc</WebHost>", ""},
      {"<WebHost>pages.example.org</WebHost>", ""},
      {"<WebHost>https://evil.example/x?</WebHost>", ""},
      {"<WebHost>https://a b</WebHost>", ""},
      {"<WebHost>https://user@evil.example</WebHost>", ""},
      {"<WebHost/>", ""},
  };
  for (const Case &c : cases) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << "<?xml version='1.0'?><Config><RemoteAddrs><Address>10.0.0.7</Address></RemoteAddrs>" << c.element
        << "</Config>";
    // A new object for each row, so a host accepted earlier cannot carry over.
    ConfigFile config;
    // A refused host is not a load error: the result stays 0 and the addresses in the same file
    // are still read.
    ASSERT_EQ(0, config.loadFile(pathText(file))) << c.element;
    EXPECT_EQ(c.host, utf8(config.getWebHost())) << c.element;
    EXPECT_EQ(std::vector<std::string>{"10.0.0.7"}, config.addresses()) << c.element;
  }
}

// The process-wide object reads config.xml from the running program's folder. A copy of this
// test program is run from a temporary folder beside the sample; there it runs the disabled
// check below.
TEST(NEB_CConfigFileBesideProgram, InitializeReadsConfigXmlFromTheProgramFolder) {
  testsupport::TempDir dir;
  const fs::path program = dir / "program";
  // The link is resolved first to get the real executable. A true copy is needed, as a link in the
  // temporary folder would lead back to the original program's folder.
  fs::copy_file(fs::read_symlink("/proc/self/exe"), program);
  fs::copy_file(dataDir() / "config.xml", dir / "config.xml");
  // The paths are quoted for the shell in case they contain blanks. The child's output goes to a
  // file so that it can be searched and shown on failure.
  const std::string command = "'" + program.string() +
                              "' --gtest_also_run_disabled_tests"
                              " --gtest_filter=NEB_CConfigFileBesideProgram.DISABLED_ReadsTheSample > '" +
                              (dir / "output").string() + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(dir / "output");
  const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(0, status) << output;
  // The exit status alone is not enough, since a run whose filter matches no test can also end
  // with 0; the OK line proves that the check ran.
  EXPECT_NE(std::string::npos, output.find("[       OK ] NEB_CConfigFileBesideProgram.DISABLED_ReadsTheSample")) << output;
}

// The DISABLED_ prefix keeps this out of ordinary runs, where no config.xml lies beside the
// program.
TEST(NEB_CConfigFileBesideProgram, DISABLED_ReadsTheSample) {
  testsupport::DeviceHome home;
  ASSERT_EQ(0, LUM_CApp::getInstance()->initialize());
  NEB_CConfigFile *config = NEB_CConfigFile::getInstance();
  ASSERT_EQ(0, config->initialize());
  std::vector<LUM_CString> addresses;
  config->getRemoteAddrs(addresses);
  ASSERT_EQ(3u, addresses.size());
  EXPECT_EQ("192.168.10.20", utf8(addresses[0]));
  std::vector<NEB_CConfigFile::TSharedResource> resources;
  config->getSharedResources(resources);
  EXPECT_EQ(4u, resources.size());

  config->shutdown();
  NEB_CConfigFile *fresh = NEB_CConfigFile::getInstance();
  // The vector still holds the three sample addresses, so the empty result also shows that the
  // getter replaces the caller's contents.
  fresh->getRemoteAddrs(addresses);
  EXPECT_TRUE(addresses.empty()) << "after shutdown a fresh, empty object";
  fresh->shutdown();
  LUM_CApp::getInstance()->shutdown();
}

TEST(NEB_CConfigFileBesideProgram, MissingFileGivesTheFileErrorAndEmptyLists) {
  testsupport::DeviceHome home;
  ASSERT_EQ(0, LUM_CApp::getInstance()->initialize());
  LUM_CString folder;
  LUM_CApp::getInstance()->getAppPath(folder, false);
  // A precondition of the test: with a config.xml in that folder, initialize would find it and the
  // expected 123 would not come.
  ASSERT_FALSE(fs::exists(fs::path(utf8(folder)) / "config.xml")) << "the test program's folder holds no config.xml";
  NEB_CConfigFile *config = NEB_CConfigFile::getInstance();
  EXPECT_EQ(123, config->initialize());
  std::vector<LUM_CString> addresses;
  config->getRemoteAddrs(addresses);
  EXPECT_TRUE(addresses.empty());
  // Both process-wide objects are shut down so that later tests in this process start afresh.
  config->shutdown();
  LUM_CApp::getInstance()->shutdown();
}

} // namespace
