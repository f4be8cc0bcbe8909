// Root of most base-library classes: gives them a virtual destructor so that containers
// such as LUM_CObjectList can destroy what they hold without knowing its type.
#pragma once

class LUM_CObject {
public:
  LUM_CObject() = default;
  // An object's identity is its address: copying a derived object copies none of it here.
  LUM_CObject(const LUM_CObject &) {}
  LUM_CObject &operator=(const LUM_CObject &) { return *this; }
  virtual ~LUM_CObject() = default;
};
