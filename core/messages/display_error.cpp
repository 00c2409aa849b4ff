// Error rendering from device responses.
#include <clirt/debug_kit.h>
#include <clirt/display_error.h>
#include <clirt/system_helpers.h>
#include <clirt/string_util.h>

#include <cstdlib>
#include <iostream>
#include <vector>

namespace {

const std::string::size_type kPlaceLen = 4;  // "##" and two digits

const char kReplaceWhere[] =
    "bool CIODisplayError::GetErrorReplaceStr(std::string&, std::basic_string<char>::size_type&, "
    "std::basic_string<char>::size_type, std::string&)";

// The first "##" at or after from; templates are short, so a plain scan
// beats the general substring search.
std::string::size_type findPlace(const std::string& tmpl, std::string::size_type from) {
  const std::string::size_type n = tmpl.size();
  for (std::string::size_type i = from; i + 1 < n; ++i) {
    if (tmpl[i] == '#' && tmpl[i + 1] == '#') {
      return i;
    }
  }
  return std::string::npos;
}

// The first c in [from, limit], or npos.
std::string::size_type findUpTo(const std::string& tmpl, char c, std::string::size_type from,
                                std::string::size_type limit) {
  const std::string::size_type end = limit < tmpl.size() ? limit + 1 : tmpl.size();
  for (std::string::size_type i = from; i < end; ++i) {
    if (tmpl[i] == c) {
      return i;
    }
  }
  return std::string::npos;
}

// find, with the one-byte separators the renderer passes searched as bytes.
std::string::size_type findSep(const std::string& text, const std::string& sep,
                               std::string::size_type from = 0) {
  return sep.size() == 1 ? text.find(sep[0], from) : text.find(sep, from);
}

void stripBlanks(std::string& text) {
  if (text.empty() || (text.front() != ' ' && text.back() != ' ')) {
    return;  // nothing to strip: spare the general routine
  }
  const unsigned long whole = 0;
  RemoveChar(text, " ", whole, whole);
}

}  // namespace

CIODisplayError::CIODisplayError(CErrorCodeMgr& store) : m_errorCodeMgr(&store) {}

CIODisplayError::~CIODisplayError() = default;

std::string CIODisplayError::displayErrorMsgByrsp(std::string rsp, int code) {
  std::string msg;
  std::string err;
  if (!getErrorMsgByrsp(rsp, code, msg, err)) {
    std::cout << err;
  }
  return msg;
}

bool CIODisplayError::getErrorMsgByrsp(std::string rsp, int code, std::string& msg,
                                       std::string& err) {
  std::vector<std::string> params;
  params.reserve(8);  // responses rarely hold more; saves the regrowths
  splitString_Escape(rsp, params, ",", true);
  // The store's text, copied once into a buffer with room for the inserted
  // parameters (the same text getString would give).
  std::string tmpl;
  const auto found = m_errorCodeMgr->m_errMap.find(code);
  if (found != m_errorCodeMgr->m_errMap.end()) {
    tmpl.reserve(found->second.size() + rsp.size() + 16);
    tmpl = found->second;
  }
  if (tmpl.empty()) {
    err = "Error: Unknown error! " + std::to_string(code) + "\n";
    msg.clear();
    return false;
  }
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type p = findPlace(tmpl, start);
    if (p == std::string::npos) {
      msg = tmpl;
      return true;
    }
    if (p + kPlaceLen > tmpl.size()) {
      break;
    }
    const std::string digits = tmpl.substr(p + 2, 2);
    const int index = static_cast<int>(std::strtol(digits.c_str(), nullptr, 10));
    if (index < 0) {
      break;
    }
    if (!StracCordChar(digits, "0123456789") ||
        static_cast<std::size_t>(index) >= params.size()) {
      tmpl.replace(p, kPlaceLen, "--");
      start = p + 2;
      continue;
    }
    std::string value = params[static_cast<std::size_t>(index)];
    GetErrorReplaceStr(value, p, 2, tmpl);
    if (value.find('&') != std::string::npos) {
      TransferSpecialChar(value);
    }
    tmpl.replace(p, kPlaceLen, value);
    // Go on after the inserted text: a response never creates places.
    start = p + value.size();
  }
  err = "ErrorCode:" + std::to_string(code) + "\n" + "error,End '##'  two char Error!\n";
  msg.clear();
  return false;
}

std::string CIODisplayError::GetErrorInfo(int code) { return m_errorCodeMgr->getString(code); }

bool CIODisplayError::GetErrorReplaceStr(std::string& param, std::string::size_type& pos,
                                         std::string::size_type len, std::string& tmpl) {
  std::string::size_type next = findPlace(tmpl, pos + len);
  if (next == std::string::npos) {
    next = tmpl.size();
  }
  // A map must open, and close, before the next place.
  const std::string::size_type open = findUpTo(tmpl, '{', pos + len, next);
  if (open == std::string::npos) {
    return true;
  }
  const std::string::size_type close = findUpTo(tmpl, '}', open, next);
  if (close == std::string::npos) {
    CZURDebugKitGuard guard(1, "GetErrorReplaceStr");
    const std::string message = "begin ## " + std::to_string(pos) + "count" +
                                std::to_string(next) + " '{' no have '}' ";
    guard.error(0, kReplaceWhere, 142, "%s", message.c_str());
    return true;
  }
  const std::string body = tmpl.substr(open + 1, close - open - 1);
  // The blanks before "{" go with the map.
  std::string::size_type from = open;
  while (from > pos + len && tmpl[from - 1] == ' ') {
    --from;
  }
  tmpl.erase(from, close + 1 - from);
  std::map<std::string, std::string> valueMap;
  NewParserStr(body, ";", ":", valueMap);
  auto it = valueMap.find(param);
  if (it != valueMap.end()) {
    param = it->second;
  }
  return true;
}

int CIODisplayError::NewParserStr(const std::string& text, const std::string& itemSep,
                                  const std::string& kvSep,
                                  std::map<std::string, std::string>& out) {
  out.clear();
  // Walk the items by index rather than cutting a working copy each time.
  std::string::size_type from = 0;
  std::string::size_type sep;
  while (!itemSep.empty() && (sep = findSep(text, itemSep, from)) != std::string::npos) {
    std::string item = text.substr(from, sep - from);
    from = sep + 1;  // the separators passed here are one byte long
    if (!item.empty()) {
      NewParserStr_i(item, kvSep, out);
    }
  }
  std::string rest = text.substr(from);
  stripBlanks(rest);
  if (rest.empty()) {
    return 0;
  }
  return NewParserStr_i(rest, kvSep, out) ? 0 : -1;
}

bool CIODisplayError::NewParserStr_i(std::string& item, const std::string& kvSep,
                                     std::map<std::string, std::string>& out) {
  const std::string::size_type at = findSep(item, kvSep);
  if (at == std::string::npos) {
    return false;
  }
  std::string key = item.substr(0, at);
  std::string value = item.substr(at + 1);
  stripBlanks(key);
  stripBlanks(value);
  return out.emplace(key, value).second;  // the first item of a key wins
}
