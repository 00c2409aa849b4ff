// A key/value text table read from a time-zone text file of "key = value"
// lines. The host sets m_fileName, calls useFile and reads m_zoneMap itself.
#ifndef CLIRT_TIME_ZONE_MGR_H
#define CLIRT_TIME_ZONE_MGR_H

#include <map>
#include <string>

#pragma GCC visibility push(default)

class CTimeZoneMgr {
 public:
  // Reads m_fileName into m_zoneMap (three open attempts, one second apart);
  // false only when the file cannot be opened (only a regular file of at
  // most 1 MiB opens). A key keeps the first value it was read with; lines
  // without "=" are logged and skipped; a line longer than 64 KiB ends the
  // reading.
  bool useFile();

  std::map<std::string, std::string> m_zoneMap;
  std::string m_fileName;
};

#pragma GCC visibility pop

#endif  // CLIRT_TIME_ZONE_MGR_H
