#include <clirt/sftp_service.h>

#include <clirt/address_check.h>
#include <clirt/debug_kit.h>
#include <clirt/remote_path.h>
#include <clirt/string_util.h>

#include "transfer/process/curl_invocation.h"

#include <cstdlib>

namespace {

std::string initSftpStatics() { return "/usr/bin/curl"; }

// Built when the library loads; only read afterwards.
const std::string s_sftpProgram = initSftpStatics();

const char* const kScript = "/ZUR/cli/bin/runcurl.sh";
const char* const kPrivateKey = "/ZUR/cli/bin/id_rsa";
const char* const kPublicKey = "/ZUR/cli/bin/authorized_keys";
const char* const kNoSuchFile = "Error: No such file or directory.";

enum class Op {
  kGet,
  kPut,
  kGetVrf,
  kPutVrf,
  kGetPubkey,
  kPutPubkey,
  kGetPubkeyVrf,
  kPutPubkeyVrf,
};

struct OpInfo {
  const char* name;
  bool upload;
  bool viaScript;
  bool pubkey;
  unsigned int failLine;
  unsigned int emptyLine;
  unsigned int infoLine;
};

OpInfo info(Op op) {
  switch (op) {
    case Op::kGet: return {"getFileFromSftp", false, false, false, 378, 386, 393};
    case Op::kPut: return {"putFileFromSftp", true, false, false, 572, 580, 586};
    case Op::kGetVrf: return {"getFileFromSftp_vrf", false, true, false, 476, 484, 491};
    case Op::kPutVrf: return {"putFileFromSftp_vrf", true, true, false, 668, 676, 682};
    case Op::kGetPubkey: return {"GetFileFromSftpUsingPubkey", false, false, true, 429, 437, 444};
    case Op::kPutPubkey: return {"PutFileFromSftpUsingPubkey", true, false, true, 622, 630, 636};
    case Op::kGetPubkeyVrf:
      return {"getFileFromSftpUsingPubkeyViaVrf", false, true, true, 524, 532, 539};
    case Op::kPutPubkeyVrf:
      return {"putFileFromSftpUsingPubkeyViaVrf", true, true, true, 713, 721, 727};
  }
  return {"", false, false, false, 0, 0, 0};
}

std::string transferWhere(const char* name) {
  return std::string("static int CCLISFtpService::") + name +
         "(const char*, const char*, const char*, const char*, const char*, const char*, "
         "std::string&)";
}

std::string sizeWhere(const char* name) {
  return std::string("static int CCLISFtpService::") + name +
         "(const char*, const char*, const char*, const char*, const char*, long long int*, "
         "std::string&)";
}

// The command line written into the log: masked credentials, remote path
// before percent-encoding. It is never run.
std::string logForm(Op op, const std::string& program, const std::string& ip,
                    const std::string& port, const std::string& remote,
                    const std::string& local) {
  const std::string url = "'sftp://" + ip + ":" + port + remote + "'";
  const std::string keys = "***:  --key /ZUR/cli/bin/id_rsa --pubkey /ZUR/cli/bin/authorized_keys";
  const std::string quiet = "  >/dev/null 2>&1;echo $?";
  switch (op) {
    case Op::kGet:
      return program + " -s -g --retry 2 --connect-timeout 40 -k -u '***:***' " + url + " -o '" +
             local + "'" + quiet;
    case Op::kPut:
      return program + " -s -g --retry 2 --connect-timeout 40 -k -T '" + local +
             "' -u '***:***' " + url + quiet;
    case Op::kGetVrf:
      return program + " -k --over-signal 2 --speed-time 1 --connect-timeout 40 -s --retry 2 -u "
                       "'***:***' " +
             url + " -o '" + local + "'" + quiet;
    case Op::kPutVrf:
      return program + " -k --over-signal 2 --speed-time 1 --connect-timeout 40 -s --retry 2 -T '" +
             local + "' -u '***:***' " + url + quiet;
    case Op::kGetPubkey:
      return program + " -s -g --connect-timeout 3 -m 40 -k -u '" + keys + "' " + url + " -o '" +
             local + "' --insecure" + quiet;
    case Op::kPutPubkey:
      return program +
             " -s -g --connect-timeout 3 -m 40 -k -u ***: --key /ZUR/cli/bin/id_rsa --pubkey "
             "/ZUR/cli/bin/authorized_keys -T '" +
             local + "' " + url + " --insecure >/dev/null 2>&1;echo $?";
    case Op::kGetPubkeyVrf:
      return program + " -k --over-signal 2 --speed-time 1 --connect-timeout 3 -m 40 -s -u '" +
             keys + "' " + url + " -o '" + local + "'" + quiet;
    case Op::kPutPubkeyVrf:
      return program + " -k --over-signal 2 --speed-time 1 --connect-timeout 3 -m 40 -s -T '" +
             local + "' -u '" + keys + "' " + url + quiet;
  }
  return program;
}

// The whole vector, program path first; credentialsPath is the -K file of
// the direct password forms.
std::vector<std::string> arguments(Op op, const std::string& program,
                                   const std::string& credentials,
                                   const std::string& credentialsPath, const std::string& url,
                                   const std::string& local) {
  const OpInfo op_info = info(op);
  if (op_info.viaScript) {
    const char* word = op_info.pubkey ? (op_info.upload ? "PUBKEY_PUT" : "PUBKEY_GET")
                                      : (op_info.upload ? "PUT" : "GET");
    return op_info.upload ? std::vector<std::string>{program, credentials, local, url, word}
                          : std::vector<std::string>{program, credentials, url, local, word};
  }
  std::vector<std::string> args = clirt::curlCommand(program);
  if (op_info.pubkey) {
    args.insert(args.end(), {"-s", "-g", "--connect-timeout", "3", "-m", "40", "-u", credentials,
                             "--key", kPrivateKey, "--pubkey", kPublicKey});
  } else {
    args.insert(args.end(),
                {"-s", "-g", "--retry", "2", "--connect-timeout", "40", "-K", credentialsPath});
  }
  if (op_info.upload) {
    args.insert(args.end(), {"-T", local, url});
  } else {
    args.insert(args.end(), {url, "-o", local});
  }
  return args;
}

// Outside texts that could otherwise change what the program is asked to do.
const char* unsafeArgument(const std::string& ip, const std::string& port,
                           const std::string& user, const std::string* password,
                           const std::string& remote, const std::string* local) {
  if (!clirt::isSafeUrlHost(ip, false)) return "address";
  if (!clirt::isSafePort(port)) return "port";
  if (!clirt::isSafeArgument(user)) return "user name";
  if (password != nullptr && clirt::hasControlChar(*password)) return "password";
  if (clirt::hasControlChar(remote)) return "remote path";
  if (local != nullptr && !clirt::isSafeArgument(*local)) return "local path";
  return nullptr;
}

int runTransfer(Op op, const char* ipText, const char* userText, const char* passwordText,
                const char* remoteText, const char* localText, const char* portText) {
  const OpInfo op_info = info(op);
  const std::string where = transferWhere(op_info.name);
  CZURDebugKitGuard guard(0, op_info.name);
  std::string remote = remoteText;
  if (remote.empty() || remote[0] != '/') {
    remote.insert(0, "/");
  }
  const std::string ip = ipText;
  const std::string port = portText;
  const std::string user = userText;
  const std::string local = localText;
  const std::string password = op_info.pubkey ? std::string() : std::string(passwordText);
  const std::string credentials = user + ":" + password;
  const std::string program = op_info.viaScript ? std::string(kScript) : s_sftpProgram;

  if (const char* bad = unsafeArgument(ip, port, user, &password, remote, &local)) {
    guard.error(0, where.c_str(), __LINE__, "refused to run the transfer: unsafe %s", bad);
    return -1;
  }
  if (!op_info.viaScript && !clirt::curlKnownHostsPresent()) {
    guard.error(0, where.c_str(), __LINE__, "%s",
                "refused to run curl: no known_hosts file to check the server's host key");
    return -1;
  }
  const std::string form = logForm(op, program, ip, port, remote, local);
  URLencode(remote);
  const std::string url = "sftp://" + ip + ":" + port + remote;

  clirt::CurlCredentialsFile credentialsFile;
  const bool needsFile = !op_info.viaScript && !op_info.pubkey;
  if (needsFile && !credentialsFile.create(credentials)) {
    guard.error(0, where.c_str(), __LINE__, "%s", "cannot write the curl credentials file");
    return -1;
  }
  const std::vector<std::string> args =
      arguments(op, program, credentials, credentialsFile.path(), url, local);
  std::string output;
  const int result = clirt::runProgram(program, args, output);
  credentialsFile.remove();

  if (result != 0) {
    guard.error(0, where.c_str(), op_info.failLine, "\ncmd->%s", form.c_str());
    return -1;
  }
  const std::vector<std::string> lines = clirt::outputLines(output);
  if (lines.empty()) {
    guard.error(0, where.c_str(), op_info.emptyLine, "\ncmd->%s \nsftp result  empty", url.c_str());
    return 0;
  }
  guard.info(0, where.c_str(), op_info.infoLine, "\ncmd->%s \nsftp result -> %s", form.c_str(),
             output.c_str());
  return clirt::leadingNumber(lines.back());
}

struct SizeQuery {
  const char* name;
  bool viaScript;
  unsigned int failLine;
  unsigned int emptyLine;
  unsigned int dataLine;
  unsigned int sizeLine;
};

// The name is the line's last field: the whole line, or after a blank or a
// tab. A line that merely ends with it ("2data.bin" for "data.bin") is
// another file's.
bool namesFile(const std::string& line, const std::string& name) {
  if (line.size() < name.size() ||
      line.compare(line.size() - name.size(), name.size(), name) != 0) {
    return false;
  }
  if (line.size() == name.size()) {
    return true;
  }
  const char before = line[line.size() - name.size() - 1];
  return before == ' ' || before == '\t';
}

// Reads the size of name from a long listing, last line first.
int sizeFromListing(CZURDebugKitGuard& guard, const SizeQuery& query, const std::string& where,
                    const std::vector<std::string>& lines, const std::string& name,
                    long long* size, std::string& message) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const std::string& line = *it;
    if (!namesFile(line, name)) {
      continue;
    }
    guard.info(0, where.c_str(), query.dataLine, "rsp data: %s", line.c_str());
    const std::string rest =
        line.size() == name.size() ? line : line.substr(0, line.size() - name.size() - 1);
    const std::vector<std::string> fields = clirt::splitPlain(rest, " \t\r\n");
    if (fields.size() != 8) {
      continue;
    }
    const std::string& sizeText = fields[4];
    guard.info(0, where.c_str(), query.sizeLine, "rsp size: %s", sizeText.c_str());
    if (!isNum(sizeText.c_str(), '\0')) {
      message = kNoSuchFile;
      return -1;
    }
    *size = std::strtoll(sizeText.c_str(), nullptr, 10);
    return 0;
  }
  message = kNoSuchFile;
  return -1;
}

int runSizeQuery(const SizeQuery& query, const char* ipText, const char* userText,
                 const char* passwordText, const char* pathText, const char* portText,
                 long long* size, std::string& message) {
  const std::string where = sizeWhere(query.name);
  CZURDebugKitGuard guard(0, query.name);
  const std::string ip = ipText;
  if (!valuerChecker::isIPV4(ip) && !valuerChecker::isIPV6(ip)) {
    message = "Error: IPAddr invalidation .";
    return -1;
  }
  const std::string port = portText;
  const std::string user = userText;
  const std::string password = passwordText;
  const std::string path = pathText;
  if (const char* bad = unsafeArgument(ip, port, user, &password, path, nullptr)) {
    message = clirt::isSafeUrlHost(ip, false) ? "Error: Get file size failed."
                                              : "Error: IPAddr invalidation .";
    guard.error(0, where.c_str(), __LINE__, "refused to run the size query: unsafe %s", bad);
    return -1;
  }
  if (!query.viaScript && !clirt::curlKnownHostsPresent()) {
    message = "Error: Get file size failed.";
    guard.error(0, where.c_str(), __LINE__, "%s",
                "refused to run curl: no known_hosts file to check the server's host key");
    return -1;
  }
  std::string dir = getDirectoryOfFile(path);
  const std::string name = getFileName_From_Directory(path);
  const std::string program = query.viaScript ? std::string(kScript) : s_sftpProgram;
  const std::string form =
      query.viaScript
          ? program + " -s --speed-time 1 -k --connect-timeout 40 -u '***:***' 'sftp://" + ip +
                ":" + port + dir + "' 2>&1;echo $?"
          : program + " -s -g --retry 2 --connect-timeout 40 -k -u '***:***' 'sftp://" + ip + ":" +
                port + dir + "' 2>&1;echo $?";
  URLencode(dir);
  const std::string url = "sftp://" + ip + ":" + port + dir;
  const std::string credentials = user + ":" + password;

  clirt::CurlCredentialsFile credentialsFile;
  std::vector<std::string> args;
  if (query.viaScript) {
    args = {program, credentials, url, "GET_SFTP_SIZE"};
  } else {
    if (!credentialsFile.create(credentials)) {
      message = "Error: Get file size failed.";
      guard.error(0, where.c_str(), __LINE__, "%s", "cannot write the curl credentials file");
      return -1;
    }
    args = clirt::curlCommand(program);
    args.insert(args.end(), {"-s", "-g", "--retry", "2", "--connect-timeout", "40", "-K",
                             credentialsFile.path(), url});
  }
  std::string output;
  const int result = clirt::runProgram(program, args, output);
  credentialsFile.remove();

  if (result != 0) {
    CCLISFtpService::getErrorInfo(result, message);
    guard.error(0, where.c_str(), query.failLine, "\ncmd->%s", form.c_str());
    return -1;
  }
  // A plain split: a file name ending in a backslash must not join its
  // listing line to the next one.
  const std::vector<std::string> lines = clirt::splitPlain(output, "\n");
  if (lines.empty()) {
    guard.error(0, where.c_str(), query.emptyLine, "\ncmd->%s \nsftp result  empty", form.c_str());
    return -1;
  }
  return sizeFromListing(guard, query, where, lines, name, size, message);
}

}  // namespace

int CCLISFtpService::getFileFromSftp(const char* ip, const char* user, const char* password,
                                     const char* remote, const char* local, const char* port,
                                     std::string& /*message*/) {
  return runTransfer(Op::kGet, ip, user, password, remote, local, port);
}

int CCLISFtpService::putFileFromSftp(const char* ip, const char* user, const char* password,
                                     const char* remote, const char* local, const char* port,
                                     std::string& /*message*/) {
  return runTransfer(Op::kPut, ip, user, password, remote, local, port);
}

int CCLISFtpService::getFileFromSftp_vrf(const char* ip, const char* user, const char* password,
                                         const char* remote, const char* local, const char* port,
                                         std::string& /*message*/) {
  return runTransfer(Op::kGetVrf, ip, user, password, remote, local, port);
}

int CCLISFtpService::putFileFromSftp_vrf(const char* ip, const char* user, const char* password,
                                         const char* remote, const char* local, const char* port,
                                         std::string& /*message*/) {
  return runTransfer(Op::kPutVrf, ip, user, password, remote, local, port);
}

int CCLISFtpService::GetFileFromSftpUsingPubkey(const char* ip, const char* user,
                                                const char* password, const char* remote,
                                                const char* local, const char* port,
                                                std::string& /*message*/) {
  return runTransfer(Op::kGetPubkey, ip, user, password, remote, local, port);
}

int CCLISFtpService::PutFileFromSftpUsingPubkey(const char* ip, const char* user,
                                                const char* password, const char* remote,
                                                const char* local, const char* port,
                                                std::string& /*message*/) {
  return runTransfer(Op::kPutPubkey, ip, user, password, remote, local, port);
}

int CCLISFtpService::getFileFromSftpUsingPubkeyViaVrf(const char* ip, const char* user,
                                                      const char* password, const char* remote,
                                                      const char* local, const char* port,
                                                      std::string& /*message*/) {
  return runTransfer(Op::kGetPubkeyVrf, ip, user, password, remote, local, port);
}

int CCLISFtpService::putFileFromSftpUsingPubkeyViaVrf(const char* ip, const char* user,
                                                      const char* password, const char* remote,
                                                      const char* local, const char* port,
                                                      std::string& /*message*/) {
  return runTransfer(Op::kPutPubkeyVrf, ip, user, password, remote, local, port);
}

int CCLISFtpService::getFileSize(const char* ip, const char* user, const char* password,
                                 const char* path, const char* port, long long* size,
                                 std::string& message) {
  const SizeQuery query = {"getFileSize", false, 221, 228, 246, 254};
  return runSizeQuery(query, ip, user, password, path, port, size, message);
}

int CCLISFtpService::getFileSize_vrf(const char* ip, const char* user, const char* password,
                                     const char* path, const char* port, long long* size,
                                     std::string& message) {
  const SizeQuery query = {"getFileSize_vrf", true, 306, 313, 331, 339};
  return runSizeQuery(query, ip, user, password, path, port, size, message);
}

int CCLISFtpService::getErrorInfo(int curlExit, std::string& message) {
  switch (curlExit) {
    case 0:
      return 0;
    case 7:
    case 28:
      message =
          "Error: Communicating with the device failed.\nSuggestion: Please check that the "
          "network connection or the system is normal.";
      break;
    case 67:
      message = "Error: The SFTP user name or password is incorrect.";
      break;
    case 78:
      message = kNoSuchFile;
      break;
    default:
      message = "Error: Get file size failed.";
      break;
  }
  return -1;
}
