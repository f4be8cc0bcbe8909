/*
 * Starts the validation result, fingerprint, times, number and flag at zero or false, so none is
 * indeterminate; copies go member by member.
 */
#include "NEB_CCertificateInfo.h"

NEB_CCertificateInfo::NEB_CCertificateInfo()
    : m_iValidationResult(0), m_aucFingerprint{}, m_sFirstTime{}, m_sSecondTime{}, m_sExpiryDate{}, m_iNumber(0),
      m_bFlag(false) {}

NEB_CCertificateInfo::NEB_CCertificateInfo(const NEB_CCertificateInfo &other) = default;

NEB_CCertificateInfo &NEB_CCertificateInfo::operator=(const NEB_CCertificateInfo &other) = default;

NEB_CCertificateInfo::~NEB_CCertificateInfo() = default;
