// Turns a host name into its first IPv4 address, as the middleware looks names up. The
// pinger asks the instance in use; tests put one of their own in its place.
#pragma once

#include "LUM_CString.h"

class NEB_CHostResolver {
public:
  virtual ~NEB_CHostResolver();

  // The first IPv4 address (network order) of the name or dotted text; false when none.
  virtual bool resolve(const LUM_CString &name, unsigned long &address) const;

  // The instance in use: the system's unless a test set another.
  static const NEB_CHostResolver &getInstance();
  // Puts a resolver in place of the system's (nullptr: the system's again); the caller keeps
  // ownership and keeps the object alive while it is in use.
  static void setInstance(const NEB_CHostResolver *resolver);
};
