// Small byte and text helpers shared by the provider's classes.
#pragma once

#include <openssl/crypto.h>

#include <string>
#include <vector>

#include "LUM_CString.h"
#include "NEB_CBuffer.h"

using NEB_SEC_Bytes = std::vector<unsigned char>;

// A byte block that may hold key material: wiped before its memory is given back.
class NEB_SEC_CSecretBytes {
public:
  NEB_SEC_CSecretBytes() = default;
  NEB_SEC_CSecretBytes(const NEB_SEC_CSecretBytes &) = delete;
  NEB_SEC_CSecretBytes &operator=(const NEB_SEC_CSecretBytes &) = delete;
  ~NEB_SEC_CSecretBytes() { clear(); }

  void assign(const void *data, size_t length) {
    clear();
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    m_bytes.assign(bytes, bytes + length);
  }
  void clear() {
    if (!m_bytes.empty())
      OPENSSL_cleanse(m_bytes.data(), m_bytes.size());
    m_bytes.clear();
    m_bytes.shrink_to_fit();
  }
  const unsigned char *data() const { return m_bytes.data(); }
  size_t size() const { return m_bytes.size(); }
  bool empty() const { return m_bytes.empty(); }

private:
  NEB_SEC_Bytes m_bytes;
};

// Text crosses into OpenSSL and into certificates as UTF-8 in both builds.
inline std::string NEB_SEC_toUtf8(const LUM_CString &text) {
  LUM_CCharBuffer<char> narrow = text.mb_str();
  const char *bytes = narrow;
  return std::string(bytes ? bytes : "");
}

inline LUM_CString NEB_SEC_fromUtf8(const std::string &text) { return LUM_CString(text.c_str()); }

inline NEB_SEC_Bytes NEB_SEC_bytesOf(const NEB_CBuffer &buffer) {
  const unsigned char *data = buffer.getData();
  return data ? NEB_SEC_Bytes(data, data + buffer.getLength()) : NEB_SEC_Bytes();
}

inline void NEB_SEC_setBuffer(NEB_CBuffer &buffer, const NEB_SEC_Bytes &bytes) {
  buffer.setData(const_cast<unsigned char *>(bytes.data()), static_cast<unsigned int>(bytes.size()), true);
}
