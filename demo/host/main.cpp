// Demo host: starts the library the way a CLI host does, then runs a short
// scripted session of command lines through a real plug-in and prints each
// result. Usage: clirt_demo_host [BASE_DIR [SESSION_FILE]]; log lines go to
// the ring log file below BASE_DIR (default ".").
#include "demo_shell.h"

#include <clirt/debug_kit.h>
#include <clirt/debug_out.h>
#include <clirt/dll_mgr.h>
#include <clirt/error_code_mgr.h>
#include <clirt/resource_mgr.h>
#include <clirt/row_filters.h>
#include <clirt/sha256.h>
#include <clirt/string_util.h>
#include <clirt/system_helpers.h>
#include <clirt/table.h>
#include <clirt/time_zone_mgr.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kHostModule = 10;
const std::string kDemoDir = CLIRT_DEMO_DIR;

void registerModules() {
  // The library logs on 1 to 3 itself; the host names them.
  CZURDebugKitMgr* mgr = CZURDebugKitMgr::instance();
  mgr->add(new CZURDebugKit("core", 1));
  mgr->add(new CZURDebugKit("session", 2));
  mgr->add(new CZURDebugKit("script", 3));
  mgr->add(new CZURDebugKit("demo", kHostModule));
}

void showTextUtilities() {
  CZURDebugKitGuard trace(kHostModule, "showTextUtilities");
  const std::string line = "name=disk01,pool=p\\,1,,size=10GB";
  std::vector<std::string> tokens;
  splitString_Escape(line, tokens, ",", true);
  std::cout << "split \"" << line << "\":\n";
  for (const std::string& token : tokens) {
    std::cout << "  [" << token << "]\n";
  }
  std::cout << "trim \"  padded text \t\" -> \"" << trim("  padded text \t") << "\"\n";
  std::string path = "/exports/my file#1&2.txt";
  URLencode(path);
  std::cout << "URLencode -> " << path << "\n";
  std::cout << "SHA-256(\"abc\") = " << CCLI_SHA256::DigestSHA256("abc") << "\n";
  trace.info(0, __PRETTY_FUNCTION__, __LINE__, "split into %zu tokens", tokens.size());
}

int runSession(CShell& shell, const std::string& sessionFile) {
  std::ifstream script(sessionFile);
  if (!script) {
    std::cerr << "demo: cannot read " << sessionFile << "\n";
    return 1;
  }
  for (std::string line; std::getline(script, line);) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    std::cout << "\ncli> " << line << "\n";
    shell.executeCmd(line);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string baseDir = argc > 1 ? argv[1] : ".";
  const std::string sessionFile = argc > 2 ? argv[2] : kDemoDir + "/session.txt";
  // Time cells print in the host's zone; the demo's is fixed so its output is too.
  setenv("TZ", "UTC", 1);
  tzset();

  block_all_signal();
  registerModules();
  if (!CZURDebugOut::instance()->init(baseDir, (kDemoDir + "/debug.cfg").c_str())) {
    std::cerr << "demo: debug configuration has a bad line\n";
  }

  CResourceMgr messages;
  messages.useFile(kDemoDir + "/data/messages.res");
  CErrorCodeMgr errors;
  errors.useFile(kDemoDir + "/data/errors.xml");
  CTimeZoneMgr zones;
  zones.m_fileName = kDemoDir + "/data/timezones.txt";
  zones.useFile();

  CDLLMgr plugins;
  plugins.setDir(CLIRT_DEMO_PLUGIN_DIR);
  CContextRep rep;
  rep.m_dllMgr = &plugins;
  rep.m_resourceMgr = &messages;
  rep.m_errorCodeMgr = &errors;
  DemoShell shell(rep, std::cout);
  rep.m_shell = &shell;
  CCliCfg::m_capacityMode = 0;
  CRowFilterCondition::returnWhenColNotFound = false;

  int status = 0;
  {
    CZURDebugKitGuard trace(kHostModule, "demo session");
    std::cout << "time zones known: " << zones.m_zoneMap.size() << "\n";
    showTextUtilities();
    status = runSession(shell, sessionFile);
    std::string result;
    CContext ctx(rep);
    if (ctx.getProperty("__cmd_result", result)) {
      std::cout << "\nlast command result: " << result << "\n";
    }
  }
  plugins.closeAll();
  CZURDebugKitMgr::close();
  delete CZURDebugOut::instance();
  return status;
}
