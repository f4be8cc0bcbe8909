// One option of a DHCP message: its code and an owned copy of its data.
#pragma once

#include <cstdint>
#include <vector>

class CDhcpOption {
public:
  CDhcpOption(int code, const uint8_t *data, int length);
  virtual ~CDhcpOption();

  int getCode() const { return m_code; }
  int getLength() const { return static_cast<int>(m_data.size()); }
  const uint8_t *getData() const { return m_data.empty() ? nullptr : m_data.data(); }

private:
  int m_code;
  std::vector<uint8_t> m_data;
};
