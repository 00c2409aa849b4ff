// What the FTP and SFTP services share when they run curl or the wrapper
// script: a private credentials file, checks that keep outside texts from
// turning into options or extra URLs, and the reading of a run's output.
#ifndef CLIRT_TRANSFER_PROCESS_CURL_INVOCATION_H
#define CLIRT_TRANSFER_PROCESS_CURL_INVOCATION_H

#include <string>
#include <vector>

namespace clirt {

// A curl configuration file holding one "user" setting, readable only by the
// real user, in a directory of its own that stays the effective user's. The
// file and the directory go away with the object (or with remove()),
// whatever way the run ended.
class CurlCredentialsFile {
 public:
  CurlCredentialsFile() = default;
  ~CurlCredentialsFile() { remove(); }
  CurlCredentialsFile(const CurlCredentialsFile&) = delete;
  CurlCredentialsFile& operator=(const CurlCredentialsFile&) = delete;

  // False (nothing left behind) when the file cannot be written or the
  // credentials hold a control character.
  bool create(const std::string& credentials);
  void remove();
  const std::string& path() const { return m_path; }

 private:
  bool makeDirectory(const std::string& parent);

  // Removal goes through these descriptors, never through a path.
  int m_parentFd = -1;
  int m_dirFd = -1;
  std::string m_dirName;
  std::string m_path;
};

// The start of every curl vector the library builds: the program path and
// "-q", which only counts as the first argument and keeps curl from reading
// a .curlrc (one could switch the host-key check off or add to the output).
std::vector<std::string> curlCommand(const std::string& program);

// The credentials quoted for curl's configuration syntax.
std::string curlConfigUserLine(const std::string& credentials);

// True when text holds a byte below 0x20 or 0x7F.
bool hasControlChar(const std::string& text);

// A host as it may stand in a URL: IPv4, "[" IPv6 "]" or a host name; with
// allowPort also followed by ":" and a decimal port.
bool isSafeUrlHost(const std::string& host, bool allowPort);
// Decimal text of 1 to 5 digits, at most 65535.
bool isSafePort(const std::string& port);
// A text that goes into the vector on its own: no leading "-", no control
// character.
bool isSafeArgument(const std::string& text);

// Whether curl, run as the real user, finds a known-hosts file it can read
// to check SFTP host keys against (below $CURL_HOME, $XDG_CONFIG_HOME or
// $HOME, else in the home of the real user's password entry): without one it
// skips the check, so such a run must not start.
bool curlKnownHostsPresent();

// Runs program with args (program first, as the name it sees) without a shell.
int runProgram(const std::string& program, const std::vector<std::string>& args,
               std::string& out);

// The pieces of output between newlines, empty ones dropped.
std::vector<std::string> outputLines(const std::string& output);

// The pieces of text between any bytes of separators, empty ones dropped; no
// byte escapes another.
std::vector<std::string> splitPlain(const std::string& text, const char* separators);

// The number at the start of text (strtol, base 10), 0 when there is none.
int leadingNumber(const std::string& text);

}  // namespace clirt

#endif  // CLIRT_TRANSFER_PROCESS_CURL_INVOCATION_H
