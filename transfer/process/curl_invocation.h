// What the FTP and SFTP services share when they run curl or the wrapper
// script: one run from credentials to output lines, checks that keep outside
// texts from turning into options or extra URLs, and the users' messages of
// both services.
#ifndef CLIRT_TRANSFER_PROCESS_CURL_INVOCATION_H
#define CLIRT_TRANSFER_PROCESS_CURL_INVOCATION_H

#include <initializer_list>
#include <optional>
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
// kGetFileSizeFailed for a code without one (left as it was when there is
// no memory for it).
int curlExitMessage(std::initializer_list<CurlExitMessage> rows, int curlExit,
                    std::string& message);

// message = text, or message left as it was when there is no memory for it.
void setMessage(std::string& message, const char* text);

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
// it. When credentialsOnInput is set, curl reads the credentials from its
// standard input through "-K" "-", placed between args and tail; no file
// ever holds them. When download is set, "-o" and a path for that local
// file (a DownloadTarget) end the vector, and the file is replaced only when
// the run's result is 0. The log lines show logForm, emptyArgument and the
// program's output through logEscaped (foundation/text/log_escape.h).
struct CurlRun {
  const char* where = "";  // signature text of the operation's log lines
  std::string program;     // the path run (also the first entry of args)
  std::vector<std::string> args;
  std::vector<std::string> tail;
  std::optional<std::string> download;
  bool credentialsOnInput = false;
  std::string credentials;
  bool checkKnownHosts = false;  // SFTP by curl itself: no run without a known-hosts file
  std::string logForm;           // the masked command line of the log lines
  FixedLogLine failed{};         // the run's result is not 0; shows logForm
  FixedLogLine empty{};          // the program printed nothing; shows emptyArgument
  std::string emptyArgument;
  OutputSplit split = OutputSplit::kEscaped;
};

// The entry points of both services catch std::bad_alloc from these two and
// from building their runs, and give -1 as for a failed run.
//
// A transfer: -1 when the run did not start or its result is not 0, 0 when
// the program printed nothing, else the number on its last output line
// (logged first as the output line with logForm and the whole output).
int runCurlTransfer(CZURDebugKitGuard& guard, const CurlRun& run, FixedLogLine output);

// A size query: the output lines; none when the run did not start (message
// kGetFileSizeFailed), when its result r is not 0 (message as errorInfo(r)
// sets it) or when the program printed nothing (message untouched).
std::vector<std::string> runCurlQuery(CZURDebugKitGuard& guard, const CurlRun& run,
                                      int (*errorInfo)(int, std::string&), std::string& message);

// The start of every curl vector the library builds: the program path and
// "-q", which only counts as the first argument and keeps curl from reading
// a .curlrc (one could switch the host-key check off or add to the output).
std::vector<std::string> curlCommand(const std::string& program);

// curlCommand and the options of every password run: "-s" "-g" "--retry" "2"
// "--connect-timeout" "40".
std::vector<std::string> curlPasswordCommand(const std::string& program);

// The one "user" setting of curl's configuration syntax, quoted, with the
// bytes that the syntax escapes (tab, line feed, carriage return, vertical
// tab, backslash, double quote) escaped; every other byte stands as it is.
std::string curlConfigUserLine(const std::string& credentials);

// True when text holds a byte below 0x20 or 0x7F.
bool hasControlChar(const std::string& text);
// True when text holds a carriage return or a line feed.
bool hasLineBreak(const std::string& text);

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

// The pieces of text between any bytes of separators, empty ones dropped; no
// byte escapes another.
std::vector<std::string> splitPlain(const std::string& text, const char* separators);

}  // namespace clirt

#endif  // CLIRT_TRANSFER_PROCESS_CURL_INVOCATION_H
