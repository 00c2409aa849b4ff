// The message store and the expansion every user text goes through.
#include <clirt/debug_kit.h>
#include <clirt/resource_mgr.h>

#include "core/messages/format_args.h"
#include "core/messages/text_lines.h"

#include <cstring>
#include <iostream>
#include <locale>
#include <sstream>

namespace {

// Start-up of this unit: the standard streams first, then the two shared texts.
const std::ios_base::Init initResourceMgrStatics;

// Returned by reference for every message that does not exist.
const std::string s_emptyText;
// Put in place of a "%s" that has no argument left.
const std::string s_missingArg = "???";

constexpr int kNoMark = -1;

// Message files hold short texts, a few thousand of them: the bounds leave
// room many times over. A lookup reads the whole file at every miss.
constexpr clirt::TextFileBounds kResourceBounds = {8 * 1024 * 1024, 64 * 1024};

// Built once: the lookups open these traces on every call.
const std::string kRawTrace = "getRawString";
const std::string kArgsTrace = "getStringWithArgs";

// Log line numbers that hosts grep for: fixed, never the source line.
namespace fixed_line {
constexpr unsigned int kNoEquals = 284;
constexpr unsigned int kOpenFailed = 235;
}  // namespace fixed_line

void appendEscape(std::string& out, char escape, const CMessageArgs& args, unsigned int& next) {
  switch (escape) {
    case 's':
      if (next < args.size()) {
        out += args[next++];
      } else {
        out += s_missingArg;
      }
      break;
    case 'n':
      out += '\n';
      break;
    default:  // "%%" and any unknown escape give the byte itself
      out += escape;
      break;
  }
}

// About what the expansion of text takes: the template and every argument
// once, with a separator each and the closing "." for surplus arguments. A
// "???" for a missing argument may make the result grow once more; room for
// the worst case would hold far more than the text for every kept message.
std::string::size_type expandedSize(const std::string& text, const CMessageArgs& args) {
  std::string::size_type size = text.size() + 1;
  for (unsigned int i = 0; i < args.size(); ++i) {
    size += args[i].size() + 1;
  }
  return size;
}

unsigned int readMessageNumber(const std::string& key) {
  unsigned int number = 0;
  std::istringstream in(key);
  in.imbue(std::locale::classic());  // "1.000" is 1 whatever the host's grouping
  in >> number;                      // no leading digit reads as 0; '12a' reads as 12
  return number;
}

}  // namespace

namespace clirt {

std::string formatWithArgs(const std::string& text, const CMessageArgs& args) {
  std::string out;
  out.reserve(expandedSize(text, args));
  unsigned int next = 0;
  // The last template byte read; separators of surplus arguments follow it,
  // not what an escape produced.
  int mark = kNoMark;
  const std::string::size_type n = text.size();
  std::string::size_type i = 0;
  while (i < n) {
    // Message texts are short: a plain loop beats a memchr call here.
    std::string::size_type plainEnd = i;
    while (plainEnd < n && text[plainEnd] != '%') {
      ++plainEnd;
    }
    const std::string::size_type percent = plainEnd == n ? std::string::npos : plainEnd;
    if (plainEnd > i) {
      out.append(text, i, plainEnd - i);
      mark = static_cast<unsigned char>(text[plainEnd - 1]);
    }
    if (percent == std::string::npos) {
      break;
    }
    mark = '%';
    if (percent + 1 == n) {
      break;  // a trailing "%" is dropped
    }
    appendEscape(out, text[percent + 1], args, next);
    i = percent + 2;
  }
  const bool surplus = next < args.size();
  for (; next < args.size(); ++next) {
    if (mark != '.') {
      out += ',';
    }
    const std::string& arg = args[next];
    out += arg;
    if (!arg.empty()) {
      mark = static_cast<unsigned char>(arg.back());
    }
  }
  if (surplus && mark != '.') {
    out += '.';
  }
  return out;
}

void fillHashSlot(std::string& text, const std::string& extra) {
  const std::string::size_type hash = text.find('#');
  if (hash == std::string::npos) {
    return;
  }
  text.replace(hash, 4, extra);  // replace clamps the count at the end
}

}  // namespace clirt

bool CResourceMgr::useFile(const std::string& path) {
  m_fileName = path;
  std::ifstream file;
  clirt::openTextFile(file, m_fileName, kResourceBounds.fileBytes);
  if (!file) {
    return false;
  }
  m_cache.clear();
  return true;
}

const std::string& CResourceMgr::getRawString(int id) {
  CZURDebugKitGuard guard(1, kRawTrace);
  const std::string& cached = getStringInCache(id);
  if (!cached.empty()) {
    return cached;
  }
  return getStringInFile(id);
}

std::string CResourceMgr::getString(int id) { return getStringWithArgs(id, CMessageArgs()); }

std::string CResourceMgr::getStringWithArgs(int id, const CMessageArgs& args) {
  CZURDebugKitGuard guard(1, kArgsTrace);
  return clirt::formatWithArgs(getRawString(id), args);
}

std::string CResourceMgr::getStringWithArgs(int id, const CMessageArgs& args,
                                            const std::string& extra) {
  CZURDebugKitGuard guard(1, kArgsTrace);
  std::string result = clirt::formatWithArgs(getRawString(id), args);
  clirt::fillHashSlot(result, extra);
  return result;
}

const std::string& CResourceMgr::getStringInCache(int id) {
  auto it = m_cache.find(static_cast<unsigned int>(id));
  return it == m_cache.end() ? s_emptyText : it->second;
}

const std::string& CResourceMgr::getStringInFile(int id) {
  CZURDebugKitGuard guard(1, "getStringInFile");
  const unsigned int wanted = static_cast<unsigned int>(id);
  std::ifstream file;
  clirt::openTextFile(file, m_fileName, kResourceBounds.fileBytes);
  unsigned int attempts = 0;
  if (!handle_when_open_failed(file, attempts)) {
    return s_emptyText;
  }
  clirt::BoundedLineReader lines(file, kResourceBounds);
  std::string line;
  while (lines.next(line)) {
    if (!getStringInFile_i(line)) {
      continue;
    }
    const std::string::size_type eq = line.find('=');
    if (eq == std::string::npos) {
      guard.error(7, "const string& CResourceMgr::getStringInFile(int)", fixed_line::kNoEquals,
                  "resource file error.%s", line.c_str());
      continue;
    }
    const unsigned int number = readMessageNumber(clirt::trimLineBytes(line.substr(0, eq)));
    if (number != wanted) {
      continue;
    }
    // The first line of a number wins; an entry already cached stays.
    auto inserted = m_cache.emplace(number, clirt::trimLineBytes(line.substr(eq + 1)));
    return inserted.first->second;
  }
  return s_emptyText;
}

bool CResourceMgr::getStringInFile_i(std::string& line) {
  // Like the trimming, the comment test stops at a NUL byte.
  const char* hash = std::strchr(line.c_str(), '#');
  if (hash != nullptr) {
    const std::string before(line.c_str(),
                             static_cast<std::string::size_type>(hash - line.c_str()));
    return !clirt::trimLineBytes(before).empty();
  }
  line = clirt::trimLineBytes(line);
  return !line.empty();
}

bool CResourceMgr::handle_when_open_failed(std::ifstream& file, unsigned int& attempts) {
  CZURDebugKitGuard guard(0, "handle_when_open_failed");
  while (file.fail() && attempts < 2) {
    clirt::sleepOneSecond();
    file.close();
    clirt::openTextFile(file, m_fileName, kResourceBounds.fileBytes);
    if (file.is_open()) {
      file.clear();
    } else {
      file.setstate(std::ios_base::failbit);
    }
    ++attempts;
  }
  if (!file.fail()) {
    return true;
  }
  const std::string message = "open resourse file failed for 3 times. file name:" + m_fileName;
  clirt::warnThroughGuard(
      guard, 6, "bool CResourceMgr::handle_when_open_failed(std::ifstream&, unsigned int&)",
      fixed_line::kOpenFailed, message);
  return false;
}
