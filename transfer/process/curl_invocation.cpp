#include "transfer/process/curl_invocation.h"

#include "foundation/text/log_escape.h"
#include "transfer/process/as_real_user.h"
#include "transfer/process/download_target.h"
#include "transfer/process/shell_cmd_input.h"

#include <clirt/address_check.h>
#include <clirt/debug_kit.h>
#include <clirt/string_util.h>

#include <arpa/inet.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

namespace clirt {

namespace {

// The home directory of the real user's password entry; empty when none.
std::string passwordEntryHome() {
  const long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
  passwd entry;
  passwd* found = nullptr;
  int rc;
  while ((rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  return rc == 0 && found != nullptr && found->pw_dir != nullptr ? found->pw_dir : "";
}

bool isHostName(const std::string& text) {
  // The allowed characters leave out "/", "@", "?", "#" and ":", any of which could move the end
  // of the host within a URL. The cast is needed because isalnum() is undefined for negative
  // values.
  if (text.empty() || !std::isalnum(static_cast<unsigned char>(text[0]))) {
    return false;
  }
  for (char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') {
      return false;
    }
  }
  return true;
}

bool isBracketedIpv6(const std::string& text) {
  if (text.size() < 3 || text.front() != '[' || text.back() != ']') {
    return false;
  }
  const std::string inner = text.substr(1, text.size() - 2);
  in6_addr parsed;
  return inner.find('\0') == std::string::npos && inet_pton(AF_INET6, inner.c_str(), &parsed) == 1;
}

bool isSafeHostOnly(const std::string& host) {
  return valuerChecker::isIPV4(host) || isBracketedIpv6(host) || isHostName(host);
}

// curl runs as the real user: a file that user cannot reach or read is one
// curl does not find.
bool readableByRealUser(const std::string& path) {
  AsRealUser realUser;
  struct stat st;
  return realUser.active() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(path.c_str(), R_OK) == 0;
}

// Runs program with args (program first, as the name it sees) without a
// shell, input on its standard input and childFile (unless -1) as
// kChildFileFd.
int runProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& input, int childFile, std::string& out) {
  std::vector<std::string> texts = args;
  std::vector<char*> argv;
  argv.reserve(texts.size() + 1);
  for (std::string& text : texts) {
    argv.push_back(&text[0]);
  }
  argv.push_back(nullptr);
  std::string path = program;
  return excuteShellCmdWithInput(path, argv.data(), input, out, childFile);
}

std::vector<std::string> outputLines(const std::string& output, OutputSplit split) {
  if (split == OutputSplit::kPlain) {
    return splitPlain(output, "\n");
  }
  std::vector<std::string> lines;
  splitString_Escape(output, lines, "\n", true);
  return lines;
}

enum class RunEnd { kNotRun, kFailed, kNoOutput, kOutput };

struct RunOutcome {
  RunEnd end = RunEnd::kNotRun;
  int result = -1;
  std::string output;
  std::vector<std::string> lines;
};

// The checks before a run; input receives what curl reads on its standard
// input.
bool mayRun(CZURDebugKitGuard& guard, const CurlRun& run, std::string& input) {
  if (run.checkKnownHosts && !curlKnownHostsPresent()) {
    guard.error(0, run.where, __LINE__, "%s",
                "refused to run curl: no known_hosts file to check the server's host key");
    return false;
  }
  if (run.credentialsOnInput) {
    input = curlConfigUserLine(run.credentials);
    if (input.size() > kMaxShellCmdInput) {
      guard.error(0, run.where, __LINE__, "%s", "refused to run curl: credentials too long");
      return false;
    }
  }
  return true;
}

// A download's new file lives from just before the run until it is kept or
// the run is over.
RunOutcome runOnce(CZURDebugKitGuard& guard, const CurlRun& run) {
  RunOutcome outcome;
  std::string input;
  if (!mayRun(guard, run, input)) {
    return outcome;
  }
  std::vector<std::string> args = run.args;
  if (run.credentialsOnInput) {
    args.insert(args.end(), {"-K", "-"});
  }
  args.insert(args.end(), run.tail.begin(), run.tail.end());
  std::optional<DownloadTarget> download;
  int childFile = -1;
  if (run.download) {
    download.emplace(*run.download);
    childFile = download->file();
    args.insert(args.end(), {"-o", childFile >= 0 ? kChildFilePath : download->path()});
  }
  outcome.result = runProgram(run.program, args, input, childFile, outcome.output);
  if (outcome.result != 0) {
    guard.error(0, run.where, run.failed.line, run.failed.format, logEscaped(run.logForm).c_str());
    outcome.end = RunEnd::kFailed;
    return outcome;
  }
  if (download && !download->keep()) {
    guard.error(0, run.where, __LINE__, "%s",
                "cannot put the downloaded file in place of the local file");
    outcome.end = RunEnd::kFailed;
    return outcome;
  }
  outcome.lines = outputLines(outcome.output, run.split);
  if (outcome.lines.empty()) {
    guard.error(0, run.where, run.empty.line, run.empty.format,
                logEscaped(run.emptyArgument).c_str());
    outcome.end = RunEnd::kNoOutput;
    return outcome;
  }
  outcome.end = RunEnd::kOutput;
  return outcome;
}

}  // namespace

int curlExitMessage(std::initializer_list<CurlExitMessage> rows, int curlExit,
                    std::string& message) {
  if (curlExit == 0) {
    return 0;
  }
  const char* text = kGetFileSizeFailed;
  for (const CurlExitMessage& row : rows) {
    if (row.code == curlExit) {
      text = row.message;
      break;
    }
  }
  setMessage(message, text);
  return -1;
}

void setMessage(std::string& message, const char* text) {
  try {
    message = text;
  } catch (const std::bad_alloc&) {
    // No room for the text: the caller still learns of the failure from -1.
  }
}

int runCurlTransfer(CZURDebugKitGuard& guard, const CurlRun& run, FixedLogLine output) {
  const RunOutcome outcome = runOnce(guard, run);
  switch (outcome.end) {
    case RunEnd::kNotRun:
    case RunEnd::kFailed:
      return -1;
    case RunEnd::kNoOutput:
      return 0;
    case RunEnd::kOutput:
      break;
  }
  guard.info(0, run.where, output.line, output.format, logEscaped(run.logForm).c_str(),
             logEscaped(outcome.output).c_str());
  return static_cast<int>(std::strtol(outcome.lines.back().c_str(), nullptr, 10));
}

std::vector<std::string> runCurlQuery(CZURDebugKitGuard& guard, const CurlRun& run,
                                      int (*errorInfo)(int, std::string&), std::string& message) {
  RunOutcome outcome = runOnce(guard, run);
  if (outcome.end == RunEnd::kNotRun) {
    message = kGetFileSizeFailed;
  } else if (outcome.end == RunEnd::kFailed) {
    errorInfo(outcome.result, message);
  }
  return std::move(outcome.lines);
}

std::string curlConfigUserLine(const std::string& credentials) {
  std::string line = "user = \"";
  for (char c : credentials) {
    switch (c) {
      case '\t':
        line += "\\t";
        break;
      case '\n':
        line += "\\n";
        break;
      case '\r':
        line += "\\r";
        break;
      case '\v':
        line += "\\v";
        break;
      case '"':
      case '\\':
        line += '\\';
        line += c;
        break;
      default:
        line += c;
    }
  }
  line += "\"\n";
  return line;
}

std::vector<std::string> curlCommand(const std::string& program) { return {program, "-q"}; }

std::vector<std::string> curlPasswordCommand(const std::string& program) {
  std::vector<std::string> args = curlCommand(program);
  args.insert(args.end(), {"-s", "-g", "--retry", "2", "--connect-timeout", "40"});
  return args;
}

bool hasControlChar(const std::string& text) {
  for (char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and count as below 0x20
    // without this cast.
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      return true;
    }
  }
  return false;
}

bool hasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

bool isSafeUrlHost(const std::string& host, bool allowPort) {
  // The whole text is tried first so that a colon inside brackets is not taken for a port.
  // "[::1]:2121" fails here and is then split at its last colon into "[::1]" and "2121".
  if (isSafeHostOnly(host)) {
    return true;
  }
  if (!allowPort) {
    return false;
  }
  const std::string::size_type colon = host.rfind(':');
  return colon != std::string::npos && isSafePort(host.substr(colon + 1)) &&
         isSafeHostOnly(host.substr(0, colon));
}

bool isSafePort(const std::string& port) {
  // Five digits keep strtol() far from overflow; the range test below then refuses 0 and 70000.
  if (port.empty() || port.size() > 5) {
    return false;
  }
  for (char c : port) {
    if (c < '0' || c > '9') {
      return false;
    }
  }
  const long value = std::strtol(port.c_str(), nullptr, 10);
  return value >= 1 && value <= 65535;
}

bool isSafeArgument(const std::string& text) {
  return (text.empty() || text[0] != '-') && !hasControlChar(text);
}

bool curlKnownHostsPresent() {
  // curl looks for ".ssh/known_hosts" below these directories, in this order,
  // and last in the home of the password entry of the user it runs as.
  const char* const kFile = "/.ssh/known_hosts";
  for (const char* name : {"CURL_HOME", "XDG_CONFIG_HOME", "HOME"}) {
    const char* dir = std::getenv(name);
    if (dir != nullptr && dir[0] != '\0' && readableByRealUser(dir + std::string(kFile))) {
      return true;
    }
  }
  const std::string home = passwordEntryHome();
  return !home.empty() && readableByRealUser(home + kFile);
}

std::vector<std::string> splitPlain(const std::string& text, const char* separators) {
  std::vector<std::string> pieces;
  std::string::size_type start = text.find_first_not_of(separators);
  while (start != std::string::npos) {
    const std::string::size_type end = text.find_first_of(separators, start);
    pieces.push_back(
        text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    start = end == std::string::npos ? end : text.find_first_not_of(separators, end);
  }
  return pieces;
}

}  // namespace clirt
