// config.xml beside the program: remote peer addresses to connect to, the folders and
// printers this machine shares from the start, and the host of the program's web pages
// ("WebHost", an http or https address; none by default). One object per process.
#pragma once

#include "LUM_CString.h"

#include <vector>

class NEB_CTextStoreNode;

class NEB_CConfigFile {
public:
  struct TSharedResource {
    int isPrinter = 0;
    LUM_CString displayName;
    LUM_CString path;
    int readWrite = 0;
    LUM_CString defaultDrive;
  };

  static NEB_CConfigFile *getInstance();

  int initialize();
  void getRemoteAddrs(std::vector<LUM_CString> &addresses) const;
  void getSharedResources(std::vector<TSharedResource> &resources) const;
  // Empty when the file names none, or names anything but an http or https address.
  LUM_CString getWebHost() const { return m_webHost; }
  void shutdown();

protected:
  NEB_CConfigFile() = default;
  virtual ~NEB_CConfigFile() = default;
  NEB_CConfigFile(const NEB_CConfigFile &) = delete;
  NEB_CConfigFile &operator=(const NEB_CConfigFile &) = delete;

  // Reads the given file; initialize passes config.xml in the program's folder.
  int loadFile(const LUM_CString &path);

private:
  void processRemoteAddrsNode(NEB_CTextStoreNode *node);
  void processSharedResourcesNode(NEB_CTextStoreNode *node);
  void processWebHostNode(NEB_CTextStoreNode *node);

  std::vector<LUM_CString> m_remoteAddrs;
  std::vector<TSharedResource> m_sharedResources;
  LUM_CString m_webHost;

  static NEB_CConfigFile *m_pInstance;
};
