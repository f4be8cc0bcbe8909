// The membership service's security side for the security windows' tests, in one process:
// the local certificate, generation, export to a file, authentication transactions and their
// control codes, the certificate the peer presented, the dynamic fingerprints, the trusted
// store and the memberships. Every call is kept in order ("controlAuthentication 1 4 10", ...);
// results can be made to fail as the service fails.
#pragma once

#include "CEFakeMembership.h"

#include <fstream>

namespace cetest {

// Answers the service's calls from plain public fields, so a test sets up a situation by assigning
// them and then lets a window call in. Methods that act or steer a transaction append their name
// and arguments to calls and return the matching result field or S_OK; getters such as
// getTrustedCertificateInfos add nothing, so a test can compare the whole log. The fake changes
// its own state in two places, the validity flag after a generation and the transaction counter; a
// removal leaves the trusted list as it was.
class SecureMembership : public FakeMembership {
public:
  LUM_MMS_TCertificateInfo localCertificate{};
  LUM_MMS_TCertificateInfo presented{};
  std::vector<LUM_MMS_TCertificateInfo> trusted;
  // Starts as present; a test of a device without a certificate clears it first, and a successful
  // generateLocalCertificate sets it again.
  char validCertificate = 1;
  HRESULT generateResult = S_OK;
  HRESULT exportResult = S_OK;
  HRESULT controlResult = S_OK;
  HRESULT presentedResult = S_OK;
  HRESULT removeResult = S_OK;
  char match = 0;
  // The two sets share no value, so fingerprints that end up on the wrong side show in a
  // comparison.
  unsigned char mine[3] = {0, 1, 2}, theirs[3] = {61, 62, 63};
  LUM_MMS_ELanguage language{};
  std::vector<std::u16string> memberGroups, memberLists;
  std::map<std::u16string, unsigned int> connected;
  unsigned int nextTransaction = 1;

  STDMETHODIMP isValidCertificatePresent(char *valid) override {
    calls.push_back("isValidCertificatePresent");
    *valid = validCertificate;
    return S_OK;
  }
  STDMETHODIMP getLocalCertificateInfo(LUM_MMS_TCertificateInfo *info) override {
    *info = localCertificate;
    return S_OK;
  }
  STDMETHODIMP generateLocalCertificate(LPWSTR user, LPWSTR device, int days) override {
    calls.push_back("generateLocalCertificate " + utf8(user) + "|" + utf8(device) + "|" + std::to_string(days));
    if (SUCCEEDED(generateResult)) validCertificate = 1;
    return generateResult;
  }
  // Writes part of the file even when it fails, as a full store would.
  STDMETHODIMP exportLocalCertificate(LPWSTR path) override {
    calls.push_back("exportLocalCertificate");
    // The temporary stream closes at the end of the statement, so the file is closed before the
    // result is returned; on failure 4 of the 11 characters stay behind for the caller to deal
    // with.
    std::ofstream(utf8(path), std::ios::binary) << (SUCCEEDED(exportResult) ? "CERTIFICATE" : "CERT");
    return exportResult;
  }
  STDMETHODIMP deactivate() override {
    calls.push_back("deactivate");
    return S_OK;
  }
  STDMETHODIMP reactivate() override {
    calls.push_back("reactivate");
    return S_OK;
  }
  STDMETHODIMP startAuthentication(unsigned int hUser, unsigned int *transaction) override {
    calls.push_back("startAuthentication " + std::to_string(hUser));
    *transaction = nextTransaction++;
    return S_OK;
  }
  STDMETHODIMP controlAuthentication(unsigned int transaction, LUM_MMS_EAuthCodes code, int parameter) override {
    calls.push_back("controlAuthentication " + std::to_string(transaction) + " " + std::to_string(int(code)) + " " +
                    std::to_string(parameter));
    return controlResult;
  }
  // A mismatch is no failure: the call returns S_OK and the answer is in matched, taken from match
  // whatever the path.
  STDMETHODIMP compareToInBandCertificate(unsigned int transaction, LPWSTR path, char *matched) override {
    calls.push_back("compareToInBandCertificate " + std::to_string(transaction) + " " + utf8(path));
    *matched = match;
    return S_OK;
  }
  STDMETHODIMP getInBandCertificateInfo(unsigned int, LUM_MMS_TCertificateInfo *info) override {
    // On failure info is left unwritten, so the caller must look at the result before reading it.
    if (FAILED(presentedResult)) return presentedResult;
    *info = presented;
    return S_OK;
  }
  STDMETHODIMP deriveDynamicFingerprints(unsigned int, unsigned char m[3], unsigned char t[3]) override {
    std::copy(mine, mine + 3, m);
    std::copy(theirs, theirs + 3, t);
    return S_OK;
  }
  STDMETHODIMP getLanguage(LUM_MMS_ELanguage *value) override {
    *value = language;
    return S_OK;
  }
  STDMETHODIMP getGroupsAndACLs(unsigned int, int *groupCount, LPWSTR **groups, int *listCount, LPWSTR **lists) override {
    *groupCount = int(memberGroups.size());
    *listCount = int(memberLists.size());
    *groups = taskStrings(memberGroups);
    *lists = taskStrings(memberLists);
    return S_OK;
  }
  STDMETHODIMP removeFromGroupsAndACLs(unsigned int hUser) override {
    calls.push_back("removeFromGroupsAndACLs " + std::to_string(hUser));
    return S_OK;
  }
  // The array has room for one element more than count, so an empty store still asks for a
  // non-zero block; the spare element is left unfilled. By COM convention the caller frees the
  // block.
  STDMETHODIMP getTrustedCertificateInfos(int *count, LUM_MMS_TCertificateInfo **infos) override {
    *count = int(trusted.size());
    *infos = static_cast<LUM_MMS_TCertificateInfo *>(::CoTaskMemAlloc(sizeof(LUM_MMS_TCertificateInfo) * (trusted.size() + 1)));
    std::copy(trusted.begin(), trusted.end(), *infos);
    return S_OK;
  }
  STDMETHODIMP removePeerCertificate(LPWSTR uid) override {
    calls.push_back("removePeerCertificate " + utf8(uid));
    return removeResult;
  }
  // An unlisted uid gives E_FAIL and leaves hUser unwritten.
  STDMETHODIMP getHUidFromUid(LPWSTR uid, unsigned int *hUser) override {
    const auto found = connected.find(uid);
    if (found == connected.end()) return E_FAIL;
    *hUser = found->second;
    return S_OK;
  }

private:
  // Copies the names into task memory as COM hands out string arrays: one block for the pointers
  // and one per string, which the caller frees singly. No names give null, to be read with a count
  // of 0.
  static LPWSTR *taskStrings(const std::vector<std::u16string> &names) {
    if (names.empty()) return nullptr;
    auto *array = static_cast<LPWSTR *>(::CoTaskMemAlloc(sizeof(LPWSTR) * names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
      // One unit more than the text for the closing zero: "Ann" takes 4 units, 8 bytes.
      array[i] = static_cast<LPWSTR>(::CoTaskMemAlloc((names[i].size() + 1) * sizeof(char16_t)));
      std::copy(names[i].begin(), names[i].end(), array[i]);
      array[i][names[i].size()] = 0;
    }
    return array;
  }
};

} // namespace cetest
