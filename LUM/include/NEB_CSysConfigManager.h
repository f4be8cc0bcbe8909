// Opens the desktop firewall for folder and printer sharing between peers and closes it
// again. It adds no entries: it switches four ports that must already be listed among the
// current profile's globally open ports, and remembers in the registry ("FirewallStatus")
// whether it opened any of them, so that closing undoes only its own change.
#pragma once

#include <memory>

#include "LUM_CString.h"
#include "win32_firewall.h"

enum {
  NEB_CSysConfigManager_NOT_SUPPORTED = 580,
  NEB_CSysConfigManager_OPEN_FAILED = 581,
  NEB_CSysConfigManager_CLOSE_FAILED = 582
};

class NEB_CSysConfigManager {
public:
  static NEB_CSysConfigManager *getInstance();
  void initialize();
  void shutdown();
  int configureFirewallForFolderSharing(bool enable);

private:
  NEB_CSysConfigManager() = default;
  virtual ~NEB_CSysConfigManager() = default;

  bool configureSP2FirewallForFolderSharing();
  bool unConfigureSP2FirewallForFolderSharing();
  bool initializeXpSp2Firewall(std::unique_ptr<win32::NetFwProfile> &profile);
  bool checkAndOptionallyEnablePorts(win32::NetFwProfile &profile, bool &changed, bool enable);
  bool checkAndOptionallyEnablePort(win32::NetFwOpenPorts &openPorts, long port, int protocol, bool enable,
                                    bool &changed);
  bool writeFirewallSetting(const LUM_CString &value);
  bool readFirewallSetting(bool &opened);

  static NEB_CSysConfigManager *m_pInstance;
};
