// Looks at the descriptors a store holds on its file at the moments it logs
// a line, which it does while it reads the file.
#ifndef CLIRT_TESTS_CORE_MESSAGES_DESCRIPTOR_PROBE_H
#define CLIRT_TESTS_CORE_MESSAGES_DESCRIPTOR_PROBE_H

#include "support/sink_probe.h"

#include <clirt/debug_out.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace clirt_test {

// What the probe saw on the lines logged so far.
struct DescriptorWatch {
  std::string path;
  int held = 0;         // read descriptors on path
  int inheritable = 0;  // of them, those not close-on-exec
};

class DescriptorProbeDev : public CZURDebugDev {
 public:
  explicit DescriptorProbeDev(std::shared_ptr<DescriptorWatch> watch) : m_watch(std::move(watch)) {}
  int output(const char*, unsigned long len, EDebugLevel) override {
    for (int fd = 3; fd < 1024; ++fd) {
      char link[4096];
      const std::string proc = "/proc/self/fd/" + std::to_string(fd);
      const ssize_t n = readlink(proc.c_str(), link, sizeof link - 1);
      const int flags = fcntl(fd, F_GETFL);
      if (n <= 0 || std::string(link, static_cast<size_t>(n)) != m_watch->path || flags < 0 ||
          (flags & O_ACCMODE) != O_RDONLY) {
        continue;
      }
      ++m_watch->held;
      m_watch->inheritable += (fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0 ? 1 : 0;
    }
    return static_cast<int>(len);
  }
  int type() override { return DBG_DEV_STDOUT; }
  void start(const std::string&, CZURConfig&) override {}
  void stop() override {}

 private:
  std::shared_ptr<DescriptorWatch> m_watch;
};

// Puts the probe on the sink, every line logged, watching path.
inline std::shared_ptr<DescriptorWatch> watchDescriptors(const std::string& path) {
  auto watch = std::make_shared<DescriptorWatch>();
  watch->path = path;
  CZURDebugOut& sink = *CZURDebugOut::instance();
  CZURDebugOutProbe::install(sink, new DescriptorProbeDev(watch));
  CZURDebugOutProbe::setLevel(sink, DBG_LEVEL_TRACE);
  return watch;
}

}  // namespace clirt_test

#endif  // CLIRT_TESTS_CORE_MESSAGES_DESCRIPTOR_PROBE_H
