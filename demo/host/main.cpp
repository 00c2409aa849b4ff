// Demo host: registers its logging modules, applies the debug configuration
// shipped beside it and logs through scope traces.
#include <clirt/debug_kit.h>
#include <clirt/debug_out.h>

#include <iostream>

int main() {
  CZURDebugKitMgr::instance()->add(new CZURDebugKit("demo", 10));
  CZURDebugOut::instance()->init(CLIRT_DEMO_DIR, "debug.cfg");
  {
    CZURDebugKitGuard trace(10, "demo");
    trace.info(0, __PRETTY_FUNCTION__, __LINE__, "demo host started");
  }
  std::cout << "demo host done\n";
  CZURDebugKitMgr::close();
  delete CZURDebugOut::instance();
  return 0;
}
