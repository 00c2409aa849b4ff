// Configuration-file model: sections of key/value pairs, their text form,
// and the directory of the running executable.
#include <clirt/config_file.h>
#include <clirt/debug_kit.h>
#include <clirt/string_util.h>

#include "foundation/system/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

// Keeps a configuration file in memory as an unnamed global section followed by named ones, and
// converts it to and from text. CZURConfig::open reads a file and passes it to readFrom, which
// trims each line with significantPart and fills CSection objects; writeTo prints them in the
// order they were added. The configuration object owns its sections, and a section owns its keys
// and values, so pointers handed out end with them. Names and keys may repeat, and a lookup for a
// single result returns the first match. Building a configuration object also fills
// CLI_PROCESS_ABSOLUTE_PATH while that is still empty.
std::string CLI_PROCESS_ABSOLUTE_PATH;

namespace {

// With "\r" in the set, lines ending in "\r\n" read the same as those ending in "\n".
const char kBlankSet[] = " \t\r\n";

// Lines end at a newline only: written out, a newline inside a key or value
// would make lines nobody set.
bool holdsLineBreak(const char* text) { return std::strchr(text, '\n') != nullptr; }

// Texts that, written out, would not read back as they are: a "#" starts a
// comment, and a line whose first character is "[" is a section header.
bool fitsSectionName(const char* name) {
  return !holdsLineBreak(name) && std::strchr(name, '#') == nullptr;
}

bool fitsKey(const char* key) {
  if (holdsLineBreak(key) || std::strchr(key, '#') != nullptr) {
    return false;
  }
  const char* first = key + std::strspn(key, kBlankSet);
  return *first != '[';
}

// Removes the bytes of kBlankSet at both ends.
std::string stripBlankSet(const std::string& text) {
  const size_t first = text.find_first_not_of(kBlankSet);
  if (first == std::string::npos) {
    return std::string();
  }
  const size_t last = text.find_last_not_of(kBlankSet);
  return text.substr(first, last - first + 1);
}

// A line as the parser sees it: up to an embedded NUL and the first "#",
// stripped at both ends.
std::string significantPart(const std::string& line) {
  std::string text(line.c_str());
  // "port=80 # web" becomes "port=80", and a line that is only a comment becomes empty.
  const size_t hash = text.find('#');
  if (hash != std::string::npos) {
    text.resize(hash);
  }
  return stripBlankSet(text);
}

// Log line numbers that hosts grep for: fixed, never the source line.
namespace fixed_line {
constexpr unsigned int kProcessPath = 388;
}  // namespace fixed_line

// Larger configuration files are not read: what the library and its host
// keep in them is a few lines.
const size_t kMaxConfigBytes = 1024 * 1024;

// The text of a regular file of at most kMaxConfigBytes, or as much of it as
// could be read; the empty text for anything else. The open does not block,
// so a FIFO without a writer is refused like any other file that is not a
// regular one (a device, a directory).
std::string readConfigText(const char* path) {
  const clirt::FileDescriptor fd = clirt::openRegularFile(path);
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 ||
      st.st_size > static_cast<off_t>(kMaxConfigBytes)) {
    return std::string();
  }
  std::string content;
  clirt::readToEnd(fd.get(), kMaxConfigBytes, content);  // empty when it grew past the bound
  return content;
}

// Keeps configuration objects built on several threads from touching the
// exported directory text at the same time.
std::mutex& processPathMutex() {
  static std::mutex mutex;
  return mutex;
}

bool processPathMissing() {
  std::lock_guard<std::mutex> lock(processPathMutex());
  return CLI_PROCESS_ABSOLUTE_PATH.empty();
}

}  // namespace

// ---------------------------------------------------------------------------

CSection::CSection(const char* name) : m_name(name != nullptr ? name : "") {}

const char* CSection::getSectioName() const { return m_name.c_str(); }

// The first parameter with the key wins, and null means there is none. The text belongs to the
// section, so use it before the next change to the parameters.
const char* CSection::getValue(const char* key) const {
  if (key == nullptr) {
    return nullptr;
  }
  for (const auto& param : m_params) {
    if (param.first == key) {
      return param.second.c_str();
    }
  }
  return nullptr;
}

int CSection::getValue(const char* key, std::vector<const char*>& values) const {
  if (key == nullptr) {
    return 0;
  }
  int count = 0;
  for (const auto& param : m_params) {
    if (param.first == key) {
      values.push_back(param.second.c_str());
      ++count;
    }
  }
  return count;
}

// Returns 0 for a number, 1 when isNum rejects the text and 2 when the key is absent; value is
// written only with 0.
int CSection::getIntValue(const char* key, int& value) const {
  const char* text = getValue(key);
  if (text == nullptr) {
    return 2;
  }
  if (!isNum(text, '\0')) {
    return 1;
  }
  value = static_cast<int>(std::strtol(text, nullptr, 10));
  return 0;
}

bool CSection::addParam(const char* key, const char* value) {
  if (key == nullptr || value == nullptr || !fitsKey(key) || holdsLineBreak(value)) {
    return false;
  }
  m_params.emplace_back(key, value);
  return true;
}

bool CSection::addParam(const char* key, long long value) {
  return addParam(key, std::to_string(value).c_str());
}

bool CSection::removeParam(const char* key, int n) {
  if (key == nullptr || n < 0) {
    return false;
  }
  for (auto it = m_params.begin(); it != m_params.end(); ++it) {
    // n counts matches from 0 and falls only when the key matches: for keys a, b, a, n = 1 removes
    // the last a.
    if (it->first == key && n-- == 0) {
      m_params.erase(it);
      return true;
    }
  }
  return false;
}

int CSection::getAllParam(std::vector<const char*>& keys, std::vector<const char*>& values) const {
  for (const auto& param : m_params) {
    keys.push_back(param.first.c_str());
    values.push_back(param.second.c_str());
  }
  return static_cast<int>(m_params.size());
}

void CSection::writeTo(std::ostream& os) const {
  if (!m_name.empty()) {
    os << std::endl << std::endl << '[' << m_name << ']' << std::endl;
  }
  for (const auto& param : m_params) {
    os << param.first << '=' << param.second << std::endl;
  }
}

// ---------------------------------------------------------------------------

CUnixStyleConfigFile::CUnixStyleConfigFile() : m_global(nullptr) {
  // Looked up again while the text is empty (an executable directly under
  // "/" gives the empty directory). The lookup logs, so it runs outside the
  // lock; an empty result is not written, so once the text is set it is
  // never written again.
  if (processPathMissing()) {
    const std::string dir = CFileSystem_CLI::getAbsolutePath_Current_Process();
    std::lock_guard<std::mutex> lock(processPathMutex());
    // Tested again because another thread may have set the text after processPathMissing released
    // the lock.
    if (CLI_PROCESS_ABSOLUTE_PATH.empty() && !dir.empty()) {
      CLI_PROCESS_ABSOLUTE_PATH = dir;
    }
  }
}

CUnixStyleConfigFile::~CUnixStyleConfigFile() {
  for (CSection* section : m_sections) {
    delete section;
  }
  delete m_global;
}

// Returns 0, or the number, counted from 1, of the first line that is neither a header nor
// key=value; what came before it stays loaded. A second call adds to the sections already there.
int CUnixStyleConfigFile::readFrom(std::istream& is) {
  CSection* current = m_global;
  int lineNo = 0;
  std::string line;
  while (std::getline(is, line)) {
    ++lineNo;
    const std::string text = significantPart(line);
    if (text.empty()) {
      continue;
    }
    if (text[0] == '[') {
      if (text.find(']') == std::string::npos) {
        return lineNo;
      }
      const std::string name = stripBlankSet(text.substr(1, text.size() - 2));
      current = newSection(name.c_str());
      continue;
    }
    const size_t eq = text.find('=');
    if (eq == std::string::npos) {
      return lineNo;
    }
    if (current == nullptr) {
      if (m_global == nullptr) {
        m_global = new CSection("");
      }
      current = m_global;
    }
    // Splits at the first "=", so "opt=a=b" stores "a=b" under "opt".
    current->addParam(text.substr(0, eq).c_str(), text.substr(eq + 1).c_str());
  }
  return 0;
}

void CUnixStyleConfigFile::writeTo(std::ostream& os) const {
  // The global part must come first: after a header, its keys would be read back as part of that
  // section.
  if (m_global != nullptr) {
    m_global->writeTo(os);
  }
  for (const CSection* section : m_sections) {
    section->writeTo(os);
  }
}

CSection* CUnixStyleConfigFile::getSection(const char* name) {
  if (name == nullptr) {
    return nullptr;
  }
  for (CSection* section : m_sections) {
    if (std::strcmp(section->getSectioName(), name) == 0) {
      return section;
    }
  }
  return nullptr;
}

int CUnixStyleConfigFile::getSection(const char* name, std::vector<CSection*>& out) {
  if (name == nullptr) {
    return 0;
  }
  int count = 0;
  for (CSection* section : m_sections) {
    if (std::strcmp(section->getSectioName(), name) == 0) {
      out.push_back(section);
      ++count;
    }
  }
  return count;
}

CSection* CUnixStyleConfigFile::newSection(const char* name) {
  if (name == nullptr || !fitsSectionName(name)) {
    return nullptr;
  }
  m_sections.push_back(new CSection(name));
  return m_sections.back();
}

bool CUnixStyleConfigFile::removeSection(const char* name, int n) {
  if (name == nullptr || n < 0) {
    return false;
  }
  for (auto it = m_sections.begin(); it != m_sections.end(); ++it) {
    // As in removeParam, n picks among equal names from 0. Deleting the section ends pointers to
    // it and to its texts.
    if (std::strcmp((*it)->getSectioName(), name) == 0 && n-- == 0) {
      delete *it;
      m_sections.erase(it);
      return true;
    }
  }
  return false;
}

const char* CUnixStyleConfigFile::getGlobalValue(const char* key) const {
  return m_global != nullptr ? m_global->getValue(key) : nullptr;
}

int CUnixStyleConfigFile::getGlobalValue(const char* key, std::vector<const char*>& values) const {
  return m_global != nullptr ? m_global->getValue(key, values) : 0;
}

int CUnixStyleConfigFile::getGlobalIntValue(const char* key, int& value) const {
  return m_global != nullptr ? m_global->getIntValue(key, value) : 2;
}

int CUnixStyleConfigFile::getGlobalAllParam(std::vector<const char*>& keys,
                                            std::vector<const char*>& values) const {
  return m_global != nullptr ? m_global->getAllParam(keys, values) : 0;
}

// ---------------------------------------------------------------------------

bool CZURConfig::open(const char* path) {
  if (path == nullptr) {
    return false;
  }
  std::istringstream is(readConfigText(path));
  return readFrom(is) == 0;
}

std::string CFileSystem_CLI::getAbsolutePath_Current_Process() {
  CZURDebugKitGuard guard(0, "getAbsolutePath_Current_Process");
  const std::string link = "/proc/" + std::to_string(::getpid()) + "/exe";
  char buffer[500] = {0};
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
  // A link text that fills the buffer may have been cut short.
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof buffer - 1)) {
    return "./";
  }
  const std::string target(buffer, static_cast<size_t>(n));
  const size_t slash = target.rfind('/');
  if (slash == std::string::npos) {
    return "./";
  }
  const std::string dir = target.substr(0, slash);
  guard.info(0, "static std::string CFileSystem_CLI::getAbsolutePath_Current_Process()",
             fixed_line::kProcessPath, "cli process path -> %s", dir.c_str());
  return dir;
}

// Strips spaces only; tabs and line ends stay, unlike in stripBlankSet. Once the all-space case is
// out, a last non-space character is sure to exist.
void EraseSpaceFrontBehind(std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  text.erase(0, first);
  text.erase(text.find_last_not_of(' ') + 1);
}
