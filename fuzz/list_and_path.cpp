// Ranged list expansion, token stripping, path splitting and number reading
// on arbitrary text: no crash, no out-of-bounds access, bounded output.
#include <clirt/system_helpers.h>
#include <clirt/utility.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  // Items are the input's lines.
  std::vector<std::string> items;
  std::string::size_type start = 0;
  for (std::string::size_type nl; (nl = text.find('\n', start)) != std::string::npos;
       start = nl + 1) {
    items.push_back(text.substr(start, nl - start));
  }
  items.push_back(text.substr(start));
  std::vector<std::string> out;
  try {
    ExpandList(items, out);
  } catch (const std::out_of_range&) {
    // A range item too short for its tag; callers expect this exception.
  }
  // Plain items are copied; ranges give at most 1,000,000 items and 64 MiB
  // of item text per call.
  size_t bytes = 0;
  for (const std::string& item : out) {
    bytes += item.size();
  }
  if (out.size() > items.size() + 1000000u || bytes > text.size() + (size_t{64} << 20)) {
    __builtin_trap();
  }

  const std::string::size_type cut = text.find('|');
  std::string s = text.substr(0, cut);
  const std::string token = cut == std::string::npos ? " " : text.substr(cut + 1, 3);
  const unsigned long from = size % 7;
  const unsigned long len = size % 5;
  const std::string::size_type before = s.size();
  const unsigned int removed = RemoveChar(s, token, from, len);
  if (s.size() + removed * token.size() != before) {
    __builtin_trap();
  }
  StracCordChar(s, token);

  const std::string path = text.substr(0, text.find('\0'));
  std::string name;
  std::string dir;
  CZURUtility::getFileName(path.c_str(), name);
  CZURUtility::getFileDir(path.c_str(), dir);
  if (name.size() > path.size() || dir.size() > path.size()) {
    __builtin_trap();
  }
  VEMO_StrToU64(path.c_str());
  return 0;
}
