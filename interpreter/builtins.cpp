#include "interpreter/builtins.h"

#include "interpreter/evaluator.h"
#include "interpreter/value_text.h"

#include <clirt/string_util.h>

#include <string.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace {

// Needed by the functions registered with count -1: the evaluator compares argument counts only
// when the registered one is above 0.
void checkArgCount(const std::vector<CValue_SI>& args) {
  if (args.size() < 2 || args.size() > 3) {
    throw std::runtime_error("param error");
  }
}

// int(x) of a text: an int that keeps the text, for an optional "-" and
// decimal digits.
bool isIntText(const std::string& s) {
  return !s.empty() && (isNum(s.c_str(), '\0') || (s[0] == '-' && isNum(s.c_str() + 1, '\0')));
}

// Refuses a copy of bytes before it is made when the calling evaluation has
// no room left for it.
void checkCopy(const CFunction_SI& f, std::size_t bytes) {
  if (CExperssion_impl_SI* caller = f.getExpressImpl()) {
    caller->checkBytes(bytes);
  }
}

}  // namespace

CValue_SI SI_fun_toDouble::invoke(std::vector<CValue_SI>& args) {
  return CValue_SI(args.at(0).asDouble());
}

CValue_SI SI_fun_toInt::invoke(std::vector<CValue_SI>& args) {
  CValue_SI& x = args.at(0);
  Type_SI type = x.type();
  if (type == SI_T_INT || type == SI_T_DOUBLE) {
    return CValue_SI(x.asInt());
  }
  const std::string& s = CValueText_SI::of(x);
  if (!isIntText(s)) {
    return CValue_SI::SI_V_NULL;
  }
  checkCopy(*this, s.size());
  return CValue_SI(SI_T_INT, s);
}

CValue_SI SI_fun_toStr::invoke(std::vector<CValue_SI>& args) {
  CValue_SI& x = args.at(0);
  if (x.isRef()) {
    checkCopy(*this, CValueText_SI::of(x).size());
  }
  return CValue_SI(CValueText_SI::take(x));
}

CValue_SI SI_fun_hex::invoke(std::vector<CValue_SI>& args) {
  // int(x), read without the copy of x's text it would keep.
  CValue_SI& x = args.at(0);
  Type_SI type = x.type();
  long long value = 0;
  if (type == SI_T_INT || type == SI_T_DOUBLE) {
    value = x.asInt();
  } else {
    const std::string& s = CValueText_SI::of(x);
    if (!isIntText(s)) {
      return CValue_SI::SI_V_NULL;
    }
    value = CValueText_SI::intOf(s);
  }
  char digits[24];
  std::snprintf(digits, sizeof digits, "0x%llX", static_cast<unsigned long long>(value));
  return CValue_SI(std::string(digits));
}

CValue_SI SI_fun_subStr::invoke(std::vector<CValue_SI>& args) {
  checkArgCount(args);
  const std::string& text = CValueText_SI::of(args[0]);
  long long length = static_cast<long long>(text.size());
  long long start = args[1].asInt();
  if (start < 0) {
    start += length;
    if (start < 0) {
      start = 0;
    }
  }
  if (start >= length) {
    start = length == 0 ? 0 : length - 1;
  }
  long long count = args.size() == 3 ? args[2].asInt() : length;
  // Positions and counts are taken as unsigned 32-bit: a count of -1 means
  // "to the end".
  auto from = static_cast<std::uint32_t>(static_cast<unsigned long long>(start));
  auto take = static_cast<std::uint32_t>(static_cast<unsigned long long>(count));
  checkCopy(*this,
            std::min<std::size_t>(take, text.size() - std::min<std::size_t>(from, text.size())));
  return CValue_SI(text.substr(from, take));
}

CValue_SI SI_fun_find::invoke(std::vector<CValue_SI>& args) {
  checkArgCount(args);
  // A negative start is a position past every text: nothing is found.
  const auto from = static_cast<std::size_t>(args.size() == 3 ? args[2].asInt() : 0);
  const std::string& text = CValueText_SI::of(args[0]);
  const std::string& target = CValueText_SI::of(args[1]);
  if (from > text.size()) {
    return CValue_SI::SI_V_NULL;
  }
  if (target.empty()) {
    return CValue_SI(static_cast<long long>(from));
  }
  // glibc's memmem runs in time linear in both lengths, which
  // std::string::find does not.
  const void* at = memmem(text.data() + from, text.size() - from, target.data(), target.size());
  if (at == nullptr) {
    return CValue_SI::SI_V_NULL;
  }
  return CValue_SI(static_cast<long long>(static_cast<const char*>(at) - text.data()));
}

CValue_SI SI_fun_len::invoke(std::vector<CValue_SI>& args) {
  CValue_SI& s = args.at(0);
  if (s.type() != SI_T_STRING) {
    return CValue_SI::SI_V_NULL;
  }
  return CValue_SI(static_cast<long long>(CValueText_SI::of(s).size()));
}

CValue_SI SI_fun_time::invoke(std::vector<CValue_SI>&) {
  return CValue_SI(static_cast<long long>(std::time(nullptr)));
}

CValue_SI SI_fun_timezone::invoke(std::vector<CValue_SI>&) {
  tzset();
  tzset();
  return CValue_SI(static_cast<long long>(::timezone));
}

CValue_SI SI_fun_strftime::invoke(std::vector<CValue_SI>& args) {
  CValue_SI& when = args.at(0);
  CValue_SI& format = args.at(1);
  if (when.type() != SI_T_INT || format.type() != SI_T_STRING) {
    return CValue_SI::SI_V_NULL;
  }
  time_t secs = static_cast<time_t>(when.asInt());
  tm broken{};
  if (gmtime_r(&secs, &broken) == nullptr) {
    return CValue_SI::SI_V_NULL;
  }
  // strftime returns 0 both on overflow and for an empty result (a locale
  // with empty AM/PM texts and "%p"): a leading marker byte makes every
  // result that fits non-empty. The marker takes the one extra byte, so the
  // text keeps its limit of 1023 bytes.
  const std::string& text = CValueText_SI::of(format);
  checkCopy(*this, text.size() + 1);
  std::string pattern = "\x01";
  pattern += text.c_str();
  char buffer[1025] = {};
  std::size_t written = std::strftime(buffer, sizeof buffer, pattern.c_str(), &broken);
  if (written == 0) {
    throw std::runtime_error("strftime result too long.");
  }
  return CValue_SI(std::string(buffer + 1, written - 1));
}

CValue_SI SI_fun_isdefine::invoke(std::vector<CValue_SI>& args) {
  CValue_SI& name = args.at(0);
  if (name.type() != SI_T_STRING) {
    throw std::runtime_error("param_error");
  }
  CExperssion_impl_SI* caller = getExpressImpl();
  bool known = caller != nullptr && caller->getSymbolValue(CValueText_SI::of(name)) != nullptr;
  return known ? CValue_SI::SI_V_TRUE : CValue_SI::SI_V_FALSE;
}
