/*
 * Leaves construction, copying and destruction to the members, so a copy follows each member's own
 * rules.
 */
#include "NEB_CCertificateName.h"

NEB_CCertificateName::NEB_CCertificateName() = default;

NEB_CCertificateName::NEB_CCertificateName(const NEB_CCertificateName &other) = default;

NEB_CCertificateName &NEB_CCertificateName::operator=(const NEB_CCertificateName &other) = default;

NEB_CCertificateName::~NEB_CCertificateName() = default;
