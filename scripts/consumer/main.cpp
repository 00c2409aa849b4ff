// Links against the installed library the way a host does: writes the
// settings a host writes, derives from a library class, meets library
// objects and exceptions through their public types, and logs one line.
#include <clirt/capacity.h>
#include <clirt/column_filters.h>
#include <clirt/config_file.h>
#include <clirt/constants.h>
#include <clirt/context.h>
#include <clirt/debug_kit.h>
#include <clirt/debug_out.h>
#include <clirt/dll_mgr.h>
#include <clirt/interpreter.h>
#include <clirt/password_crypto.h>
#include <clirt/row_filters.h>
#include <clirt/string_util.h>
#include <clirt/table.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

int failures = 0;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "consumer: %s failed\n", what);
    ++failures;
  }
}

// The host's own filter: needs the library's vtable and typeinfo of CFilter.
class KeepAll : public CFilter {
 public:
  void filterTable(CTable&) override {}
};

}  // namespace

int main() {
  term_cloas_flag = 0;
  CCliCfg::m_capacityMode = 0;
  CRowFilterCondition::returnWhenColNotFound = false;
  MODULUS_2048[0] = '\0';
  PRIVATE_EXPONENT_2048[0] = '\0';
  g_DLLMGR.setDir("/nonexistent");
  check(CLI_PROCESS_ABSOLUTE_PATH.size() < 4096, "CLI_PROCESS_ABSOLUTE_PATH");
  check(USER_VIEW == "user" && CMD_GET == 0xD00000000ULL, "exported constants");
  check((*STR_CASE_EQUAL_PRE.getStrEqu())("Disk", "DISK"), "predicate objects");

  std::unique_ptr<CFilter> filter(new CIncludeColFilter({"name"}));
  check(dynamic_cast<CIncludeColFilter*>(filter.get()) != nullptr,
        "dynamic_cast to a library class");
  std::unique_ptr<CFilter> own(new KeepAll);
  check(dynamic_cast<CIncludeColFilter*>(own.get()) == nullptr, "dynamic_cast of a host class");

  bool thrown = false;
  try {
    sizeToByte("12x");
  } catch (const std::runtime_error&) {
    thrown = true;
  }
  check(thrown, "library exception caught by its standard type");

  CInterpreter_SI interpreter;
  CValue_SI value;
  check(interpreter.eval("len(\"abc\") + 1", value) == 0 && value.asInt() == 4, "interpreter");

  {
    CZURDebugKitGuard trace(0, "consumer");
    trace.info(0, "main", __LINE__, "%s", "installed library works");
  }
  // As a host ends: plug-ins first, then the registry once no trace is
  // alive, then the sink.
  g_DLLMGR.closeAll();
  CZURDebugKitMgr::close();
  delete CZURDebugOut::instance();
  return failures == 0 ? 0 : 1;
}
