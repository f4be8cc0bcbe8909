// One registry value together with its kind. Each kind has its own slot, created on first
// use; setting one kind leaves the others as they were, and the type names the kind set last.
#pragma once

#include "LUM_CArray.h"
#include "LUM_CString.h"
#include "NEB_CBuffer.h"

enum NEB_DataType {
  NEB_DataType_NONE = 0,
  NEB_DataType_STRING = 1,
  NEB_DataType_MULTISTRING = 2,
  NEB_DataType_INTEGER = 3,
  NEB_DataType_BINARY = 4
};

enum {
  NEB_CRegistryData_OUT_OF_MEMORY = 561,
  NEB_CRegistryData_NOT_SET = 562
};

class NEB_CRegistryData {
public:
  NEB_CRegistryData();
  NEB_CRegistryData(const NEB_CRegistryData &) = delete;
  NEB_CRegistryData &operator=(const NEB_CRegistryData &) = delete;
  virtual ~NEB_CRegistryData();

  // 0, or 562 when that kind was never set.
  int getBinary(NEB_CBuffer &value) const;
  int getInt(int &value) const;
  int getMultiString(LUM_CArray<LUM_CString> &value) const;
  int getString(LUM_CString &value) const;
  NEB_DataType getType() const { return m_type; }

  // 0, or 561 when the slot cannot be allocated.
  int setBinary(const NEB_CBuffer &value);
  int setInt(int value);
  int setMultiString(const LUM_CArray<LUM_CString> &value);
  int setString(const LUM_CString &value);

private:
  NEB_DataType m_type;
  LUM_CString *m_pString;
  LUM_CArray<LUM_CString> *m_pMultiString;
  NEB_CBuffer *m_pBinary;
  int *m_pInt;
};
