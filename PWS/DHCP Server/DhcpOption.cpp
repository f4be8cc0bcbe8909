/*
 * Copies an option's data on construction; null data or a length of zero or less gives an empty
 * option.
 */
#include "DhcpOption.h"

CDhcpOption::CDhcpOption(int code, const uint8_t *data, int length) : m_code(code) {
  if (data && length > 0)
    m_data.assign(data, data + length);
}

CDhcpOption::~CDhcpOption() = default;
