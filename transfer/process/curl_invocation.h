// What the FTP and SFTP services share when they run curl or the wrapper
// script: one run from credentials file to output lines, a private
// credentials file, checks that keep outside texts from turning into options
// or extra URLs, and the users' messages of both services.
#ifndef CLIRT_TRANSFER_PROCESS_CURL_INVOCATION_H
#define CLIRT_TRANSFER_PROCESS_CURL_INVOCATION_H

#include "foundation/system/file_descriptor.h"

#include <initializer_list>
#include <string>
#include <vector>

class CZURDebugKitGuard;

namespace clirt {

// Messages of the size queries, FTP and SFTP alike.
constexpr char kGetFileSizeFailed[] = "Error: Get file size failed.";
constexpr char kNoSuchFile[] = "Error: No such file or directory.";
constexpr char kIpAddrInvalid[] = "Error: IPAddr invalidation .";
constexpr char kCommunicationFailed[] =
    "Error: Communicating with the device failed.\nSuggestion: Please check that the network "
    "connection or the system is normal.";

// A curl exit code and the user's message for it.
struct CurlExitMessage {
  int code;
  const char* message;
};

// 0 for 0 (message untouched); else -1 with message set from the code's row,
// kGetFileSizeFailed for a code without one.
int curlExitMessage(std::initializer_list<CurlExitMessage> rows, int curlExit,
                    std::string& message);

// A log line whose number is fixed: hosts grep for the number with the text,
// so it is not the source line of the call and must never become __LINE__.
struct FixedLogLine {
  unsigned int line;
  const char* format;
};

// How a run's output is cut into lines at newlines, empty pieces dropped.
enum class OutputSplit {
  kEscaped,  // splitString_Escape: a backslash protects the next byte
  kPlain,    // listings: a name ending in a backslash keeps its own line
};

// One run of curl or the wrapper script, as an operation's table row gives
// it. When credentialsFile is set, credentials go to a private file that
// curl reads through "-K" placed between args and tail.
struct CurlRun {
  const char* where = "";  // signature text of the operation's log lines
  std::string program;     // the path run (also the first entry of args)
  std::vector<std::string> args;
  std::vector<std::string> tail;
  bool credentialsFile = false;
  std::string credentials;
  bool checkKnownHosts = false;  // SFTP by curl itself: no run without a known-hosts file
  std::string logForm;           // the masked command line of the log lines
  FixedLogLine failed{};         // the run's result is not 0; shows logForm
  FixedLogLine empty{};          // the program printed nothing; shows emptyArgument
  std::string emptyArgument;
  OutputSplit split = OutputSplit::kEscaped;
};

// A transfer: -1 when the run did not start or its result is not 0, 0 when
// the program printed nothing, else the number on its last output line
// (logged first as the output line with logForm and the whole output).
int runCurlTransfer(CZURDebugKitGuard& guard, const CurlRun& run, FixedLogLine output);

// A size query: the output lines; none when the run did not start (message
// kGetFileSizeFailed), when its result r is not 0 (message as errorInfo(r)
// sets it) or when the program printed nothing (message untouched).
std::vector<std::string> runCurlQuery(CZURDebugKitGuard& guard, const CurlRun& run,
                                      int (*errorInfo)(int, std::string&), std::string& message);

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
  FileDescriptor m_parent;
  FileDescriptor m_dir;
  std::string m_dirName;
  std::string m_path;
};

// The start of every curl vector the library builds: the program path and
// "-q", which only counts as the first argument and keeps curl from reading
// a .curlrc (one could switch the host-key check off or add to the output).
std::vector<std::string> curlCommand(const std::string& program);

// curlCommand and the options of every password run: "-s" "-g" "--retry" "2"
// "--connect-timeout" "40".
std::vector<std::string> curlPasswordCommand(const std::string& program);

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

// The program's output as a log line shows it: each zero byte written as
// "\0", so that the line does not end at the first one.
std::string logShown(const std::string& output);

// The pieces of text between any bytes of separators, empty ones dropped; no
// byte escapes another.
std::vector<std::string> splitPlain(const std::string& text, const char* separators);

}  // namespace clirt

#endif  // CLIRT_TRANSFER_PROCESS_CURL_INVOCATION_H
