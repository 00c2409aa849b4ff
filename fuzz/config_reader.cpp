// Configuration-file reader: any text reads without a crash or a leak, and
// what is written back reads again into the same sections.
#include <clirt/config_file.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

std::string writeOut(const CUnixStyleConfigFile& cfg) {
  std::ostringstream os;
  cfg.writeTo(os);
  return os.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CUnixStyleConfigFile first;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  first.readFrom(in);
  const std::string text = writeOut(first);

  CUnixStyleConfigFile second;
  std::istringstream back(text);
  if (second.readFrom(back) != 0) {
    std::abort();  // the written form must always read
  }
  // Sections with an empty name write no header and merge into the one
  // before them, so the comparison is on the written form.
  if (writeOut(second) != text) {
    std::abort();
  }
  return 0;
}
