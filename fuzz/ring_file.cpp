// Ring file records written over arbitrary file contents: the header must
// always end up pointing at an end marker inside the file, and a wrap must
// never make the file larger than it was or than the limit allows.
#include <clirt/config_file.h>
#include <clirt/file_debug_dev.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const char kMarker[27] = "\n=##=end of log file=##=\n\n";
const unsigned long long kLimit = 600;

// A directory of the run's own below $TMPDIR (or /tmp), removed when the
// fuzzer exits.
struct Place {
  std::string dir;
  std::string cfgPath;
  std::string logPath;
  Place() {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/clirt_fuzz_ring_XXXXXX";
    dir = ::mkdtemp(&tmpl[0]);
    cfgPath = dir + "/debug.cfg";
    logPath = dir + "/ring.log";
    std::ofstream(cfgPath) << "LOG_DIR=" << dir << "\nLOG_FILE=ring.log\nLOG_FILE_SIZE=" << kLimit << "\n";
  }
  ~Place() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

long long fileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

void checkHeader(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const unsigned long long end = std::strtoull(file.substr(0, 32).c_str(), nullptr, 10);
  if (end < 33 || end + sizeof kMarker > file.size() ||
      std::memcmp(file.data() + end, kMarker, sizeof kMarker) != 0) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Place place;
  if (size < 2) {
    return 0;
  }
  // First byte: how much of the rest is the old file; then the record lengths.
  const size_t oldLen = std::min<size_t>(size - 1, data[0] * 4u);
  {
    std::ofstream out(place.logPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(oldLen));
  }
  CZURConfig cfg;
  cfg.open(place.cfgPath.c_str());
  CZURFileDebugDev dev;
  dev.start(place.dir, cfg);
  const long long start = fileSize(place.logPath);
  for (size_t i = 1 + oldLen; i < size; ++i) {
    const long long before = fileSize(place.logPath);
    const std::string record(data[i] + 1u, 'r');
    dev.output(record.data(), record.size(), DBG_LEVEL_INFO);
    const long long after = fileSize(place.logPath);
    const long long bound = std::max<long long>({before, start, static_cast<long long>(kLimit)}) +
                            static_cast<long long>(record.size()) + 60;
    if (after > bound) {
      std::abort();
    }
    checkHeader(place.logPath);
  }
  dev.stop();
  return 0;
}
