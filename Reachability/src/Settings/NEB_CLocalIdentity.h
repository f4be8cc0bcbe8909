// This device's names and addresses as the reachability tool announces and shows them: the
// client's UDP port, the host name, the computer name, the local addresses, the owner, the client's display
// name and the display name chosen by the "display name" setting. Read again at every test.
#pragma once

#include <vector>

#include "LUM_CString.h"
#include "NEB_CLocalAddresses.h"
#include "NEB_TDiagnosticSettings.h"

class NEB_CLocalIdentity {
public:
  NEB_CLocalIdentity();
  virtual ~NEB_CLocalIdentity();

  // The client's "UDPPort" as a number; -1 when it cannot be read. Read before the settings,
  // as it is the default multicast port.
  int readClientPort();
  // Host name, computer name, addresses, owner and both display names.
  void read(const NEB_TDiagnosticSettings &settings);

  int clientPort() const { return m_clientPort; }
  const LUM_CString &hostName() const { return m_hostName; }
  // The name the client announces this computer by: the device's own "Ident" name, else the
  // system's computer name.
  const LUM_CString &computerName() const { return m_computerName; }
  const std::vector<LUM_CString> &localAddresses() const { return m_localAddresses; }
  // The same addresses with their masks: the networks this device is on.
  const std::vector<NEB_TLocalAddress> &localNetworks() const { return m_localNetworks; }
  const LUM_CString &ownerName() const { return m_ownerName; }
  const LUM_CString &clientDisplayName() const { return m_clientDisplayName; }
  const LUM_CString &chosenDisplayName() const { return m_chosenDisplayName; }

  // The name the setting asks for ("Host Name", "Quillfen Name", "Login Name" or "Owner
  // Name" in any letter case); the host name wherever that is empty.
  static LUM_CString chooseDisplayName(const LUM_CString &setting, const LUM_CString &hostName,
                                       const LUM_CString &clientDisplayName, const LUM_CString &ownerName);

protected:
  // The system's host name; empty when it cannot be read.
  virtual LUM_CString readHostName() const;
  virtual LUM_CString readComputerName() const;

private:
  int m_clientPort;
  LUM_CString m_hostName;
  LUM_CString m_computerName;
  std::vector<LUM_CString> m_localAddresses;
  std::vector<NEB_TLocalAddress> m_localNetworks;
  LUM_CString m_ownerName;
  LUM_CString m_clientDisplayName;
  LUM_CString m_chosenDisplayName;
};
