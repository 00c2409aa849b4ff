#include <clirt/ftp_service.h>

#include <clirt/debug_kit.h>
#include <clirt/string_util.h>

#include "transfer/process/curl_invocation.h"

#include <algorithm>
#include <cstdlib>

namespace {

std::string initFtpStatics() { return "/usr/bin/curl"; }

// Built when the library loads; only read afterwards.
const std::string s_ftpProgram = initFtpStatics();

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

const char* const kCommunicationFailed =
    "Error: Communicating with the device failed.\nSuggestion: Please check that the network "
    "connection or the system is normal.";

// Outside texts that could otherwise change what curl is asked to do.
const char* unsafeArgument(const std::string& ip, const std::string& user,
                           const std::string& password, const std::string& remote,
                           const std::string* local) {
  if (!clirt::isSafeUrlHost(ip, true)) return "address";
  if (!clirt::isSafeArgument(user)) return "user name";
  if (clirt::hasControlChar(password)) return "password";
  if (clirt::hasControlChar(remote)) return "remote path";
  if (local != nullptr && !clirt::isSafeArgument(*local)) return "local path";
  return nullptr;
}

enum class Direction { kPut, kGet };

int transfer(Direction direction, const char* ipText, const char* userText,
             const char* passwordText, const char* remoteText, const char* localText) {
  const bool put = direction == Direction::kPut;
  const char* where = put ? kPutFileWhere : kGetFileWhere;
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
  const std::string logForm =
      put ? s_ftpProgram + " -s -g --retry 2 --connect-timeout 40 -u '***:***' -T '" + local +
                "' 'ftp://" + ip + remote + "' >/dev/null 2>&1;echo $?"
          : s_ftpProgram + " -s -g --retry 2 --connect-timeout 40 'ftp://" + ip + remote +
                "' -u '***:***' -o '" + local + "'  >/dev/null 2>&1;echo $?";
  URLencode(remote);
  const std::string url = "ftp://" + ip + remote;

  clirt::CurlCredentialsFile credentials;
  if (!credentials.create(std::string(userText) + ":" + passwordText)) {
    guard.error(0, where, __LINE__, "%s", "cannot write the curl credentials file");
    return -1;
  }
  std::vector<std::string> args = clirt::curlCommand(s_ftpProgram);
  args.insert(args.end(),
              {"-s", "-g", "--retry", "2", "--connect-timeout", "40", "-K", credentials.path()});
  if (put) {
    args.insert(args.end(), {"-T", local, url});
  } else {
    args.insert(args.end(), {url, "-o", local});
  }
  std::string output;
  const int result = clirt::runProgram(s_ftpProgram, args, output);
  credentials.remove();

  if (result != 0) {
    if (put) {
      guard.error(0, where, 167, "\ncmd->%s", logForm.c_str());
    } else {
      guard.error(0, where, 111, "\ncmd->%s \nftp result empty", logForm.c_str());
    }
    return -1;
  }
  const std::vector<std::string> lines = clirt::outputLines(output);
  if (lines.empty()) {
    guard.error(0, where, put ? 175 : 119, "\ncmd->%s \nftp result  empty", url.c_str());
    return 0;
  }
  guard.info(0, where, put ? 183 : 126, "\ncmd->%s \nftp result -> %s", logForm.c_str(),
             output.c_str());
  return clirt::leadingNumber(lines.back());
}

}  // namespace

int CCLIFtpService::getFileSize(const char* ipText, const char* user, const char* password,
                                const char* remoteText, const char* /*port*/, long long* size,
                                std::string& message) {
  CZURDebugKitGuard guard(2, "getFileSize");
  message.clear();
  std::string remote = remoteText;
  if (remote.empty() || remote[0] != '/') {
    remote.insert(0, "/");
  }
  const std::string ip = ipText;
  if (const char* bad = unsafeArgument(ip, user, password, remote, nullptr)) {
    message = clirt::isSafeUrlHost(ip, true) ? "Error: Get file size failed."
                                             : "Error: IPAddr invalidation .";
    guard.error(0, kGetFileSizeWhere, __LINE__, "refused to run curl: unsafe %s", bad);
    return -1;
  }
  const std::string logForm = s_ftpProgram +
                              " -s --retry 2 --connect-timeout 40 -k -I --speed-time 1 -u '***:***' "
                              "'ftp://" +
                              ip + remote + "' 2>&1;echo $?";
  URLencode(remote);
  const std::string url = "ftp://" + ip + remote;

  clirt::CurlCredentialsFile credentials;
  if (!credentials.create(std::string(user) + ":" + password)) {
    message = "Error: Get file size failed.";
    guard.error(0, kGetFileSizeWhere, __LINE__, "%s", "cannot write the curl credentials file");
    return -1;
  }
  std::vector<std::string> args = clirt::curlCommand(s_ftpProgram);
  args.insert(args.end(), {"-s", "-g", "--retry", "2", "--connect-timeout", "40", "-I",
                           "--speed-time", "1", "-K", credentials.path(), url});
  std::string output;
  const int result = clirt::runProgram(s_ftpProgram, args, output);
  credentials.remove();

  if (result != 0) {
    getErrorInfo(result, message);
    guard.error(0, kGetFileSizeWhere, 236, "\ncmd->%s", logForm.c_str());
    return -1;
  }
  const std::vector<std::string> lines = clirt::outputLines(output);
  if (lines.empty()) {
    guard.error(0, kGetFileSizeWhere, 244, "\ncmd->%s \nftp result  empty", logForm.c_str());
    return -1;
  }
  for (const std::string& line : lines) {
    if (line.find("Content-Length") == std::string::npos) {
      continue;
    }
    const std::string::size_type colon = line.find(':');
    const std::string value = colon == std::string::npos ? line : line.substr(colon + 1);
    guard.info(0, kGetFileSizeWhere, 255, "%s size -> %s", remote.c_str(), value.c_str());
    *size = std::strtoll(value.c_str(), nullptr, 10);
    return 0;
  }
  message = "Error: Get file size failed.";
  return -1;
}

int CCLIFtpService::putFile(const char* ip, const char* user, const char* password,
                            const char* remote, const char* local, std::string& /*message*/,
                            FTP_CallBack /*callback*/, void* /*userData*/, unsigned int, int,
                            unsigned long long) {
  return transfer(Direction::kPut, ip, user, password, remote, local);
}

int CCLIFtpService::putFile(const std::string& ip, const std::string& user,
                            const std::string& password, const std::string& remote,
                            const std::string& local, std::string& message, FTP_CallBack callback,
                            void* userData, unsigned int a, int b, unsigned long long c) {
  return putFile(ip.c_str(), user.c_str(), password.c_str(), remote.c_str(), local.c_str(),
                 message, callback, userData, a, b, c);
}

int CCLIFtpService::getFile(const char* ip, const char* user, const char* password,
                            const char* remote, const char* local, std::string& /*message*/,
                            FTP_CallBack /*callback*/, void* /*userData*/, unsigned int, int,
                            unsigned long long) {
  return transfer(Direction::kGet, ip, user, password, remote, local);
}

int CCLIFtpService::getFile(const std::string& ip, const std::string& user,
                            const std::string& password, const std::string& remote,
                            const std::string& local, std::string& message, FTP_CallBack callback,
                            void* userData, unsigned int a, int b, unsigned long long c) {
  return getFile(ip.c_str(), user.c_str(), password.c_str(), remote.c_str(), local.c_str(),
                 message, callback, userData, a, b, c);
}

int CCLIFtpService::getErrorInfo(int curlExit, std::string& message) {
  switch (curlExit) {
    case 0:
      return 0;
    case 7:
    case 28:
      message = kCommunicationFailed;
      break;
    case 19:
    case 78:
      message = "Error: No such file or directory.";
      break;
    case 67:
      message = "Error: The FTP user name or password is incorrect.";
      break;
    default:
      message = "Error: Get file size failed.";
      break;
  }
  return -1;
}

void CCLIFtpService::make_full_ipv6_format(std::string& address) {
  if (address.empty()) {
    return;
  }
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
  const long colons = static_cast<long>(std::count(left.begin(), left.end(), ':') +
                                        std::count(right.begin(), right.end(), ':'));
  std::string filler;
  for (long i = 0; i < 6 - colons; ++i) {
    filler += ":0";
  }
  filler += ":";
  address = "[" + left + filler + right + "]";
}
