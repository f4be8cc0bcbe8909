// The Instant Networks page over the middleware facade's real network store (in the test
// device's home), and the Groupware Replication and Conferencing pages over the outside
// services' fakes: what each lists, refuses and writes.
#include "OptionsTest.h"

#include "GuiTest.h"
#include "LUM_CApp.h"
#include "TempDir.h"
#include "ppInstantNetworkOptions.h"
#include "ppNISOptions.h"
#include "ppNORSOptions.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using optionstest::OptionsFixture;
using optionstest::itemText;
using optionstest::setText;
namespace fs = std::filesystem;

using guitest::ModalScript;
using guitest::pressButton;

namespace {

using N = CppInstantNetworkOptions;

// The properties dialog's fields.
enum { ID_PROFILE_NAME = 1003, ID_PROFILE_SSID = 1001 };
const int kFileName = 0x480; // the file dialog's name edit

// The result of GSI_narrow lives until the end of the full expression, so the std::string has
// copied the text before that temporary goes.
std::string narrow(const WCHAR *text) { return static_cast<LPCTSTR>(GSI_narrow(text)); }

// The facade as the client reaches it, with the real one behind it: instant networks count as
// supported (no privileged service runs here), the active network is the test's to choose, a
// network of a chosen name is refused when written, and the store's writes are recorded.
class NetworkTap : public NEB_VREN_IVREN {
public:
  // TapGSI::getVRENService sets this on each call. The forwarding methods dereference it without a
  // check, so the tap can be used only once that call has returned it.
  NEB_VREN_IVREN *real = nullptr;
  // A handle as save() returns it; -1 stands for no network, as it does where a handle is passed
  // in to start a listing or to create.
  int active = -1;
  std::string refusedName;
  // One entry per attempt, in call order, refused ones included. clearStore() and save() empty it,
  // so a test that saves in the middle loses what was recorded before.
  std::vector<std::string> writes;

  // The interface handed out belongs to the real facade, so calls made through a pointer obtained
  // here pass the tap by and are not recorded.
  STDMETHOD(QueryInterface)(REFIID iid, void **object) override { return real->QueryInterface(iid, object); }
  // The tap is a member of TapGSI and is not counted. The fixed answers mean that no number of
  // Release calls can destroy it.
  STDMETHOD_(ULONG, AddRef)() override { return 2; }
  STDMETHOD_(ULONG, Release)() override { return 1; }
  STDMETHOD(getTTL)(int *ttl) override { return real->getTTL(ttl); }
  STDMETHOD(setTTL)(int ttl) override { return real->setTTL(ttl); }
  STDMETHOD(shutdown)() override { return real->shutdown(); }
  STDMETHOD(preShutdownCleanup)() override { return real->preShutdownCleanup(); }
  STDMETHOD(getIPAddressList)(int *count, NEB_VREN_IPAddressInfo **entries) override {
    return real->getIPAddressList(count, entries);
  }
  STDMETHOD(getIPAddress)(WCHAR *address) override { return real->getIPAddress(address); }
  STDMETHOD(addRemotePeersFromList)() override { return real->addRemotePeersFromList(); }
  STDMETHOD(getTCPListenInfo)(char *result, int *requested, int *highest, int *port) override {
    return real->getTCPListenInfo(result, requested, highest, port);
  }
  STDMETHOD(checkInternetAvailability)() override { return real->checkInternetAvailability(); }
  STDMETHOD(generateWepKeyFromPhrase)(LPWSTR phrase, NEB_VREN_EKeyLength length, WCHAR *key) override {
    return real->generateWepKeyFromPhrase(phrase, length, key);
  }
  STDMETHOD(getInstantNetworksState)(NEB_VREN_TInstantNetworksState *state) override {
    // The real state is fetched first and one field replaced afterwards; the other way round the
    // call could overwrite the test's choice. A failed call is passed on with the state untouched.
    HRESULT result = real->getInstantNetworksState(state);
    if (SUCCEEDED(result))
      state->hCurrentAdhocNetwork = active;
    return result;
  }
  STDMETHOD(loadNetworksFromFile)(LPWSTR path) override { return real->loadNetworksFromFile(path); }
  STDMETHOD(getNextNetwork)(NEB_VREN_ENetworkStatus status, int current, int *next) override {
    return real->getNextNetwork(status, current, next);
  }
  STDMETHOD(getNetworkInfo)(int handle, NEB_VREN_TNetworkInfo *info, NEB_VREN_TParseResults *results) override {
    return real->getNetworkInfo(handle, info, results);
  }
  STDMETHOD(setNetworkInfo)(NEB_VREN_TNetworkInfo *info, int *handle, NEB_VREN_TParseResults *results) override {
    const std::string name = narrow(info->wcszFriendlyName);
    // Recorded before the call, because the real store writes the new handle into *handle and a
    // creation could then no longer be told from a change. A refused write is recorded too:
    // ARefusalStopsApply expects "create Second" in the list.
    writes.push_back((*handle == -1 ? "create " : "modify ") + name);
    // A refusal never reaches the store and leaves *handle as it was. An entry refused at creation
    // therefore still carries -1, and the next attempt is recorded as "create" again.
    return name == refusedName ? E_INVALIDARG : real->setNetworkInfo(info, handle, results);
  }
  STDMETHOD(deleteNetwork)(int handle) override {
    // The name has to be read while the network still exists. Pending networks are deleted without
    // a record, so the clean-up after an import does not show among the writes a test compares.
    NEB_VREN_TNetworkInfo info{};
    if (SUCCEEDED(real->getNetworkInfo(handle, &info, nullptr)) && info.eStatus == NEB_VREN_ENetworkStatus_PERMANENT)
      writes.push_back("delete " + narrow(info.wcszFriendlyName));
    return real->deleteNetwork(handle);
  }
  STDMETHOD(switchIntoInstantNetwork)(int handle) override { return real->switchIntoInstantNetwork(handle); }
  STDMETHOD(switchOutOfInstantNetwork)() override { return real->switchOutOfInstantNetwork(); }
  STDMETHOD(IsInstantNetworkSupported)(int *supported) override {
    *supported = 1;
    return S_OK;
  }
  STDMETHOD(IsInstantNetworkSupportEnabled)(int *enabled) override {
    *enabled = 1;
    return S_OK;
  }
  STDMETHOD(IsInstantNetworkUsingStaticIpMethod)(char *stat) override {
    return real->IsInstantNetworkUsingStaticIpMethod(stat);
  }
  STDMETHOD(commitNetworksToStore)() override {
    // The commit is recorded as an entry of its own, so a test sees whether Apply got to its end:
    // a stopped Apply has no "commit" in the list.
    writes.push_back("commit");
    return real->commitNetworksToStore();
  }
  STDMETHOD(processCardEvent)(NEB_VREN_ECardEvent event) override { return real->processCardEvent(event); }
  STDMETHOD(getAutoEnterAHN)(char *enter, LPWSTR *name) override { return real->getAutoEnterAHN(enter, name); }
  STDMETHOD(switchIntoNetworkByName)(LPWSTR name) override { return real->switchIntoNetworkByName(name); }
  STDMETHOD(isXPFirewallEnabled)(char *enabled) override { return real->isXPFirewallEnabled(enabled); }
  STDMETHOD(checkNeedToConfigureXPFirewall)(char *configure) override {
    return real->checkNeedToConfigureXPFirewall(configure);
  }
  STDMETHOD(configureXPFirewall)(char *reboot) override { return real->configureXPFirewall(reboot); }
  STDMETHOD(isIpsecActive)(char *active) override { return real->isIpsecActive(active); }
};

// The client's facade, made before the engine starts, handing out the tap over its facade.
class TapGSI : public CGSI {
public:
  static TapGSI *install() {
    auto *facade = new TapGSI();
    replaceInstance(facade);
    return facade;
  }
  // The real pointer is fetched anew on each call, and its absence is passed on as null, so the
  // client sees a missing service just as it would without the tap.
  NEB_VREN_IVREN *getVRENService() const override {
    m_tap.real = CGSI::getVRENService();
    return m_tap.real != nullptr ? &m_tap : nullptr;
  }
  NetworkTap &tap() { return m_tap; }

private:
  // Mutable because getVRENService is const but has to store the real pointer and hand out a
  // non-const interface to this member.
  mutable NetworkTap m_tap;
};

// A test calls startPages() first, then save() for what the store should hold, then openPage().
// The fixture's own changes go to the real facade, so the recorded writes are those the client
// made through the tap.
class OptionsInstantNetworks : public OptionsFixture {
protected:
  void TearDown() override {
    // The store is emptied ahead of the base TearDown, while the facade can still be called.
    // Without an engine there is no facade to call, and the step is left out.
    if (m_engine != nullptr)
      clearStore();
    OptionsFixture::TearDown();
  }
  bool startPages() {
    // The order matters: the tap has to be in place before the client asks for the service, and
    // clearStore() needs the real pointer which that request sets. Clearing also drops writes
    // recorded during the start.
    m_gsi = TapGSI::install();
    if (!startOptions())
      return false;
    clearStore();
    return true;
  }
  // Goes behind the tap: what the fixture stores or deletes this way is neither recorded nor
  // refused by refusedName.
  NEB_VREN_IVREN &facade() { return *m_gsi->tap().real; }
  std::vector<int> handles(NEB_VREN_ENetworkStatus status) {
    std::vector<int> found;
    // Passing -1 asks for the first network, and each handle found is the starting point for the
    // next. The walk ends at the first call that fails, so a status without networks gives an
    // empty list.
    for (int handle = -1; SUCCEEDED(facade().getNextNetwork(status, handle, &handle));)
      found.push_back(handle);
    return found;
  }
  void clearStore() {
    // handles() returns a finished list, so deleting does not disturb the walk through the store.
    // Pending networks are cleared as well, or a leftover of one import would show up in the next
    // case's check.
    for (NEB_VREN_ENetworkStatus status : {NEB_VREN_ENetworkStatus_PERMANENT, NEB_VREN_ENetworkStatus_PENDING})
      for (int handle : handles(status))
        facade().deleteNetwork(handle);
    facade().commitNetworksToStore();
    m_gsi->tap().writes.clear();
  }
  // A stored network (an SSID of the name's when none is given).
  int save(const std::string &name, const std::string &ssid = "", int keyLength = 0, const std::string &key = "",
           int editable = 1) {
    NEB_VREN_TNetworkInfo info{};
    info.eStatus = NEB_VREN_ENetworkStatus_PERMANENT;
    dialogtest::putWide(info.wcszFriendlyName, 25, name);
    // The array of 33 holds an SSID of 32 characters and its terminator; ImportTable has a file
    // with 33 characters refused. The default for "Home" is "Home-net", which the expected strings
    // of stored() rely on.
    dialogtest::putWide(info.wcszSSID, 33, ssid.empty() ? name + "-net" : ssid);
    info.eKeyLength = NEB_VREN_EKeyLength(keyLength);
    dialogtest::putWide(info.wcszWEPKey, 65, key);
    info.bEditable = char(editable);
    // -1 asks for a new network; the store replaces it with the handle that is returned, which
    // ApplyWritesInOrder uses to mark the network in use.
    int handle = -1;
    EXPECT_EQ(S_OK, facade().setNetworkInfo(&info, &handle, nullptr)) << name;
    facade().commitNetworksToStore();
    m_gsi->tap().writes.clear();
    return handle;
  }
  void saveNamed(const std::vector<std::string> &names) {
    for (const std::string &name : names)
      save(name);
  }
  // "name/ssid/editable" of the stored networks of a status, in the store's order.
  std::vector<std::string> stored(NEB_VREN_ENetworkStatus status = NEB_VREN_ENetworkStatus_PERMANENT) {
    // Reads the store and not the page's list, so a change made on the page shows here only after
    // Apply. An editable "Home" with the SSID "home-2" gives "Home/home-2/1".
    std::vector<std::string> out;
    for (int handle : handles(status)) {
      NEB_VREN_TNetworkInfo info{};
      facade().getNetworkInfo(handle, &info, nullptr);
      out.push_back(narrow(info.wcszFriendlyName) + "/" + narrow(info.wcszSSID) + "/" +
                    std::to_string(int(info.bEditable)));
    }
    return out;
  }
  HWND openPage() {
    open();
    return show(options::Row_InstantNetworks);
  }
  // Looked up on each call because tests destroy the sheet and open another. Valid only while
  // m_sheet exists, and so are list(), rows(), select() and command(), which go through it.
  HWND page() { return m_sheet->pageOfRow(options::Row_InstantNetworks)->GetSafeHwnd(); }
  HWND list() { return ::GetDlgItem(page(), N::ID_LIST); }
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    const int count = int(::SendMessage(list(), LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
      char text[64] = {};
      LVITEMA item{};
      item.pszText = text;
      // The control cuts the text to 63 characters and a terminator, which is ample for names kept
      // in an array of 25.
      item.cchTextMax = sizeof text;
      ::SendMessage(list(), LVM_GETITEMTEXTA, WPARAM(row), LPARAM(&item));
      out.push_back(text);
    }
    return out;
  }
  void select(const std::vector<int> &chosen) {
    // Row -1 addresses all items at once: with the mask set and the state zero it clears the
    // selection. What follows is then exactly the given rows, and an empty list leaves nothing
    // selected.
    LVITEM none{};
    none.stateMask = LVIS_SELECTED;
    ::SendMessage(list(), LVM_SETITEMSTATE, WPARAM(-1), LPARAM(&none));
    for (int row : chosen) {
      LVITEM item{};
      item.stateMask = item.state = LVIS_SELECTED;
      ::SendMessage(list(), LVM_SETITEMSTATE, WPARAM(row), LPARAM(&item));
    }
    // Pending messages are handled before returning, so that buttons() reads the state that
    // belongs to the new selection.
    pump();
  }
  // The command is sent straight to the page, so it arrives whether or not the button is enabled;
  // a test that cares about that state has to check buttons() itself.
  void command(int id) {
    ::SendMessage(page(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(page(), id)));
    pump();
  }
  // Which of Create, Modify, Remove, Import are enabled, as "CMRI" with '-' for disabled.
  std::string buttons() {
    std::string out;
    // The order here fixes the letters' places: "C-RI" means that only Modify is disabled.
    const std::pair<int, char> ids[] = {{N::ID_CREATE, 'C'}, {N::ID_MODIFY, 'M'}, {N::ID_REMOVE, 'R'}, {N::ID_IMPORT, 'I'}};
    for (const auto &id : ids)
      out += enabled(page(), id.first) ? id.second : '-';
    return out;
  }
  // The properties dialog, filled and confirmed; a dialog that stays is cancelled.
  bool runProfile(int button, const std::string &name, const std::string &ssid) {
    // The script is set up before the command because the command does not return until the dialog
    // has closed. Its steps use name and ssid by reference, which is fine as they run inside this
    // call.
    ModalScript script({[&](HWND dialog) {
                          // An empty argument leaves the field as the dialog filled it: Modify
                          // with "" and "home-2" changes the SSID and keeps the name. A field can
                          // therefore not be blanked through this helper.
                          if (!name.empty())
                            setText(dialog, ID_PROFILE_NAME, name);
                          if (!ssid.empty())
                            setText(dialog, ID_PROFILE_SSID, ssid);
                          pressButton(dialog, IDOK);
                        },
                        [](HWND dialog) {
                          // The window met here need not be the properties dialog, so it is
                          // cancelled only if it has the name field. A dialog kept open by a
                          // refused name would otherwise block the command for good.
                          if (::GetDlgItem(dialog, ID_PROFILE_NAME) != nullptr)
                            pressButton(dialog, IDCANCEL);
                        }});
    command(button);
    return script.finished();
  }
  std::string writeSettings(const std::string &name, const std::string &text) {
    const fs::path path = m_temp.path() / name;
    // The stream is a temporary, closed at the end of this statement, so the text is complete on
    // disk before the import opens the file.
    std::ofstream(path) << text;
    return path.string();
  }
  // Import Settings with this file chosen in the file dialog.
  void import(const std::string &path) {
    // Boxes of earlier steps are dropped, so that boxTexts() afterwards tells what this import
    // showed.
    clearBoxes();
    // Has to exist before the command is sent, since the command returns only after the file
    // dialog has been answered.
    maintest::DialogScript script({{"Import Instant Network Settings", [&](HWND dialog) {
                                      ::SetDlgItemTextA(dialog, kFileName, path.c_str());
                                      pressButton(dialog, IDOK);
                                    }}});
    command(N::ID_IMPORT);
    EXPECT_TRUE(script.finished()) << path;
  }
  static std::string network(const std::string &name, const std::string &ssid = "", int keyLength = 0,
                             const std::string &key = "", int editable = 1) {
    // The values are put in as they are, without escaping, so an apostrophe or markup character in
    // one would break the XML. The default SSID is formed as in save().
    return "<Network Name='" + name + "' SSID='" + (ssid.empty() ? name + "-net" : ssid) + "' KeyLength='" +
           std::to_string(keyLength) + "' Key='" + key + "' KeyEntry='0' Editable='" + std::to_string(editable) +
           "'/>";
  }
  static std::string settings(const std::vector<std::string> &networks) {
    // Written without an XML declaration, which the store's own file does have; the import takes
    // this shorter form too.
    std::string text = "<InstantNetworks>";
    for (const std::string &each : networks)
      text += each;
    return text + "</InstantNetworks>";
  }
  std::string storeFile() {
    LUM_CString folder;
    LUM_CApp::getInstance()->getAppDataDir(folder);
    std::ifstream in(std::string(static_cast<const char *>(folder)) + "/InstantNetworks.xml");
    std::stringstream all;
    // The bytes are taken over unchanged, so the line ends show as "\r\n" in the comparison. A
    // file that cannot be opened gives an empty string, which fails the comparison.
    all << in.rdbuf();
    return all.str();
  }

  // Null until startPages() has run. The helpers that reach the store go through it, so none of
  // them may be called earlier.
  TapGSI *m_gsi = nullptr;
  testsupport::TempDir m_temp;
};

// The stored networks in the store's order; the buttons by the selection and the count.
TEST_F(OptionsInstantNetworks, ListAndButtons) {
  ASSERT_TRUE(startPages());
  save("Home");
  // The last argument 0 makes this the read-only network; it is row 1 in the selections below.
  save("Office", "", 1, "0123456789", 0);
  save("Lab");
  ASSERT_NE(nullptr, openPage());
  EXPECT_EQ((std::vector<std::string>{"Home", "Office", "Lab"}), rows());
  // The read-only row 1 alone allows neither Modify nor Remove. Two rows disable Modify, but one
  // editable row among them is enough for Remove: {1, 2} still gives "C-RI".
  const struct {
    std::vector<int> selected;
    const char *buttons;
  } cases[] = {{{}, "C--I"}, {{1}, "C--I"}, {{0}, "CMRI"}, {{0, 2}, "C-RI"}, {{1, 2}, "C-RI"}};
  for (const auto &c : cases) {
    select(c.selected);
    EXPECT_EQ(c.buttons, buttons()) << c.selected.size();
  }
  // The sheet is destroyed so that the networks saved next are read by a new page.
  m_sheet.reset();

  // Three networks and these seven make ten, the most the page takes. Create and Import are then
  // disabled, while Modify and Remove still follow the selection.
  saveNamed({"n4", "n5", "n6", "n7", "n8", "n9", "n10"});
  ASSERT_NE(nullptr, openPage());
  EXPECT_EQ(10u, rows().size());
  select({0});
  EXPECT_EQ("-MR-", buttons());
}

// Create refuses a name in use (case counts) through the page's name check; a read-only
// network cannot be modified; Remove asks, and a read-only network is refused.
TEST_F(OptionsInstantNetworks, CreateModifyRemove) {
  ASSERT_TRUE(startPages());
  save("Home");
  save("Office", "", 0, "", 0);
  ASSERT_NE(nullptr, openPage());

  EXPECT_TRUE(runProfile(N::ID_CREATE, "Home", "other"));
  EXPECT_EQ((std::vector<std::string>{"Home: This Instant Network name is already in use.  Please enter a "
                                      "different one."}),
            boxTexts());
  EXPECT_EQ((std::vector<std::string>{"Home", "Office"}), rows());
  // The refused creation changed nothing, so there is nothing to apply yet; the accepted "home"
  // below is what enables Apply.
  EXPECT_FALSE(applyEnabled());
  clearBoxes();
  EXPECT_TRUE(runProfile(N::ID_CREATE, "home", "other"));
  EXPECT_TRUE(boxTexts().empty());
  EXPECT_EQ((std::vector<std::string>{"Home", "Office", "home"}), rows());
  EXPECT_TRUE(applyEnabled());

  // a read-only network opens no dialog, even when its command arrives
  select({1});
  {
    // The script is there to close a dialog should one open. That it has not finished afterwards
    // is the proof that none did.
    ModalScript script({[](HWND dialog) { pressButton(dialog, IDCANCEL); }});
    ::SendMessage(page(), WM_COMMAND, MAKEWPARAM(N::ID_MODIFY, BN_CLICKED), 0);
    EXPECT_FALSE(script.finished());
  }
  // Modify renames; the dialog keeps the entry's own name usable
  select({0});
  EXPECT_TRUE(runProfile(N::ID_MODIFY, "Home", "home-2"));
  EXPECT_TRUE(boxTexts().empty());
  // Only the name is changed here; the SSID "home-2" of the step before stays in the entry.
  EXPECT_TRUE(runProfile(N::ID_MODIFY, "House", ""));
  EXPECT_EQ((std::vector<std::string>{"House", "Office", "home"}), rows());

  // Remove: No keeps, Yes forgets, read-only refused
  clearBoxes();
  m_yesNoAnswer = IDNO;
  select({0});
  command(N::ID_REMOVE);
  EXPECT_EQ((std::vector<std::string>{"Confirm Remove: Are you sure you want to remove the Instant Network "
                                      "\"House\"?"}),
            boxTexts());
  EXPECT_EQ(3u, rows().size());
  clearBoxes();
  m_yesNoAnswer = IDYES;
  select({0, 1});
  command(N::ID_REMOVE);
  // The read-only entry is refused without a question, so the two selected rows give one question
  // and one error. The refusal does not undo the removal of "House".
  EXPECT_EQ((std::vector<std::string>{
                "Confirm Remove: Are you sure you want to remove the Instant Network \"House\"?",
                "Remove Error: \"Office\" is a read-only Instant Network and cannot be removed."}),
            boxTexts());
  EXPECT_EQ((std::vector<std::string>{"Office", "home"}), rows());

  EXPECT_TRUE(apply());
  EXPECT_EQ((std::vector<std::string>{"Office/Office-net/0", "home/other/1"}), stored());
  // The page's edits reach the store only with Apply. "House" was never stored, so its removal is
  // recorded under the stored name "Home" and the two changes made before it leave no "modify".
  // The untouched "Office" is not written at all.
  EXPECT_EQ((std::vector<std::string>{"delete Home", "create home", "commit"}), m_gsi->tap().writes);
}

// What an import takes and what it refuses; a refused import leaves the list as it was, and no
// file's network is left pending in the store.
TEST_F(OptionsInstantNetworks, ImportTable) {
  ASSERT_TRUE(startPages());
  const std::string tooMany =
      "Import Operation Failed: This operation would have exceeded the maximum allowable number of Instant Networks.";
  const std::string duplicates =
      "Import Operation Failed: Importing this file would have resulted in Instant Networks with duplicate names.";
  const std::string badFormat =
      "Import Operation Failed: The specified Instant Network Settings file is in an invalid format.";
  const std::string imported = "Import Operation Successful: The Instant Networks settings were successfully imported.";
  // A file no one may read: the owner's mode alone would not stop root.
  std::string unreadable = writeSettings("locked.xml", settings({network("Locked")}));
  ::chmod(unreadable.c_str(), 0);
  // For root the test uses a kernel entry that is write-only and whose opening for reading is
  // refused even to root.
  if (::geteuid() == 0)
    unreadable = "/proc/sys/vm/drop_caches";
  // An import is taken whole or not at all. Nine listed and two in the file would make eleven, so
  // neither is added; "Fine" is dropped along with "Short", whose key has 6 of the 10 hex digits a
  // 40-bit key needs. An empty file text selects the unreadable path.
  const struct {
    const char *what;
    std::vector<std::string> listed;
    std::string file;
    std::vector<std::string> boxes;
    std::vector<std::string> rowsAfter;
  } cases[] = {
      {"two networks", {"Home"}, settings({network("Cafe"), network("Park", "park", 2, "0123456789abcdef0123456789")}),
       {imported}, {"Home", "Cafe", "Park"}},
      {"nine and two", {"n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9"}, settings({network("a"), network("b")}),
       {tooMany}, {"n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9"}},
      {"a listed name", {"Home"}, settings({network("Cafe"), network("Home")}), {duplicates}, {"Home"}},
      {"a name in another case", {"Home"}, settings({network("HOME")}), {imported}, {"Home", "HOME"}},
      {"a name twice", {}, settings({network("Cafe"), network("Park"), network("Cafe")}), {duplicates}, {}},
      {"a short 40-bit key",
       {},
       settings({network("Fine", "", 1, "0123456789"), network("Short", "", 1, "abcdef")}),
       {"Import Operation Failed: The Instant Network \"Short\" in the settings file contains an invalid WEP key."},
       {}},
      {"broken XML", {"Home"}, "<InstantNetworks><Network Name='x'", {badFormat}, {"Home"}},
      {"an SSID of 33 characters", {}, settings({network("Long", std::string(33, 's'))}), {badFormat}, {}},
      {"unreadable", {}, "", {"Import Operation Failed: Unable to open the Instant Network Settings file."}, {}},
  };
  // Gives each written file a name of its own, so no case reads the text of another.
  int n = 0;
  for (const auto &c : cases) {
    // Each case starts from an empty store and a new page; the sheet of the case before has been
    // destroyed at the end of the loop.
    clearStore();
    saveNamed(c.listed);
    ASSERT_NE(nullptr, openPage()) << c.what;
    import(c.file.empty() ? unreadable : writeSettings("import" + std::to_string(++n) + ".xml", c.file));
    EXPECT_EQ(c.boxes, boxTexts()) << c.what;
    EXPECT_EQ(c.rowsAfter, rows()) << c.what;
    EXPECT_TRUE(stored(NEB_VREN_ENetworkStatus_PENDING).empty()) << c.what;
    // More rows than before mean that the import was taken, and only then is there something to
    // apply: one listed and two imported give three rows and an enabled Apply, while a refused
    // file leaves it disabled.
    EXPECT_EQ(c.rowsAfter.size() > c.listed.size(), applyEnabled()) << c.what;
    EXPECT_EQ(c.rowsAfter.size() < 10, enabled(page(), N::ID_IMPORT)) << c.what;
    m_sheet.reset();
  }
}

// Apply removes first, then writes the entries in list order: a change, a creation, and an
// imported read-only network, which is created as well; the store's file holds the result.
// The network in use changed: the user is told it takes effect on re-entering.
TEST_F(OptionsInstantNetworks, ApplyWritesInOrder) {
  ASSERT_TRUE(startPages());
  save("Gone");
  const int home = save("Home", "home", 1, "0123456789");
  // Set before the page opens, with the handle the store gave, so that the change to "Home" counts
  // as one to the network in use.
  m_gsi->tap().active = home;
  ASSERT_NE(nullptr, openPage());
  select({0});
  command(N::ID_REMOVE);
  // Row 0 is a different network now: "Gone" has left the list and "Home" has moved up into its
  // place.
  select({0});
  EXPECT_TRUE(runProfile(N::ID_MODIFY, "", "home-2"));
  EXPECT_TRUE(runProfile(N::ID_CREATE, "Cafe", "cafe"));
  import(writeSettings("one.xml", settings({network("Given", "given", 0, "", 0)})));
  EXPECT_EQ((std::vector<std::string>{"Home", "Cafe", "Given"}), rows());
  m_gsi->tap().writes.clear();
  // The notice about the active network is a box, and apply() reports false for it although
  // everything has been written, as the next comparisons show.
  EXPECT_FALSE(apply());
  EXPECT_EQ((std::vector<std::string>{"Home: Changes to this active Instant Network will not take effect until you "
                                      "leave and re-enter it."}),
            boxTexts());
  EXPECT_EQ((std::vector<std::string>{"delete Gone", "modify Home", "create Cafe", "create Given", "commit"}),
            m_gsi->tap().writes);
  EXPECT_EQ((std::vector<std::string>{"Home/home-2/1", "Cafe/cafe/1", "Given/given/0"}), stored());
  EXPECT_EQ("<?xml version='1.0'?>\r\n"
            "<InstantNetworks>\r\n"
            "\t<Network Name='Home' SSID='home-2' KeyLength='1' Key='0123456789' KeyEntry='0' Editable='1'/>\r\n"
            "\t<Network Name='Cafe' SSID='cafe' KeyLength='0' Key='' KeyEntry='0' Editable='1'/>\r\n"
            "\t<Network Name='Given' SSID='given' KeyLength='0' Key='' KeyEntry='0' Editable='0'/>\r\n"
            "</InstantNetworks>\r\n",
            storeFile());
  // written once: a second Apply writes nothing but the commit
  m_gsi->tap().writes.clear();
  EXPECT_TRUE(apply());
  EXPECT_EQ((std::vector<std::string>{"commit"}), m_gsi->tap().writes);
}

// A refused write stops Apply with its box on the page; what came before stays written, and a
// later Apply goes on from the refused entry.
TEST_F(OptionsInstantNetworks, ARefusalStopsApply) {
  ASSERT_TRUE(startPages());
  save("Home");
  ASSERT_NE(nullptr, openPage());
  EXPECT_TRUE(runProfile(N::ID_CREATE, "First", "first"));
  EXPECT_TRUE(runProfile(N::ID_CREATE, "Second", "second"));
  select({0});
  EXPECT_TRUE(runProfile(N::ID_MODIFY, "", "home-2"));
  // The name is compared exactly and only at the write, so the dialog accepts "Second" and the
  // refusal comes during Apply.
  m_gsi->tap().refusedName = "Second";
  m_gsi->tap().writes.clear();
  EXPECT_FALSE(apply());
  EXPECT_EQ((std::vector<std::string>{"Second: An error occurred while attempting to create this network."}),
            boxTexts());
  EXPECT_EQ("Instant Networks", activeCaption());
  // The refused attempt is the last entry and no "commit" follows: Apply stopped there. "Home" and
  // "First" are in the store by then, as the next line checks.
  EXPECT_EQ((std::vector<std::string>{"modify Home", "create First", "create Second"}), m_gsi->tap().writes);
  EXPECT_EQ((std::vector<std::string>{"Home/home-2/1", "First/first/1"}), stored());

  m_gsi->tap().refusedName.clear();
  m_gsi->tap().writes.clear();
  EXPECT_TRUE(apply());
  // The page remembers which entries it has written, so "Home" and "First" are not sent a second
  // time.
  EXPECT_EQ((std::vector<std::string>{"create Second", "commit"}), m_gsi->tap().writes);
  EXPECT_EQ((std::vector<std::string>{"Home/home-2/1", "First/first/1", "Second/second/1"}), stored());
}

// Cancel after an import: the stored networks are as before and nothing is left pending.
TEST_F(OptionsInstantNetworks, CancelAfterAnImportKeepsTheStore) {
  ASSERT_TRUE(startPages());
  save("Home");
  ASSERT_NE(nullptr, openPage());
  import(writeSettings("two.xml", settings({network("Cafe"), network("Park")})));
  EXPECT_EQ((std::vector<std::string>{"Home", "Cafe", "Park"}), rows());
  m_sheet->PressButton(PSBTN_CANCEL);
  pump();
  // The imported networks were only in the page's list, so Cancel has nothing to undo in the
  // store.
  EXPECT_EQ((std::vector<std::string>{"Home/Home-net/1"}), stored());
  EXPECT_TRUE(stored(NEB_VREN_ENetworkStatus_PENDING).empty());
}

// The page as drawn, with a read-only entry among the networks and one selected.
TEST_F(OptionsInstantNetworks, Golden) {
  ASSERT_TRUE(startPages());
  save("Home");
  save("Office", "", 1, "0123456789", 0);
  save("Conference Room");
  m_window->ShowWindow(SW_HIDE);
  ASSERT_NE(nullptr, openPage());
  // The selection is part of the picture, as are the enabled buttons that follow from it; a change
  // to the names or the row needs a new reference image.
  select({0});
  maintest::expectClientGolden(m_sheet->GetSafeHwnd(), "options_instant_networks");
}

// ---- the outside services' pages ----

class OptionsOutsidePages : public OptionsFixture {
protected:
  // takeCalls() empties the fake's record, so calls of other services and calls that only read are
  // lost here as well, and a second call without an Apply in between returns nothing.
  std::vector<std::string> setCalls(const std::string &service) {
    std::vector<std::string> out;
    for (const std::string &call : s_outside->takeCalls())
      if (call.rfind(service + " set", 0) == 0)
        out.push_back(call);
    return out;
  }
  // A page alone in a sheet of its own over the engine's facade (the table adds the
  // conferencing page only where the membership service reports the program installed).
  HWND host(CPropertyPage *page) {
    // The fixture owns the page, and the sheet only refers to it. The page must therefore outlive
    // the sheet, which TearDown sees to.
    m_page.reset(page);
    m_single = std::make_unique<CPropertySheet>("Single");
    m_single->AddPage(page);
    m_single->Create(m_window);
    pump();
    return page->GetSafeHwnd();
  }
  // Success means that no box was shown, so a box that merely informs would count as a refusal
  // too.
  bool applySingle() {
    clearBoxes();
    m_single->PressButton(PSBTN_APPLYNOW);
    pump();
    return boxes().empty();
  }
  void TearDown() override {
    // The sheet goes first because it still refers to the page; both go before the base fixture
    // takes down what they were built over.
    m_single.reset();
    m_page.reset();
    OptionsFixture::TearDown();
  }

  testsupport::TempDir m_temp;
  std::unique_ptr<CPropertyPage> m_page;
  // Declared after m_page, so that it is destroyed before the page even where TearDown has not
  // reset them.
  std::unique_ptr<CPropertySheet> m_single;
};

using C = CppNISOptions;
using G = CppNORSOptions;

// Both the Conferencing and the Groupware Replication page show this same text, so a change of
// wording in one of them fails its tests here.
const char kTimeoutRange[] =
    "Problem with Timeout Value: Timeouts need to be larger than 5 seconds and less than or equal to 300 seconds.";

// 300 with auto-accept is written; 301 is refused and the auto-accept change not written.
TEST_F(OptionsOutsidePages, ConferencingWritesOnlyAcceptedValues) {
  ASSERT_TRUE(startOptions());
  HWND hwnd = host(new CppNISOptions(m_engine->getGSI(), CUIScheme::getInstance()));
  ASSERT_NE(nullptr, hwnd);
  EXPECT_EQ("60", itemText(hwnd, C::ID_TIMEOUT));
  EXPECT_FALSE(checked(hwnd, C::ID_AUTO_ACCEPT));
  // Drops the calls made while the page opened, so that the checks below see Apply's alone.
  s_outside->takeCalls();

  optionstest::click(hwnd, C::ID_AUTO_ACCEPT);
  setText(hwnd, C::ID_TIMEOUT, "301");
  EXPECT_FALSE(applySingle());
  EXPECT_EQ((std::vector<std::string>{kTimeoutRange}), boxTexts());
  EXPECT_TRUE(setCalls("NIS").empty());

  setText(hwnd, C::ID_TIMEOUT, "300");
  EXPECT_TRUE(applySingle());
  // The tick from the refused attempt is still on the page, so this one Apply writes both values,
  // auto-accept first.
  EXPECT_EQ((std::vector<std::string>{"NIS setAutoAccept 1", "NIS setRequestTimeout 300"}), setCalls("NIS"));
}

// Without the service the page shows 0 and an unticked box, and Apply writes nothing.
TEST_F(OptionsOutsidePages, ConferencingWithoutTheService) {
  // Set before the client starts, so that the service is missing from the outset and the page
  // never gets a stored value to show.
  s_outside->meetingCreation = E_FAIL;
  ASSERT_TRUE(startOptions());
  HWND hwnd = host(new CppNISOptions(m_engine->getGSI(), CUIScheme::getInstance()));
  ASSERT_NE(nullptr, hwnd);
  EXPECT_EQ("0", itemText(hwnd, C::ID_TIMEOUT));
  EXPECT_FALSE(checked(hwnd, C::ID_AUTO_ACCEPT));
  setText(hwnd, C::ID_TIMEOUT, "30");
  // Apply is not refused although 30 has nowhere to go: the page closes without a box and the
  // value is dropped.
  EXPECT_TRUE(applySingle());
  EXPECT_TRUE(setCalls("NIS").empty());
}

// The log size's and the timeout's bounds; the timeout is checked first and alone; a refusal
// writes none of the four values.
TEST_F(OptionsOutsidePages, GroupwareRanges) {
  ASSERT_TRUE(startOptions());
  open();
  HWND page = show(options::Row_LotusNotes);
  ASSERT_NE(nullptr, page);
  EXPECT_EQ("Groupware Replication", activeCaption());
  EXPECT_EQ("30", itemText(page, G::ID_TIMEOUT));
  EXPECT_EQ("100", itemText(page, G::ID_LOG_SIZE));
  EXPECT_EQ("/notes", itemText(page, G::ID_FOLDER));
  EXPECT_TRUE(checked(page, G::ID_COMPRESSION));
  // An existing folder, so that the question about a missing one cannot add a box to the cases
  // below.
  const std::string root = m_temp.str();
  const std::string logRange = "Problem with Log Size: The log size needs to be larger than 10 kilobytes and less "
                               "than or equal to 1000 kilobytes.";
  // 10 and 1000 pass, 9 and 1001 do not. With "4" and "5" both values are out of range, yet only
  // the timeout's box is expected.
  const struct {
    const char *timeout, *logSize;
    std::vector<std::string> boxes;
  } cases[] = {{"60", "10", {}},          {"60", "1000", {}},        {"60", "9", {logRange}},
               {"60", "1001", {logRange}}, {"4", "5", {kTimeoutRange}}, {"301", "100", {kTimeoutRange}}};
  for (const auto &c : cases) {
    // The three fields are set anew in each case, because a refused value stays in its field and
    // would carry over into the next one.
    setText(page, G::ID_FOLDER, root);
    setText(page, G::ID_TIMEOUT, c.timeout);
    setText(page, G::ID_LOG_SIZE, c.logSize);
    s_outside->takeCalls();
    EXPECT_EQ(c.boxes.empty(), apply()) << c.timeout << " " << c.logSize;
    EXPECT_EQ(c.boxes, boxTexts()) << c.timeout << " " << c.logSize;
    // An accepted Apply writes the four values in this fixed order, unchanged ones such as the
    // compression included, with the folder last.
    if (c.boxes.empty())
      EXPECT_EQ((std::vector<std::string>{"NORS setCompression 1", "NORS setRequestTimeout 60",
                                          "NORS setMaxLogSize " + std::string(c.logSize),
                                          "NORS setNotesRootDir " + root}),
                setCalls("NORS"))
          << c.logSize;
    else
      EXPECT_TRUE(setCalls("NORS").empty()) << c.timeout << " " << c.logSize;
  }
}

// A missing root folder: No puts the stored one back and keeps the page; Yes makes it; an
// empty one is refused; none of them writes before the folder passes.
TEST_F(OptionsOutsidePages, GroupwareRootFolder) {
  ASSERT_TRUE(startOptions());
  open();
  HWND page = show(options::Row_LotusNotes);
  ASSERT_NE(nullptr, page);
  // Two levels are missing, so answering Yes has to create the parent as well.
  const fs::path deep = m_temp.path() / "a" / "b";
  const std::string missing = "Location does not exist: The file location does not exist. Would you like to create it?";
  s_outside->takeCalls();

  setText(page, G::ID_FOLDER, deep.string());
  m_yesNoAnswer = IDNO;
  EXPECT_FALSE(apply());
  EXPECT_EQ((std::vector<std::string>{missing}), boxTexts());
  // After No the typed path is gone from the field, which is why the path is typed again before
  // the Yes case.
  EXPECT_EQ("/notes", itemText(page, G::ID_FOLDER));
  EXPECT_FALSE(fs::exists(deep));
  EXPECT_TRUE(setCalls("NORS").empty());

  setText(page, G::ID_FOLDER, "");
  EXPECT_FALSE(apply());
  EXPECT_EQ((std::vector<std::string>{"Groupware Root Directory: Please fill in a file location."}), boxTexts());
  EXPECT_TRUE(setCalls("NORS").empty());

  m_yesNoAnswer = IDYES;
  setText(page, G::ID_FOLDER, deep.string());
  EXPECT_FALSE(apply()); // only the question was shown
  EXPECT_EQ((std::vector<std::string>{missing}), boxTexts());
  EXPECT_TRUE(fs::is_directory(deep));
  const std::vector<std::string> written = setCalls("NORS");
  ASSERT_FALSE(written.empty());
  // The folder is the last value written, so the last call is the one to compare.
  EXPECT_EQ("NORS setNotesRootDir " + deep.string(), written.back());

  // the limit of 259 counts characters: a folder of 259 two-byte characters passes, one more is
  // refused
  const auto characters = [](const std::string &text) {
    // Counts the bytes that do not continue a UTF-8 character, that is those not of the form
    // 10xxxxxx. For C3 A9 the first byte counts and the second does not, which makes one
    // character.
    return std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  };
  std::string part;
  for (int i = 0; i < 100; ++i)
    part += "\xC3\xA9"; // e acute: one character, two bytes
  std::string wide = m_temp.path().string();
  // Adds a slash and 100 characters while that fits, then single characters up to exactly 259. A
  // temporary path of 40 characters grows to 141 and 242; another 101 would be too many, so 17
  // more are appended.
  while (characters(wide) + 101 <= 259)
    wide += "/" + part;
  while (characters(wide) < 259)
    wide += "\xC3\xA9";
  // Makes sure that the path has more than 259 bytes; otherwise a check that counted bytes would
  // pass this test as well.
  ASSERT_GT(wide.size(), 259u);
  // One character more makes 260, the first length to be refused.
  setText(page, G::ID_FOLDER, wide + "\xC3\xA9");
  EXPECT_FALSE(apply());
  EXPECT_EQ(1u, boxTexts().size());
  EXPECT_NE(std::string::npos, boxTexts()[0].find("too long")) << boxTexts()[0];
  setText(page, G::ID_FOLDER, wide);
  EXPECT_FALSE(apply()); // the question only
  EXPECT_EQ((std::vector<std::string>{missing}), boxTexts());
  EXPECT_TRUE(fs::is_directory(wide));
  EXPECT_EQ("NORS setNotesRootDir " + wide, setCalls("NORS").back());
}

} // namespace
