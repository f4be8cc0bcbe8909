// The process heap. A Windows process allocates from one heap whatever thread asks; glibc
// gives threads arenas of their own, up to eight per core, each a fresh mapping whose pages
// are touched anew. The middleware serves its peer connections on several threads, so a
// device in a large network would spread its connections over many arenas: two keep memory
// and page faults per connection down while the allocations of two busy threads still do
// not wait for each other. A limit the user set for glibc stays in force.
#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace {

bool userChoseArenas() {
  const char *tunables = std::getenv("GLIBC_TUNABLES");
  return std::getenv("MALLOC_ARENA_MAX") != nullptr ||
         (tunables != nullptr && std::strstr(tunables, "glibc.malloc.arena_max") != nullptr);
}

const int kProcessHeapArenas = 2;

// Set as the library loads, before the program starts its threads.
[[maybe_unused]] const bool kProcessHeapLimited = [] {
  return !userChoseArenas() && mallopt(M_ARENA_MAX, kProcessHeapArenas) == 1;
}();

} // namespace
