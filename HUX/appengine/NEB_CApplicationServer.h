// The automation object served to the tools of this user on the session bus: the stub side of
// the hand-written proxy (the wire is NEB_APP_Wire.h). A tool's listener is reached at the tool's
// own bus name; a tool whose connection leaves the bus, or whose proxy lets go, loses its
// registrations. Calls from another user are refused by the layer.
#pragma once

#include "NEB_APP_Interfaces.h"

#include "com_local.h"

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class NEB_CApplicationServer {
public:
  // Holds one reference to the object until it is destroyed.
  explicit NEB_CApplicationServer(NEB_IApplication *application);
  // Stops serving, unregisters the tools it registered and lets go of the object.
  ~NEB_CApplicationServer();
  NEB_CApplicationServer(const NEB_CApplicationServer &) = delete;
  NEB_CApplicationServer &operator=(const NEB_CApplicationServer &) = delete;

  // Takes the class's name on the session bus and serves it on a thread of its own. A failure
  // (no session bus) leaves the object reachable in-process only.
  HRESULT start();

private:
  void addMethods();
  HRESULT registerTool(sdbus::MethodCall &call, com::local::LocalServerHost::OutValues &outs);
  void forgetConnection(const std::string &connection);

  NEB_IApplication *m_pApplication;
  com::local::LocalServerHost m_host;
  std::thread m_loop;
  // The tools each tool connection registered; guarded by m_lock.
  std::mutex m_lock;
  std::map<std::string, std::vector<int>> m_tools;
};
