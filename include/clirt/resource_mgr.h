// The message store: numbered message texts read on demand from a message
// resource file ("number = text" lines, "#" comments) and cached by number.
//
// Found texts are cached until the next successful useFile; misses are not
// cached, so each miss reads the file again (and waits about two seconds when
// the file cannot be opened). Only a regular file of at most 8 MiB opens; a
// line longer than 64 KiB ends the reading. One thread at a time.
#ifndef CLIRT_RESOURCE_MGR_H
#define CLIRT_RESOURCE_MGR_H

#include <clirt/message_args.h>

#include <fstream>
#include <map>
#include <string>

#pragma GCC visibility push(default)

class CResourceMgr {
 public:
  CResourceMgr() = default;

  // Points the store at path (always) and empties the cache when path can be
  // opened; false, cache kept, when it cannot.
  bool useFile(const std::string& path);

  // The message text of id, unexpanded; an empty text when there is none.
  // The reference stays valid until the next successful useFile.
  const std::string& getRawString(int id);
  // The message expanded with no arguments.
  std::string getString(int id);
  // The message expanded with args.
  std::string getStringWithArgs(int id, const CMessageArgs& args);
  // As above, then the first "#" of the result and up to three bytes after
  // it are replaced by extra.
  std::string getStringWithArgs(int id, const CMessageArgs& args, const std::string& extra);

  // The cached text of id, or an empty text.
  const std::string& getStringInCache(int id);
  // Reads the file for id and caches what it finds.
  const std::string& getStringInFile(int id);
  // Whether line is a candidate "key = text" line (not blank, not a
  // comment); a line without "#" is trimmed in place.
  bool getStringInFile_i(std::string& line);
  // Retries a failed open of the file: three attempts in all, one second
  // apart. True when the stream is usable.
  bool handle_when_open_failed(std::ifstream& file, unsigned int& attempts);

 private:
  std::map<unsigned int, std::string> m_cache;
  std::string m_fileName;
};

#pragma GCC visibility pop

#endif  // CLIRT_RESOURCE_MGR_H
