// Renders an arbitrary response with an arbitrary template. Checks that the
// rendering ends, stays in bounds, and that text from the response is never
// read as a place.
#include <clirt/display_error.h>
#include <clirt/string_util.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool ok) {
  if (!ok) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Input: template, a NUL byte, then the response.
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string::size_type cut = input.find('\0');
  const std::string tmpl = input.substr(0, cut);
  const std::string rsp = cut == std::string::npos ? std::string() : input.substr(cut + 1);

  CErrorCodeMgr store;
  store.m_errMap[1] = tmpl;
  // A template holding one place and nothing that can be a map or a place.
  store.m_errMap[2] = "[##00]";
  // Places over the first parameters and the last one a place can name.
  store.m_errMap[3] = "[##01][##02][##99]";
  CIODisplayError renderer(store);

  std::string msg;
  std::string err;
  const bool ok = renderer.getErrorMsgByrsp(rsp, 1, msg, err);
  check(ok ? err.empty() : msg.empty() && !err.empty());
  if (!ok && !tmpl.empty()) {
    check(err.compare(0, 10, "ErrorCode:") == 0);
  }

  // The one place takes the first parameter whole, decoded, and whatever it
  // holds ("##00", braces) is left as it is.
  check(renderer.getErrorMsgByrsp(rsp, 2, msg, err));
  std::vector<std::string> params;
  splitString_Escape(rsp, params, ",", true);
  std::string expected = "--";
  if (!params.empty()) {
    expected = params[0];
    TransferSpecialChar(expected);
  }
  check(msg == "[" + expected + "]");

  // Each place takes the parameter that splitString_Escape numbers so.
  check(renderer.getErrorMsgByrsp(rsp, 3, msg, err));
  std::string joined;
  for (std::size_t k : {1, 2, 99}) {
    std::string value = "--";
    if (k < params.size()) {
      value = params[k];
      TransferSpecialChar(value);
    }
    joined += "[" + value + "]";
  }
  check(msg == joined);
  return 0;
}
