// The process's brand library object, made on first use so that it goes before the window
// layer it unloads through.
#include "CEBrandLibrary.h"

CSchemeDLL &CEBrandLibrary() {
  static CSchemeDLL library;
  return library;
}
