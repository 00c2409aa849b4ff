// Error rendering from device responses.
#include <clirt/debug_kit.h>
#include <clirt/display_error.h>
#include <clirt/string_util.h>
#include <clirt/system_helpers.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <utility>

#include "foundation/text/byte_search.h"

namespace {

const std::string::size_type kPlaceLen = 4;  // "##" and two digits

const char kReplaceWhere[] =
    "bool CIODisplayError::GetErrorReplaceStr(std::string&, std::basic_string<char>::size_type&, "
    "std::basic_string<char>::size_type, std::string&)";

// Log line numbers that hosts grep for: fixed, never the source line.
namespace fixed_line {
constexpr unsigned int kUnclosedMap = 142;
}  // namespace fixed_line

// The first "##" at or after from.
std::string::size_type findPlace(const std::string& tmpl, std::string::size_type from) {
  const std::string::size_type n = tmpl.size();
  const char* data = tmpl.data();
  while (from + 1 < n) {
    const void* hash = std::memchr(data + from, '#', n - 1 - from);
    if (hash == nullptr) {
      return std::string::npos;
    }
    const auto i = static_cast<std::string::size_type>(static_cast<const char*>(hash) - data);
    if (data[i + 1] == '#') {
      return i;
    }
    from = i + 1;
  }
  return std::string::npos;
}

// The first c in [from, limit], or npos.
std::string::size_type findUpTo(const std::string& tmpl, char c, std::string::size_type from,
                                std::string::size_type limit) {
  const std::string::size_type end = limit < tmpl.size() ? limit + 1 : tmpl.size();
  if (from >= end) {
    return std::string::npos;
  }
  const void* hit = std::memchr(tmpl.data() + from, c, end - from);
  if (hit == nullptr) {
    return std::string::npos;
  }
  return static_cast<std::string::size_type>(static_cast<const char*>(hit) - tmpl.data());
}

// The first sep in text. The one-byte separators the renderer passes are
// searched by a plain loop: value-map items are a few bytes, too short for
// a library search to pay.
std::string::size_type findSep(const std::string& text, const std::string& sep) {
  if (sep.size() != 1) {
    return clirt::findBytes(text, sep);
  }
  const char c = sep[0];
  for (std::string::size_type i = 0; i < text.size(); ++i) {
    if (text[i] == c) {
      return i;
    }
  }
  return std::string::npos;
}

void stripBlanks(std::string& text) {
  if (text.empty() || (text.front() != ' ' && text.back() != ' ')) {
    return;  // nothing to strip: spare the general routine
  }
  const unsigned long whole = 0;
  RemoveChar(text, " ", whole, whole);
}

// Where the parameters of a response lie in it. A place names at most
// parameter 99, so the split stops once 100 parameters are known; no
// parameter is copied until a place takes it.
class ResponseParams {
 public:
  explicit ResponseParams(const std::string& rsp) : m_rsp(rsp) {
    // As splitString_Escape(rsp, params, ",", true) cuts it: empty fields
    // are dropped, a backslash keeps the next byte in the field, and a NUL
    // byte separates like ",".
    const std::string::size_type n = rsp.size();
    std::string::size_type i = 0;
    while (i < n && m_count < kMaxParams) {
      if (isSeparator(rsp[i])) {
        ++i;
        continue;
      }
      const std::string::size_type start = i;
      while (i < n && !isSeparator(rsp[i])) {
        i = rsp[i] == '\\' ? std::min(i + 2, n) : i + 1;
      }
      m_spans[m_count++] = Span{start, i - start};
    }
  }
  std::size_t count() const { return m_count; }
  std::string at(std::size_t k) const { return m_rsp.substr(m_spans[k].start, m_spans[k].length); }

 private:
  static constexpr std::size_t kMaxParams = 100;
  struct Span {
    std::string::size_type start;
    std::string::size_type length;
  };
  static bool isSeparator(char c) { return c == ',' || c == '\0'; }

  const std::string& m_rsp;
  Span m_spans[kMaxParams];
  std::size_t m_count = 0;
};

// What the two bytes after "##" say: the index 0 to 99 when both are
// decimal digits, kNotAnIndex for any other bytes, and kNegative where
// strtol would read a negative number from them ("-1" to "-9").
constexpr int kNotAnIndex = -1;
constexpr int kNegative = -2;
int placeIndex(char first, char second) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (digit(first) && digit(second)) {
    return (first - '0') * 10 + (second - '0');
  }
  return first == '-' && second >= '1' && second <= '9' ? kNegative : kNotAnIndex;
}

bool holds(const std::string& text, char c) {
  for (const char byte : text) {
    if (byte == c) {
      return true;
    }
  }
  return false;
}

// Where the value map of a place lies, when one is closed before the next
// place: from the blanks before its "{" up to just past its "}".
struct MapSpan {
  std::string::size_type from = std::string::npos;
  std::string::size_type end = 0;
  bool found() const { return from != std::string::npos; }
};

// Maps param through the value map that follows the place at pos of tmpl
// (len is the length of its "##"), and says where that map lies. shownAt
// is where the place stands in the text being filled, which the log line
// of an unclosed map names.
MapSpan applyValueMap(CIODisplayError& renderer, std::string& param, std::string::size_type pos,
                      std::string::size_type len, const std::string& tmpl,
                      std::string::size_type shownAt) {
  std::string::size_type next = findPlace(tmpl, pos + len);
  if (next == std::string::npos) {
    next = tmpl.size();
  }
  // A map must open, and close, before the next place.
  const std::string::size_type open = findUpTo(tmpl, '{', pos + len, next);
  if (open == std::string::npos) {
    return MapSpan();
  }
  const std::string::size_type close = findUpTo(tmpl, '}', open, next);
  if (close == std::string::npos) {
    CZURDebugKitGuard guard(1, "GetErrorReplaceStr");
    const std::string message = "begin ## " + std::to_string(shownAt) + "count" +
                                std::to_string(shownAt + (next - pos)) + " '{' no have '}' ";
    guard.error(0, kReplaceWhere, fixed_line::kUnclosedMap, "%s", message.c_str());
    return MapSpan();
  }
  MapSpan span;
  span.end = close + 1;
  // The blanks before "{" go with the map.
  span.from = open;
  while (span.from > pos + len && tmpl[span.from - 1] == ' ') {
    --span.from;
  }
  std::map<std::string, std::string> valueMap;
  renderer.NewParserStr(tmpl.substr(open + 1, close - open - 1), ";", ":", valueMap);
  auto it = valueMap.find(param);
  if (it != valueMap.end()) {
    param = it->second;
  }
  return span;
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
  const ResponseParams params(rsp);
  const auto found = m_errorCodeMgr->m_errMap.find(code);
  if (found == m_errorCodeMgr->m_errMap.end() || found->second.empty()) {
    err = "Error: Unknown error! " + std::to_string(code) + "\n";
    msg.clear();
    return false;
  }
  // msg is filled from left to right: what lies before the cursor of the
  // template is final, so each byte is copied once however many places the
  // template holds. Its room is the template's and a little more, not the
  // whole response's, which the places may use little of; longer texts grow
  // it as appending does. The room of msg stays with a caller that renders
  // again and again; a failure empties it.
  std::string tmpl = found->second;
  msg.clear();
  msg.reserve(tmpl.size() + 16);
  std::string::size_type at = 0;
  for (;;) {
    const std::string::size_type p = findPlace(tmpl, at);
    if (p == std::string::npos) {
      msg.append(tmpl, at, std::string::npos);
      return true;
    }
    if (p + kPlaceLen > tmpl.size()) {
      break;
    }
    const int index = placeIndex(tmpl[p + 2], tmpl[p + 3]);
    if (index == kNegative) {
      break;
    }
    msg.append(tmpl, at, p - at);
    at = p + kPlaceLen;
    if (index == kNotAnIndex || static_cast<std::size_t>(index) >= params.count()) {
      msg += "--";
      continue;
    }
    std::string value = params.at(static_cast<std::size_t>(index));
    const MapSpan map = applyValueMap(*this, value, p, 2, tmpl, msg.size());
    if (map.found()) {
      // The text between the place and its map moves up against the text
      // after the map, so the rest of the template is one run again, as it
      // is with the map cut out (a "##" that the cut joins counts).
      const auto first = tmpl.begin() + static_cast<std::ptrdiff_t>(at);
      const auto moved =
          std::copy_backward(first, tmpl.begin() + static_cast<std::ptrdiff_t>(map.from),
                             tmpl.begin() + static_cast<std::ptrdiff_t>(map.end));
      at = static_cast<std::string::size_type>(moved - tmpl.begin());
    }
    if (holds(value, '&')) {
      TransferSpecialChar(value);
    }
    // Go on after the inserted text: a response never creates places.
    msg += value;
  }
  err = "ErrorCode:" + std::to_string(code) + "\n" + "error,End '##'  two char Error!\n";
  msg.clear();
  return false;
}

std::string CIODisplayError::GetErrorInfo(int code) { return m_errorCodeMgr->getString(code); }

bool CIODisplayError::GetErrorReplaceStr(std::string& param, std::string::size_type& pos,
                                         std::string::size_type len, std::string& tmpl) {
  const MapSpan map = applyValueMap(*this, param, pos, len, tmpl, pos);
  if (map.found()) {
    tmpl.erase(map.from, map.end - map.from);
  }
  return true;
}

int CIODisplayError::NewParserStr(const std::string& text, const std::string& itemSep,
                                  const std::string& kvSep,
                                  std::map<std::string, std::string>& out) {
  out.clear();
  // An item ends where a separator starts and the next begins one byte
  // after that start, so every occurrence of a longer separator, one that
  // overlaps the last included, ends an item: they are found in one pass,
  // not by a search from each new start that reads the separator again.
  std::string::size_type from = 0;
  if (!itemSep.empty()) {
    clirt::TwoWaySearch separators(itemSep.data(), itemSep.size(),
                                   [](unsigned char c) { return c; });
    std::string::size_type sep;
    while ((sep = separators.next(text.data(), text.size())) != std::string::npos) {
      std::string item = text.substr(from, sep - from);
      from = sep + 1;
      if (!item.empty()) {
        NewParserStr_i(item, kvSep, out);
      }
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
  return out.try_emplace(std::move(key), std::move(value)).second;  // the first item of a key wins
}
