// The desktop installer helper library: plain C functions the installer calls while it installs
// or removes the product. Every function answers an int; a failure also leaves a step code
// that getLastError answers (set only by failures, never cleared). A null or empty text is a
// failure that leaves the step code as it was.
//
// What the functions mean on Linux:
// - The firewall is the platform layer's stand-in (authorised applications and the profile
//   switch in firewall.txt): no Linux firewall has authorised programs or a switch for inbound
//   broadcast. Its objects are plain classes, so there is no COM initialisation to fail. The
//   version test reads the layer's version setting (the desktop's default is XP SP2), so these
//   functions act on the stand-in exactly as the privileged network service does. Without
//   firewall.txt there is no firewall: the manager cannot be made (configure: 0, step 1).
//   A path that holds a tab or a line break cannot enter the file: configure fails at the
//   adding step and the file stays as it was.
// - removeRMU deletes the service's local account through the layer's account functions;
//   a missing account is success.
// - registerNORS loads folder + "/" + file (the file alone when it is absolute) and calls its
//   DllRegisterServer. A library finds its own dependencies through its $ORIGIN run path, not
//   through PATH, so PATH is not touched.
// - loadINIFile uses the process-wide INI override manager, so the library serves installer
//   programs only.
#pragma once

// The library builds with hidden symbols; these eight are its exports.
#define NEB_INST_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// Authorises the program with the firewall: 1 not Windows XP SP2; 2 already authorised and
// enabled; 3 was disabled, now enabled; 4 added; 0 failure.
NEB_INST_API int configureXpSp2Firewall(const char *appName, const char *appPath);
// Takes the program out of the authorised applications: 1 not Windows XP SP2; 5 not in the
// list; 6 removed; 0 failure.
NEB_INST_API int unconfigureXpSp2Firewall(const char *appPath);
// Lets the firewall pass inbound broadcast and multicast traffic: 1 not Windows XP SP2, or the
// firewall is off (or cannot be asked); 7 already allowed; 8 turned on; 0 failure.
NEB_INST_API int allowInboundBroadcastTraffic(void);
// Undoes allowInboundBroadcastTraffic when this library turned the traffic on: 1 not Windows XP
// SP2; 9 nothing to undo; 10 turned off; 0 failure.
NEB_INST_API int disallowInboundBroadcastTraffic(void);
// Deletes the privileged network service's local account: 1 deleted or no such account; 0 failure.
NEB_INST_API int removeRMU(void);
// Registers a COM server library: 1 when its DllRegisterServer succeeded; 0 otherwise.
NEB_INST_API int registerNORS(const char *folder, const char *libraryFile);
// Copies an INI override file into the product's machine-wide registry key: 1 copied; 0 failure.
NEB_INST_API int loadINIFile(const char *path);
// The step code of the most recent failure.
NEB_INST_API int getLastError(void);

#ifdef __cplusplus
}
#endif
