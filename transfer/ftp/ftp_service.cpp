#include <clirt/ftp_service.h>

#include <clirt/debug_kit.h>
#include <clirt/string_util.h>

#include "foundation/text/log_escape.h"
#include "transfer/process/curl_invocation.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

std::string initFtpStatics() { return "/usr/bin/curl"; }

// Built when the library loads; only read afterwards.
const std::string s_ftpProgram = initFtpStatics();

// These signatures are written out by hand because putFile and getFile share transfer(): the log
// entry then names the public method that was called, not the helper.
const char* const kGetFileSizeWhere =
    "static int CCLIFtpService::getFileSize(const char*, const char*, const char*, const char*, "
    "const char*, long long int*, std::string&)";
const char* const kPutFileWhere =
    "static int CCLIFtpService::putFile(const char*, const char*, const char*, const char*, "
    "const char*, std::string&, CCLIFtpService::FTP_CallBack, void*, unsigned int, int, long long "
    "unsigned int)";
const char* const kGetFileWhere =
    "static int CCLIFtpService::getFile(const char*, const char*, const char*, const char*, "
    "const char*, std::string&, CCLIFtpService::FTP_CallBack, void*, unsigned int, int, long long "
    "unsigned int)";

// Fixed log lines, one row per operation: hosts grep for these numbers and
// texts, so the numbers are not source lines and never become __LINE__.
struct FtpLogLines {
  clirt::FixedLogLine failed;  // curl's result was not 0
  clirt::FixedLogLine empty;   // curl printed nothing
  clirt::FixedLogLine output;  // what curl printed, or the size read from it
};
constexpr char kFtpFailed[] = "\ncmd->%s";
constexpr char kFtpEmpty[] = "\ncmd->%s \nftp result  empty";
constexpr char kFtpOutput[] = "\ncmd->%s \nftp result -> %s";
constexpr FtpLogLines kGetFileLines = {
    {111, "\ncmd->%s \nftp result empty"}, {119, kFtpEmpty}, {126, kFtpOutput}};
constexpr FtpLogLines kPutFileLines = {{167, kFtpFailed}, {175, kFtpEmpty}, {183, kFtpOutput}};
constexpr FtpLogLines kGetFileSizeLines = {
    {236, kFtpFailed}, {244, kFtpEmpty}, {255, "%s size -> %s"}};

// Outside texts that could otherwise change what curl is asked to do. The
// credentials reach curl quoted on its standard input, so only what the FTP
// log-in cannot carry is refused: a line break would end the USER or PASS
// command, and curl splits its user setting at the first ":".
const char* unsafeArgument(const std::string& ip, const std::string& user,
                           const std::string& password, const std::string& remote,
                           const std::string* local) {
  if (!clirt::isSafeUrlHost(ip, true)) return "address";
  if (user.find(':') != std::string::npos) return "user name (curl would split it at \":\")";
  if (clirt::hasLineBreak(user)) return "user name";
  if (clirt::hasLineBreak(password)) return "password";
  if (clirt::hasControlChar(remote)) return "remote path";
  if (local != nullptr && !clirt::isSafeArgument(*local)) return "local path";
  return nullptr;
}

// What every FTP run shares: curl's options before the credentials, user +
// ":" + password, which curl reads on its standard input.
clirt::CurlRun ftpRun(const char* where, const FtpLogLines& lines, const char* user,
                      const char* password) {
  clirt::CurlRun run;
  run.where = where;
  run.program = s_ftpProgram;
  run.args = clirt::curlPasswordCommand(s_ftpProgram);
  run.credentialsOnInput = true;
  run.credentials = std::string(user) + ":" + password;
  run.failed = lines.failed;
  run.empty = lines.empty;
  return run;
}

enum class Direction { kPut, kGet };

int transfer(Direction direction, const char* ipText, const char* userText,
             const char* passwordText, const char* remoteText, const char* localText) {
  const bool put = direction == Direction::kPut;
  const char* where = put ? kPutFileWhere : kGetFileWhere;
  const FtpLogLines& lines = put ? kPutFileLines : kGetFileLines;
  CZURDebugKitGuard guard(2, put ? "putFile" : "getFile");
  std::string remote = remoteText;
  if (remote.empty()) {
    return -1;
  }
  if (remote[0] != '/') {
    remote.insert(0, "/");
  }
  const std::string ip = ipText;
  const std::string local = localText;
  if (const char* bad = unsafeArgument(ip, userText, passwordText, remote, &local)) {
    guard.error(0, where, __LINE__, "refused to run curl: unsafe %s", bad);
    return -1;
  }
  clirt::CurlRun run = ftpRun(where, lines, userText, passwordText);
  run.logForm = put ? s_ftpProgram + " -s -g --retry 2 --connect-timeout 40 -u '***:***' -T '" +
                          local + "' 'ftp://" + ip + remote + "' >/dev/null 2>&1;echo $?"
                    : s_ftpProgram + " -s -g --retry 2 --connect-timeout 40 'ftp://" + ip + remote +
                          "' -u '***:***' -o '" + local + "'  >/dev/null 2>&1;echo $?";
  URLencode(remote);
  const std::string url = "ftp://" + ip + remote;
  run.tail = put ? std::vector<std::string>{"-T", local, url} : std::vector<std::string>{url};
  if (!put) {
    run.download = local;
  }
  run.emptyArgument = url;
  return clirt::runCurlTransfer(guard, run, lines.output);
}

// Running out of memory fails the transfer as a failed run does.
int guardedTransfer(Direction direction, const char* ip, const char* user, const char* password,
                    const char* remote, const char* local) {
  try {
    return transfer(direction, ip, user, password, remote, local);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int sizeQuery(const char* ipText, const char* user, const char* password, const char* remoteText,
              long long* size, std::string& message) {
  CZURDebugKitGuard guard(2, "getFileSize");
  message.clear();
  std::string remote = remoteText;
  if (remote.empty() || remote[0] != '/') {
    remote.insert(0, "/");
  }
  const std::string ip = ipText;
  if (const char* bad = unsafeArgument(ip, user, password, remote, nullptr)) {
    message = clirt::isSafeUrlHost(ip, true) ? clirt::kGetFileSizeFailed : clirt::kIpAddrInvalid;
    guard.error(0, kGetFileSizeWhere, __LINE__, "refused to run curl: unsafe %s", bad);
    return -1;
  }
  clirt::CurlRun run = ftpRun(kGetFileSizeWhere, kGetFileSizeLines, user, password);
  run.args.insert(run.args.end(), {"-I", "--speed-time", "1"});
  run.logForm = s_ftpProgram +
                " -s --retry 2 --connect-timeout 40 -k -I --speed-time 1 -u '***:***' 'ftp://" +
                ip + remote + "' 2>&1;echo $?";
  URLencode(remote);
  run.tail = {"ftp://" + ip + remote};
  run.emptyArgument = run.logForm;
  const std::vector<std::string> lines =
      clirt::runCurlQuery(guard, run, &CCLIFtpService::getErrorInfo, message);
  if (lines.empty()) {
    return -1;
  }
  for (const std::string& line : lines) {
    if (line.find("Content-Length") == std::string::npos) {
      continue;
    }
    const std::string::size_type colon = line.find(':');
    const std::string value = colon == std::string::npos ? line : line.substr(colon + 1);
    const clirt::FixedLogLine& info = kGetFileSizeLines.output;
    guard.info(0, kGetFileSizeWhere, info.line, info.format, clirt::logEscaped(remote).c_str(),
               clirt::logEscaped(value).c_str());
    *size = std::strtoll(value.c_str(), nullptr, 10);
    return 0;
  }
  message = clirt::kGetFileSizeFailed;
  return -1;
}

}  // namespace

int CCLIFtpService::getFileSize(const char* ip, const char* user, const char* password,
                                const char* remote, const char* /*port*/, long long* size,
                                std::string& message) {
  try {
    return sizeQuery(ip, user, password, remote, size, message);
  } catch (const std::bad_alloc&) {
    clirt::setMessage(message, clirt::kGetFileSizeFailed);
    return -1;
  }
}

int CCLIFtpService::putFile(const char* ip, const char* user, const char* password,
                            const char* remote, const char* local, std::string& /*message*/,
                            FTP_CallBack /*callback*/, void* /*userData*/, unsigned int, int,
                            unsigned long long) {
  return guardedTransfer(Direction::kPut, ip, user, password, remote, local);
}

int CCLIFtpService::putFile(const std::string& ip, const std::string& user,
                            const std::string& password, const std::string& remote,
                            const std::string& local, std::string& message, FTP_CallBack callback,
                            void* userData, unsigned int a, int b, unsigned long long c) {
  return putFile(ip.c_str(), user.c_str(), password.c_str(), remote.c_str(), local.c_str(), message,
                 callback, userData, a, b, c);
}

int CCLIFtpService::getFile(const char* ip, const char* user, const char* password,
                            const char* remote, const char* local, std::string& /*message*/,
                            FTP_CallBack /*callback*/, void* /*userData*/, unsigned int, int,
                            unsigned long long) {
  return guardedTransfer(Direction::kGet, ip, user, password, remote, local);
}

int CCLIFtpService::getFile(const std::string& ip, const std::string& user,
                            const std::string& password, const std::string& remote,
                            const std::string& local, std::string& message, FTP_CallBack callback,
                            void* userData, unsigned int a, int b, unsigned long long c) {
  return getFile(ip.c_str(), user.c_str(), password.c_str(), remote.c_str(), local.c_str(), message,
                 callback, userData, a, b, c);
}

int CCLIFtpService::getErrorInfo(int curlExit, std::string& message) {
  return clirt::curlExitMessage({{7, clirt::kCommunicationFailed},
                                 {28, clirt::kCommunicationFailed},
                                 {19, clirt::kNoSuchFile},
                                 {78, clirt::kNoSuchFile},
                                 {67, "Error: The FTP user name or password is incorrect."}},
                                curlExit, message);
}

// Writes out the "::" of an IPv6 address and adds the brackets a URL needs. The input must come
// without brackets, since a pair is added to each non-empty text.
void CCLIFtpService::make_full_ipv6_format(std::string& address) {
  if (address.empty()) {
    return;
  }
  // A zero is put on an open end so that both sides of the gap hold a group: "::1" becomes "0::1"
  // and "fe80::" becomes "fe80::0".
  if (address.front() == ':') {
    address.insert(0, "0");
  }
  if (address.back() == ':') {
    address += "0";
  }
  const std::string::size_type gap = address.find("::");
  if (gap == std::string::npos) {
    address = "[" + address + "]";
    return;
  }
  const std::string left = address.substr(0, gap);
  const std::string right = address.substr(gap + 2);
  // The two sides hold colons + 2 groups, so 6 - colons zero groups make up the eight. For
  // "fe80::1" there are no colons, six zeros go in, and the result is "[fe80:0:0:0:0:0:0:1]".
  const long colons = static_cast<long>(std::count(left.begin(), left.end(), ':') +
                                        std::count(right.begin(), right.end(), ':'));
  std::string filler;
  for (long i = 0; i < 6 - colons; ++i) {
    filler += ":0";
  }
  filler += ":";
  address = "[" + left + filler + right + "]";
}
