// One attribute of a text-store node: a name and a value.
#pragma once

#include "LUM_CString.h"

class NEB_CTextStoreAttribute {
public:
  NEB_CTextStoreAttribute() = default;
  NEB_CTextStoreAttribute(const LUM_CString &name, const LUM_CString &value)
      : m_strName(name), m_strValue(value) {}

  LUM_CString m_strName;
  LUM_CString m_strValue;
};
