// Demo host: registers its logging modules, applies the debug configuration
// shipped beside it, logs through scope traces and shows the text utilities
// and the digest on sample input.
#include <clirt/debug_kit.h>
#include <clirt/debug_out.h>
#include <clirt/sha256.h>
#include <clirt/string_util.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kDemoModule = 10;

void showTextUtilities() {
  CZURDebugKitGuard trace(kDemoModule, "showTextUtilities");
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
  trace.info(0, __PRETTY_FUNCTION__, __LINE__, "split into %zu tokens", tokens.size());
}

void showDigest() {
  CZURDebugKitGuard trace(kDemoModule, "showDigest");
  const std::string text = "abc";
  std::cout << "SHA-256(\"" << text << "\") = " << CCLI_SHA256::DigestSHA256(text) << "\n";
}

}  // namespace

int main() {
  CZURDebugKitMgr::instance()->add(new CZURDebugKit("demo", kDemoModule));
  if (!CZURDebugOut::instance()->init(CLIRT_DEMO_DIR, "debug.cfg")) {
    std::cerr << "demo: debug configuration has a bad line\n";
  }
  {
    CZURDebugKitGuard trace(kDemoModule, "demo");
    trace.info(0, __PRETTY_FUNCTION__, __LINE__, "%s", "demo host started");
    showTextUtilities();
    showDigest();
  }
  std::cout << "demo host done\n";
  CZURDebugKitMgr::close();
  delete CZURDebugOut::instance();
  return 0;
}
