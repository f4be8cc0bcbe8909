// Certificate records are values: copies own their byte block, and assignment replaces
// every field.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "NEB_CCertificateInfo.h"

namespace {

// Derives a whole record from one seed, so two calls with equal arguments give equal records and
// different seeds differ in most fields. The steps must stay deterministic, as the copy test
// compares two separate results.
NEB_CCertificateInfo filledRecord(unsigned char seed, unsigned int dataLength) {
  NEB_CCertificateInfo info;
  info.m_cSubject.m_cUserName = _T("Ann");
  info.m_cSubject.m_cDeviceName = _T("ann-laptop");
  info.m_cSubject.m_cUid = LUM_CUid(seed, 2, 3, 4);
  info.m_cSecondName.m_cUserName = _T("Authority");
  info.m_cSecondName.m_cUid = LUM_CUid(9, 9, 9, seed);
  // Only a scratch block: setData below copies it, so it may be freed on return.
  std::unique_ptr<unsigned char[]> data(new unsigned char[dataLength]);
  for (unsigned int i = 0; i < dataLength; ++i)
    data[i] = (unsigned char)(seed + i);
  info.m_cData.setData(data.get(), dataLength, true);
  info.m_iValidationResult = -seed;
  for (int i = 0; i < NEB_CCertificateInfo::FINGERPRINT_LENGTH; ++i)
    info.m_aucFingerprint[i] = (unsigned char)(seed ^ i);
  // The seed goes into the last member, the milliseconds.
  info.m_sFirstTime = {2004, 1, 2, 3, 4, 5, 6, seed};
  info.m_sSecondTime = {2005, 2, 3, 4, 5, 6, 7, seed};
  info.m_sExpiryDate = {2006, 3, 4, 5, 6, 7, 8, seed};
  info.m_cFirstText = _T("first");
  info.m_iNumber = seed * 3;
  info.m_bFlag = true;
  info.m_cSecondText = _T("second");
  return info;
}

// Compares field by field, so a failure names the field. A field added to the record needs a line
// here, or the copy and assignment tests will not notice that it was forgotten.
void expectSame(const NEB_CCertificateInfo &a, const NEB_CCertificateInfo &b) {
  EXPECT_TRUE(a.m_cSubject.m_cUserName == b.m_cSubject.m_cUserName);
  EXPECT_TRUE(a.m_cSubject.m_cDeviceName == b.m_cSubject.m_cDeviceName);
  EXPECT_TRUE(a.m_cSubject.m_cUid == b.m_cSubject.m_cUid);
  EXPECT_TRUE(a.m_cSecondName.m_cUserName == b.m_cSecondName.m_cUserName);
  EXPECT_TRUE(a.m_cSecondName.m_cUid == b.m_cSecondName.m_cUid);
  EXPECT_TRUE(a.m_cData == b.m_cData);
  EXPECT_EQ(a.m_iValidationResult, b.m_iValidationResult);
  EXPECT_EQ(0, std::memcmp(a.m_aucFingerprint, b.m_aucFingerprint, sizeof a.m_aucFingerprint));
  // A byte comparison works because SYSTEMTIME is eight 16-bit words without padding.
  EXPECT_EQ(0, std::memcmp(&a.m_sFirstTime, &b.m_sFirstTime, sizeof(SYSTEMTIME)));
  EXPECT_EQ(0, std::memcmp(&a.m_sSecondTime, &b.m_sSecondTime, sizeof(SYSTEMTIME)));
  EXPECT_EQ(0, std::memcmp(&a.m_sExpiryDate, &b.m_sExpiryDate, sizeof(SYSTEMTIME)));
  EXPECT_TRUE(a.m_cFirstText == b.m_cFirstText);
  EXPECT_EQ(a.m_iNumber, b.m_iNumber);
  EXPECT_EQ(a.m_bFlag, b.m_bFlag);
  EXPECT_TRUE(a.m_cSecondText == b.m_cSecondText);
}

TEST(NEB_CCertificateInfo, NewRecordIsEmptyAndZero) {
  NEB_CCertificateInfo info;
  EXPECT_TRUE(info.m_cSubject.m_cUserName.isEmpty());
  EXPECT_TRUE(info.m_cSubject.m_cUid == LUM_CUid());
  EXPECT_EQ(info.m_cData.getLength(), 0u);
  EXPECT_EQ(info.m_iValidationResult, 0);
  // Sized for the larger of the two comparisons below, so neither reads past its end.
  const unsigned char zeros[sizeof(SYSTEMTIME) > 16 ? sizeof(SYSTEMTIME) : 16] = {};
  EXPECT_EQ(0, std::memcmp(info.m_aucFingerprint, zeros, 16));
  EXPECT_EQ(0, std::memcmp(&info.m_sExpiryDate, zeros, sizeof(SYSTEMTIME)));
  EXPECT_EQ(info.m_iNumber, 0);
  EXPECT_FALSE(info.m_bFlag);
  EXPECT_TRUE(info.m_cSecondText.isEmpty());
}

TEST(NEB_CCertificateInfo, ACopyOwnsItsBlockAfterTheSourceIsGone) {
  auto source = std::make_unique<NEB_CCertificateInfo>(filledRecord(7, 100));
  // Built separately rather than copied, so it stays valid as a reference once the source is gone.
  NEB_CCertificateInfo expected = filledRecord(7, 100);
  NEB_CCertificateInfo copy(*source);
  EXPECT_NE(copy.m_cData.getData(), source->m_cData.getData());
  // Destroys the source and its block; a copy that shared the block would now read freed memory.
  source.reset();
  ASSERT_EQ(copy.m_cData.getLength(), 100u);
  expectSame(copy, expected);
}

TEST(NEB_CCertificateInfo, AssignmentReplacesEveryField) {
  NEB_CCertificateInfo target = filledRecord(1, 10);
  // Longer data than the target's, 100 bytes against 10, so the block has to be replaced too.
  NEB_CCertificateInfo source = filledRecord(200, 100);
  target = source;
  expectSame(target, source);
  // Assigning an empty record must clear old values, not keep them as absent.
  target = NEB_CCertificateInfo();
  expectSame(target, NEB_CCertificateInfo());
}

} // namespace
