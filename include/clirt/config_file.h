// Configuration-file model: an unnamed global section and named sections,
// each an ordered list of key/value pairs, read from and written to streams.
#ifndef CLIRT_CONFIG_FILE_H
#define CLIRT_CONFIG_FILE_H

#include <istream>
#include <list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#pragma GCC visibility push(default)

// Directory of the running executable, filled by the first configuration
// object constructed while it is empty ("./" when it cannot be found; an
// executable directly under "/" leaves it empty, so later objects look
// again). For the host; the library never reads it.
extern std::string CLI_PROCESS_ABSOLUTE_PATH;

// One section: key/value pairs in the order they were added, repeated keys kept.
// Values handed out point into the section and live as long as their pair.
class CSection {
 public:
  explicit CSection(const char* name);

  const char* getSectioName() const;
  const char* getValue(const char* key) const;
  int getValue(const char* key, std::vector<const char*>& values) const;
  // 0 with value set; 1 when the text is not a number; 2 when the key is missing.
  int getIntValue(const char* key, int& value) const;
  // Refuses (returns false) a null key or value and a pair that would not
  // read back as it is: a key or value holding a newline or "#", a key
  // holding "=" or starting with "[" or a blank, a value ending in a blank
  // (blanks: space, tab, carriage return).
  bool addParam(const char* key, const char* value);
  bool addParam(const char* key, long long value);
  bool removeParam(const char* key, int n);
  int getAllParam(std::vector<const char*>& keys, std::vector<const char*>& values) const;
  void writeTo(std::ostream& os) const;

 private:
  std::string m_name;
  std::list<std::pair<std::string, std::string>> m_params;
};

class CUnixStyleConfigFile {
 public:
  CUnixStyleConfigFile();
  ~CUnixStyleConfigFile();
  CUnixStyleConfigFile(const CUnixStyleConfigFile&) = delete;
  CUnixStyleConfigFile& operator=(const CUnixStyleConfigFile&) = delete;

  // 0 at the end of the stream; else the number (from 1) of the bad line.
  int readFrom(std::istream& is);
  void writeTo(std::ostream& os) const;

  CSection* getSection(const char* name);
  int getSection(const char* name, std::vector<CSection*>& out);
  // Null, and no section made, for a name that would not read back: one
  // holding a newline or "#", or starting or ending with a blank (space,
  // tab, carriage return).
  CSection* newSection(const char* name);
  bool removeSection(const char* name, int n);

  const char* getGlobalValue(const char* key) const;
  int getGlobalValue(const char* key, std::vector<const char*>& values) const;
  int getGlobalIntValue(const char* key, int& value) const;
  int getGlobalAllParam(std::vector<const char*>& keys, std::vector<const char*>& values) const;

 private:
  CSection* m_global;
  std::list<CSection*> m_sections;
};

// A configuration file opened from a path. A file that cannot be read counts
// as empty; only a bad line makes open fail.
class CZURConfig : public CUnixStyleConfigFile {
 public:
  bool open(const char* path);
};

class CFileSystem_CLI {
 public:
  // Directory of the running executable without a trailing "/", or "./".
  static std::string getAbsolutePath_Current_Process();
};

// Removes the blanks (not tabs) at both ends of text in place.
void EraseSpaceFrontBehind(std::string& text);

#pragma GCC visibility pop

#endif  // CLIRT_CONFIG_FILE_H
