// The privileged service's own work, in this process on a test device: the command-line rule,
// the peer account on a temporary account root, the account's access-list entries on a real
// folder tree, the share store, the share list and the guest-only log-on switch. The caller of
// these calls is this process (root: it may name any folder).
#include "CCupsPrinters.h"
#include "CMarvaneUser.h"
#include "CPrinterSharing.h"
#include "CServiceModule.h"
#include "NEB_PWS_CService.h"
#include "NEB_PWS_CIPRoutingNatMgr.h"

#include "CupsServer.h"
#include "DeviceHome.h"
#include "SambaPlaceholders.h"
#include "TempDir.h"
#include "TracedStops.h"

#include "LUM_CApp.h"
#include "LUM_CSystem.h"
#include "atlcom.h"
#include "win32_account.h"
#include "win32_registry.h"
#include "win32_share.h"

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <acl/libacl.h>
#include <sys/acl.h>

#include <fstream>
#include <map>
#include <sstream>

// ATL's object classes refer to one global module object by exactly this name, so the test program
// defines it once, outside the unnamed namespace, where the linker can find it.
CComModule _Module;

namespace {

// Gives an empty string both for an empty file and for one that cannot be opened, so a test that
// needs a file to be absent asks std::filesystem::exists as well.
std::string readFile(const std::filesystem::path &path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Takes over the string: it is freed here, so the caller must not touch the pointer again. A null
// pointer becomes "(null)", which keeps a call that set nothing apart from one that answered an
// empty string; CoTaskMemFree accepts null.
std::string narrowOf(LPWSTR text) {
  std::string value = text ? com::narrow(text) : std::string("(null)");
  CoTaskMemFree(text);
  return value;
}

// The named-user entries of a file's access or default list: uid -> "rwx" form.
std::map<uid_t, std::string> namedUsers(const std::filesystem::path &path, acl_type_t type = ACL_TYPE_ACCESS) {
  std::map<uid_t, std::string> users;
  acl_t acl = acl_get_file(path.c_str(), type);
  // A path whose list cannot be read gives the same empty map as one without named users. That
  // covers the default list of a plain file, since only folders have one.
  if (!acl)
    return users;
  acl_entry_t entry;
  // acl_get_entry answers 1 while it has an entry, 0 at the end and -1 on failure, so both of the
  // latter end the loop. The first call must ask for ACL_FIRST_ENTRY and the later ones for
  // ACL_NEXT_ENTRY.
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    acl_get_tag_type(entry, &tag);
    if (tag != ACL_USER)
      continue;
    // The qualifier is a copy that libacl allocates for the caller, hence the acl_free at the end
    // of each round.
    auto *uid = static_cast<uid_t *>(acl_get_qualifier(entry));
    acl_permset_t perms;
    acl_get_permset(entry, &perms);
    // These are the entry's own bits, before the list's mask limits them. An entry that grants
    // nothing reads "---", which is not the same as having no entry.
    std::string text = std::string(acl_get_perm(perms, ACL_READ) ? "r" : "-") +
                       (acl_get_perm(perms, ACL_WRITE) ? "w" : "-") + (acl_get_perm(perms, ACL_EXECUTE) ? "x" : "-");
    users[*uid] = text;
    acl_free(uid);
  }
  acl_free(acl);
  return users;
}

// Adds one named-user entry to the access list that the path already has, keeping the rest. Only
// 'r' and 'w' in perms are looked at. The function returns nothing because ASSERT_EQ needs that,
// and a failure in it leaves this helper but not the calling test.
void giveUser(const std::filesystem::path &path, uid_t uid, const char *perms) {
  acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
  acl_entry_t entry;
  // Making an entry may move the whole list in memory, which is why the address of acl is passed
  // and the pointer may change.
  acl_create_entry(&acl, &entry);
  acl_set_tag_type(entry, ACL_USER);
  acl_set_qualifier(entry, &uid);
  acl_permset_t permset;
  acl_get_permset(entry, &permset);
  // The permission set points into the entry itself, so clearing and adding bits changes the list
  // directly and needs no call to put it back.
  acl_clear_perms(permset);
  if (strchr(perms, 'r'))
    acl_add_perm(permset, ACL_READ);
  if (strchr(perms, 'w'))
    acl_add_perm(permset, ACL_WRITE);
  // A list with a named user must also have a mask entry, or acl_set_file refuses it as invalid.
  // This computes the mask from the entries, so it has to come after the permissions are set.
  acl_calc_mask(&acl);
  ASSERT_EQ(0, acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl));
  acl_free(acl);
}

bool canMakeAccounts() { return geteuid() == 0; }

// Gives each test a service object of its own on temporary folders. SetUp names the folders first
// and makes the object last; TearDown releases the object before the members are destroyed, so the
// folders still exist while it goes.
class PwsCore : public ::testing::Test {
protected:
  void SetUp() override {
    m_home.set("MARVANE_WINDOWS_VERSION", "xp-sp2");
    std::filesystem::create_directories(m_accounts.path() / "etc");
    // The four account files are created empty, so a test can compare the whole passwd file with
    // one expected line, and with an empty string once the account is gone.
    for (const char *file : {"passwd", "group", "shadow", "gshadow"})
      std::ofstream(m_accounts.path() / "etc" / file);
    // The account root and the Samba folder are set before the application is initialised and the
    // service object is made, so whatever those two read at their start is the test's own and not
    // the machine's.
    m_home.set("MARVANE_ACCOUNT_ROOT", m_accounts.str());
    m_home.set("MARVANE_SAMBA_PROGRAMS", m_samba.folder());
    LUM_CApp::getInstance()->initialize();
    ASSERT_EQ(S_OK, CComObject<NEB_PWS_CService>::CreateInstance(&m_object));
    // CreateInstance hands out an object whose reference count is still zero. This AddRef makes
    // the fixture its holder, and the one Release in TearDown then destroys it.
    m_object->AddRef();
  }
  void TearDown() override {
    // The pointer is null when SetUp stopped before making the object, or when a test released the
    // object itself and cleared the pointer.
    if (m_object)
      m_object->Release(); // drops the account object as the last client's going does
  }

  // Asks the service afresh at each call, so two calls around a renewal can be compared. The
  // answer is an empty string while the service keeps no password, and the call succeeds in that
  // case too.
  std::string passwordNow() {
    LPWSTR user = nullptr, password = nullptr;
    EXPECT_EQ(S_OK, m_object->getRMUCredentials(&user, &password));
    // Called only to free the user name; its text is not needed here.
    narrowOf(user);
    return narrowOf(password);
  }
  std::string passwdFile() { return readFile(m_accounts.path() / "etc" / "passwd"); }
  uid_t accountUid() {
    // Without an account the failure is recorded and the result is 0, which is root's uid, so the
    // entry checks that use it mean nothing after that failure.
    uid_t uid = 0;
    EXPECT_TRUE(CMarvaneUser::accountUid(uid));
    return uid;
  }

  std::filesystem::path sharesConfig() const { return m_home.machineDir() / "samba" / "shares.conf"; }

  // A private print server for this test; false (and why) without one.
  bool startPrintServer(testsupport::CupsServer &cups, std::string &why) {
    if (!cups.start(why))
      return false;
    cupsSetServer(nullptr); // this thread may have asked an earlier test's server
    return true;
  }
  // A file of one line for the print server to take.
  std::string pageToPrint() {
    const std::filesystem::path page = m_documents.path() / "page.txt";
    // The stream is a temporary that closes at the end of this statement, so the text is in the
    // file before lp is asked to read it.
    std::ofstream(page) << "a page";
    return page.string();
  }

  testsupport::DeviceHome m_home;
  testsupport::TempDir m_accounts;
  testsupport::SambaPlaceholders m_samba;
  testsupport::TempDir m_documents;
  // Holds the one reference taken in SetUp. A test that releases it must set it to null, or
  // TearDown would release it a second time.
  CComObject<NEB_PWS_CService> *m_object = nullptr;
};

// At each '-' or '/' the whole rest of the line is compared, not one word. "-Service -x" therefore
// matches nothing, as the rests are "Service -x" and "x", while "x -y -RegServer" matches at its
// last dash. A trailing space spoils the match, and a word without a dash or slash is not tried.
TEST(PwsCommandLine, TheFirstSwitchWhoseWholeRestMatchesWinsWithoutRegardToCase) {
  using S = CServiceModule::Switch;
  const struct {
    const char *line;
    S expected;
  } cases[] = {
      {"-RegServer", S::RegServer},     {"/regserver", S::RegServer},   {"-UnregServer", S::UnregServer},
      {"/UNREGSERVER", S::UnregServer}, {"/service", S::Service},       {"-Service", S::Service},
      {"-Service -x", S::None},         {"-Embedding", S::None},        {"", S::None},
      {"x -y -RegServer", S::RegServer}, {"-RegServer ", S::None},      {"RegServer", S::None},
      {"-Embedding -Service", S::Service},
  };
  // The line is printed in quotes so that a trailing space or an empty line can be seen in a
  // failure.
  for (const auto &c : cases)
    EXPECT_EQ(c.expected, CServiceModule::commandLineSwitch(c.line)) << "'" << c.line << "'";
}

// Each byte gives two digits and only the first letter found is put in lower case. The bytes 0F A0
// read 0, F, A, 0, so the F becomes "f" and the A stays: "0fA0". Text without letters, such as
// "1234", is left as it is.
TEST(PwsPassword, HexTextHasAtMostOneLowerCaseLetterAndItIsTheFirst) {
  const struct {
    std::vector<unsigned char> bytes;
    const char *expected;
  } cases[] = {
      {{0x12, 0x34}, "1234"},
      {{0xAB, 0xCD}, "aBCD"},
      {{0x0F, 0xA0}, "0fA0"},
      {{0x99, 0x9E, 0xEE}, "999eEE"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.expected, CMarvaneUser::toHexText(c.bytes.data(), unsigned(c.bytes.size())));
}

TEST_F(PwsCore, TheAccountIsCreatedRenewedFoundAndRemovedOnTheAccountRoot) {
  if (!canMakeAccounts())
    GTEST_SKIP() << "useradd needs root, also on an account root of the test's own";
  LPWSTR user = nullptr, password = nullptr;
  ASSERT_EQ(S_OK, m_object->getRMUCredentials(&user, &password));
  EXPECT_EQ(std::string(LUM_CSystem::deviceName().c_str()) + "\\ApprovedMarvaneUsers", narrowOf(user));
  EXPECT_EQ("", narrowOf(password)) << "no password before the account is made";

  // Starts at a value that is neither answer, so the check below fails if the call leaves it
  // unwritten.
  char exists = 9;
  EXPECT_EQ(S_OK, m_object->doesRMUExist(&exists));
  EXPECT_EQ(0, exists);
  // The renewal fails because there is no account to take the password. The next check then makes
  // sure that the rejected password was not kept, since it would be handed out although no account
  // has it.
  EXPECT_EQ(comServiceFailure(3114), m_object->updateRMUPassword()) << "no account to give a password";
  EXPECT_EQ("", passwordNow()) << "a password the account did not take is not kept";

  ASSERT_EQ(S_OK, m_object->createRMU());
  std::string first = passwordNow();
  // Two characters stand for each byte in the hex text, so 64 characters are 32 bytes.
  ASSERT_EQ(64u, first.size());
  size_t lowerCase = 0;
  for (size_t i = 0; i < first.size(); ++i) {
    // The cast matters: the character functions are undefined for negative values, which a plain
    // char may hold.
    EXPECT_TRUE(isxdigit(static_cast<unsigned char>(first[i]))) << first;
    if (islower(static_cast<unsigned char>(first[i]))) {
      ++lowerCase;
      // Searching for the first letter of either case must land on this very index. In "12aB" it
      // gives 2, the place of the "a"; in "1BaC" it would give 1 and fail for the "a" at 2.
      EXPECT_EQ(first.find_first_of("abcdefABCDEF"), i) << "the lower-case letter is the first letter: " << first;
    }
  }
  EXPECT_LE(lowerCase, 1u) << first;
  // The file is compared as a whole, so this also shows that no second account was written. The
  // account gets a shell that refuses log-on and a home folder that does not exist.
  EXPECT_EQ("ApprovedMarvaneUsers:x:999:100:Allows authenticated Marvane users access to specific shared "
            "folders.:/nonexistent:/usr/sbin/nologin\n",
            passwdFile());
  std::string shadow = readFile(m_accounts.path() / "etc" / "shadow");
  // The "!" stands where the hash would be, so no Unix password can match. The line after it makes
  // sure that the service's password was not written there as plain text.
  EXPECT_EQ(0u, shadow.find("ApprovedMarvaneUsers:!:")) << "the Unix password is locked: " << shadow;
  EXPECT_EQ(std::string::npos, shadow.find(first));

  EXPECT_EQ(S_OK, m_object->createRMU()) << "creating again renews the password";
  std::string renewed = passwordNow();
  EXPECT_EQ(64u, renewed.size());
  EXPECT_NE(first, renewed);
  EXPECT_EQ(S_OK, m_object->updateRMUPassword());
  EXPECT_NE(renewed, passwordNow());
  EXPECT_EQ(S_OK, m_object->doesRMUExist(&exists));
  EXPECT_EQ(1, exists);

  EXPECT_EQ(S_OK, m_object->removeRMU());
  EXPECT_EQ("", passwdFile());
  // A second removal is an error and not a silent success. The same code comes back when an entry
  // cannot be taken out, as the test of the reused uid shows.
  EXPECT_EQ(HRESULT(0x80040C28), m_object->removeRMU()) << "removing an absent account";
  EXPECT_EQ(S_OK, m_object->doesRMUExist(&exists));
  EXPECT_EQ(0, exists);

  // The account is made again so that there is a password to lose; otherwise the empty string
  // after releaseClientState would prove nothing.
  ASSERT_EQ(S_OK, m_object->createRMU());
  EXPECT_FALSE(passwordNow().empty());
  m_object->releaseClientState();
  EXPECT_EQ("", passwordNow()) << "the password goes with the last client";
}

TEST_F(PwsCore, TheAccountsEntriesReachEverythingBelowTheSharedFolderButNeverThroughALink) {
  if (!canMakeAccounts())
    GTEST_SKIP() << "useradd needs root, also on an account root of the test's own";
  ASSERT_EQ(S_OK, m_object->createRMU());
  const uid_t account = accountUid();
  // Access lists hold bare numbers, so this uid needs no account on the machine.
  const uid_t other = 54321;
  testsupport::TempDir tree;
  const std::filesystem::path shared = tree.path() / "shared";
  const std::filesystem::path outside = tree.path() / "outside";
  std::filesystem::create_directories(shared / "sub");
  std::filesystem::create_directories(outside);
  std::ofstream(shared / "file.txt") << "a";
  std::ofstream(shared / "sub" / "deep.txt") << "b";
  std::ofstream(outside / "target.txt") << "c";
  // The link lies inside the shared folder and points to a sibling outside it. A walk that
  // followed it would put the account's entry on "outside" and "target.txt", which
  // untouchedOutside checks after the steps.
  std::filesystem::create_directory_symlink(outside, shared / "link");
  // Another user's entry is there before the share is made, so the test can tell a list that is
  // edited from one that is replaced.
  giveUser(shared / "file.txt", other, "r");
  const std::u16string path = com::widen(shared.string());
  ASSERT_EQ(S_OK, m_object->shareFolder(u"Docs", path.c_str()));

  const std::vector<std::filesystem::path> inside = {shared, shared / "sub", shared / "file.txt",
                                                     shared / "sub" / "deep.txt"};
  // Looks up the account with [], which gives an empty string for a missing entry, so absence
  // fails against "r-x" or "rwx". Default lists are checked on the two folders only; they are what
  // files created there later inherit.
  auto accountEverywhere = [&](const std::string &perms) {
    for (const auto &p : inside)
      EXPECT_EQ(perms, namedUsers(p)[account]) << p;
    for (const auto &p : {shared, shared / "sub"})
      EXPECT_EQ(perms, namedUsers(p, ACL_TYPE_DEFAULT)[account]) << "default list of " << p;
  };
  auto untouchedOutside = [&](const char *step) {
    EXPECT_TRUE(namedUsers(outside).empty()) << step;
    EXPECT_TRUE(namedUsers(outside, ACL_TYPE_DEFAULT).empty()) << step;
    EXPECT_TRUE(namedUsers(outside / "target.txt").empty()) << step;
  };
  // Writes the share's entries as "trustee=mask " in their stored order, so one comparison covers
  // their number, order and rights. A share that is not found also gives an empty string, which is
  // why the test asks getShare for its result separately after the removal.
  auto shareEntries = [] {
    win32::shares::ShareRecord share;
    win32::shares::getShare("Docs", share);
    std::string text;
    for (const auto &entry : share.access.entries)
      text += entry.trustee + "=" + std::to_string(entry.mask) + " ";
    return text;
  };
  const std::string trustee = "user:" + std::to_string(account);

  ASSERT_EQ(S_OK, m_object->addRMUToSharedFolderACL(u"Docs", path.c_str(), NEB_PWS_EShareRights_READ_ONLY, 0));
  // The same call is made twice on purpose: the second must find the first one's entry and not add
  // another, on the folder tree as well as on the share.
  ASSERT_EQ(S_OK, m_object->addRMUToSharedFolderACL(u"Docs", path.c_str(), NEB_PWS_EShareRights_READ_ONLY, 0));
  accountEverywhere("r-x");
  EXPECT_EQ(2u, namedUsers(shared / "file.txt").size()) << "one entry of the account beside the other user's";
  EXPECT_EQ(trustee + "=" + std::to_string(0x1200A9) + " ", shareEntries()) << "one share entry";
  untouchedOutside("read only");

  // The right is kept in two places that must agree: on the files as "r-x" or "rwx", and on the
  // share as a mask, 0x1200A9 for read only and 0x1301BF for read and write. Adding with another
  // right replaces the entry in both.
  ASSERT_EQ(S_OK, m_object->addRMUToSharedFolderACL(u"Docs", path.c_str(), NEB_PWS_EShareRights_READ_WRITE, 0));
  accountEverywhere("rwx");
  EXPECT_EQ(trustee + "=" + std::to_string(0x1301BF) + " ", shareEntries());

  ASSERT_EQ(S_OK, m_object->modifySharedFolderACL(u"Docs", path.c_str(), NEB_PWS_EShareRights_READ_ONLY));
  accountEverywhere("r-x");

  ASSERT_EQ(S_OK, m_object->removeRMUFromSharedFolderACL(u"Docs", path.c_str()));
  // Counts the key instead of reading its text, because an entry left behind with no rights must
  // fail too.
  for (const auto &p : inside)
    EXPECT_EQ(0u, namedUsers(p).count(account)) << p;
  EXPECT_EQ("r--", namedUsers(shared / "file.txt")[other]) << "other users' entries stay";
  EXPECT_EQ("", shareEntries()) << "the share's list is left empty, not open to everyone";
  win32::shares::ShareRecord share;
  ASSERT_EQ(ERROR_SUCCESS, win32::shares::getShare("Docs", share));
  // A share can have no list at all, or a list that names no one. The first is open to everyone,
  // so removing the last entry must leave "present" set.
  EXPECT_TRUE(share.access.present);
  untouchedOutside("removed");

  ASSERT_EQ(S_OK, m_object->modifySharedFolderACL(u"Docs", path.c_str(), NEB_PWS_EShareRights_FULL_CONTROL))
      << "modifying without an entry adds one";
  accountEverywhere("rwx");
  untouchedOutside("modified");
}

// Lines of the account root's files that name the account or its uid.
std::string accountLines(const std::filesystem::path &root, const std::string &name, uid_t uid) {
  std::string found;
  for (const char *file : {"passwd", "shadow", "group", "gshadow"}) {
    std::ifstream in(root / "etc" / file);
    std::string line;
    while (std::getline(in, line)) {
      // The uid is looked for between colons and in passwd only, since numbers between colons mean
      // other things in the other files. For uid 999 the text ":999:" is found in
      // "name:x:999:100:", but not in a longer number such as 9990.
      bool byUid = std::string(file) == "passwd" && line.find(":" + std::to_string(uid) + ":") != std::string::npos;
      if (line.find(name) != std::string::npos || byUid)
        found += std::string(file) + ": " + line + "\n";
    }
  }
  return found;
}

TEST_F(PwsCore, ARemovedAccountLeavesNoEntryForTheNextAccountOfItsUid) {
  if (!canMakeAccounts())
    GTEST_SKIP() << "useradd needs root, also on an account root of the test's own";
  ASSERT_EQ(S_OK, m_object->createRMU());
  const uid_t account = accountUid();
  const std::string trustee = "user:" + std::to_string(account);
  testsupport::TempDir tree;
  const std::filesystem::path docs = tree.path() / "docs", gone = tree.path() / "gone";
  std::filesystem::create_directories(docs / "sub");
  std::filesystem::create_directories(gone);
  std::ofstream(docs / "sub" / "deep.txt") << "d";
  const std::u16string docsPath = com::widen(docs.string()), gonePath = com::widen(gone.string());
  // The printer is put straight into the store so that sharePrinter knows it; this test starts no
  // print server of its own.
  win32::shares::PrinterRecord laser;
  laser.name = "LaserJet";
  ASSERT_EQ(ERROR_SUCCESS, win32::shares::setPrinter(laser));
  ASSERT_EQ(S_OK, m_object->shareFolder(u"Docs", docsPath.c_str()));
  ASSERT_EQ(S_OK, m_object->shareFolder(u"Gone", gonePath.c_str()));
  ASSERT_EQ(S_OK, m_object->sharePrinter(u"Laser", u"LaserJet"));
  ASSERT_EQ(S_OK, m_object->addRMUToSharedFolderACL(u"Docs", docsPath.c_str(), NEB_PWS_EShareRights_READ_WRITE, 0));
  ASSERT_EQ(S_OK, m_object->addRMUToSharedFolderACL(u"Gone", gonePath.c_str(), NEB_PWS_EShareRights_READ_ONLY, 0));
  ASSERT_EQ(S_OK, m_object->addRMUToSharedPrinterACL(u"LaserJet"));
  ASSERT_EQ(S_OK, m_object->removeSharedPrinter(u"Laser", u"LaserJet")) << "an unshared printer keeps its list";
  std::filesystem::remove_all(gone); // a shared folder deleted meanwhile holds nothing

  // Lists in a fixed order each place that still names the uid: the access and default lists of
  // the folder tree, the shares, then the printer. An empty string means that nothing is left, and
  // a failure shows by name what is.
  auto entriesOf = [&](uid_t uid) {
    std::string text;
    for (const auto &p : {docs, docs / "sub", docs / "sub" / "deep.txt"}) {
      if (namedUsers(p).count(uid))
        text += p.filename().string() + " ";
      if (namedUsers(p, ACL_TYPE_DEFAULT).count(uid))
        text += p.filename().string() + "(default) ";
    }
    std::vector<win32::shares::ShareRecord> shares;
    win32::shares::enumShares(shares);
    for (const auto &share : shares)
      for (const auto &entry : share.access.entries)
        if (entry.trustee == "user:" + std::to_string(uid))
          text += "share " + share.name + " ";
    win32::shares::PrinterRecord printer;
    win32::shares::getPrinter("LaserJet", printer);
    for (const auto &entry : printer.access.entries)
      if (entry.trustee == "user:" + std::to_string(uid))
        text += "printer ";
    return text;
  };
  // Taken before the removal, so the empty result later has something to be compared with.
  // "deep.txt" has no "(default)" because it is a plain file, and the printer still appears
  // although it is no longer shared.
  ASSERT_EQ("docs docs(default) sub sub(default) deep.txt share Docs share Gone printer ", entriesOf(account));

  // An entry that cannot be taken out keeps the account, with every entry that names it.
  const std::filesystem::path blocker = m_home.machineDir() / "shares" / "docs.share.new";
  std::filesystem::create_directories(blocker);
  EXPECT_EQ(HRESULT(0x80040C28), m_object->removeRMU());
  EXPECT_EQ(account, accountUid()) << "the account stays";
  EXPECT_NE(std::string::npos, entriesOf(account).find("share Docs")) << entriesOf(account);
  // Removes only an empty folder, which this is. With it gone the share's record can be written
  // again and the next removal can finish.
  std::filesystem::remove(blocker);

  ASSERT_EQ(S_OK, m_object->removeRMU());
  EXPECT_EQ("", entriesOf(account));
  EXPECT_EQ("", accountLines(m_accounts.path(), CMarvaneUser::kAccountName, account));

  // The next system account receives the same uid and, with it, nothing.
  ASSERT_EQ(DWORD(ERROR_SUCCESS), win32::account::add("nextsystemuser", "next"));
  bool found = false;
  uid_t next = 0;
  // The call's result says whether the search worked, and "found" whether the account exists. The
  // left side of && is evaluated first, so "found" has been written by the time it is read.
  ASSERT_TRUE(win32::account::find("nextsystemuser", found, next) && found);
  // This is the condition the whole test rests on: with a different uid, finding no entries for
  // the new account would show nothing about leftovers.
  EXPECT_EQ(account, next) << "the uid is handed on, which is what makes leftovers dangerous";
  EXPECT_EQ("", entriesOf(next));
}

// What the print server says of a queue's users: "allowed: a b", "denied: a", or "all".
std::string cupsUsers(const std::string &socket, const std::string &queue) {
  std::string output;
  // The tool's error output is joined to its normal output, so when no user list is found the
  // returned text tells why. The socket path is quoted for the shell but the queue name is not, so
  // it must be a plain word.
  if (FILE *tool = popen(("lpstat -h '" + socket + "' -l -p " + queue + " 2>&1").c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, tool))
      output += buffer;
    pclose(tool);
  }
  std::istringstream lines(output);
  std::string line, heading, names;
  // A heading is indented by one tab and the names below it by two. Names are collected after a
  // heading until the first line without two tabs, and substr(2) drops those tabs.
  while (std::getline(lines, line)) {
    if (line == "\tUsers allowed:" || line == "\tUsers denied:") {
      heading = line == "\tUsers allowed:" ? "allowed:" : "denied:";
    } else if (!heading.empty() && line.rfind("\t\t", 0) == 0) {
      names += " " + line.substr(2);
    } else if (!heading.empty()) {
      break;
    }
  }
  if (heading.empty())
    return output;
  // The names are joined with a space in front of each, which is why the comparisons have one. An
  // allowed list of "(all)" and a refused list of "(none)" both mean an open queue and are
  // reported as "all".
  return names == " (all)" || (heading == "denied:" && names == " (none)") ? "all" : heading + names;
}

// True means that the print server accepted the job, not that anything was printed. The user is
// only a name sent along with the job, so it needs no account. The job goes to the queue "Capture"
// whatever the test has shared.
bool printAs(const std::string &socket, const std::string &user, const std::string &file) {
  return system(("lp -h '" + socket + "' -U " + user + " -d Capture '" + file + "' >/dev/null 2>&1").c_str()) == 0;
}

// The printer's access list decides whom the print server lets print beside the queue's own
// allowed users: the accounts it names, the peer account only while it holds an entry, everyone
// for an "everyone" entry, and no one else for an empty list. A printer never given a list is
// shared with the peer account alone.
TEST_F(PwsCore, APrintersListBecomesThePrintServersUsers) {
  if (!canMakeAccounts())
    GTEST_SKIP() << "useradd needs root, also on an account root of the test's own";
  testsupport::CupsServer cups;
  std::string why;
  if (!cups.start(why))
    GTEST_SKIP() << why;
  ASSERT_EQ(S_OK, m_object->createRMU());
  ASSERT_EQ(DWORD(ERROR_SUCCESS), win32::account::add("alice", "a local user"));
  bool found = false;
  uid_t alice = 0;
  ASSERT_TRUE(win32::account::find("alice", found, alice) && found);
  const std::string peerAccount = CMarvaneUser::kAccountName;
  testsupport::TempDir documents;
  const std::string page = (documents.path() / "page.txt").string();
  std::ofstream(page) << "a page";
  // Changes the record in the store and nothing else, so the print server does not hear of it. A
  // service call that sends the list must follow before the queue's users are checked.
  auto setList = [&](std::vector<win32::shares::AccessEntry> entries) {
    win32::shares::PrinterRecord printer;
    ASSERT_EQ(DWORD(ERROR_SUCCESS), win32::shares::getPrinter("Capture", printer));
    printer.access.present = true;
    printer.access.entries = std::move(entries);
    ASSERT_EQ(DWORD(ERROR_SUCCESS), win32::shares::setPrinter(printer));
  };
  const std::string aliceTrustee = "user:" + std::to_string(alice);
  // Gives the queue an allowed user of its own. "daemon" must then appear beside the share's
  // accounts in each narrower list below, and be the only one left when the share admits no one.
  ASSERT_TRUE(cups.setUsers("Capture", "allow:daemon"));

  ASSERT_EQ(S_OK, m_object->sharePrinter(u"Capture", u"Capture"));
  EXPECT_EQ("allowed: " + peerAccount + " daemon", cupsUsers(cups.socketPath(), "Capture"))
      << "shared, never given a list";
  EXPECT_TRUE(printAs(cups.socketPath(), peerAccount, page)) << cups.logTail();
  EXPECT_FALSE(printAs(cups.socketPath(), "alice", page));

  // The list names alice (as the user set it up) and then the peer account is added and taken out.
  setList({{aliceTrustee, 0x20008}, {"user:4000000", 0x20008}, {"user:0", 0x20000} /* no right to print */});
  ASSERT_EQ(S_OK, m_object->addRMUToSharedPrinterACL(u"Capture"));
  // Of the three entries set by hand only alice's reaches the server. The uid 4000000 has no
  // account, and the entry for uid 0 has the mask 0x20000, which lacks the bit 0x8 that 0x20008
  // has.
  EXPECT_EQ("allowed: " + peerAccount + " alice daemon", cupsUsers(cups.socketPath(), "Capture"))
      << "accounts unknown to the machine and entries without the right to print are left out";
  EXPECT_TRUE(printAs(cups.socketPath(), "alice", page)) << cups.logTail();
  ASSERT_EQ(S_OK, m_object->removeRMUFromSharedPrinterACL(u"Capture"));
  EXPECT_EQ("allowed: alice daemon", cupsUsers(cups.socketPath(), "Capture"));
  EXPECT_FALSE(printAs(cups.socketPath(), peerAccount, page)) << "the list no longer allows peers";

  // Everyone, then no one.
  setList({{"everyone", 0x20008}});
  // The peer account now has an entry beside "everyone", and the wider one decides: the queue is
  // opened to all, including users whom its own list would not let in.
  ASSERT_EQ(S_OK, m_object->addRMUToSharedPrinterACL(u"Capture"));
  EXPECT_EQ("all", cupsUsers(cups.socketPath(), "Capture"));
  setList({});
  // The peer account has no entry to remove here. The call still answers success and sends the
  // list to the server again, which is how the empty list from setList takes effect.
  ASSERT_EQ(S_OK, m_object->removeRMUFromSharedPrinterACL(u"Capture"));
  EXPECT_EQ("allowed: daemon", cupsUsers(cups.socketPath(), "Capture")) << "the queue's own users alone";
  EXPECT_FALSE(printAs(cups.socketPath(), peerAccount, page));
  EXPECT_FALSE(printAs(cups.socketPath(), "alice", page));
  EXPECT_TRUE(printAs(cups.socketPath(), "daemon", page)) << cups.logTail();

  // Unshared, the queue has its own list again and leaves the network; the access list stays for
  // next time.
  ASSERT_EQ(S_OK, m_object->removeSharedPrinter(u"Capture", u"Capture"));
  EXPECT_EQ("allowed: daemon", cupsUsers(cups.socketPath(), "Capture"));
  // The record is changed while the queue is not shared, so the server learns of it only from
  // sharePrinter. The peer account is not added by sharing again, because a list now exists and
  // does not name it.
  setList({{aliceTrustee, 0x20008}});
  ASSERT_EQ(S_OK, m_object->sharePrinter(u"Capture", u"Capture"));
  EXPECT_EQ("allowed: alice daemon", cupsUsers(cups.socketPath(), "Capture")) << "shared again with the list it has";
}

// A queue's own user list (its administrator's) stays in force beside the share's while it is
// shared, and is what the queue has again once the share goes, whatever the list was.
TEST_F(PwsCore, AQueuesOwnUserListStaysWhileSharedAndComesBackAfter) {
  testsupport::CupsServer cups;
  std::string why;
  if (!startPrintServer(cups, why))
    GTEST_SKIP() << why;
  // No account is created in this test: the print server decides by the name alone, so the peer
  // account's name and "someoneelse" work without one.
  const std::string peer = CMarvaneUser::kAccountName, page = pageToPrint();
  struct Case {
    const char *own;        // the administrator's list, as lpadmin takes it
    const char *before;     // as the server tells it
    bool everyone;          // the share's access list lets everyone print
    std::string whileShared;
    // May point into "peer", which therefore has to outlive the table.
    const char *admitted;   // a user the queue must take while shared
    const char *refused;    // and one it must refuse (null: open to everyone)
  } const cases[] = {
      {"allow:root", "allowed: root", false, "allowed: " + peer + " root", "root", "someoneelse"},
      {"allow:root,daemon", "allowed: daemon root", false, "allowed: " + peer + " daemon root", "daemon", "someoneelse"},
      {"deny:bob", "denied: bob", false, "denied: bob", peer.c_str(), "bob"},
      {"deny:bob", "denied: bob", true, "denied: bob", "someoneelse", "bob"},
      {"allow:all", "all", false, "all", "root", nullptr},
      {"allow:all", "all", true, "all", peer.c_str(), nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.own) + (c.everyone ? " shared with everyone" : ""));
    ASSERT_TRUE(cups.setUsers("Capture", c.own));
    ASSERT_EQ(c.before, cups.users("Capture"));
    win32::shares::PrinterRecord printer;
    win32::shares::getPrinter("Capture", printer);
    // Without a list of its own the share admits the peer account alone; with one it admits
    // whoever the list names, here everyone. For "deny:bob" both give "denied: bob", as bob is
    // never named by the share and so stays refused.
    printer.access.present = c.everyone;
    printer.access.entries.clear();
    if (c.everyone)
      printer.access.entries.push_back({"everyone", 0x20008});
    ASSERT_EQ(DWORD(ERROR_SUCCESS), win32::shares::setPrinter(printer));

    ASSERT_EQ(S_OK, m_object->sharePrinter(u"Capture", u"Capture"));
    EXPECT_EQ(c.whileShared, cups.users("Capture"));
    EXPECT_TRUE(printAs(cups.socketPath(), c.admitted, page)) << cups.logTail();
    // An open queue has no user to refuse, so its rows carry a null pointer and skip this half.
    if (c.refused) {
      EXPECT_FALSE(printAs(cups.socketPath(), c.refused, page));
    }
    ASSERT_EQ(S_OK, m_object->removeSharedPrinter(u"Capture", u"Capture"));
    EXPECT_EQ(c.before, cups.users("Capture")) << "the queue's own list, as it was";
  }
}

// The lists a shared queue is given, from the share's accounts and the queue's own lists: a
// queue that refused some users, or none (no lists of its own), keeps refusing only them (less
// the share's accounts), and the peer account while the share does not admit it.
TEST(PwsPrinterUsers, TheSharesAccountsJoinTheQueuesOwnAllowedUsersAndLeaveItsRefusedOnesRefused) {
  using List = CCupsPrinters::UserList;
  const std::string peer = CMarvaneUser::kAccountName;
  // Four queues to combine with the share's accounts: one with no lists, one with an allowed list,
  // one with a refused list, and one whose refused list names the peer account.
  win32::shares::QueueUsers none, allowed, denied, deniedPeer;
  allowed.allowed = {"root"};
  denied.denied = {"bob", "eve"};
  deniedPeer.denied = {peer};
  struct Case {
    std::vector<std::string> admitted;
    // A reference to one of the four lists above, so those must stay unchanged and alive while the
    // table is in use.
    const win32::shares::QueueUsers &own;
    // The flag tells which kind of list the names form: true for refused users, false for allowed
    // ones. {true, {}} refuses no one, and {false, {"all"}} lets everyone in.
    List shared, restored;
  } const cases[] = {
      {{peer}, none, {true, {}}, {false, {"all"}}},
      {{"all"}, none, {false, {"all"}}, {false, {"all"}}},
      {{}, none, {true, {peer}}, {false, {"all"}}},
      {{"alice"}, none, {true, {peer}}, {false, {"all"}}},
      {{peer, "root"}, allowed, {false, {peer, "root"}}, {false, {"root"}}},
      {{}, allowed, {false, {"root"}}, {false, {"root"}}},
      {{"all"}, allowed, {false, {"all"}}, {false, {"root"}}},
      {{"bob", peer}, denied, {true, {"eve"}}, {true, {"bob", "eve"}}},
      {{"alice"}, denied, {true, {"bob", "eve", peer}}, {true, {"bob", "eve"}}},
      {{peer}, deniedPeer, {true, {}}, {true, {peer}}},
      {{"all"}, denied, {true, {"bob", "eve"}}, {true, {"bob", "eve"}}},
  };
  for (const Case &c : cases) {
    // With "bob" and "eve" refused, admitting "bob" and the peer account leaves {"eve"}. Admitting
    // only "alice" leaves both refused and adds the peer account, which the share does not admit.
    // Admitting "all" lifts no refusal made by name. The number printed on a failure is the row,
    // counted from 0.
    EXPECT_TRUE(c.shared == CCupsPrinters::sharedUsers(c.admitted, c.own)) << &c - cases;
    EXPECT_TRUE(c.restored == CCupsPrinters::ownUsers(c.own)) << &c - cases;
  }
}

// A queue whose administrator refused only some users stays open to everyone else while it is
// shared: its other local users and the peer account print, the refused user does not; the
// share's accounts leave its refused list while shared; unshared, the list is as it was.
TEST_F(PwsCore, AQueueThatRefusedSomeUsersRefusesOnlyThemWhileShared) {
  testsupport::CupsServer cups;
  std::string why;
  if (!startPrintServer(cups, why))
    GTEST_SKIP() << why;
  const std::string peer = CMarvaneUser::kAccountName, page = pageToPrint();

  ASSERT_TRUE(cups.setUsers("Capture", "deny:guest"));
  ASSERT_EQ(S_OK, m_object->sharePrinter(u"Capture", u"Capture"));
  EXPECT_EQ("denied: guest", cups.users("Capture"));
  // Neither "daemon" nor "alice" is named in any list here; they must get in simply because they
  // are not refused.
  for (const std::string &user : {std::string("daemon"), std::string("alice"), peer})
    EXPECT_TRUE(printAs(cups.socketPath(), user, page)) << user << "\n" << cups.logTail();
  EXPECT_FALSE(printAs(cups.socketPath(), "guest", page));
  ASSERT_EQ(S_OK, m_object->removeSharedPrinter(u"Capture", u"Capture"));
  EXPECT_EQ("denied: guest", cups.users("Capture"));

  // A refused list that names the peer account lets it print only while shared.
  ASSERT_TRUE(cups.setUsers("Capture", "deny:guest," + peer));
  // The list is read back from the server instead of being written out here, so the comparison
  // after unsharing does not depend on the order in which the server names the users.
  const std::string before = cups.users("Capture");
  ASSERT_EQ(S_OK, m_object->sharePrinter(u"Capture", u"Capture"));
  EXPECT_EQ("denied: guest", cups.users("Capture"));
  EXPECT_TRUE(printAs(cups.socketPath(), peer, page)) << cups.logTail();
  ASSERT_EQ(S_OK, m_object->removeSharedPrinter(u"Capture", u"Capture"));
  EXPECT_EQ(before, cups.users("Capture"));
  EXPECT_FALSE(printAs(cups.socketPath(), peer, page));
}

// Lists kept in a printer's record that hold a name the print server would not take (the record
// is root's file: disk damage, a hand edit) are not given back on unsharing: the queue leaves
// the network with the lists the server has, less the share's accounts, and the service's log
// names the record. A record the server can take is given back exactly.
TEST_F(PwsCore, KeptUserListsWithANameThePrintServerWouldNotTakeAreNotGivenBack) {
  testsupport::CupsServer cups;
  std::string why;
  if (!startPrintServer(cups, why))
    GTEST_SKIP() << why;
  testsupport::TempDir logs;
  const std::filesystem::path log = logs.path() / "service.log";
  // The service's messages go to a file of this test's own, so the text added by each removal can
  // be cut out and searched.
  ASSERT_EQ(0, LUM_CError::m_pcErrorHandlerGlb->openLogFile(LUM_CString(log.c_str()), _T("test"), 0, 0, 0, 0));
  struct Case {
    const char *what;
    const char *own; // the queue's lists, as lpadmin takes them
    // Names written over the record's saved lists once the share is made. Some literals in the
    // table are split in two because a "b" right after a hex escape would be read as one more hex
    // digit.
    std::vector<std::string> kept, keptDenied; // what the record holds by the time the share goes
    // What the server must show after unsharing. An empty string marks the one row whose lists are
    // given back. The two long names show the limit: 255 bytes are accepted and 256 are not.
    std::string after;
  } const cases[] = {
      {"300 bytes", "allow:root", {"root", std::string(300, 'u')}, {}, "allowed: root"},
      {"not UTF-8", "allow:root", {"root", "b\xff\xfe" "b"}, {}, "allowed: root"},
      {"half a character", "allow:root", {"root", "zo\xc3"}, {}, "allowed: root"},
      {"a character written long", "allow:root", {"root", "a\xc0\xaf" "b"}, {}, "allowed: root"},
      {"a control character", "allow:root", {"root", "ro\x01ot"}, {}, "allowed: root"},
      {"a C1 control character", "allow:root", {"root", "ro\xc2\x85ot"}, {}, "allowed: root"},
      {"an empty name", "allow:root", {"root", ""}, {}, "allowed: root"},
      {"in the refused list", "deny:guest", {}, {"guest", "gu\x01est"}, "denied: guest"},
      {"in a queue that had no lists", "allow:all", {"all", std::string(256, 'u')}, {}, "all"},
      {"well-formed", "allow:root", {"daemon", "root", std::string(255, 'u')}, {}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(cups.setUsers("Capture", c.own));
    ASSERT_EQ(S_OK, m_object->sharePrinter(u"Capture", u"Capture"));
    win32::shares::PrinterRecord printer;
    ASSERT_EQ(DWORD(ERROR_SUCCESS), win32::shares::getPrinter("Capture", printer));
    // The lists are swapped only after sharing, since sharePrinter itself saves the queue's lists
    // in the record and removeSharedPrinter is what reads them back.
    printer.queueUsers.allowed = c.kept;
    printer.queueUsers.denied = c.keptDenied;
    ASSERT_EQ(DWORD(ERROR_SUCCESS), win32::shares::setPrinter(printer));
    // Remembers how long the log was, so that only what this one removal writes is searched and
    // not the messages of earlier rows.
    const size_t logged = readFile(log).size();

    ASSERT_EQ(S_OK, m_object->removeSharedPrinter(u"Capture", u"Capture"));
    const std::string said = readFile(log).substr(logged);
    if (c.after.empty()) {
      // The server had only "root" for this queue, so "daemon" and the long name can have come
      // from nowhere but the record. Nothing may be logged about the printer in this case.
      EXPECT_EQ("allowed: daemon root " + std::string(255, 'u'), cups.users("Capture")) << "given back exactly";
      EXPECT_EQ(said.find("Capture"), std::string::npos) << said;
      continue;
    }
    EXPECT_EQ(c.after, cups.users("Capture"));
    EXPECT_NE(said.find("The record of the printer \"Capture\" (" + m_home.machineDir().string() + "/printers/Capture.printer)"),
              std::string::npos)
        << said;
  }
  // Closed before the temporary folder that holds the log is removed at the end of the test.
  LUM_CError::m_pcErrorHandlerGlb->closeLogFile();

  // Nor are they sent when the service, starting, shares the queue again: it stays as it is.
  ASSERT_TRUE(cups.setUsers("Capture", "allow:root"));
  ASSERT_EQ(S_OK, m_object->sharePrinter(u"Capture", u"Capture"));
  const std::string shared = cups.users("Capture");
  win32::shares::PrinterRecord printer;
  ASSERT_EQ(DWORD(ERROR_SUCCESS), win32::shares::getPrinter("Capture", printer));
  printer.queueUsers.allowed = {"root", "ro\x01ot"};
  ASSERT_EQ(DWORD(ERROR_SUCCESS), win32::shares::setPrinter(printer));
  // The queue is set to a list that neither the record nor the share would produce. If bringInLine
  // sent anything for this queue, "daemon" would no longer be the only allowed user.
  ASSERT_TRUE(cups.setUsers("Capture", "allow:daemon"));
  std::string reported;
  CPrinterSharing::bringInLine([&](const std::string &text) { reported += text + "\n"; });
  EXPECT_EQ("allowed: daemon", cups.users("Capture")) << "shared before as " << shared;
  EXPECT_NE(reported.find("The record of the printer \"Capture\""), std::string::npos) << reported;
}

namespace {

// A printer's record as the share store has it.
win32::shares::PrinterRecord recordOf(const std::string &printer) {
  // The result of getPrinter is not looked at: for a printer without a record the tests read the
  // fields as they are then, and expect "shared" to be false.
  win32::shares::PrinterRecord record;
  win32::shares::getPrinter(printer, record);
  return record;
}

// What the print server says of the queue in one answer: "shared" or "not shared", then its
// users as CupsServer::users() names them ("not shared, allowed: a b"); the error when it does
// not answer.
std::string queueState(const testsupport::CupsServer &cups, const std::string &queue) {
  // Connects straight to the test server's socket, so the answer does not depend on which server
  // the CUPS library would choose for this thread. It gives up after 30000 milliseconds.
  http_t *http = httpConnect2(cups.socketPath().c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000,
                              nullptr);
  if (http == nullptr)
    return std::string("no connection: ") + cupsLastErrorString();
  ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s", queue.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  static const char *const wanted[] = {"printer-is-shared", "requesting-user-name-allowed",
                                       "requesting-user-name-denied"};
  // The count 3 has to match the number of names in "wanted"; the indexes 1 and 2 are used again
  // below to pick the two user lists from the answer.
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
  // cupsDoRequest frees the request whether it works or not, so only the response is deleted here.
  ipp_t *response = cupsDoRequest(http, request, "/");
  std::string text;
  // The IPP status codes up to this one are the successful ones, some with remarks; everything
  // above it is an error.
  if (response == nullptr || ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE) {
    text = std::string("no answer: ") + cupsLastErrorString();
  } else {
    ipp_attribute_t *shared = ippFindAttribute(response, "printer-is-shared", IPP_TAG_BOOLEAN);
    text = shared != nullptr && ippGetBoolean(shared, 0) ? "shared, " : "not shared, ";
    // Joins the values with a space before each, so a list with the single word "none" comes back
    // as " none". A missing attribute gives an empty string.
    const auto names = [&](const char *attribute) {
      std::string list;
      ipp_attribute_t *found = ippFindAttribute(response, attribute, IPP_TAG_NAME);
      for (int i = 0; found != nullptr && i < ippGetCount(found); ++i)
        list += std::string(" ") + ippGetString(found, i, nullptr);
      return list;
    };
    const std::string allowed = names(wanted[1]), denied = names(wanted[2]);
    // A refused list that names someone is reported first, then an allowed list that is not "all";
    // otherwise the queue is open. An allowed list of "root" on an unshared queue gives "not
    // shared, allowed: root".
    text += !denied.empty() && denied != " none"   ? "denied:" + denied
            : !allowed.empty() && allowed != " all" ? "allowed:" + allowed
                                                    : "all";
  }
  ippDelete(response);
  httpClose(http);
  return text;
}

} // namespace

// The share stopped at each of its steps in turn (its process killed as it is about to make
// the step, or the step failing): a queue the print server shares has a record that names it at
// every moment; after the next start the queue is either shared with its record done or not
// shared with its own list back, and removing the share answers success with the queue no
// longer shared. The steps are the share's questions and changes sent to the print server and
// each write of the record (the new file opened, written, flushed, renamed).
TEST_F(PwsCore, AShareStoppedAtAnyStepIsDoneOrTakenBackByTheNextStart) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the system calls are stopped through the x86-64 registers";
#else
  testsupport::CupsServer cups;
  std::string why;
  if (!startPrintServer(cups, why))
    GTEST_SKIP() << why;
  const std::string own = "not shared, allowed: root",
                    shared = "shared, allowed: " + std::string(CMarvaneUser::kAccountName) + " root";
  const std::string printers = (m_home.machineDir() / "printers").string();
  // Picks the system calls that count as steps: those on files below the printers' record folder
  // and those on the print server's socket. Other calls of the process are not numbered, so the
  // step numbers follow the share's own work.
  const auto watched = [&](const std::string &path) {
    return path.rfind(printers, 0) == 0 || path == cups.socketPath();
  };
  for (const testsupport::Stop stop : {testsupport::Stop::kKill, testsupport::Stop::kFail}) {
    // stopAt counts from 1 and grows by one step each round. publishedPending counts the kills
    // that left the queue shared on the server while its record was still marked pending.
    int stopAt = 1, publishedPending = 0;
    for (;; ++stopAt) {
      SCOPED_TRACE(std::string(stop == testsupport::Stop::kKill ? "killed" : "failing") + " at step " +
                   std::to_string(stopAt));
      // Each round starts from the same state, with no record and an unshared queue that allows
      // "root", so what is found afterwards comes from this round's stop alone.
      std::filesystem::remove_all(printers);
      ASSERT_TRUE(cups.setShared("Capture", false, "allow:root"));
      bool reached = false;
      std::string said;
      // The share runs in a child process that is traced. "reached" tells whether the child got as
      // far as step stopAt, and "said" is the text it returned, the result code in decimal, so "0"
      // means success. A negative result means that tracing is not possible here.
      const int traced = testsupport::traceStopped(
          watched, stopAt, stop,
          [&] {
            cupsSetServer(nullptr); // a connection of its own, never the parent's
            return std::to_string(m_object->sharePrinter(u"Capture", u"Capture"));
          },
          reached, said);
      if (traced < 0)
        GTEST_SKIP() << "this machine does not let a test trace its own child";
      const std::string left = queueState(cups, "Capture");
      const win32::shares::PrinterRecord record = recordOf("Capture");
      // Either the child had fewer steps than stopAt and ran to its end, or the step that failed
      // was one the share can do without. In both cases the share must be complete: published,
      // recorded and no longer pending.
      if (!reached || said == "0") {
        EXPECT_EQ("0", said) << "unstopped, or past a failed flush of the folder, the share is made";
        EXPECT_EQ(shared, left);
        EXPECT_TRUE(record.shared && !record.pending);
      } else if (stop == testsupport::Stop::kFail) {
        EXPECT_EQ(std::to_string(NEB_PWS_E_FAILED), said);
        EXPECT_EQ(own, left) << "a share that failed is not left published";
        EXPECT_FALSE(record.shared) << "nor recorded";
      } else {
        // A killed process cannot tidy up, so the queue may be in either of two states but in no
        // mixture of them. If it is published, a record must already exist; that is why the record
        // is written before the queue is published.
        EXPECT_TRUE(left == own || left == shared) << left;
        EXPECT_TRUE(left == own || record.shared) << "a queue the print server shares has its record";
        publishedPending += left == shared && record.pending;
      }
      // The first step number that is not reached ends the loop, so stopAt is then one more than
      // the number of steps. A final value of at least 12 thus means that at least 11 steps were
      // stopped.
      if (!reached)
        break;

      // The service starts again.
      std::string reported;
      // Called in the test's own process, which the stop did not touch, to do what the service
      // does at its start. It must either finish the share or take it back.
      CPrinterSharing::bringInLine([&](const std::string &text) { reported += text + "\n"; });
      const std::string started = queueState(cups, "Capture");
      EXPECT_TRUE(started == own || started == shared) << started;
      // The record and the server must agree again whichever way it went. The removal after this
      // must answer success in both cases, also when there is nothing left to unshare.
      EXPECT_EQ(started == shared, recordOf("Capture").shared) << reported;
      EXPECT_FALSE(recordOf("Capture").pending);
      EXPECT_EQ(S_OK, m_object->removeSharedPrinter(u"Capture", u"Capture"));
      EXPECT_EQ(own, queueState(cups, "Capture"));
      EXPECT_FALSE(recordOf("Capture").shared);
    }
    // Asked twice, the record written twice, the queue published once: each was stopped.
    EXPECT_GE(stopAt, 12);
    if (stop == testsupport::Stop::kKill) {
      EXPECT_GT(publishedPending, 0) << "killed between publishing and recording the share done";
    }
  }
#endif
}

// A queue shared to the peer account that no record calls shared (a share an earlier version of
// the service stopped halfway) leaves the network when the service starts, its allowed list
// without the account; removing its share does the same. An administrator's own shared queue
// stays shared.
TEST_F(PwsCore, AQueueSharedToThePeerAccountWithoutARecordIsTakenBack) {
  testsupport::CupsServer cups;
  std::string why;
  if (!startPrintServer(cups, why))
    GTEST_SKIP() << why;
  const std::string peer = CMarvaneUser::kAccountName;
  // The server state is made directly, without the service, so no record is written for "Capture".
  // The peer account in the allowed list is the only sign that the share was the service's.
  ASSERT_TRUE(cups.setShared("Capture", true, "allow:" + peer + ",root"));
  ASSERT_TRUE(cups.setShared("Failing", true, "allow:daemon," + peer));
  win32::shares::PrinterRecord unshared;
  unshared.name = "Failing";
  ASSERT_EQ(DWORD(ERROR_SUCCESS), win32::shares::setPrinter(unshared)) << "a record that calls it unshared";
  // Shared on the server too and without a record, but its list does not name the peer account, so
  // the service must leave it alone.
  ASSERT_TRUE(cups.setShared("Capture2", true, "allow:root"));

  std::string reported;
  CPrinterSharing::bringInLine([&](const std::string &text) { reported += text + "\n"; });
  EXPECT_EQ("not shared, allowed: root", queueState(cups, "Capture"));
  EXPECT_EQ("not shared, allowed: daemon", queueState(cups, "Failing"));
  EXPECT_EQ("shared, allowed: root", queueState(cups, "Capture2")) << "the administrator's own share";
  // The whole report is compared, so it also shows that "Capture2" is not mentioned and that each
  // of the other two is reported once.
  EXPECT_EQ(reported,
            "The printer \"Capture\" was shared to the peer account without a record: it is taken back\n"
            "The printer \"Failing\" was shared to the peer account without a record: it is taken back\n");

  // The same state is made once more, because removing the share has to recognise it without the
  // help of a service start.
  ASSERT_TRUE(cups.setShared("Capture", true, "allow:" + peer + ",root"));
  EXPECT_EQ(S_OK, m_object->removeSharedPrinter(u"Capture", u"Capture"));
  EXPECT_EQ("not shared, allowed: root", queueState(cups, "Capture"));
  // Success here means only that there is no share of the service's to remove; the queue itself
  // must stay published, as the next line checks.
  EXPECT_EQ(S_OK, m_object->removeSharedPrinter(u"Capture2", u"Capture2")) << "not the system's share";
  EXPECT_EQ("shared, allowed: root", queueState(cups, "Capture2"));
}

// While the print server refuses changes of its queues, removing a share does not answer
// success: the queue stays shared and its record says so; sharing another queue fails and leaves
// it unshared and unrecorded. Once the server takes changes again, removing the share answers
// success and the queue has its own list back.
TEST_F(PwsCore, RemovingAShareThePrintServerKeepsDoesNotAnswerSuccess) {
  testsupport::CupsServer cups;
  std::string why;
  if (!startPrintServer(cups, why))
    GTEST_SKIP() << why;
  const std::string shared = "shared, allowed: " + std::string(CMarvaneUser::kAccountName) + " root";
  ASSERT_TRUE(cups.setUsers("Capture", "allow:root"));
  ASSERT_TRUE(cups.setUsers("Capture2", "allow:root"));
  ASSERT_EQ(S_OK, m_object->sharePrinter(u"Capture", u"Capture"));
  ASSERT_EQ(shared, queueState(cups, "Capture"));

  // From here on the server still answers questions but takes no changes, so queueState can still
  // tell what the queue looks like.
  ASSERT_TRUE(cups.refuseChanges(true)) << cups.logTail();
  EXPECT_EQ(NEB_PWS_E_FAILED, m_object->removeSharedPrinter(u"Capture", u"Capture"));
  EXPECT_EQ(shared, queueState(cups, "Capture"));
  EXPECT_TRUE(recordOf("Capture").shared);
  // Here the refusal meets a share that is just being made: its record must not stay marked as
  // shared, or the record would claim something the server never did.
  EXPECT_EQ(NEB_PWS_E_FAILED, m_object->sharePrinter(u"Capture2", u"Capture2"));
  EXPECT_EQ("not shared, allowed: root", queueState(cups, "Capture2"));
  EXPECT_FALSE(recordOf("Capture2").shared);

  ASSERT_TRUE(cups.refuseChanges(false)) << cups.logTail();
  EXPECT_EQ(S_OK, m_object->removeSharedPrinter(u"Capture", u"Capture"));
  EXPECT_EQ("not shared, allowed: root", queueState(cups, "Capture"));
  EXPECT_FALSE(recordOf("Capture").shared);
}

// The queue's own lists are kept in the printer's record as the print server named them.
TEST_F(PwsCore, APrintersRecordKeepsTheQueuesOwnListsAndRefusesANameOfTwoLines) {
  win32::shares::PrinterRecord printer;
  printer.name = "Kept";
  printer.queueUsers.saved = true;
  // Names with a space, an "@" and an "=" are used because the record is a text file of key=value
  // lines, and they have to come back unchanged from it.
  printer.queueUsers.allowed = {"root", "a b", "@lpadmin"};
  printer.queueUsers.denied = {"x=y"};
  ASSERT_EQ(DWORD(ERROR_SUCCESS), win32::shares::setPrinter(printer));
  win32::shares::PrinterRecord read;
  ASSERT_EQ(DWORD(ERROR_SUCCESS), win32::shares::getPrinter("Kept", read));
  EXPECT_TRUE(read.queueUsers.saved);
  EXPECT_EQ(printer.queueUsers.allowed, read.queueUsers.allowed);
  EXPECT_EQ(printer.queueUsers.denied, read.queueUsers.denied);
  EXPECT_FALSE(read.pending);
  // Each name has a line of its own in the record, so one with a line break would be read back as
  // two lines. The whole record is refused, not just the name.
  printer.queueUsers.allowed.push_back("two\nlines");
  EXPECT_EQ(DWORD(ERROR_INVALID_PRINTER_NAME), win32::shares::setPrinter(printer));

  // A share recorded before the queue is published is pending until it is done; a record
  // written before shares were recorded so reads as done.
  printer.queueUsers.allowed.pop_back();
  // The two-line name has been taken out again just before, since the store would otherwise refuse
  // this record as well.
  printer.shared = printer.pending = true;
  ASSERT_EQ(DWORD(ERROR_SUCCESS), win32::shares::setPrinter(printer));
  EXPECT_TRUE(recordOf("Kept").pending);
  // Written by hand to leave out the line for "pending"; a reader that took a missing line as true
  // would treat a finished share as half done.
  std::ofstream(m_home.machineDir() / "printers" / "Older.printer")
      << "shared=1\nsharename=Older\nowner=0\nacl=0\nqueueusers=1\nqueueallowed=root\n";
  const win32::shares::PrinterRecord older = recordOf("Older");
  EXPECT_TRUE(older.shared);
  EXPECT_FALSE(older.pending);
  EXPECT_EQ(std::vector<std::string>{"root"}, older.queueUsers.allowed);
}

TEST_F(PwsCore, AShareMadeOutsideWithoutAListGetsEveryoneBesideTheAccount) {
  if (!canMakeAccounts())
    GTEST_SKIP() << "useradd needs root, also on an account root of the test's own";
  ASSERT_EQ(S_OK, m_object->createRMU());
  testsupport::TempDir folder;
  win32::shares::ShareRecord outside;
  outside.name = "Music";
  outside.path = folder.str();
  // The share goes directly into the store without an access list, as one made by another program
  // would. Such a share is open to everyone.
  ASSERT_EQ(ERROR_SUCCESS, win32::shares::addShare(outside));
  const std::u16string path = com::widen(folder.str());
  ASSERT_EQ(S_OK, m_object->addRMUToSharedFolderACL(u"Music", path.c_str(), NEB_PWS_EShareRights_READ_ONLY, 1));
  win32::shares::ShareRecord share;
  ASSERT_EQ(ERROR_SUCCESS, win32::shares::getShare("Music", share));
  // If the account's entry were the only one, the new list would shut out everybody who could
  // connect before. The list therefore starts with "everyone" at the mask 0x1F01FF, and the
  // account comes second.
  ASSERT_EQ(2u, share.access.entries.size());
  EXPECT_EQ("everyone", share.access.entries[0].trustee);
  EXPECT_EQ(0x1F01FFu, share.access.entries[0].mask);
  EXPECT_EQ("user:" + std::to_string(accountUid()), share.access.entries[1].trustee);

  EXPECT_EQ(comServiceFailure(3102),
            m_object->addRMUToSharedFolderACL(u"Unknown", path.c_str(), NEB_PWS_EShareRights_READ_ONLY, 0))
      << "a share that does not exist";
  EXPECT_EQ(0u, namedUsers(folder.path()).count(accountUid())) << "the folder's entry is taken back";
}

TEST_F(PwsCore, SharesAnswerTheirConflictsAndTheListLeavesOutHiddenShares) {
  testsupport::TempDir a, b;
  const std::u16string pathA = com::widen(a.str()), pathB = com::widen(b.str());
  win32::shares::PrinterRecord laser;
  laser.name = "LaserJet";
  ASSERT_EQ(ERROR_SUCCESS, win32::shares::setPrinter(laser));
  // Added through the store because the service itself refuses a name that ends in "$". The list
  // checked below must not contain it.
  win32::shares::ShareRecord hidden;
  hidden.name = "ADMIN$";
  hidden.path = "/";
  ASSERT_EQ(ERROR_SUCCESS, win32::shares::addShare(hidden));

  // The steps build on one another and must run in this order: the conflicts need the shares made
  // by the steps before them. 0x8004077B means the same share exists, 0x8004077C that the name is
  // taken by another path, 0x8004077D that the printer is shared under another name, and
  // 0x8004076C is the plain failure.
  const struct {
    const char *what;
    std::function<HRESULT()> call;
    HRESULT expected;
  } steps[] = {
      {"share", [&] { return m_object->shareFolder(u"Docs", pathA.c_str()); }, S_OK},
      {"same name, same path", [&] { return m_object->shareFolder(u"Docs", pathA.c_str()); }, HRESULT(0x8004077B)},
      {"same name in other case", [&] { return m_object->shareFolder(u"DOCS", pathA.c_str()); }, HRESULT(0x8004077B)},
      {"same name, other path", [&] { return m_object->shareFolder(u"Docs", pathB.c_str()); }, HRESULT(0x8004077C)},
      {"printer", [&] { return m_object->sharePrinter(u"Laser", u"LaserJet"); }, S_OK},
      {"printer again in other case", [&] { return m_object->sharePrinter(u"LASER", u"LaserJet"); }, HRESULT(0x8004077B)},
      {"printer under another name", [&] { return m_object->sharePrinter(u"Other", u"LaserJet"); }, HRESULT(0x8004077D)},
      {"unknown printer", [&] { return m_object->sharePrinter(u"Ink", u"InkJet"); }, HRESULT(0x8004076C)},
      {"unknown share removed", [&] { return m_object->removeSharedFolder(u"Nothing"); }, HRESULT(0x8004076C)},
  };
  for (const auto &step : steps)
    EXPECT_EQ(step.expected, step.call()) << step.what;

  // Starts at a number that is no valid count, so a call that leaves it unwritten is noticed.
  int count = -1;
  NEB_PWS_NetShareInfo *records = nullptr;
  ASSERT_EQ(S_OK, m_object->getNetworkShareList(&count, &records));
  ASSERT_EQ(2, count);
  EXPECT_EQ("Docs", com::narrow(records[0].m_wszShareName));
  EXPECT_EQ(a.str(), com::narrow(records[0].m_wszSharePath));
  EXPECT_EQ("Marvane Folder Share", com::narrow(records[0].m_wszShareComment));
  EXPECT_EQ(NEB_PWS_ENetShareType_FOLDER, records[0].m_eNetShareType);
  EXPECT_EQ("Laser", com::narrow(records[1].m_wszShareName)) << "the printer keeps its first share name";
  EXPECT_EQ("LaserJet", com::narrow(records[1].m_wszSharePath));
  EXPECT_EQ("", com::narrow(records[1].m_wszShareComment));
  EXPECT_EQ(NEB_PWS_ENetShareType_PRINTER, records[1].m_eNetShareType);
  // The list is freed with one call, and only after the last use of the names inside it.
  CoTaskMemFree(records);

  EXPECT_EQ(S_OK, m_object->removeSharedPrinter(u"Laser", u"LaserJet"));
  EXPECT_EQ(S_OK, m_object->removeSharedPrinter(u"Laser", u"LaserJet")) << "a printer that is not shared";
  // Removes the share that was made as "Docs": share names are compared without regard to case
  // here too.
  EXPECT_EQ(S_OK, m_object->removeSharedFolder(u"docs"));
  ASSERT_EQ(S_OK, m_object->getNetworkShareList(&count, &records));
  EXPECT_EQ(0, count);
  // An empty list is a null pointer with the count 0, so there is nothing to free.
  EXPECT_EQ(nullptr, records);
}

TEST_F(PwsCore, BadSharesNamesAndFoldersAreRefusedAndChangeNothing) {
  testsupport::TempDir folder;
  const std::u16string path = com::widen(folder.str());
  // A path to nothing and, below, a path to a plain file: only an existing folder can be shared.
  const std::u16string missing = com::widen((folder.path() / "missing").string());
  std::ofstream(folder.path() / "file") << "x";
  const std::u16string file = com::widen((folder.path() / "file").string());
  const std::u16string longName(81, u'n');
  const struct {
    const char16_t *name;
    const char16_t *path;
  } cases[] = {
      {u"x$", path.c_str()},      {u"", path.c_str()},    {longName.c_str(), path.c_str()},
      {u"a/b", path.c_str()},     {u"..", path.c_str()},  {u"Docs", missing.c_str()},
      {u"Docs", file.c_str()},    {u"Docs", u""},         {u"Docs\n", path.c_str()},
  };
  // Each row goes through the four calls that take a name and a path. They must all apply the same
  // check, as a name refused for sharing could otherwise still change access entries.
  for (const auto &c : cases) {
    std::string shown = com::narrow(c.name) + " " + com::narrow(c.path);
    EXPECT_EQ(NEB_PWS_E_BAD_ARGUMENT, m_object->shareFolder(c.name, c.path)) << shown;
    EXPECT_EQ(NEB_PWS_E_BAD_ARGUMENT,
              m_object->addRMUToSharedFolderACL(c.name, c.path, NEB_PWS_EShareRights_READ_ONLY, 0))
        << shown;
    EXPECT_EQ(NEB_PWS_E_BAD_ARGUMENT, m_object->removeRMUFromSharedFolderACL(c.name, c.path)) << shown;
    EXPECT_EQ(NEB_PWS_E_BAD_ARGUMENT, m_object->modifySharedFolderACL(c.name, c.path, NEB_PWS_EShareRights_READ_ONLY))
        << shown;
  }
  EXPECT_EQ(NEB_PWS_E_BAD_ARGUMENT, m_object->removeSharedFolder(u"x$"));
  EXPECT_EQ(NEB_PWS_E_BAD_ARGUMENT, m_object->sharePrinter(u"x$", u"LaserJet"));
  // Nothing may have been stored by the refused calls, and the good folder, which several rows
  // name, must have no entry on its access list.
  std::vector<win32::shares::ShareRecord> shares;
  ASSERT_EQ(ERROR_SUCCESS, win32::shares::enumShares(shares));
  EXPECT_TRUE(shares.empty());
  EXPECT_TRUE(namedUsers(folder.path()).empty());
}

// Names that Samba would read as another share, a section of its own or a setting, and folders
// whose paths it would read as other paths: refused before anything is written.
TEST_F(PwsCore, HostileShareNamesAndPathsReachNoConfigurationAndAnswerTheirCode) {
  testsupport::TempDir tree;
  // Linux allows percent signs, quotes, backslashes and even line breaks in folder names, so these
  // folders really exist. The refusals are then due to the name itself and not to a missing
  // folder.
  auto folderNamed = [&](const std::string &name) {
    std::filesystem::create_directories(tree.path() / name);
    return com::widen((tree.path() / name).string());
  };
  const std::u16string plain = folderNamed("plain");
  // Two answers are told apart. A name with a character such as "%", "/", ";", "=", a bracket or a
  // line break is a bad argument. A reserved section name, a name with a space at either end, and
  // a folder path that cannot be written down faithfully get the general failure code.
  const HRESULT failed = HRESULT(0x8004076C), badArgument = NEB_PWS_E_BAD_ARGUMENT;
  const struct {
    std::u16string name;
    std::u16string path;
    HRESULT expected;
  } cases[] = {
      {u"global", plain, failed},       {u"Homes", plain, failed},        {u"PRINTERS", plain, failed},
      {u" Docs", plain, failed},        {u"Docs ", plain, failed},        {u"[Docs]", plain, badArgument},
      {u"Docs]\n[global", plain, badArgument}, {u"Do%Ucs", plain, badArgument}, {u"Do/cs", plain, badArgument},
      {u"Docs\n", plain, badArgument},  {u"Do;cs", plain, badArgument},    {u"Do=cs", plain, badArgument},
      {u"Docs", folderNamed("per%Ucent"), failed},
      {u"Docs", folderNamed("back\\slash"), failed},
      {u"Docs", folderNamed("quo\"te"), failed},
      {u"Docs", folderNamed("trailing "), failed},
      {u"Docs", folderNamed("new\n[global]"), failed},
      {u"Docs", folderNamed("tab\there"), failed},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.expected, m_object->shareFolder(c.name.c_str(), c.path.c_str()))
        << com::narrow(c.name.c_str()) << " " << com::narrow(c.path.c_str());
  std::vector<win32::shares::ShareRecord> shares;
  ASSERT_EQ(ERROR_SUCCESS, win32::shares::enumShares(shares));
  EXPECT_TRUE(shares.empty());
  // The file must not exist at all, which is stricter than lacking the section: no refused call
  // got as far as writing the configuration.
  EXPECT_FALSE(std::filesystem::exists(sharesConfig())) << readFile(sharesConfig());

  // The counterpart to the table: the same folder with a plain name is accepted, so the refusals
  // above are not caused by the setup. The section must begin with the path on its first line.
  ASSERT_EQ(S_OK, m_object->shareFolder(u"Docs", plain.c_str())) << "a plain name and folder";
  EXPECT_NE(std::string::npos, readFile(sharesConfig()).find("[Docs]\n\tpath = " + com::narrow(plain.c_str()) + "\n"));
}

TEST_F(PwsCore, WithoutSambaAFolderShareAnswersTheFailureCodeAndNothingIsWritten) {
  // The setting is changed after SetUp has made the service object and must still take effect, so
  // the programs are looked for when a folder is shared.
  m_home.set("MARVANE_SAMBA_PROGRAMS", m_samba.empty());
  testsupport::TempDir folder;
  const std::u16string path = com::widen(folder.str());
  EXPECT_EQ(HRESULT(0x8004076C), m_object->shareFolder(u"Docs", path.c_str()));
  std::vector<win32::shares::ShareRecord> shares;
  ASSERT_EQ(ERROR_SUCCESS, win32::shares::enumShares(shares));
  EXPECT_TRUE(shares.empty());
  EXPECT_FALSE(std::filesystem::exists(sharesConfig()));
}

// The share's access list as Samba reads it: who may connect and who may write; no one while the
// list names no one.
TEST_F(PwsCore, TheSharesListBecomesSambasValidUsersAndWriteList) {
  if (!canMakeAccounts())
    GTEST_SKIP() << "useradd needs root, also on an account root of the test's own";
  ASSERT_EQ(S_OK, m_object->createRMU());
  testsupport::TempDir folder;
  const std::u16string path = com::widen(folder.str());
  // Cuts out the text from "[Docs]" up to the "# end" mark, so a test compares the section exactly
  // and not the rest of the file. "(none)" stands for a share that is not in the file.
  auto section = [&] {
    std::string text = readFile(sharesConfig());
    size_t start = text.find("[Docs]");
    return start == std::string::npos ? std::string("(none)") : text.substr(start, text.find("# end") - start);
  };
  const std::string head = "[Docs]\n\tpath = " + folder.str() +
                           "\n\tcomment = Marvane Folder Share\n\tbrowseable = yes\n\tguest ok = no\n";
  const std::string account = CMarvaneUser::kAccountName;

  ASSERT_EQ(S_OK, m_object->shareFolder(u"Docs", path.c_str()));
  // Samba reads an empty "valid users" as letting everyone connect. A list that names no one is
  // therefore written as "available = no", with no user line at all.
  EXPECT_EQ(head + "\tavailable = no\n", section());
  EXPECT_NE(std::string::npos,
            readFile(m_home.machineDir() / "samba" / "smb.conf").find("include = " + sharesConfig().string() + "\n"))
      << "the main configuration includes the service's";
  ASSERT_EQ(S_OK, m_object->addRMUToSharedFolderACL(u"Docs", path.c_str(), NEB_PWS_EShareRights_READ_ONLY, 0));
  EXPECT_EQ(head + "\tvalid users = " + account + "\n\tread only = yes\n", section());
  ASSERT_EQ(S_OK, m_object->modifySharedFolderACL(u"Docs", path.c_str(), NEB_PWS_EShareRights_READ_WRITE));
  // The share stays "read only = yes" for everyone, and "write list" makes the exception for the
  // accounts it names. Raising the right thus adds one line and leaves the others as they were.
  EXPECT_EQ(head + "\tvalid users = " + account + "\n\tread only = yes\n\twrite list = " + account + "\n", section());
  ASSERT_EQ(S_OK, m_object->removeRMU());
  EXPECT_EQ(head + "\tavailable = no\n", section()) << "the account goes from Samba before it goes";
  ASSERT_EQ(S_OK, m_object->removeSharedFolder(u"Docs"));
  EXPECT_EQ("(none)", section());
}

// Each service object holds a use of the shared routing manager and gives it back when it goes:
// the manager made after the last object has gone is a new one (it takes the tool paths of then).
TEST_F(PwsCore, TheRoutingManagerGoesWithTheLastServiceObject) {
  // The fixture's own object holds a use of the manager as well. It has to go first, or the
  // manager would outlive the objects made below.
  m_object->Release();
  m_object = nullptr;
  // The result of this call shows which manager answered: one made while the tool paths were empty
  // gives the code for missing tools.
  auto installNat = [](CComObject<NEB_PWS_CService> *object) { return object->installNAT(); };
  const HRESULT toolsMissing = HRESULT(0x80040779);

  NEB_PWS_CIPRoutingNatMgr::setToolPathsForTests("", "");
  CComObject<NEB_PWS_CService> *first = nullptr, *second = nullptr;
  ASSERT_EQ(S_OK, CComObject<NEB_PWS_CService>::CreateInstance(&first));
  first->AddRef();
  EXPECT_EQ(toolsMissing, installNat(first));
  // A stand-in for both tools: a manager made now finds them.
  NEB_PWS_CIPRoutingNatMgr::setToolPathsForTests("/bin/false", "/bin/false");
  // The paths have been changed by now, but the first object still holds the manager that was made
  // with the empty ones, so the second object must get that same manager and the old answer.
  ASSERT_EQ(S_OK, CComObject<NEB_PWS_CService>::CreateInstance(&second));
  second->AddRef();
  EXPECT_EQ(toolsMissing, installNat(second)) << "the manager is shared while an object holds it";
  first->Release();
  EXPECT_EQ(toolsMissing, installNat(second)) << "the other object's use keeps it";
  second->Release();

  CComObject<NEB_PWS_CService> *third = nullptr;
  ASSERT_EQ(S_OK, CComObject<NEB_PWS_CService>::CreateInstance(&third));
  third->AddRef();
  // Only the difference from the old code is checked. /bin/false exists but fails whenever it is
  // run, so installing does not succeed either; the error just has to be another one.
  EXPECT_NE(toolsMissing, installNat(third)) << "a new manager after the last object had gone";
  third->Release();
  // The paths belong to the class and not to an object, so they would stay in force for the tests
  // that run later in this process.
  NEB_PWS_CIPRoutingNatMgr::resetToolPathsForTests();
}

TEST_F(PwsCore, GuestOnlyLogOnIsTurnedOffAndBackOnlyWhenTheServiceTurnedItOff) {
  // Answers no value when the key or the entry is missing, which keeps "not set" apart from a
  // stored 0. Comparing with 0u therefore demands that the entry exists.
  auto forceGuest = []() -> std::optional<DWORD> {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Lsa", 0, KEY_READ, &key) != ERROR_SUCCESS)
      return std::nullopt;
    // The size goes in as the room available and comes out as the number of bytes read, so it must
    // be set before the query.
    DWORD value = 0, size = sizeof value, type = 0;
    LONG read = RegQueryValueExA(key, "forceguest", nullptr, &type, reinterpret_cast<BYTE *>(&value), &size);
    RegCloseKey(key);
    return read == ERROR_SUCCESS ? std::optional<DWORD>(value) : std::nullopt;
  };
  auto setForceGuest = [](DWORD value) {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Lsa", 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &key, nullptr);
    RegSetValueExA(key, "forceguest", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
    RegCloseKey(key);
  };
  // Reads what the service has noted about its own change. "(none)" means that the entry does not
  // exist, and an empty string that it exists with no text.
  auto state = []() -> std::string {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Marvane Networks\\Marvane\\CFS", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
      return "(none)";
    char value[64] = {};
    // One byte less than the buffer holds is offered. As the buffer starts as zeros, the text ends
    // in a zero even if the stored value has none.
    DWORD size = sizeof value - 1, type = 0;
    LONG read = RegQueryValueExA(key, "ForceGuestState", nullptr, &type, reinterpret_cast<BYTE *>(value), &size);
    RegCloseKey(key);
    return read == ERROR_SUCCESS ? std::string(value) : "(none)";
  };

  setForceGuest(0);
  EXPECT_EQ(S_OK, m_object->applySharedResourceConfig());
  EXPECT_EQ("(none)", state()) << "already off: nothing written";
  EXPECT_EQ(S_OK, m_object->restoreSharedResourceConfig());
  // The service's note decides, not the present value: without a note a restore must leave the 0
  // alone, because it was the machine's own setting.
  EXPECT_EQ(0u, forceGuest()) << "not turned on by a restore after nothing was changed";
  EXPECT_EQ("(none)", state());

  // From 1, applying gives 0 and the note "Disabled"; restoring gives 1 again and empties the
  // note. This part relies on the first half having left no note behind.
  setForceGuest(1);
  EXPECT_EQ(S_OK, m_object->applySharedResourceConfig());
  EXPECT_EQ(0u, forceGuest());
  EXPECT_EQ("Disabled", state());
  EXPECT_EQ(S_OK, m_object->restoreSharedResourceConfig());
  EXPECT_EQ(1u, forceGuest());
  // After the restore the note stays as an empty entry and is not deleted, so the expected answer
  // is "" and not "(none)".
  EXPECT_EQ("", state());
}

} // namespace
