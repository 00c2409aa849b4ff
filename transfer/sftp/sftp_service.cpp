#include <clirt/sftp_service.h>

#include <clirt/address_check.h>
#include <clirt/debug_kit.h>
#include <clirt/remote_path.h>
#include <clirt/string_util.h>

#include "foundation/text/log_escape.h"
#include "transfer/process/curl_invocation.h"

#include <cstdlib>
#include <new>

namespace {

std::string initSftpStatics() { return "/usr/bin/curl"; }

// Built when the library loads; only read afterwards.
const std::string s_sftpProgram = initSftpStatics();

const char* const kScript = "/ZUR/cli/bin/runcurl.sh";
const char* const kPrivateKey = "/ZUR/cli/bin/id_rsa";
const char* const kPublicKey = "/ZUR/cli/bin/authorized_keys";

// The texts of the fixed log lines of every run; their numbers stand in the
// operation tables below.
constexpr char kSftpFailed[] = "\ncmd->%s";
constexpr char kSftpEmpty[] = "\ncmd->%s \nsftp result  empty";
constexpr char kSftpOutput[] = "\ncmd->%s \nsftp result -> %s";

// One value for each mix of direction, login kind and program. info() turns a value into flags,
// and logForm() has a text for each, so a new value needs an entry in both.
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

// One row per transfer. The line numbers are fixed log line numbers: hosts
// grep for them, so they are not source lines and never become __LINE__.
struct OpInfo {
  const char* name;
  bool upload;
  bool viaScript;
  bool pubkey;
  unsigned int failLine;   // kSftpFailed
  unsigned int emptyLine;  // kSftpEmpty
  unsigned int infoLine;   // kSftpOutput
};

OpInfo info(Op op) {
  switch (op) {
    case Op::kGet:
      return {"getFileFromSftp", false, false, false, 378, 386, 393};
    case Op::kPut:
      return {"putFileFromSftp", true, false, false, 572, 580, 586};
    case Op::kGetVrf:
      return {"getFileFromSftp_vrf", false, true, false, 476, 484, 491};
    case Op::kPutVrf:
      return {"putFileFromSftp_vrf", true, true, false, 668, 676, 682};
    case Op::kGetPubkey:
      return {"GetFileFromSftpUsingPubkey", false, false, true, 429, 437, 444};
    case Op::kPutPubkey:
      return {"PutFileFromSftpUsingPubkey", true, false, true, 622, 630, 636};
    case Op::kGetPubkeyVrf:
      return {"getFileFromSftpUsingPubkeyViaVrf", false, true, true, 524, 532, 539};
    case Op::kPutPubkeyVrf:
      return {"putFileFromSftpUsingPubkeyViaVrf", true, true, true, 713, 721, 727};
  }
  return {"", false, false, false, 0, 0, 0};
}

// One row per size query; its line numbers are fixed log line numbers, as
// in the transfers' table.
struct SizeQuery {
  const char* name;
  bool viaScript;
  unsigned int failLine;   // kSftpFailed
  unsigned int emptyLine;  // kSftpEmpty
  unsigned int dataLine;   // "rsp data: %s"
  unsigned int sizeLine;   // "rsp size: %s"
};

constexpr SizeQuery kGetFileSize = {"getFileSize", false, 221, 228, 246, 254};
constexpr SizeQuery kGetFileSizeVrf = {"getFileSize_vrf", true, 306, 313, 331, 339};

// Gives the log the full signature of the public method, although the message is written by the
// shared runner. The text is fixed apart from the name, so it does not follow a change of the
// parameter list.
std::string transferWhere(const char* name) {
  return std::string("static int CCLISFtpService::") + name +
         "(const char*, const char*, const char*, const char*, const char*, const char*, "
         "std::string&)";
}

// Differs from transferWhere in the parameter list: five texts and a size pointer instead of six
// texts.
std::string sizeWhere(const char* name) {
  return std::string("static int CCLISFtpService::") + name +
         "(const char*, const char*, const char*, const char*, const char*, long long int*, "
         "std::string&)";
}

// The command line written into the log: masked credentials, remote path
// before percent-encoding (its control bytes are escaped as the line is
// logged). It is never run.
std::string logForm(Op op, const std::string& program, const std::string& ip,
                    const std::string& port, const std::string& remote, const std::string& local) {
  const std::string url = "'sftp://" + ip + ":" + port + remote + "'";
  const std::string keys = "***:  --key /ZUR/cli/bin/id_rsa --pubkey /ZUR/cli/bin/authorized_keys";
  const std::string quiet = "  >/dev/null 2>&1;echo $?";
  switch (op) {
    case Op::kGet:
      return program + " -s -g --retry 2 --connect-timeout 40 -k -u '***:***' " + url + " -o '" +
             local + "'" + quiet;
    case Op::kPut:
      return program + " -s -g --retry 2 --connect-timeout 40 -k -T '" + local + "' -u '***:***' " +
             url + quiet;
    case Op::kGetVrf:
      return program +
             " -k --over-signal 2 --speed-time 1 --connect-timeout 40 -s --retry 2 -u "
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

// What every run shares: the program, the vector up to the credentials of
// the direct password forms (program path first), which curl reads on its
// standard input, and the host-key check of direct curl runs. What follows
// comes from the operation.
clirt::CurlRun sftpRun(const char* where, bool viaScript, bool pubkey,
                       const std::string& credentials) {
  clirt::CurlRun run;
  run.where = where;
  run.program = viaScript ? std::string(kScript) : s_sftpProgram;
  run.credentials = credentials;
  if (viaScript) {
    run.args = {run.program, credentials};
    return run;
  }
  run.checkKnownHosts = true;
  if (pubkey) {
    run.args = clirt::curlCommand(run.program);
    run.args.insert(run.args.end(), {"-s", "-g", "--connect-timeout", "3", "-m", "40", "-u",
                                     credentials, "--key", kPrivateKey, "--pubkey", kPublicKey});
  } else {
    run.args = clirt::curlPasswordCommand(run.program);
    run.credentialsOnInput = true;
  }
  return run;
}

// The source before the target; the script's operation word ends it. A
// download by curl itself ends with the URL: the run adds "-o".
std::vector<std::string> transferTail(const OpInfo& op, const std::string& url,
                                      const std::string& local) {
  if (!op.viaScript) {
    return op.upload ? std::vector<std::string>{"-T", local, url} : std::vector<std::string>{url};
  }
  const char* word =
      op.pubkey ? (op.upload ? "PUBKEY_PUT" : "PUBKEY_GET") : (op.upload ? "PUT" : "GET");
  return op.upload ? std::vector<std::string>{local, url, word}
                   : std::vector<std::string>{url, local, word};
}

// Outside texts that could otherwise change what the program is asked to
// do. curl splits its user setting at the first ":", so a user name holding
// one would log in as another user. Credentials in the vector (public-key
// runs, the wrapper script) keep to plain text; those that curl reads on its
// standard input may hold any byte. A remote path is never refused: its
// control bytes are percent-encoded.
const char* unsafeArgument(const std::string& ip, const std::string& port, const std::string& user,
                           const std::string& password, bool credentialsInVector,
                           const std::string* local) {
  if (!clirt::isSafeUrlHost(ip, false)) return "address";
  if (!clirt::isSafePort(port)) return "port";
  if (user.find(':') != std::string::npos) return "user name (curl would split it at \":\")";
  if (credentialsInVector && !clirt::isSafeArgument(user)) return "user name";
  if (credentialsInVector && clirt::hasControlChar(password)) return "password";
  if (local != nullptr && !clirt::isSafeArgument(*local)) return "local path";
  return nullptr;
}

// After URLencode: a URL holds no raw control byte, and curl decodes these
// back into the name it asks the server for.
void encodeControlBytes(std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (char c : path) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      encoded += '%';
      encoded += kHex[b >> 4];
      encoded += kHex[b & 0xF];
    } else {
      encoded += c;
    }
  }
  path.swap(encoded);
}

int transfer(Op op, const char* ipText, const char* userText, const char* passwordText,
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
  if (const char* bad =
          unsafeArgument(ip, port, user, password, op_info.viaScript || op_info.pubkey, &local)) {
    guard.error(0, where.c_str(), __LINE__, "refused to run the transfer: unsafe %s", bad);
    return -1;
  }
  clirt::CurlRun run =
      sftpRun(where.c_str(), op_info.viaScript, op_info.pubkey, user + ":" + password);
  run.logForm = logForm(op, run.program, ip, port, remote, local);
  URLencode(remote);
  encodeControlBytes(remote);
  const std::string url = "sftp://" + ip + ":" + port + remote;
  run.tail = transferTail(op_info, url, local);
  if (!op_info.viaScript && !op_info.upload) {
    run.download = local;
  }
  run.failed = {op_info.failLine, kSftpFailed};
  run.empty = {op_info.emptyLine, kSftpEmpty};
  run.emptyArgument = url;
  return clirt::runCurlTransfer(guard, run, {op_info.infoLine, kSftpOutput});
}

// Running out of memory fails the transfer as a failed run does.
int runTransfer(Op op, const char* ip, const char* user, const char* password, const char* remote,
                const char* local, const char* port) {
  try {
    return transfer(op, ip, user, password, remote, local, port);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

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
                    const std::vector<std::string>& lines, const std::string& name, long long* size,
                    std::string& message) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const std::string& line = *it;
    if (!namesFile(line, name)) {
      continue;
    }
    guard.info(0, where.c_str(), query.dataLine, "rsp data: %s", clirt::logEscaped(line).c_str());
    const std::string rest =
        line.size() == name.size() ? line : line.substr(0, line.size() - name.size() - 1);
    const std::vector<std::string> fields = clirt::splitPlain(rest, " \t\r\n");
    if (fields.size() != 8) {
      continue;
    }
    const std::string& sizeText = fields[4];
    guard.info(0, where.c_str(), query.sizeLine, "rsp size: %s",
               clirt::logEscaped(sizeText).c_str());
    // A zero byte would end the number's text early for isNum.
    if (sizeText.find('\0') != std::string::npos || !isNum(sizeText.c_str(), '\0')) {
      message = clirt::kNoSuchFile;
      return -1;
    }
    *size = std::strtoll(sizeText.c_str(), nullptr, 10);
    return 0;
  }
  message = clirt::kNoSuchFile;
  return -1;
}

int sizeQuery(const SizeQuery& query, const char* ipText, const char* userText,
              const char* passwordText, const char* pathText, const char* portText, long long* size,
              std::string& message) {
  const std::string where = sizeWhere(query.name);
  CZURDebugKitGuard guard(0, query.name);
  const std::string ip = ipText;
  if (!valuerChecker::isIPV4(ip) && !valuerChecker::isIPV6(ip)) {
    message = clirt::kIpAddrInvalid;
    return -1;
  }
  const std::string port = portText;
  const std::string user = userText;
  const std::string password = passwordText;
  const std::string path = pathText;
  if (const char* bad = unsafeArgument(ip, port, user, password, query.viaScript, nullptr)) {
    message = clirt::isSafeUrlHost(ip, false) ? clirt::kGetFileSizeFailed : clirt::kIpAddrInvalid;
    guard.error(0, where.c_str(), __LINE__, "refused to run the size query: unsafe %s", bad);
    return -1;
  }
  std::string dir = getDirectoryOfFile(path);
  const std::string name = getFileName_From_Directory(path);
  clirt::CurlRun run = sftpRun(where.c_str(), query.viaScript, false, user + ":" + password);
  run.logForm =
      query.viaScript
          ? run.program + " -s --speed-time 1 -k --connect-timeout 40 -u '***:***' 'sftp://" + ip +
                ":" + port + dir + "' 2>&1;echo $?"
          : run.program + " -s -g --retry 2 --connect-timeout 40 -k -u '***:***' 'sftp://" + ip +
                ":" + port + dir + "' 2>&1;echo $?";
  URLencode(dir);
  encodeControlBytes(dir);
  const std::string url = "sftp://" + ip + ":" + port + dir;
  run.tail = query.viaScript ? std::vector<std::string>{url, "GET_SFTP_SIZE"}
                             : std::vector<std::string>{url};
  run.failed = {query.failLine, kSftpFailed};
  run.empty = {query.emptyLine, kSftpEmpty};
  run.emptyArgument = run.logForm;
  // A plain split: a file name ending in a backslash must not join its
  // listing line to the next one.
  run.split = clirt::OutputSplit::kPlain;
  const std::vector<std::string> lines =
      clirt::runCurlQuery(guard, run, &CCLISFtpService::getErrorInfo, message);
  if (lines.empty()) {
    return -1;
  }
  return sizeFromListing(guard, query, where, lines, name, size, message);
}

// Running out of memory fails the query as a run that could not start does.
int runSizeQuery(const SizeQuery& query, const char* ip, const char* user, const char* password,
                 const char* path, const char* port, long long* size, std::string& message) {
  try {
    return sizeQuery(query, ip, user, password, path, port, size, message);
  } catch (const std::bad_alloc&) {
    clirt::setMessage(message, clirt::kGetFileSizeFailed);
    return -1;
  }
}

}  // namespace

// In all eight transfer methods the message parameter is unnamed and never written, so a caller
// learns of a failure only from the return value and the log.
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

// The _vrf and ViaVrf methods differ from their plain counterparts in running the script instead
// of curl itself.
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

// The public-key methods keep the password parameter, but runTransfer does not read it for them,
// so its value has no effect.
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
  return runSizeQuery(kGetFileSize, ip, user, password, path, port, size, message);
}

int CCLISFtpService::getFileSize_vrf(const char* ip, const char* user, const char* password,
                                     const char* path, const char* port, long long* size,
                                     std::string& message) {
  return runSizeQuery(kGetFileSizeVrf, ip, user, password, path, port, size, message);
}

int CCLISFtpService::getErrorInfo(int curlExit, std::string& message) {
  return clirt::curlExitMessage({{7, clirt::kCommunicationFailed},
                                 {28, clirt::kCommunicationFailed},
                                 {67, "Error: The SFTP user name or password is incorrect."},
                                 {78, clirt::kNoSuchFile}},
                                curlExit, message);
}
