// The process around the privileged service object: the command line, registration as a local
// server or as the system service "ZIVEve", the run loop on the bus, the log texts and the trace
// log "ZIVEVE.log". One object per process (`_Module`).
//
// A run started by the service manager (the class registered with "-Service", and the process
// started by systemd: INVOCATION_ID is set) lives until it is stopped (SIGTERM is the stop
// control); any other run is a local server that ends when its last client has gone.
#pragma once

#include "com_types.h"

#include <string>

class CServiceModule {
public:
  enum class Switch { None, UnregServer, RegServer, Service };

  // The first "-" or "/" of the command line whose rest, compared whole and without case, names
  // a switch; None when no such switch is left.
  static Switch commandLineSwitch(const std::string &commandLine);
  static std::string commandLineOf(int argc, char **argv);

  // Reads the "PWS" preferences LogFileEnabled and LogFileTraceMask and opens the trace log when
  // both ask for it.
  static void readTracePreferences();
  // Opens the trace log with the mask; nothing when it is open already (the mask stays).
  static void openTraceLog(unsigned int mask);
  static void closeTraceLog();
  static std::string traceLogPath();

  HRESULT RegisterServer(bool asService);
  HRESULT UnregisterServer();
  BOOL IsInstalled();
  BOOL Install();
  BOOL Uninstall();
  // Serves the class until stopped; the process's exit code.
  int Start();
  void LogEvent(const char *text);

  static const char *const kServiceName;

private:
  // Whether the class is registered to run as the service: AppID's LocalService value.
  HRESULT registeredAsService(bool &asService);
  int Run();
  void bringSharesInLine();
  void reopenFirewallRules();
  // Samba and the print server serve none of the store's shares any more; false when one stays.
  bool withdrawShares();
  std::string program() const;
  static void messageBox(const char *text);

  bool m_bRunAsService = true;
};
