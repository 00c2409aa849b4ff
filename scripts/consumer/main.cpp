// Links against the installed library and logs one line.
#include <clirt/debug_kit.h>
#include <clirt/debug_out.h>

int main() {
  CZURDebugKitGuard trace(0, "consumer");
  trace.info(0, "main", __LINE__, "%s", "installed library works");
  CZURDebugKitMgr::close();
  delete CZURDebugOut::instance();
  return 0;
}
