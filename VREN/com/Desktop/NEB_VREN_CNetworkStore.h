// The saved instant networks of this user: permanent networks kept in a file of the
// application data folder, and pending networks read from a settings file until the caller
// takes them over. Each network has a handle of its own for the life of the store; walks go in
// the order the networks were added. The file holds WEP keys: it is the owner's alone and is
// replaced whole by a rename, never written in place. Keys are never traced.
//
// File form (also the form of settings files):
//   <InstantNetworks>
//     <Network Name='Home' SSID='home-net' KeyLength='1' Key='0123456789' KeyEntry='0' Editable='1'/>
//   </InstantNetworks>
// KeyLength 0 none, 1 40-bit, 2 104-bit; KeyEntry 0 typed, 1 made from a phrase.
#pragma once

#include "LUM_CString.h"
#include "NEB_VREN_IVREN.h"

#include <mutex>
#include <vector>

class NEB_CTextStore;

class NEB_VREN_CNetworkStore {
public:
  // Results the options page tells apart.
  static constexpr HRESULT E_INVALID_FORMAT = HRESULT(0x80040BC8);
  static constexpr HRESULT E_TOO_MANY_NETWORKS = HRESULT(0x80040BC9);
  static const int MAX_NETWORKS = 10;

  // `path`: the file of the saved networks, read at the first use.
  explicit NEB_VREN_CNetworkStore(const LUM_CString &path);

  HRESULT getNext(NEB_VREN_ENetworkStatus status, int current, int *next);
  HRESULT get(int handle, NEB_VREN_TNetworkInfo *info, NEB_VREN_TParseResults *results);
  // Handle -1 adds a network and answers its handle; another handle replaces that network.
  HRESULT set(const NEB_VREN_TNetworkInfo *info, int *handle, NEB_VREN_TParseResults *results);
  HRESULT remove(int handle);
  // The networks of a settings file, added as pending networks.
  HRESULT importFile(const LUM_CString &path);
  // Writes the permanent networks to the store's file.
  HRESULT commit();
  // The counts of the state record (the current network is not the store's to know).
  void count(NEB_VREN_TInstantNetworksState &state);
  // The permanent network of that friendly name; -1 when there is none.
  int findPermanent(const WCHAR *name);

private:
  struct Entry {
    int handle;
    NEB_VREN_TNetworkInfo info;
  };

  void loadOnce();
  Entry *find(int handle);
  void fillResults(const NEB_VREN_TNetworkInfo &info, int handle, NEB_VREN_TParseResults *results);
  static HRESULT readFile(const LUM_CString &path, std::vector<NEB_VREN_TNetworkInfo> &networks);
  static bool readDocument(NEB_CTextStore &document, std::vector<NEB_VREN_TNetworkInfo> &networks);
  static bool isComplete(const NEB_VREN_TNetworkInfo &info);
  int add(const NEB_VREN_TNetworkInfo &info);

  LUM_CString m_path;
  std::mutex m_lock; // guards everything below
  bool m_bLoaded = false;
  int m_nNextHandle = 1;
  std::vector<Entry> m_entries;
};
