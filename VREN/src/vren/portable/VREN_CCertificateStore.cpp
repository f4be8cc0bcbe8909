/*
 * Keeps peers' certificates and signatures as files and lets the folder a certificate lies in say
 * how far the peer is trusted. A peer given by HUid is first turned into a UID through the
 * connection table, and fileOf turns that UID into a path. Imports write to the peer or signature
 * folder, setAuthenticationsTrusted moves a file between the two certificate folders, and the
 * listing calls walk a folder and have the security provider read each file. Public operations
 * take the same mutex and some call each other while holding it, so that mutex must let its owner
 * enter again. A provider has to be set before certificates can be imported or listed.
 */
#include "VREN_CCertificateStore.h"

#include <memory>

#include "CConnectionTableMgr.h"
#include "LUM_CApp.h"
#include "LUM_CDir.h"
#include "LUM_CFile.h"
#include "NEB_CScopeLock.h"
#include "VREN_Report.h"

namespace {
const VREN_CReporter kReport(_T("VREN/src/nia/portable/VREN_CCertificateStore"), _T("VREN_CCertificateStore"));
const unsigned int kTraceStore = 0x2000;
// Starts with the separator because it is appended straight to a folder path that has no trailing
// slash.
const TCHAR kPattern[] = _T("/*.cer");

// Reads a whole file into the buffer (a copy of its own).
int readWhole(const LUM_CString &path, NEB_CBuffer &bytes) {
  LUM_CFile file;
  int result = file.openReadOnly(path);
  if (result != 0)
    return result;
  unsigned long size = file.getSize();
  // An empty file still gets one byte, so data.get() points at real storage when setData is called
  // with length 0.
  std::unique_ptr<unsigned char[]> data(new unsigned char[size > 0 ? size : 1]);
  unsigned int read = 0;
  if (size > 0)
    result = file.read(data.get(), static_cast<unsigned int>(size), &read);
  // Closing comes before the check of the read result, so a failed read does not leave the file
  // open. In that case bytes has not been touched yet.
  file.close();
  if (result != 0)
    return result;
  // The length is what read reported, not the size asked for. The buffer must take its own copy,
  // because data is freed when this function returns.
  bytes.setData(data.get(), read, true);
  return 0;
}

// Empty content opens and closes the file without a write. Both callers remove an earlier file of
// that name before they come here.
int writeWhole(const LUM_CString &path, const NEB_CBuffer &bytes) {
  LUM_CFile file;
  int result = file.openReadWrite(path, false);
  if (result != 0)
    return result;
  if (bytes.getLength() > 0)
    result = file.write(bytes.getData(), static_cast<long>(bytes.getLength()));
  // The file is closed even after a failed write, and the first error wins: a write result of 5
  // with a close result of 7 returns 5. A failed close alone also counts as failure.
  int closed = file.close();
  return result != 0 ? result : closed;
}

// The UIDs of the "*.cer" files of a folder, in listing order; other names are skipped.
template <typename Visit> void forEachCertificate(const LUM_CString &folder, Visit visit) {
  // The visitor gets the bare file name, extension included, and callers put the folder in front
  // themselves. A return inside a visitor lambda only ends that one entry; the walk goes on. If
  // nothing matches, found stays false and visit is never called.
  LUM_CDir listing;
  LUM_SDirFileAttributes entry;
  bool found = false;
  listing.findFirst(folder + kPattern, entry, found);
  while (found) {
    if (!entry.m_bDirectory)
      visit(entry.m_name);
    listing.findNext(entry, found);
  }
  listing.findClose();
}

// The text is checked before it is assigned, so a stray file whose name is not a UID gives false
// instead of a bad UID.
bool uidFromFileName(const LUM_CString &name, LUM_CUid &uid) {
  LUM_CString part = name.getFileNamePart();
  return LUM_CUid::isValidUid(part) && uid.assignFrom(part) == 0;
}

// Tells whether an entry already in the list stays in front of the one being inserted. The final
// "<=" makes full ties answer true, so equal entries keep the order in which they were read.
bool sortsBefore(const NEB_CCertificateInfo &entry, const NEB_CCertificateInfo &inserted) {
  int byUser = entry.m_cSubject.m_cUserName.stricmp(inserted.m_cSubject.m_cUserName);
  if (byUser != 0)
    return byUser < 0;
  return entry.m_cSubject.m_cDeviceName.stricmp(inserted.m_cSubject.m_cDeviceName) <= 0;
}
} // namespace

VREN_CCertificateStore *VREN_CCertificateStore::m_pcInstance = nullptr;

// The store is created on first use, and its constructor also creates the folders. Callers share
// the pointer and do not own it.
VREN_CCertificateStore *VREN_CCertificateStore::getInstance() {
  if (m_pcInstance == nullptr)
    m_pcInstance = new VREN_CCertificateStore();
  return m_pcInstance;
}

// The shared pointer is cleared before the delete, so it does not point at a store being
// destroyed. Calling this without a store is harmless, and a later getInstance builds a new one
// with no provider set. Pointers fetched earlier are dangling after this.
void VREN_CCertificateStore::destroyInstance() {
  VREN_CCertificateStore *store = m_pcInstance;
  m_pcInstance = nullptr;
  delete store;
}

// The provider starts as null. Until setSSLProvider runs, imports of certificates return
// NO_PROVIDER and the listing calls find no readable entry.
VREN_CCertificateStore::VREN_CCertificateStore() : m_pSSLProvider(nullptr) {
  VREN_COperationTrace trace(kReport, NIA_TRACE_OPERATIONS, _T("constructor"));
  LUM_CString dataDir;
  LUM_CApp::getInstance()->getAppDataDir(dataDir);
  m_cTrustedPeersDir = dataDir + _T("/Security/Trusted Peers");
  m_cAuthenticatorsDir = dataDir + _T("/Security/Trusted Authenticators");
  m_cSignaturesDir = dataDir + _T("/Security/Signatures");
  ensureFolder(m_cTrustedPeersDir);
  ensureFolder(m_cSignaturesDir);
  // Promoting a peer moves its file here; a missing folder would make that fail.
  ensureFolder(m_cAuthenticatorsDir);
}

VREN_CCertificateStore::~VREN_CCertificateStore() {}

// A folder that cannot be created is reported but does not stop construction; later file calls in
// that folder then return their own errors.
void VREN_CCertificateStore::ensureFolder(const LUM_CString &folder) {
  if (LUM_CDir::testPathExists(folder) == 0)
    return;
  int result = LUM_CDir::makeDir(folder);
  if (result != 0)
    kReport.report(_T("constructor"), result, 0, LUM_CString(_T("failed to create certificate directory ")) + folder);
}

void VREN_CCertificateStore::setSSLProvider(NEB_SEC_CSSLProvider *provider) {
  NEB_CScopeLock lock(m_cMutex);
  m_pSSLProvider = provider;
}

// The one place that builds a path from a UID: folder "D/Security/Signatures" and UID "X" give
// "D/Security/Signatures/X.cer". Changing the form would cut off the files already stored.
LUM_CString VREN_CCertificateStore::fileOf(const LUM_CString &folder, const LUM_CUid &uid) const {
  return folder + _T("/") + static_cast<const LUM_CString &>(uid) + _T(".cer");
}

int VREN_CCertificateStore::uidOf(LUM_VREN_HUid huid, LUM_CUid &uid) {
  return CConnectionTableMgr::getInstance()->getUID(huid, uid);
}

int VREN_CCertificateStore::readCertificateInfo(const LUM_CString &path, NEB_CCertificateInfo &info) {
  NEB_CBuffer bytes;
  // The file is read before the provider is checked, so a missing file yields the file's error
  // even when no provider is set.
  int result = readWhole(path, bytes);
  if (result != 0)
    return result;
  if (m_pSSLProvider == nullptr)
    return NO_PROVIDER;
  result = m_pSSLProvider->getCertificateInfo(bytes, info);
  if (result == UNREADABLE_CERTIFICATE)
    return UNREADABLE_CERTIFICATE;
  // Listed, but a record the provider refused is never counted as valid.
  if (result != 0)
    info.m_iValidationResult = result;
  return 0;
}

// All checks come before the first change on disk, so a refused certificate leaves the stored one
// in place. The certificate must be accepted by the provider, must not carry this device's UID,
// and must carry the UID the connection table holds for huid.
int VREN_CCertificateStore::importPeerCertificate(LUM_VREN_HUid huid, const NEB_CBuffer &certificate) {
  NEB_CScopeLock lock(m_cMutex);
  if (m_pSSLProvider == nullptr)
    return NO_PROVIDER;
  NEB_CCertificateInfo info;
  int result = m_pSSLProvider->getCertificateInfo(certificate, info);
  // Stricter than readCertificateInfo: here any nonzero provider result ends the import.
  if (result != 0)
    return result;
  LUM_CUid localUid;
  CConnectionTableMgr::getInstance()->getUID(LUM_VREN_HUID_LOCAL, localUid);
  if (info.m_cSubject.m_cUid == localUid)
    return OWN_CERTIFICATE;
  LUM_CUid peerUid;
  result = uidOf(huid, peerUid);
  if (result != 0)
    return result;
  if (!(peerUid == info.m_cSubject.m_cUid))
    return UID_MISMATCH;
  // This clears both certificate folders. A peer that was a trusted authenticator is therefore
  // only a trusted peer after a new import and has to be promoted again.
  result = removeCertificate(peerUid);
  if (result != 0)
    return result;
  return writeWhole(fileOf(m_cTrustedPeersDir, peerUid), certificate) == 0 ? 0 : WRITE_FAILED;
}

int VREN_CCertificateStore::importSignature(LUM_VREN_HUid huid, const NEB_CBuffer &signature) {
  NEB_CScopeLock lock(m_cMutex);
  LUM_CUid uid;
  int result = uidOf(huid, uid);
  if (result != 0)
    return result;
  LUM_CString path = fileOf(m_cSignaturesDir, uid);
  if (LUM_CDir::testFileExists(path) == 0)
    LUM_CDir::removeFile(path);
  return writeWhole(path, signature);
}

// Works from file names alone, so it needs no provider and does not open the files. UIDs are
// appended; whatever uids already holds stays.
int VREN_CCertificateStore::getAuthenticatorList(LUM_CArray<LUM_CUid> &uids) {
  NEB_CScopeLock lock(m_cMutex);
  forEachCertificate(m_cAuthenticatorsDir, [&](const LUM_CString &name) {
    LUM_CUid uid;
    if (uidFromFileName(name, uid))
      uids.add(uid);
  });
  return 0;
}

int VREN_CCertificateStore::getSignature(const LUM_CUid &uid, NEB_CBuffer &signature) {
  NEB_CScopeLock lock(m_cMutex);
  return readWhole(fileOf(m_cSignaturesDir, uid), signature);
}

int VREN_CCertificateStore::getPeerCertificate(LUM_VREN_HUid huid, NEB_CBuffer &certificate) {
  NEB_CScopeLock lock(m_cMutex);
  LUM_CUid uid;
  int result = uidOf(huid, uid);
  if (result != 0)
    return result;
  LUM_CString path = fileOf(m_cTrustedPeersDir, uid);
  // testFileExists returns 0 when the file is there. The peer folder is tried first, then the
  // authenticators; if neither has the file, the second test's code is returned.
  if (LUM_CDir::testFileExists(path) != 0) {
    path = fileOf(m_cAuthenticatorsDir, uid);
    result = LUM_CDir::testFileExists(path);
    if (result != 0)
      return result;
  }
  return readWhole(path, certificate);
}

int VREN_CCertificateStore::getAuthenticatorCertificate(const LUM_CUid &uid, NEB_CBuffer &certificate) {
  NEB_CScopeLock lock(m_cMutex);
  LUM_CString path = fileOf(m_cAuthenticatorsDir, uid);
  int result = LUM_CDir::testFileExists(path);
  if (result != 0)
    return result;
  return readWhole(path, certificate);
}

// Trust is recorded by moving the file, so its content stays the same. With trusted set it goes
// from the peer folder to the authenticators, otherwise back; the result is that of the move.
int VREN_CCertificateStore::setAuthenticationsTrusted(LUM_VREN_HUid huid, bool trusted) {
  NEB_CScopeLock lock(m_cMutex);
  LUM_CUid uid;
  int result = uidOf(huid, uid);
  if (result != 0)
    return result;
  LUM_CString peer = fileOf(m_cTrustedPeersDir, uid);
  LUM_CString authenticator = fileOf(m_cAuthenticatorsDir, uid);
  return trusted ? LUM_CDir::moveFile(peer, authenticator, true, false)
                 : LUM_CDir::moveFile(authenticator, peer, true, false);
}

// Looks in both folders because the caller need not know whether the peer was promoted. A missing
// file is no error, so a UID without any file gives 0. A failed removal does not stop the loop,
// and the last error is returned.
int VREN_CCertificateStore::removeCertificate(const LUM_CUid &uid) {
  NEB_CScopeLock lock(m_cMutex);
  int result = 0;
  for (const LUM_CString *folder : {&m_cTrustedPeersDir, &m_cAuthenticatorsDir}) {
    LUM_CString path = fileOf(*folder, uid);
    if (LUM_CDir::testFileExists(path) != 0)
      continue;
    int removed = LUM_CDir::removeFile(path);
    if (removed != 0)
      result = removed;
  }
  return result;
}

// The signature is removed even if removing the certificate failed. If both fail, the signature's
// error is the one returned.
int VREN_CCertificateStore::removeCertAndSignature(const LUM_CUid &uid) {
  NEB_CScopeLock lock(m_cMutex);
  int result = removeCertificate(uid);
  LUM_CString path = fileOf(m_cSignaturesDir, uid);
  if (LUM_CDir::testFileExists(path) == 0) {
    int removed = LUM_CDir::removeFile(path);
    if (removed != 0)
      result = removed;
  }
  return result;
}

int VREN_CCertificateStore::removeCertsAndSignatures(const LUM_CTime &time) {
  NEB_CScopeLock lock(m_cMutex);
  const TCHAR *method = _T("removeCertsAndSignatures");
  kReport.info(kTraceStore, method,
               LUM_CString(_T("searching directory '")) + m_cTrustedPeersDir + _T("' for certificates"));
  // UIDs are collected first and removed after the walk, so the folder does not change while it is
  // being listed.
  LUM_CArray<LUM_CUid> old;
  forEachCertificate(m_cTrustedPeersDir, [&](const LUM_CString &name) {
    LUM_CString path = m_cTrustedPeersDir + _T("/") + name;
    kReport.info(kTraceStore, method, LUM_CString(_T("getting info for certificate file '")) + path + _T("'"));
    NEB_CCertificateInfo info;
    int result = readCertificateInfo(path, info);
    if (result != 0) {
      kReport.info(kTraceStore, method,
                   LUM_CString(_T("failed to get info for certificate file '")) + path + _T("', result = ") + result);
      return;
    }
    // The second time is when the certificate (or signed copy) was made: its age.
    if (LUM_CTime(info.m_sSecondTime) < time)
      old.add(info.m_cSubject.m_cUid);
  });
  for (int i = 0; i < old.getNumberOfElements(); ++i)
    removeCertAndSignature(old[i]);
  kReport.info(kTraceStore, method, _T("exiting function"));
  return 0;
}

int VREN_CCertificateStore::removeAllIn(const LUM_CString &folder) {
  int result = 0;
  // Names are gathered before anything is deleted, for the same reason as above: the listing must
  // be closed before its folder changes. One failed file does not keep the others from being
  // removed.
  LUM_CArray<LUM_CString> names;
  forEachCertificate(folder, [&](const LUM_CString &name) { names.add(name); });
  for (int i = 0; i < names.getNumberOfElements(); ++i) {
    int removed = LUM_CDir::removeFile(folder + _T("/") + names[i]);
    if (removed != 0)
      result = removed;
  }
  return result;
}

int VREN_CCertificateStore::removeAllCertsAndSignatures() {
  NEB_CScopeLock lock(m_cMutex);
  int result = 0;
  for (const LUM_CString *folder : {&m_cTrustedPeersDir, &m_cAuthenticatorsDir}) {
    int removed = removeAllIn(*folder);
    if (removed != 0)
      result = removed;
  }
  int removed = removeAllSignatures();
  // An error from the signatures hides one from the certificate folders: 5 there and 7 here
  // returns 7, while 5 and 0 returns 5.
  return removed != 0 ? removed : result;
}

int VREN_CCertificateStore::removeAllSignatures() {
  NEB_CScopeLock lock(m_cMutex);
  return removeAllIn(m_cSignaturesDir);
}

// Appends to infos without clearing it, which lets getCertificateInfos gather two folders in one
// array. Unreadable files are traced and left out, and the result is 0 even then. It takes no lock
// itself, so callers must hold the mutex.
int VREN_CCertificateStore::buildList(const LUM_CString &folder, LUM_CArray<NEB_CCertificateInfo> &infos,
                                      const TCHAR *method) {
  kReport.info(kTraceStore, method, LUM_CString(_T("searching directory '")) + folder + _T("' for certificates"));
  forEachCertificate(folder, [&](const LUM_CString &name) {
    LUM_CString path = folder + _T("/") + name;
    LUM_CString getting = LUM_CString(_T("getting info for certificate file '")) + path + _T("'");
    kReport.info(kTraceStore, method, getting);
    NEB_CCertificateInfo info;
    int result = readCertificateInfo(path, info);
    if (result != 0) {
      kReport.info(kTraceStore, method,
                   LUM_CString(_T("failed to get info for certificate file '")) + path + _T("', result = ") + result);
      return;
    }
    kReport.info(kTraceStore, method, getting);
    infos.add(info);
  });
  kReport.info(kTraceStore, method, _T("build list, function returning"));
  return 0;
}

int VREN_CCertificateStore::getTrustedPeerInfos(LUM_CArray<NEB_CCertificateInfo> &infos) {
  NEB_CScopeLock lock(m_cMutex);
  return buildList(m_cTrustedPeersDir, infos, _T("getTrustedPeerInfos"));
}

int VREN_CCertificateStore::getAuthenticatorInfos(LUM_CArray<NEB_CCertificateInfo> &infos) {
  NEB_CScopeLock lock(m_cMutex);
  return buildList(m_cAuthenticatorsDir, infos, _T("getAuthenticatorInfos"));
}

int VREN_CCertificateStore::getSignatures(LUM_CArray<NEB_CCertificateInfo> &infos) {
  NEB_CScopeLock lock(m_cMutex);
  return buildList(m_cSignaturesDir, infos, _T("getSignatures"));
}

int VREN_CCertificateStore::getCertificateInfos(LUM_CArray<NEB_CCertificateInfo> &infos) {
  NEB_CScopeLock lock(m_cMutex);
  const TCHAR *method = _T("getCertificateInfos");
  infos.removeAll();
  LUM_CArray<NEB_CCertificateInfo> work;
  kReport.info(kTraceStore, method, _T("getting trusted peer infos"));
  buildList(m_cTrustedPeersDir, work, method);
  kReport.info(kTraceStore, method, _T("getting authenticator infos"));
  buildList(m_cAuthenticatorsDir, work, method);
  kReport.info(kTraceStore, method, _T("sorting list by subject name and then device name"));
  // Insertion sort into infos: each record goes before the first entry it should precede. With
  // "Anna/PC" and "Bob/PC" in the list, "bob/Laptop" passes Anna, stops at Bob because "PC" sorts
  // after "Laptop", and is inserted at index 1.
  for (int i = 0; i < work.getNumberOfElements(); ++i) {
    int at = 0;
    while (at < infos.getNumberOfElements() && sortsBefore(infos[at], work[i]))
      ++at;
    infos.insertElementAt(at, work[i]);
  }
  kReport.info(kTraceStore, method, _T("list built successfully"));
  return 0;
}
