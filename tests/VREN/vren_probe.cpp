// A device for tests of the middleware's lifetime: the middleware lives once per process,
// so each case runs this program in a folder of its own. The arguments are steps, run in
// order; each step prints "name=value" lines on stdout:
//   pref:Section/Key=Value   store a preference before the middleware starts
//   readpref:Section/Key     print a stored preference
//   plant                    put a file into the application's temporary folder
//   tempcount                number of entries in the temporary folder
//   plantmany                subfolders and files into the temporary folder
//   tempfiles                number of files in the temporary folder
//   start                    getInstance; "start=1" when an object came back
//   same                     whether getInstance answers the object of the last start
//   settings                 every setting of the running middleware
//   security                 the security operations' results
//   setttl:N, sethighsec:B   the setters
//   register:ID, unregister:ID  a probe service under that id
//   ipsecassoc               what a service's createIpsecAssociation answers
//   instance                 whether getInstance answers an object now
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "LUM_CApp.h"
#include "LUM_CError.h"
#include "LUM_CPreferences.h"
#include "LUM_VREN_CService.h"
#include "QuietService.h"
#include "LUM_VREN_CVREN.h"

namespace {
class ProbeService : public testsupport::QuietService {};

std::string textOf(const LUM_CString &text) { return std::string(static_cast<const char *>(text.mb_str())); }

void print(const std::string &name, const std::string &value) {
  std::printf("%s=%s\n", name.c_str(), value.c_str());
  std::fflush(stdout);
}
void print(const std::string &name, long value) { print(name, std::to_string(value)); }

LUM_CString appName() {
  LUM_CString name;
  LUM_CApp::getInstance()->getAppNameAndInstance(name);
  return name;
}

// "Section/Key" -> section and key.
bool splitKey(const std::string &text, std::string &section, std::string &key) {
  size_t slash = text.find('/');
  if (slash == std::string::npos)
    return false;
  section = text.substr(0, slash);
  key = text.substr(slash + 1);
  return true;
}

LUM_CString tempDir() {
  LUM_CString folder;
  LUM_CApp::getInstance()->getAppTempDir(folder);
  return folder;
}

int countEntries(const std::string &folder) {
  DIR *listing = opendir(folder.c_str());
  if (!listing)
    return -1;
  int count = 0;
  while (struct dirent *entry = readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      ++count;
  }
  closedir(listing);
  return count;
}

void printSettings(LUM_VREN_CVREN *vren) {
  print("udp", vren->getUDPPort());
  print("tcp", vren->getTCPPort());
  print("ttl", vren->getTTL());
  print("timeouts", vren->getConnectionTimeouts());
  print("logging", vren->isEndpointLoggingEnabled());
  print("iamhere", vren->isIAmHereEnabled());
  print("broadcast", vren->isBroadcastEnabled());
  print("multicast", vren->isMulticastEnabled());
  print("ipsec", vren->isIpsecEnabled());
  print("highsec", vren->isHighSecurityEnabled());
  print("installed", vren->isSecurityInstalled());
  print("level", vren->getSecurityLevel());
  print("provider", vren->getSSLProvider() != nullptr);
  print("crypto", vren->getCryptoType());
  LUM_CUid uid;
  vren->getLocalUid(uid);
  print("uid", textOf(uid));
}

void printSecurity(LUM_VREN_CVREN *vren) {
  LUM_CString name;
  int major = 0, minor = 0;
  print("providerinfo", vren->getSSLProviderInfo(name, major, minor));
  print("providername", textOf(name) + " " + std::to_string(major) + "." + std::to_string(minor));
  print("password", vren->setPrivateKeyPassword(_T("secret")));
  NEB_CCertificateInfo info;
  print("localinfo", vren->getLocalCertificateInfo(info));
  bool present = true;
  print("validpresent", vren->isValidCertificatePresent(present));
  print("present", present);
  print("export", vren->exportLocalCertificate(_T("/nonexistent/local.cer")));
  NEB_CBuffer signature, certificate, fingerprint;
  print("sign", vren->signCertificate(signature, certificate, false, _T(""), _T(""), 0));
  bool match = false;
  print("compare", vren->compareCertificateSubjects(certificate, certificate, match));
  print("fingerprint", vren->deriveDynamicFingerprint(certificate, certificate, fingerprint));
}

std::map<int, std::unique_ptr<ProbeService>> s_services;
LUM_VREN_CVREN *s_started = nullptr;

bool runStep(const std::string &step) {
  std::string command = step.substr(0, step.find(':'));
  std::string argument = step.find(':') == std::string::npos ? std::string() : step.substr(step.find(':') + 1);
  std::string section, key;
  if (command == "pref") {
    size_t equals = argument.find('=');
    if (equals == std::string::npos || !splitKey(argument.substr(0, equals), section, key))
      return false;
    LUM_CPreferences prefs(appName(), LUM_CString(section.c_str()), _T(""));
    prefs.setPreference(LUM_CString(key.c_str()), LUM_CString(argument.substr(equals + 1).c_str()));
  } else if (command == "readpref") {
    if (!splitKey(argument, section, key))
      return false;
    LUM_CPreferences prefs(appName(), LUM_CString(section.c_str()), _T(""));
    print(step, textOf(prefs.getPreference(LUM_CString(key.c_str()), LUM_CString(_T("<none>")), false)));
  } else if (command == "plant") {
    std::string file = textOf(tempDir()) + "/left-over.tmp";
    if (FILE *planted = std::fopen(file.c_str(), "w"))
      std::fclose(planted);
  } else if (command == "plantmany") {
    // Mostly folders: one of them is most likely listed first.
    for (int i = 0; i < 16; ++i)
      mkdir((textOf(tempDir()) + "/sub" + std::to_string(i)).c_str(), 0700);
    for (int i = 0; i < 4; ++i)
      if (FILE *planted = std::fopen((textOf(tempDir()) + "/stale" + std::to_string(i)).c_str(), "w"))
        std::fclose(planted);
  } else if (command == "tempfiles") {
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(textOf(tempDir())))
      files += entry.is_regular_file() ? 1 : 0;
    print("tempfiles", files);
  } else if (command == "tempcount") {
    print("tempcount", countEntries(textOf(tempDir())));
  } else if (command == "start") {
    s_started = LUM_VREN_CVREN::getInstance();
    print("start", s_started != nullptr);
  } else if (command == "same") {
    print("same", s_started != nullptr && LUM_VREN_CVREN::getInstance() == s_started);
  } else if (command == "instance") {
    print("instance", LUM_VREN_CVREN::getInstance() != nullptr);
  } else if (command == "settings") {
    printSettings(LUM_VREN_CVREN::getInstance());
  } else if (command == "security") {
    printSecurity(LUM_VREN_CVREN::getInstance());
  } else if (command == "setttl") {
    LUM_VREN_CVREN::getInstance()->setTTL(std::stoi(argument));
  } else if (command == "sethighsec") {
    LUM_VREN_CVREN::getInstance()->setHighSecurityEnabled(argument == "1");
  } else if (command == "ipsecassoc") {
    ProbeService service;
    bool active = false;
    unsigned int request = 0;
    print(step, service.createIpsecAssociation(LUM_VREN_HUID_LOCAL, active, request));
  } else if (command == "register" || command == "unregister") {
    LUM_VREN_CVREN *vren = LUM_VREN_CVREN::getInstance();
    if (vren == nullptr) {
      print(step, "none");
      return true;
    }
    int id = std::stoi(argument);
    if (command == "unregister") {
      print(step, vren->unregisterService(s_services[id].get()));
      return true;
    }
    s_services[id] = std::make_unique<ProbeService>();
    print(step, vren->registerService(s_services[id].get(), (LUM_VREN_EServiceIds)id));
  } else {
    return false;
  }
  return true;
}
} // namespace

int main(int argc, char **argv) {
  // Every report shows its box, which prints on stderr, so the test can read it.
  LUM_CError::m_testMask |= 0x1;
  LUM_CApp::getInstance()->initialize();
  for (int i = 1; i < argc; ++i) {
    if (!runStep(argv[i])) {
      std::fprintf(stderr, "vren_probe: bad step %s\n", argv[i]);
      return 2;
    }
  }
  return 0;
}
