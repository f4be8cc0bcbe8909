// The instant-network dialogs (profile properties and the choice before entering), the shared
// text checks, and the address dialogs, run modally and driven from inside their loops.
#include "CAppPreferences.h"
#include "CfrmEnteringInstantNetwork.h"
#include "CfrmInstantNetworkProperties.h"
#include "DialogFakes.h"
#include "HUX_TestDevice.h"
#include "LUM_CApp.h"
#include "LUM_CPreferences.h"
#include "frmDialogText.h"
#include "frmDisplayIPAddresses.h"
#include "frmRemoteAddUser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dialogtest;

namespace {

// The same two fields, ID_KEY and ID_CONFIRM, take either a WEP key or a pass phrase; ID_DIRECT
// and ID_PASSPHRASE switch between the two uses.
enum {
  ID_NAME = 1003, ID_SSID = 1001, ID_WEP = 1002, ID_KEYLENGTH = 1017, ID_DIRECT = 1015, ID_PASSPHRASE = 1016,
  ID_KEY_LABEL = 1020, ID_KEY = 1005, ID_CONFIRM = 1006
};
// What both key fields show in place of a stored key. It is one fixed text, so it does not follow
// the length of the key behind it.
const std::string kMask = "***************";
// Recorded boxes are compared as "caption|text", so this is the caption with its separator, ready
// for a test on how a box begins.
const std::string kInvalid = "Invalid Entry|";
const std::string kBadKey40 =
    "Invalid Entry|Please enter a valid WEP Key. 40-bit WEP keys are either 5 ASCII characters or 10 Hexadecimal "
    "characters in length.";

TEST(DialogText, PrintableAndWepKeyTables) {
  // One character that is neither blank nor a control character below 0x20 is enough: "  x "
  // passes, "\x1f " does not. 0x7f and letters outside ASCII count as printable.
  const struct {
    const char *text;
    bool printable;
  } printable[] = {{"", false}, {" \t\r\n", false}, {"  x ", true}, {"\x7f", true}, {"Иван", true}, {"\x1f ", false}};
  for (auto &c : printable)
    EXPECT_EQ(isPrintableText(c.text), c.printable) << c.text;
  // Length 1 stands for 40 bits and 2 for 104; kind 1 is a hexadecimal key, 2 an ASCII key, 0 a
  // refusal. The count of characters decides first: "12345" is all hex digits, yet with five
  // characters it is an ASCII key. "g123456789" has the ten of a hex key but one wrong digit, so
  // it is refused. Lengths 0 and 3 refuse keys that are good for length 1. The literal "\x7f\x01"
  // "abc" is split because the hex escape would otherwise swallow the letters after it.
  const struct {
    const char *text;
    int length, kind;
  } keys[] = {
      {"0123456789", 1, 1},        {"abcdefABCD", 1, 1},   {"12345", 1, 2},      {"hello", 1, 2},
      {"123456789", 1, 0},         {"0123456789a", 1, 0},  {"Иванн", 1, 0},      {"", 1, 0},
      {"0123456789ABCDEF0123456789", 2, 1}, {"thirteen char", 2, 2}, {"0123456789", 2, 0}, {"hello", 3, 0},
      {"0123456789", 0, 0},        {"ab de", 1, 2},        {"\x7f\x01" "abc", 1, 2}, {"g123456789", 1, 0},
  };
  for (auto &k : keys)
    EXPECT_EQ(checkWepKeyText(k.text, k.length), k.kind) << k.text << " " << k.length;
  // Blanks go at both ends and the control character goes from the middle, while the single blank
  // inside the name stays.
  EXPECT_EQ(std::string(cleanDialogText(" \tHome\x01 Net  ")), "Home Net");
}

// Fixture for the dialogs that talk to the network facade. A test prepares m_facade and m_names
// first, then opens a dialog whose modal loop runs the script's steps, and checks the results
// after the loop has ended.
class InstantNetworkDialogs : public guitest::GuiTest {
protected:
  void SetUp() override {
    guitest::GuiTest::SetUp();
    m_facade = NetworkFacade::install();
  }
  // Both singletons are released before the base class tears down, so the next test makes its own
  // instances instead of going on with this one's state.
  void TearDown() override {
    CGSI::release();
    CAppPreferences::release();
    guitest::GuiTest::TearDown();
  }

  // Fills the form, presses OK and, when the dialog stays, notes where the focus is and
  // cancels: IDOK or IDCANCEL.
  INT_PTR runForm(NEB_VREN_TNetworkInfo &record, int mode, std::function<void(HWND)> fill) {
    CfrmInstantNetworkProperties dialog(nullptr, &m_names);
    // The second step is reached only when the first OK was refused and the dialog is still open.
    // An accepted form therefore returns IDOK and leaves m_focus at 0.
    guitest::ModalScript script({[&](HWND dlg) {
                                   fill(dlg);
                                   guitest::pressButton(dlg, IDOK);
                                 },
                                 [&](HWND dlg) {
                                   // The focus has to be read before Cancel, because the controls
                                   // are gone once the dialog closes.
                                   m_focus = ::GetDlgCtrlID(::GetFocus());
                                   guitest::pressButton(dlg, IDCANCEL);
                                 }});
    // Cleared for each run, so that a focus noted by an earlier refusal cannot pass for this
    // one's.
    m_focus = 0;
    return dialog.editProfile(&record, mode);
  }
  // Expects a form with encryption off, since the click on ID_WEP toggles it. The order matters:
  // changing the length or the entry method empties both key fields, so the key and its
  // confirmation come last. lengthIndex 0 is 40 bits, 1 is 104 bits.
  static void wepKey(HWND dlg, int lengthIndex, bool passphrase, const std::string &key, const std::string &confirm) {
    click(dlg, ID_WEP);
    choose(dlg, ID_KEYLENGTH, lengthIndex);
    if (passphrase)
      click(dlg, ID_PASSPHRASE);
    setText(dlg, ID_KEY, key);
    setText(dlg, ID_CONFIRM, confirm);
  }
  // Touches neither encryption nor key, so a profile opened for modifying keeps its stored key
  // through this helper.
  static void named(HWND dlg, const std::string &name, const std::string &ssid) {
    setText(dlg, ID_NAME, name);
    setText(dlg, ID_SSID, ssid);
  }
  // The pending status and the cleared editable flag differ from what create mode sets (permanent
  // and 1), so a test can tell a reset record from one left alone.
  static NEB_VREN_TNetworkInfo wepProfile(const std::string &name, const std::string &key) {
    NEB_VREN_TNetworkInfo record{};
    record.eStatus = NEB_VREN_ENetworkStatus_PENDING;
    putWide(record.wcszFriendlyName, 25, name);
    putWide(record.wcszSSID, 33, name + "-ssid");
    // Stays at 104 bits whatever key is passed. A ten-digit key such as "0123456789" would be
    // refused if typed at this length, but a stored key that nobody types over is not checked
    // again.
    record.eKeyLength = NEB_VREN_EKeyLength_104BIT;
    putWide(record.wcszWEPKey, 65, key);
    record.eKeyEntryMethod = NEB_VREN_EKeyEntryMethod_DIRECT;
    record.bEditable = 0;
    return record;
  }

  NetworkFacade *m_facade = nullptr;
  // Its address goes to each properties dialog as the list of names in use. It is empty unless a
  // test fills it, so by default no name collides.
  ProfileNames m_names;
  int m_focus = 0;
};

// Create mode starts from an empty permanent profile without a key, whatever the record held.
TEST_F(InstantNetworkDialogs, CreateModeResetsTheRecord) {
  // Filled on purpose: from an empty record the reset could not be seen.
  NEB_VREN_TNetworkInfo record = wepProfile("Old", "0123456789");
  std::string caption, ok;
  // Starts as the opposite of the expected value, so the test fails if the script never runs.
  bool keyEnabled = true;
  CfrmInstantNetworkProperties dialog(nullptr, &m_names);
  guitest::ModalScript script({[&](HWND dlg) {
    char text[128] = {};
    ::GetWindowTextA(dlg, text, sizeof text);
    caption = text;
    ok = itemText(dlg, IDOK);
    keyEnabled = ::IsWindowEnabled(::GetDlgItem(dlg, ID_KEY)) != 0;
    EXPECT_EQ(itemText(dlg, ID_NAME), "");
    guitest::pressButton(dlg, IDCANCEL);
  }});
  // The dialog is cancelled, and still the record comes back reset: create mode clears the
  // caller's record on opening, not on OK.
  EXPECT_EQ(dialog.editProfile(&record, CfrmInstantNetworkProperties::MODE_CREATE), IDCANCEL);
  EXPECT_EQ(caption, "Create Instant Network");
  EXPECT_EQ(ok, "&Create");
  EXPECT_FALSE(keyEnabled);
  EXPECT_EQ(narrow(record.wcszFriendlyName), "");
  EXPECT_EQ(narrow(record.wcszSSID), "");
  EXPECT_EQ(narrow(record.wcszWEPKey), "");
  EXPECT_EQ(record.eStatus, NEB_VREN_ENetworkStatus_PERMANENT);
  EXPECT_EQ(record.eKeyLength, NEB_VREN_EKeyLength_NOWEP);
  EXPECT_EQ(record.eKeyEntryMethod, NEB_VREN_EKeyEntryMethod_DIRECT);
  EXPECT_EQ(record.bEditable, 1);
}

// Keys typed directly: what is accepted, what is refused with which box, and what is stored.
TEST_F(InstantNetworkDialogs, DirectKeysAreCheckedAndStoredAsTyped) {
  // The confirmation is compared according to the kind of key. "abcdef0123" and "ABCDEF0123" are
  // the same hex key and pass, while "hello" and "HELLO" are different ASCII keys and fail. With
  // lengthIndex 1 the ten digits that were good for 40 bits are refused.
  const struct {
    int lengthIndex;
    const char *key, *confirm;
    const char *box; // nullptr: accepted
    NEB_VREN_EKeyLength stored;
  } cases[] = {
      {0, "123456789", "123456789", kBadKey40.c_str(), NEB_VREN_EKeyLength_NOWEP},
      {0, "0123456789", "0123456789", nullptr, NEB_VREN_EKeyLength_40BIT},
      {0, "abcde", "abcde", nullptr, NEB_VREN_EKeyLength_40BIT}, // five hex digits: an ASCII key
      {0, "abcdef0123", "ABCDEF0123", nullptr, NEB_VREN_EKeyLength_40BIT},
      {0, "hello", "HELLO", "Confirmation Failed|The two WEP keys you entered do not match.",
       NEB_VREN_EKeyLength_NOWEP},
      {1, "0123456789", "0123456789",
       "Invalid Entry|Please enter a valid WEP Key. 104-bit WEP keys are either 13 ASCII characters or 26 Hexadecimal "
       "characters in length.",
       NEB_VREN_EKeyLength_NOWEP},
      {1, "thirteen char", "thirteen char", nullptr, NEB_VREN_EKeyLength_104BIT},
  };
  for (auto &c : cases) {
    // Made anew for each case, so seen holds only the boxes of this run.
    Boxes boxes;
    NEB_VREN_TNetworkInfo record{};
    INT_PTR result = runForm(record, CfrmInstantNetworkProperties::MODE_CREATE, [&](HWND dlg) {
      named(dlg, "Home", "HomeNet");
      wepKey(dlg, c.lengthIndex, false, c.key, c.confirm);
    });
    if (c.box != nullptr) {
      EXPECT_EQ(result, IDCANCEL) << c.key;
      EXPECT_EQ(boxes.seen, std::vector<std::string>{c.box}) << c.key;
      // The focus goes to the key even when it was the confirmation that did not match.
      EXPECT_EQ(m_focus, ID_KEY) << c.key;
      EXPECT_EQ(record.eKeyLength, NEB_VREN_EKeyLength_NOWEP) << "nothing stored";
    } else {
      EXPECT_EQ(result, IDOK) << c.key;
      EXPECT_TRUE(boxes.seen.empty()) << c.key;
      EXPECT_EQ(narrow(record.wcszWEPKey), c.key) << "stored as typed, not upper-cased";
      EXPECT_EQ(record.eKeyLength, c.stored) << c.key;
      EXPECT_EQ(record.eKeyEntryMethod, NEB_VREN_EKeyEntryMethod_DIRECT);
    }
  }
}

// The fields as stored: the name cleaned, the SSID as typed, no key without encryption; an empty
// name or SSID is refused with the focus on it.
TEST_F(InstantNetworkDialogs, StoredFieldsAndRefusedNameOrSsid) {
  Boxes boxes;
  NEB_VREN_TNetworkInfo record = wepProfile("Old", "0123456789");
  ASSERT_EQ(runForm(record, CfrmInstantNetworkProperties::MODE_MODIFY,
                    [&](HWND dlg) {
                      named(dlg, "  Cafe Net ", " My SSID ");
                      // The profile opens with encryption on, so one click turns it off, and OK
                      // then drops the stored key.
                      click(dlg, ID_WEP); // encryption off
                    }),
            IDOK);
  EXPECT_EQ(narrow(record.wcszFriendlyName), "Cafe Net");
  EXPECT_EQ(narrow(record.wcszSSID), " My SSID ");
  EXPECT_EQ(narrow(record.wcszWEPKey), "");
  EXPECT_EQ(record.eKeyLength, NEB_VREN_EKeyLength_NOWEP);
  EXPECT_EQ(record.eStatus, NEB_VREN_ENetworkStatus_PENDING) << "status and editable flag untouched";
  EXPECT_EQ(record.bEditable, 0);
  EXPECT_TRUE(boxes.seen.empty());
  // Blanks alone count as empty for the SSID too, although " My SSID " above keeps the blanks
  // around its text.
  const struct {
    const char *name, *ssid, *box;
    int focus;
  } refused[] = {{" \t", "x", "Invalid Entry|Please enter a name for this Instant Network.", ID_NAME},
                 {"Net", "  ", "Invalid Entry|Please enter a valid SSID for this Instant Network.", ID_SSID}};
  for (auto &r : refused) {
    Boxes refusals;
    NEB_VREN_TNetworkInfo fresh{};
    EXPECT_EQ(runForm(fresh, CfrmInstantNetworkProperties::MODE_CREATE, [&](HWND dlg) { named(dlg, r.name, r.ssid); }),
              IDCANCEL);
    EXPECT_EQ(refusals.seen, std::vector<std::string>{r.box});
    EXPECT_EQ(m_focus, r.focus);
  }
}

// A name is in use when another profile has exactly the cleaned name: blanks around it do not
// make it another name, letter case does.
TEST_F(InstantNetworkDialogs, ANameInUseIsRefusedUnderItsOwnCaption) {
  NEB_VREN_TNetworkInfo home = wepProfile("Home", "0123456789"), edited = wepProfile("Office", "0123456789");
  // The list holds the addresses of the two local records, so both must outlive the dialogs opened
  // below. The record being edited is itself in the list.
  m_names.profiles = {{"Home", &home}, {"Office", &edited}};
  {
    Boxes boxes;
    // " Home " is cleaned to "Home" before the comparison, and the cleaned name is also the
    // caption of the box.
    EXPECT_EQ(runForm(edited, CfrmInstantNetworkProperties::MODE_MODIFY, [&](HWND dlg) { named(dlg, " Home ", "s"); }),
              IDCANCEL);
    EXPECT_EQ(boxes.seen, std::vector<std::string>{
                              "Home|This Instant Network name is already in use.  Please enter a different one."});
    EXPECT_EQ(m_focus, ID_NAME);
  }
  Boxes boxes;
  // Accepted because "home" and "Home" differ in case. The form leaves the masked key alone, so no
  // key check stands in the way.
  EXPECT_EQ(runForm(edited, CfrmInstantNetworkProperties::MODE_MODIFY, [&](HWND dlg) { named(dlg, "home", "s"); }),
            IDOK);
  EXPECT_TRUE(boxes.seen.empty());
  EXPECT_EQ(narrow(edited.wcszFriendlyName), "home");
  // its own name is no other profile's
  EXPECT_EQ(runForm(edited, CfrmInstantNetworkProperties::MODE_MODIFY, [&](HWND dlg) { named(dlg, "home", "s"); }),
            IDOK);
}

// An opened profile shows its key masked; OK at once keeps the stored key. One character typed
// into the key gives the stored key up: the confirmation empties and a new key is needed.
TEST_F(InstantNetworkDialogs, AStoredKeyStaysMaskedUntilTypedOver) {
  // 26 hexadecimal digits, the full length for 104 bits, which is why the length list is expected
  // at index 1.
  const std::string stored = "0123456789ABCDEF0123456789";
  NEB_VREN_TNetworkInfo record = wepProfile("Home", stored);
  std::string key, confirm, caption;
  int lengthIndex = -1;
  {
    CfrmInstantNetworkProperties dialog(nullptr, &m_names);
    guitest::ModalScript script({[&](HWND dlg) {
      key = itemText(dlg, ID_KEY);
      confirm = itemText(dlg, ID_CONFIRM);
      char text[128] = {};
      ::GetWindowTextA(dlg, text, sizeof text);
      caption = text;
      lengthIndex = int(::SendDlgItemMessage(dlg, ID_KEYLENGTH, CB_GETCURSEL, 0, 0));
      // OK without touching a field: the mask must be neither checked nor stored as if it were the
      // key.
      guitest::pressButton(dlg, IDOK);
    }});
    EXPECT_EQ(dialog.editProfile(&record, CfrmInstantNetworkProperties::MODE_MODIFY), IDOK);
  }
  EXPECT_EQ(key, kMask);
  EXPECT_EQ(confirm, kMask);
  EXPECT_EQ(caption, "View/Modify Instant Network");
  EXPECT_EQ(lengthIndex, 1);
  EXPECT_EQ(narrow(record.wcszWEPKey), stored);
  EXPECT_EQ(record.eKeyLength, NEB_VREN_EKeyLength_104BIT);

  Boxes boxes;
  std::string typedKey, typedConfirm;
  EXPECT_EQ(runForm(record, CfrmInstantNetworkProperties::MODE_MODIFY,
                    [&](HWND dlg) {
                      ::SetFocus(::GetDlgItem(dlg, ID_KEY));
                      // A real key press, which goes to the focused field. The first character
                      // replaces the whole mask, so the field reads "7" and not the mask with a 7
                      // added.
                      uitest::Input::key('7');
                      typedKey = itemText(dlg, ID_KEY);
                      typedConfirm = itemText(dlg, ID_CONFIRM);
                    }),
            IDCANCEL);
  EXPECT_EQ(typedKey, "7");
  EXPECT_EQ(typedConfirm, "");
  ASSERT_EQ(boxes.seen.size(), 1u);
  // rfind with position 0 tests only whether the text begins so. The refusal names 104 bits
  // because the record's length is still selected.
  EXPECT_EQ(boxes.seen[0].rfind(kInvalid + "Please enter a valid WEP Key. 104-bit", 0), 0u) << boxes.seen[0];
  // The refused OK and the Cancel after it leave the stored key in the record; only an accepted
  // form replaces it.
  EXPECT_EQ(narrow(record.wcszWEPKey), stored);
}

// Another key length or entry method empties both key fields; the pass phrase takes 50
// characters, a key 32.
TEST_F(InstantNetworkDialogs, SwitchingLengthOrMethodEmptiesBothKeys) {
  NEB_VREN_TNetworkInfo record{};
  std::vector<std::string> seen;
  CfrmInstantNetworkProperties dialog(nullptr, &m_names);
  // Notes both fields as "key|confirmation", so a lone "|" means that both are empty.
  auto both = [&](HWND dlg) { seen.push_back(itemText(dlg, ID_KEY) + "|" + itemText(dlg, ID_CONFIRM)); };
  guitest::ModalScript script({[&](HWND dlg) {
    wepKey(dlg, 0, false, "0123456789", "0123456789");
    choose(dlg, ID_KEYLENGTH, 0); // the same length: nothing changes
    both(dlg);
    choose(dlg, ID_KEYLENGTH, 1);
    both(dlg);
    // Both fields are filled again, otherwise the switch to the pass phrase would have nothing to
    // empty.
    setText(dlg, ID_KEY, "abc");
    setText(dlg, ID_CONFIRM, "abc");
    click(dlg, ID_PASSPHRASE);
    both(dlg);
    seen.push_back(itemText(dlg, ID_KEY_LABEL) + " " +
                   std::to_string(::SendDlgItemMessage(dlg, ID_KEY, EM_GETLIMITTEXT, 0, 0)));
    setText(dlg, ID_KEY, "phrase");
    click(dlg, ID_DIRECT);
    both(dlg);
    // The limit is read from the confirmation here and from the key field above, so each of the
    // two fields is covered once.
    seen.push_back(itemText(dlg, ID_KEY_LABEL) + " " +
                   std::to_string(::SendDlgItemMessage(dlg, ID_CONFIRM, EM_GETLIMITTEXT, 0, 0)));
    guitest::pressButton(dlg, IDCANCEL);
  }});
  dialog.editProfile(&record, CfrmInstantNetworkProperties::MODE_CREATE);
  EXPECT_EQ(seen, (std::vector<std::string>{"0123456789|0123456789", "|", "|", "Passphrase: 50", "|", "WEP Key: 32"}));
}

// A pass phrase longer than a key reaches the derivation whole; the record keeps the derived key.
TEST_F(InstantNetworkDialogs, APassPhraseReachesTheDerivationWhole) {
  // Longer than the 32 characters a typed key may have, so a limit left over from direct entry
  // would show as a shortened phrase.
  const std::string phrase = "the quick brown fox jumps over a lazy do"; // 40 characters
  ASSERT_EQ(phrase.size(), 40u);
  Boxes boxes;
  NEB_VREN_TNetworkInfo record{};
  ASSERT_EQ(runForm(record, CfrmInstantNetworkProperties::MODE_CREATE,
                    [&](HWND dlg) {
                      named(dlg, "Home", "HomeNet");
                      wepKey(dlg, 1, true, phrase, phrase);
                    }),
            IDOK);
  EXPECT_EQ(m_facade->phrases, std::vector<std::string>{phrase});
  EXPECT_EQ(narrow(record.wcszWEPKey), "K2-40");
  // The method is stored next to the derived key, so the record still tells that the key came from
  // a pass phrase.
  EXPECT_EQ(record.eKeyEntryMethod, NEB_VREN_EKeyEntryMethod_PASSPHRASE);
  EXPECT_EQ(record.eKeyLength, NEB_VREN_EKeyLength_104BIT);
  // different phrases and an empty one are refused before anything is derived
  const struct {
    // The blank phrase equals its confirmation, so it gets the box for a missing phrase and not
    // the one for a mismatch.
    const char *key, *confirm, *box;
  } refused[] = {{"one phrase", "another phrase", "Confirmation Failed|The two Passphrases you entered do not match."},
                 {"   ", "   ", "Invalid Entry|Please enter a passphrase."}};
  for (auto &r : refused) {
    Boxes refusals;
    NEB_VREN_TNetworkInfo fresh{};
    EXPECT_EQ(runForm(fresh, CfrmInstantNetworkProperties::MODE_CREATE,
                      [&](HWND dlg) {
                        named(dlg, "Home", "HomeNet");
                        wepKey(dlg, 0, true, r.key, r.confirm);
                      }),
              IDCANCEL);
    EXPECT_EQ(refusals.seen, std::vector<std::string>{r.box});
    EXPECT_EQ(m_focus, ID_KEY);
  }
  // The count covers the whole test: one phrase from the accepted form and none from the two
  // refusals.
  EXPECT_EQ(m_facade->phrases.size(), 1u);
}

TEST_F(InstantNetworkDialogs, PropertiesGolden) {
  NEB_VREN_TNetworkInfo record = wepProfile("Home", "0123456789");
  record.eKeyEntryMethod = NEB_VREN_EKeyEntryMethod_PASSPHRASE;
  CfrmInstantNetworkProperties dialog(nullptr, &m_names);
  uihost::Image shot;
  guitest::ModalScript script({[&](HWND dlg) {
    // Pending paint messages are handled first, so that the picture shows the finished dialog.
    uihost::pump();
    shot = uihost::captureWindow(dlg);
    guitest::pressButton(dlg, IDCANCEL);
  }});
  dialog.editProfile(&record, CfrmInstantNetworkProperties::MODE_MODIFY);
  uitest::expectGolden(shot, "dialog_instant_network", true);
}

// ---- the choice before entering ----

class EnteringDialog : public InstantNetworkDialogs {
protected:
  void SetUp() override {
    InstantNetworkDialogs::SetUp();
    m_prefs = CAppPreferences::getInstance();
    // No last network, so the first entry is chosen unless a test names another one.
    m_prefs->setVREN_LastInstantNetwork("");
  }
  // The dialog's list as "name=handle", the selected one marked with '*'; then the script's end.
  std::vector<std::string> listed(HWND dlg) {
    std::vector<std::string> out;
    HWND list = ::GetDlgItem(dlg, 1024);
    // CB_GETCURSEL gives -1 when nothing is selected, and then no entry gets the '*'.
    const int count = int(::SendMessage(list, CB_GETCOUNT, 0, 0)), selected = int(::SendMessage(list, CB_GETCURSEL, 0, 0));
    for (int i = 0; i < count; ++i) {
      char text[64] = {};
      ::SendMessageA(list, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
      out.push_back(std::string(i == selected ? "*" : "") + text + "=" +
                    std::to_string(::SendMessage(list, CB_GETITEMDATA, WPARAM(i), 0)));
    }
    return out;
  }
  CAppPreferences *m_prefs = nullptr;
};

// The facade's order, a network without a readable record left out; without a last network
// the first is chosen.
TEST_F(EnteringDialog, NetworksInTheFacadesOrder) {
  // The false marks the network without a readable record; its handle 5 must be missing from the
  // list. The handles are out of order so that sorting by name or handle would show.
  m_facade->networks = {{7, "Zeta"}, {3, "Alpha"}, {5, "Broken", false}, {9, "Home"}};
  std::vector<std::string> seen;
  std::string message;
  CfrmEnteringInstantNetwork dialog(nullptr, nullptr);
  guitest::ModalScript script({[&](HWND dlg) {
    seen = listed(dlg);
    message = itemText(dlg, 2281);
    guitest::pressButton(dlg, IDNO);
  }});
  EXPECT_EQ(dialog.DoModal(), IDNO);
  EXPECT_EQ(seen, (std::vector<std::string>{"*Zeta=7", "Alpha=3", "Home=9"}));
  EXPECT_EQ(message.rfind("This will configure your WiFi device", 0), 0u);
  EXPECT_EQ(dialog.getNetwork(), -1);
}

// The last network is found by its whole name in any letter case; a name that is gone does not
// pick a network that merely begins with it.
TEST_F(EnteringDialog, TheLastNetworkByItsWholeName) {
  m_facade->networks = {{1, "Work"}, {2, "Home2"}, {3, "Cafe"}};
  // "Home" is only the beginning of "Home2", so the choice falls back to the first entry. "Work"
  // stands first to keep that fallback apart from a match by prefix.
  const std::pair<const char *, const char *> cases[] = {{"Home", "*Work=1"}, {"home2", "*Home2=2"}, {"CAFE", "*Cafe=3"}};
  for (auto &c : cases) {
    m_prefs->setVREN_LastInstantNetwork(c.first);
    std::string selected;
    CfrmEnteringInstantNetwork dialog(nullptr, nullptr);
    guitest::ModalScript script({[&](HWND dlg) {
      for (const std::string &item : listed(dlg))
        if (item[0] == '*')
          selected = item;
      guitest::pressButton(dlg, IDNO);
    }});
    dialog.DoModal();
    EXPECT_EQ(selected, c.second) << c.first;
  }
}

// Yes keeps the chosen network as the last one and hands its handle on; No and Escape answer No.
TEST_F(EnteringDialog, YesStoresTheChoiceNoAndEscapeAnswerNo) {
  m_facade->networks = {{1, "Work"}, {2, "Home2"}};
  {
    CfrmEnteringInstantNetwork dialog(nullptr, nullptr);
    guitest::ModalScript script({[&](HWND dlg) {
      ::SendDlgItemMessage(dlg, 1024, CB_SETCURSEL, 1, 0);
      // CB_SETCURSEL sends no selection-changed notice, so the choice counts only if the dialog
      // reads the list when Yes is pressed.
      guitest::pressButton(dlg, IDYES);
    }});
    EXPECT_EQ(dialog.DoModal(), IDYES);
    EXPECT_EQ(dialog.getNetwork(), 2);
  }
  EXPECT_EQ(std::string(m_prefs->getVREN_LastInstantNetwork()), "Home2");
  CfrmEnteringInstantNetwork escaped(nullptr, nullptr);
  // The key comes in a step of its own, after the focus is set inside the dialog. Escape must
  // answer IDNO, not the usual IDCANCEL.
  guitest::ModalScript script({[&](HWND dlg) { ::SetFocus(::GetDlgItem(dlg, IDNO)); },
                               [](HWND) { uitest::Input::key(VK_ESCAPE, false); }});
  EXPECT_EQ(escaped.DoModal(), IDNO);
  EXPECT_EQ(escaped.getNetwork(), -1);
  EXPECT_EQ(std::string(m_prefs->getVREN_LastInstantNetwork()), "Home2");
}

// With DialogsOnTop the question stays above other windows.
TEST_F(EnteringDialog, DialogsOnTopMakesItTopmost) {
  m_facade->networks = {{1, "Work"}};
  LUM_CString application;
  LUM_CApp::getInstance()->getAppNameAndInstance(application);
  LUM_CPreferences general(static_cast<const TCHAR *>(application), "General", "");
  for (const char *value : {"0", "1"}) {
    // The value has to be stored before the preferences are released and fetched again, so that
    // the new instance meets it. m_prefs is fetched anew too, as the old pointer belongs to the
    // released instance.
    general.setPreference("DialogsOnTop", LUM_CString(value));
    CAppPreferences::release();
    m_prefs = CAppPreferences::getInstance();
    bool topmost = false;
    CfrmEnteringInstantNetwork dialog(nullptr, nullptr);
    guitest::ModalScript script({[&](HWND dlg) {
      topmost = (::GetWindowLong(dlg, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
      guitest::pressButton(dlg, IDNO);
    }});
    dialog.DoModal();
    EXPECT_EQ(topmost, std::string(value) == "1");
  }
  // Removed again, so later tests do not run with the last value, "1".
  general.deletePreference("DialogsOnTop");
}

// ---- addresses ----

TEST_F(InstantNetworkDialogs, LocalAddressesSortedAndAFailingListLeftEmpty) {
  // Given unsorted. The expected order is that of the texts, so "fe80::1" comes after everything
  // that begins with a digit.
  m_facade->vren.addresses = {"192.168.1.20", "10.0.0.5", "172.16.0.1", "fe80::1"};
  for (HRESULT result : {S_OK, E_FAIL}) {
    // The addresses stay in place for the failing run, so an empty list shows that the dialog
    // heeds the result code.
    m_facade->vren.listResult = result;
    std::vector<std::string> items;
    frmDisplayIPAddresses dialog(nullptr);
    guitest::ModalScript script({[&](HWND dlg) {
      HWND list = ::GetDlgItem(dlg, 2284);
      for (int i = 0; i < int(::SendMessage(list, LB_GETCOUNT, 0, 0)); ++i) {
        char text[160] = {};
        ::SendMessageA(list, LB_GETTEXT, WPARAM(i), LPARAM(text));
        items.push_back(text);
      }
      guitest::pressButton(dlg, IDOK);
    }});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    if (result == S_OK)
      EXPECT_EQ(items, (std::vector<std::string>{"10.0.0.5", "172.16.0.1", "192.168.1.20", "fe80::1"}));
    else
      EXPECT_TRUE(items.empty());
  }
}

// Any non-empty address up to 25 characters goes on unchanged; an empty one is refused and the
// dialog stays.
TEST_F(InstantNetworkDialogs, ARemoteAddressIsTakenAsTyped) {
  {
    Boxes boxes;
    frmRemoteAddUser dialog(nullptr);
    bool stayed = false;
    guitest::ModalScript script({[&](HWND dlg) { guitest::pressButton(dlg, IDOK); },
                                 [&](HWND dlg) {
                                   stayed = ::IsWindowVisible(dlg) != 0;
                                   // A single blank is enough: only a text of length zero is
                                   // refused, and the blank is neither trimmed nor checked as an
                                   // address.
                                   setText(dlg, 2159, " ");
                                   guitest::pressButton(dlg, IDOK);
                                 }});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(boxes.seen, std::vector<std::string>{"Error: IP Address|Please enter an IP address."});
    EXPECT_EQ(std::string(dialog.m_strAddress), " ");
  }
  frmRemoteAddUser dialog(nullptr);
  guitest::ModalScript script({[&](HWND dlg) {
    ::SetFocus(::GetDlgItem(dlg, 2159));
    // Typed key by key because an edit control's limit holds for typing, not for text set by a
    // program. Of the 30 digits the first 25 stay: 0 to 9 twice, then 0 to 4.
    for (int i = 0; i < 30; ++i)
      uitest::Input::key(BYTE('0' + i % 10));
    guitest::pressButton(dlg, IDOK);
  }});
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(std::string(dialog.m_strAddress), "0123456789012345678901234");
}

} // namespace
