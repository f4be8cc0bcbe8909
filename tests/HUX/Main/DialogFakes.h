// Stand-ins for the dialogs' tests: the facade with saved instant networks and the middleware
// facade's address list, a list of profile names as the options page keeps it, and the
// running of a dialog scripted from inside its modal loop.
#pragma once

#include "CGSI.h"
#include "CInstantNetworkNames.h"
#include "GSI_Text.h"
#include "GuiTest.h"
#include "win32_system.h"

#include <objbase.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace dialogtest {

inline std::string narrow(const WCHAR *text) { return static_cast<LPCTSTR>(GSI_narrow(text)); }
inline void putWide(WCHAR *field, size_t chars, const std::string &text) {
  GSI_copyShown(GSI_wide(CString(text.c_str())).c_str(), field, chars);
}

// The middleware facade: its address list, everything else answers "not here".
class FakeVREN : public NEB_VREN_IVREN {
public:
  std::vector<std::string> addresses;
  HRESULT listResult = S_OK;

  STDMETHOD(QueryInterface)(REFIID, void **object) override {
    *object = this;
    return S_OK;
  }
  STDMETHOD_(ULONG, AddRef)() override { return 2; }
  STDMETHOD_(ULONG, Release)() override { return 1; }
  STDMETHOD(getIPAddressList)(int *count, NEB_VREN_IPAddressInfo **entries) override {
    *count = 0;
    *entries = nullptr;
    if (FAILED(listResult))
      return listResult;
    *count = int(addresses.size());
    *entries = static_cast<NEB_VREN_IPAddressInfo *>(CoTaskMemAlloc(sizeof(NEB_VREN_IPAddressInfo) * addresses.size()));
    for (size_t i = 0; i < addresses.size(); ++i)
      putWide((*entries)[i].wszIPAddress, 129, addresses[i]);
    return S_OK;
  }
  STDMETHOD(getTTL)(int *) override { return E_NOTIMPL; }
  STDMETHOD(setTTL)(int) override { return E_NOTIMPL; }
  STDMETHOD(shutdown)() override { return S_OK; }
  STDMETHOD(preShutdownCleanup)() override { return S_OK; }
  STDMETHOD(getIPAddress)(WCHAR *) override { return E_NOTIMPL; }
  STDMETHOD(addRemotePeersFromList)() override { return E_NOTIMPL; }
  STDMETHOD(getTCPListenInfo)(char *, int *, int *, int *) override { return E_NOTIMPL; }
  STDMETHOD(checkInternetAvailability)() override { return E_NOTIMPL; }
  STDMETHOD(generateWepKeyFromPhrase)(LPWSTR, NEB_VREN_EKeyLength, WCHAR *) override { return E_NOTIMPL; }
  STDMETHOD(getInstantNetworksState)(NEB_VREN_TInstantNetworksState *) override { return E_NOTIMPL; }
  STDMETHOD(loadNetworksFromFile)(LPWSTR) override { return E_NOTIMPL; }
  STDMETHOD(getNextNetwork)(NEB_VREN_ENetworkStatus, int, int *) override { return E_NOTIMPL; }
  STDMETHOD(getNetworkInfo)(int, NEB_VREN_TNetworkInfo *, NEB_VREN_TParseResults *) override { return E_NOTIMPL; }
  STDMETHOD(setNetworkInfo)(NEB_VREN_TNetworkInfo *, int *, NEB_VREN_TParseResults *) override { return E_NOTIMPL; }
  STDMETHOD(deleteNetwork)(int) override { return E_NOTIMPL; }
  STDMETHOD(switchIntoInstantNetwork)(int) override { return E_NOTIMPL; }
  STDMETHOD(switchOutOfInstantNetwork)() override { return E_NOTIMPL; }
  STDMETHOD(IsInstantNetworkSupported)(int *) override { return E_NOTIMPL; }
  STDMETHOD(IsInstantNetworkSupportEnabled)(int *) override { return E_NOTIMPL; }
  STDMETHOD(IsInstantNetworkUsingStaticIpMethod)(char *) override { return E_NOTIMPL; }
  STDMETHOD(commitNetworksToStore)() override { return E_NOTIMPL; }
  STDMETHOD(processCardEvent)(NEB_VREN_ECardEvent) override { return E_NOTIMPL; }
  STDMETHOD(getAutoEnterAHN)(char *, LPWSTR *) override { return E_NOTIMPL; }
  STDMETHOD(switchIntoNetworkByName)(LPWSTR) override { return E_NOTIMPL; }
  STDMETHOD(isXPFirewallEnabled)(char *) override { return E_NOTIMPL; }
  STDMETHOD(checkNeedToConfigureXPFirewall)(char *) override { return E_NOTIMPL; }
  STDMETHOD(configureXPFirewall)(char *) override { return E_NOTIMPL; }
  STDMETHOD(isIpsecActive)(char *) override { return E_NOTIMPL; }
};

// The client's facade with saved networks (handle, name; a negative handle's record cannot be
// read) and a pass-phrase derivation that records the phrase it was given.
class NetworkFacade : public CGSI {
public:
  struct Network {
    int handle;
    std::string name;
    bool readable = true;
  };
  std::vector<Network> networks;
  std::vector<std::string> phrases; // what the derivation got, whole
  FakeVREN vren;

  static NetworkFacade *install() {
    auto *fake = new NetworkFacade();
    replaceInstance(fake);
    return fake;
  }

  NEB_VREN_IVREN *getVRENService() const override { return const_cast<FakeVREN *>(&vren); }
  HRESULT getNextNetwork(NEB_VREN_ENetworkStatus status, int current, int *next) override {
    if (status != NEB_VREN_ENetworkStatus_PERMANENT)
      return E_FAIL;
    size_t i = 0;
    if (current != -1) {
      while (i < networks.size() && networks[i].handle != current)
        ++i;
      ++i;
    }
    if (i >= networks.size())
      return E_FAIL;
    *next = networks[i].handle;
    return S_OK;
  }
  HRESULT getNetworkInfo(int handle, NEB_VREN_TNetworkInfo *info, NEB_VREN_TParseResults *) override {
    for (const Network &n : networks)
      if (n.handle == handle && n.readable) {
        *info = {};
        info->eStatus = NEB_VREN_ENetworkStatus_PERMANENT;
        putWide(info->wcszFriendlyName, 25, n.name);
        return S_OK;
      }
    return E_FAIL;
  }
  // A key that shows the phrase's length, so that a cut phrase is seen in the record too.
  HRESULT generateWepKeyFromPhrase(LPWSTR phrase, NEB_VREN_EKeyLength length, WCHAR key[65]) override {
    phrases.push_back(narrow(phrase));
    putWide(key, 65, "K" + std::to_string(length) + "-" + std::to_string(phrases.back().size()));
    return S_OK;
  }
};

// The options page's list of profiles: another profile than the one edited with exactly the
// name counts.
class ProfileNames : public CInstantNetworkNames {
public:
  std::vector<std::pair<std::string, const NEB_VREN_TNetworkInfo *>> profiles;
  int isNetworkNameUsed(const WCHAR *name, const NEB_VREN_TNetworkInfo *record) override {
    for (auto &profile : profiles)
      if (profile.second != record && profile.first == narrow(name))
        return 1;
    return 0;
  }
};

// Message boxes recorded as "caption|text" and answered OK.
class Boxes {
public:
  Boxes() {
    win32::setMessageBoxHook([this](const std::string &caption, const std::string &text, UINT) {
      seen.push_back(caption + "|" + text);
      return IDOK;
    });
  }
  ~Boxes() { win32::setMessageBoxHook(nullptr); }
  std::vector<std::string> seen;
};

inline std::string itemText(HWND dialog, int id) {
  char text[512] = {};
  ::GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}
inline void setText(HWND dialog, int id, const std::string &text) { ::SetDlgItemTextA(dialog, id, text.c_str()); }
// A click on a check box or radio button as the user gives it: the state flips (a radio
// button's group follows), the dialog hears.
inline void click(HWND dialog, int id) { ::SendMessage(::GetDlgItem(dialog, id), BM_CLICK, 0, 0); }
// A selection in a drop-down list as the user makes it.
inline void choose(HWND dialog, int id, int index) {
  ::SendDlgItemMessage(dialog, id, CB_SETCURSEL, WPARAM(index), 0);
  ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(::GetDlgItem(dialog, id)));
}

} // namespace dialogtest
