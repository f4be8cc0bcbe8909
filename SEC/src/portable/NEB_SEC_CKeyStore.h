// The device's own certificate and private key on disk: one folder that only the user may
// open (0700), holding "local.cer" (the certificate, DER) and "local.key" (the private key,
// PKCS#8 PEM, encrypted when a private-key password is set), both 0600. Files are replaced
// atomically, so a crash leaves the old pair or the new one, never half of each.
#pragma once

#include <string>

#include "NEB_SEC_Bytes.h"

class NEB_SEC_CKeyStore {
public:
  explicit NEB_SEC_CKeyStore(const std::string &folder) : m_folder(folder) {}

  const std::string &folder() const { return m_folder; }
  std::string certificatePath() const { return m_folder + "/local.cer"; }
  std::string keyPath() const { return m_folder + "/local.key"; }

  // 0, or NEB_SEC_EResults_STORE_FAILED.
  int save(const NEB_SEC_Bytes &certificate, const NEB_SEC_CSecretBytes &key);
  // 0, NEB_SEC_EResults_NO_LOCAL_CERTIFICATE when nothing is stored, or STORE_FAILED.
  int load(NEB_SEC_Bytes &certificate, NEB_SEC_CSecretBytes &key);

  // Writes a file that others may read (an exported certificate); 0 or an errno value.
  static int writePublicFile(const std::string &path, const NEB_SEC_Bytes &bytes);

private:
  bool makeFolder();
  // errno value or 0.
  int writePrivate(const std::string &path, const unsigned char *bytes, size_t length);

  std::string m_folder;
};
