/*
 * Loads libcups at run time and fills a table of function pointers, so that the program starts
 * without the library. The first call of get opens it and looks up each entry by name; later calls
 * return the same answer, be it the table or null.
 */
#include "PSS_CCupsLibrary.h"

#include <dlfcn.h>

namespace {

// The library's name as the system installs it (its ABI has kept this name).
const char kLibrary[] = "libcups.so.2";

// The member's own type decides the cast, so the name passed must be that of the function the
// member was declared from.
template <typename Call> bool find(void *library, const char *name, Call &call) {
  call = reinterpret_cast<Call>(dlsym(library, name));
  return call != nullptr;
}

} // namespace

const PSS_CCupsLibrary *PSS_CCupsLibrary::get() {
  // Opened once, by whichever thread asks first; never closed (its threads' connections stay).
  static const PSS_CCupsLibrary *const library = [] {
    // A failed open is remembered as well: get then returns null until the process ends, without
    // another try.
    static PSS_CCupsLibrary calls;
    return calls.open() ? &calls : nullptr;
  }();
  return library;
}

bool PSS_CCupsLibrary::open() {
  // RTLD_NOW resolves the library's symbols here, so an unresolved one fails the open instead of a
  // later call.
  void *library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr)
    return false;
  // The chain stops at the first missing name and leaves later members null, but get never hands
  // out such a table. A member added to the class needs its lookup here too.
  return find(library, "cupsCancelJob2", cupsCancelJob2) && find(library, "cupsCreateJob", cupsCreateJob) &&
         find(library, "cupsDoRequest", cupsDoRequest) && find(library, "cupsFinishDocument", cupsFinishDocument) &&
         find(library, "cupsFreeDests", cupsFreeDests) && find(library, "cupsGetDests2", cupsGetDests2) &&
         find(library, "cupsStartDocument", cupsStartDocument) && find(library, "cupsUser", cupsUser) &&
         find(library, "cupsWriteRequestData", cupsWriteRequestData) &&
         find(library, "httpAssembleURIf", httpAssembleURIf) && find(library, "ippAddInteger", ippAddInteger) &&
         find(library, "ippAddString", ippAddString) && find(library, "ippAddStrings", ippAddStrings) &&
         find(library, "ippDelete", ippDelete) && find(library, "ippFindAttribute", ippFindAttribute) &&
         find(library, "ippGetInteger", ippGetInteger) && find(library, "ippGetStatusCode", ippGetStatusCode) &&
         find(library, "ippGetString", ippGetString) && find(library, "ippNewRequest", ippNewRequest) &&
         find(library, "ippPort", ippPort);
}
