// The bounds-checking library names its functions memcpy_s/memset_s as
// macros; they are called here only, and undefined before SecFun's own
// members of the same names are defined.
#include <safe_mem_lib.h>

namespace {

int checkedCopy(void* dest, size_t destMax, const void* src, size_t count) {
  return memcpy_s(dest, destMax, src, count);
}

// A fill uses the low byte of value, as the C11 memset_s converts it to
// unsigned char; this library refuses values above 255 instead.
int checkedFill(void* dest, size_t destMax, int value, size_t count) {
  return memset_s(dest, destMax, static_cast<unsigned char>(value), count);
}

}  // namespace

#undef memcpy_s
#undef memset_s

#include <clirt/debug_kit.h>
#include <clirt/sec_fun.h>

namespace {

// Log line numbers that hosts grep for: fixed, never the source line.
namespace fixed_line {
constexpr unsigned int kMemcpyFailed = 22;
constexpr unsigned int kMemsetFailed = 34;
}  // namespace fixed_line

}  // namespace

void SecFun::memcpy_s(void* dest, size_t destMax, const void* src, size_t count) {
  CZURDebugKitGuard guard(0, "memcpy_s");
  int rc = checkedCopy(dest, destMax, src, count);
  if (rc != 0) {
    guard.error(0, "static void SecFun::memcpy_s(void*, size_t, const void*, size_t)",
                fixed_line::kMemcpyFailed, "memcpy failed.Errno:%d", rc);
  }
}

void SecFun::memset_s(void* dest, size_t destMax, int value, size_t count) {
  CZURDebugKitGuard guard(0, "memset_s");
  int rc = checkedFill(dest, destMax, value, count);
  if (rc != 0) {
    guard.error(0, "static void SecFun::memset_s(void*, size_t, int, size_t)",
                fixed_line::kMemsetFailed, "memset failed.Errno:%d", rc);
  }
}
