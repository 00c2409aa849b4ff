// The time-zone text table.
#include <clirt/debug_kit.h>
#include <clirt/time_zone_mgr.h>

#include "core/messages/text_lines.h"

#include <fstream>

namespace {

const char kWhere[] = "bool CTimeZoneMgr::useFile()";

// Log line numbers that hosts grep for: fixed, never the source line.
namespace fixed_line {
constexpr unsigned int kOpenFailed = 476;
constexpr unsigned int kNoEquals = 484;
}  // namespace fixed_line

// A time-zone table is a few hundred short lines.
constexpr clirt::TextFileBounds kZoneBounds = {1024 * 1024, 64 * 1024};

}  // namespace

bool CTimeZoneMgr::useFile() {
  CZURDebugKitGuard guard(1, "useFile");
  std::ifstream file;
  clirt::openTextFile(file, m_fileName, kZoneBounds.fileBytes);
  for (int retry = 0; file.fail() && retry < 2; ++retry) {
    clirt::sleepOneSecond();
    file.close();
    file.clear();
    clirt::openTextFile(file, m_fileName, kZoneBounds.fileBytes);
  }
  if (file.fail()) {
    clirt::warnThroughGuard(guard, 6, kWhere, fixed_line::kOpenFailed,
                            "open resourse file failed for 3 times. file name:" + m_fileName);
    return false;
  }
  clirt::BoundedLineReader lines(file, kZoneBounds);
  std::string line;
  while (lines.next(line)) {
    const std::string::size_type eq = line.find('=');
    if (eq == std::string::npos) {
      guard.error(7, kWhere, fixed_line::kNoEquals, "resource file error.%s", line.c_str());
      continue;
    }
    // emplace keeps the value a key was first read with.
    m_zoneMap.emplace(clirt::trimLineBytes(line.substr(0, eq)),
                      clirt::trimLineBytes(line.substr(eq + 1)));
  }
  return true;
}
