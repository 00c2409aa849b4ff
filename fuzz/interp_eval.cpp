// eval and evalBool on arbitrary bytes.
#include "interp_fuzz_host.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) {
    return 0;
  }
  fuzzOneText(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
