// Real FTP (vsftpd) and SFTP (OpenSSH) servers for the transfer tests: they
// listen on free loopback ports, log a test user in from private copies of
// /etc/passwd, /etc/shadow and /etc/group bound inside a mount namespace of
// their own, and are stopped by process id.
#ifndef CLIRT_TESTS_TRANSFER_SUPPORT_SERVERS_H
#define CLIRT_TESTS_TRANSFER_SUPPORT_SERVERS_H

#include <arpa/inet.h>
#include <crypt.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace clirt_test {

// Set-up commands of the fixture itself (key generation and the like); the
// texts are the fixture's own, never data under test.
inline bool sh(const std::string& command) { return std::system(command.c_str()) == 0; }

// The SHA-512 crypt form of password with a fresh salt, as /etc/shadow
// holds it; empty when it cannot be made. No file ever holds the password.
inline std::string shadowHash(const std::string& password) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  if (crypt_gensalt_rn("$6$", 0, nullptr, 0, salt, sizeof salt) == nullptr) return "";
  const auto data = std::make_unique<crypt_data>();
  const char* hash = crypt_rn(password.c_str(), salt, data.get(), sizeof *data);
  return hash != nullptr && hash[0] == '$' ? hash : "";
}

// One free TCP port on 127.0.0.1 that is free on ::1 as well.
inline int freePort() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      port = ntohs(a.sin_port);
    }
    const int fd6 = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 b{};
    b.sin6_family = AF_INET6;
    b.sin6_addr = in6addr_loopback;
    b.sin6_port = htons(static_cast<uint16_t>(port));
    const bool both = port > 0 && bind(fd6, reinterpret_cast<sockaddr*>(&b), sizeof b) == 0;
    close(fd6);
    close(fd);
    if (both) return port;
  }
  return -1;
}

// Every process below the given ones, from a scan of /proc.
inline std::vector<pid_t> descendants(const std::vector<pid_t>& roots) {
  std::vector<std::pair<pid_t, pid_t>> parents;  // (pid, parent)
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return {};
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    std::string stat = pid > 0 ? readFile("/proc/" + std::to_string(pid) + "/stat") : "";
    const std::string::size_type end = stat.rfind(')');
    int parent = 0;
    if (end != std::string::npos && std::sscanf(stat.c_str() + end + 1, " %*c %d", &parent) == 1) {
      parents.emplace_back(pid, static_cast<pid_t>(parent));
    }
  }
  closedir(proc);
  std::vector<pid_t> found;
  std::vector<pid_t> next;
  for (pid_t root : roots) {
    if (root > 0) next.push_back(root);
  }
  while (!next.empty()) {
    const pid_t parent = next.back();
    next.pop_back();
    for (const auto& p : parents) {
      if (p.second == parent) {
        found.push_back(p.first);
        next.push_back(p.first);
      }
    }
  }
  return found;
}

// Reads the greeting of a server at host:port; empty when none came.
inline std::string greeting(int family, int port) {
  const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int ok = -1;
  if (family == AF_INET) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } else {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    a.sin6_port = htons(static_cast<uint16_t>(port));
    ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  std::string text;
  if (ok == 0) {
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[64];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) text.assign(buf, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

// A loopback listener that only counts the connections made to it.
class CountingListener {
 public:
  CountingListener() {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(m_fd, 16) == 0 &&
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      m_port = ntohs(a.sin_port);
    }
  }
  ~CountingListener() { close(m_fd); }
  CountingListener(const CountingListener&) = delete;
  CountingListener& operator=(const CountingListener&) = delete;

  int port() const { return m_port; }
  // The connections made so far (each is closed once counted).
  int connections() {
    for (int fd; (fd = accept(m_fd, nullptr, nullptr)) >= 0;) {
      close(fd);
      ++m_count;
    }
    return m_count;
  }

 private:
  int m_fd = -1;
  int m_port = -1;
  int m_count = 0;
};

// The test user, with a password that needs quoting and escaping in curl's
// configuration.
struct TestUser {
  std::string name = "clirtxfer";
  std::string password = "p\"a\\s s\tw:rd";
  int uid = 47011;
  std::string home;
};

// A server process started through unshare so that the private identity
// files and /run exist for it alone. Stopped (and reaped) by process id.
class ServerProcess {
 public:
  ServerProcess() = default;
  ~ServerProcess() { stop(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool start(const std::vector<std::string>& args, const std::string& logFile) {
    std::vector<char*> argv;
    std::vector<std::string> texts = args;
    for (std::string& t : texts) argv.push_back(&t[0]);
    argv.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
      // vsftpd writes its start-up errors to fd 0: give it a writable one.
      const int log = open(logFile.c_str(), O_RDWR | O_CREAT | O_APPEND, 0600);
      dup2(log, 0);
      dup2(log, 1);
      dup2(log, 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return m_pid > 0;
  }
  pid_t pid() const { return m_pid; }
  bool alive() {
    if (m_pid <= 0) return false;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      return false;
    }
    return true;
  }
  void stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
      if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
        m_pid = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
};

// Both servers and the client side that curl sees: HOME with a known_hosts
// file naming the SFTP server's host key on both loopback addresses.
class Servers {
 public:
  // Everything the servers and the client use lies below base.
  explicit Servers(const std::string& base = "/tmp") : m_work(base) {
    chmod(m_work.path().c_str(), 0755);  // the test user's home lies below it
  }

  // False with reason() set when a server could not be brought up.
  bool start(bool ftp, bool sftp) {
    if (m_work.path().empty()) return fail("no workspace");
    m_user.home = m_work.file("home");
    if (!prepareIdentity()) return false;
    if (ftp && !startFtp()) return false;
    if (sftp && !startSftp()) return false;
    return prepareClient();
  }

  // Before start(): the test user's password.
  void usePassword(const std::string& password) { m_user.password = password; }

  // After start(): the test user's password from now on. The servers read
  // the shadow file at each log-in, and it is rewritten in place.
  bool changePassword(const std::string& password) {
    m_user.password = password;
    return writeShadow();
  }

  // Sends sig to every process that a server started for a session; the
  // servers themselves go on listening.
  void signalSessions(int sig) const {
    for (pid_t pid : descendants({m_ftp.pid(), m_ftp6.pid(), m_sftp.pid()})) kill(pid, sig);
  }
  // Sends sig to the servers themselves: stopped, they leave new
  // connections waiting for the greeting.
  void signalListeners(int sig) const {
    for (pid_t pid : {m_ftp.pid(), m_ftp6.pid(), m_sftp.pid()}) {
      if (pid > 0) kill(pid, sig);
    }
  }

  const std::string& reason() const { return m_reason; }
  const TestUser& user() const { return m_user; }
  const TempDir& work() const { return m_work; }
  int ftpPort() const { return m_ftpPort; }
  int sftpPort() const { return m_sftpPort; }
  std::string ftpHost() const { return "127.0.0.1:" + std::to_string(m_ftpPort); }
  std::string ftpHost6() const { return "[::1]:" + std::to_string(m_ftpPort); }
  std::string sftpPortText() const { return std::to_string(m_sftpPort); }
  // Where the client's known_hosts lies.
  std::string knownHosts() const { return m_work.file("client/.ssh/known_hosts"); }
  std::string userKey() const { return m_work.file("userkey"); }
  std::string userPublicKey() const { return m_work.file("userkey.pub"); }
  // A path below the user's home, as the SFTP server sees it.
  std::string remote(const std::string& name) const { return m_user.home + "/" + name; }
  // Files the user wrote are owned by its uid; the test process is root.
  void putHomeFile(const std::string& name, const std::string& text) const {
    writeFile(remote(name), text);
    chown(remote(name).c_str(), static_cast<uid_t>(m_user.uid), static_cast<gid_t>(m_user.uid));
  }

 private:
  bool fail(const std::string& why) {
    m_reason = why;
    return false;
  }

  bool prepareIdentity() {
    const std::string uid = std::to_string(m_user.uid);
    m_shadowBase = readFile("/etc/shadow");
    if (!writeShadow()) return fail("cannot write the shadow file");
    mkdir(m_user.home.c_str(), 0755);
    chown(m_user.home.c_str(), static_cast<uid_t>(m_user.uid), static_cast<gid_t>(m_user.uid));
    writeFile(m_work.file("passwd"), readFile("/etc/passwd") + m_user.name + ":x:" + uid + ":" +
                                         uid + "::" + m_user.home + ":/bin/sh\n");
    writeFile(m_work.file("group"), readFile("/etc/group") + m_user.name + ":x:" + uid + ":\n");
    mkdir(m_work.file("empty").c_str(), 0755);
    writeFile(
        m_work.file("launch.sh"),
        "#!/bin/sh\n"
        "w='" +
            m_work.path() +
            "'\n"
            "mount --bind \"$w/passwd\" /etc/passwd && mount --bind \"$w/shadow\" /etc/shadow &&\n"
            "mount --bind \"$w/group\" /etc/group && mount -t tmpfs tmpfs /run &&\n"
            "mkdir -p /run/sshd || exit 1\n"
            "exec \"$@\"\n",
        0755);
    if (!sh("ssh-keygen -q -t ed25519 -N '' -f '" + userKey() + "' >/dev/null")) {
      return fail("ssh-keygen (user) failed");
    }
    return true;
  }

  bool writeShadow() {
    const std::string hash = shadowHash(m_user.password);
    return !hash.empty() &&
           writeFile(m_work.file("shadow"),
                     m_shadowBase + m_user.name + ":" + hash + ":19000:0:99999:7:::\n", 0640);
  }

  std::vector<std::string> launcher() const {
    return {"/usr/bin/unshare", "-m",      "--propagation",
            "private",          "/bin/sh", m_work.file("launch.sh")};
  }

  // Starts a server on a fresh free port until one comes up and greets.
  template <typename Config>
  bool bringUp(ServerProcess& server, int& port, const std::vector<std::string>& command,
               const std::string& banner, const std::string& log, Config writeConfig,
               bool ipv6Too) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      port = freePort();
      if (port <= 0 || !writeConfig(port)) continue;
      std::vector<std::string> args = launcher();
      args.insert(args.end(), command.begin(), command.end());
      server.start(args, log);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (server.alive() && std::chrono::steady_clock::now() < deadline) {
        if (greeting(AF_INET, port).compare(0, banner.size(), banner) == 0 &&
            (!ipv6Too || greeting(AF_INET6, port).compare(0, banner.size(), banner) == 0)) {
          return server.alive();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      server.stop();
    }
    return fail(banner + " server did not come up: " + readFile(log));
  }

  bool startFtp() {
    const auto config = [this](int port) {
      const std::string common =
          "listen_port=" + std::to_string(port) +
          "\nbackground=NO\nanonymous_enable=NO\nlocal_enable=YES\nwrite_enable=YES\n"
          "chroot_local_user=YES\nallow_writeable_chroot=YES\nconnect_from_port_20=NO\n"
          "seccomp_sandbox=NO\npam_service_name=vsftpd\nsecure_chroot_dir=" +
          m_work.file("empty") + "\nvsftpd_log_file=" + m_work.file("vsftpd.log") +
          "\nlog_ftp_protocol=YES\n";
      return writeFile(m_work.file("vsftpd.conf"),
                       "listen=YES\nlisten_address=127.0.0.1\npasv_address=127.0.0.1\n" + common,
                       0600) &&
             writeFile(m_work.file("vsftpd6.conf"),
                       "listen=NO\nlisten_ipv6=YES\nlisten_address6=::1\n" + common, 0600);
    };
    if (!bringUp(m_ftp, m_ftpPort, {"/usr/sbin/vsftpd", m_work.file("vsftpd.conf")}, "220",
                 m_work.file("ftp.out"), config, false)) {
      return false;
    }
    std::vector<std::string> args = launcher();
    args.insert(args.end(), {"/usr/sbin/vsftpd", m_work.file("vsftpd6.conf")});
    m_ftp6.start(args, m_work.file("ftp6.out"));
    for (int i = 0; i < 1000 && m_ftp6.alive(); ++i) {
      if (greeting(AF_INET6, m_ftpPort).compare(0, 3, "220") == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return fail("IPv6 FTP server did not come up: " + readFile(m_work.file("ftp6.out")));
  }

  bool startSftp() {
    if (!sh("ssh-keygen -q -t ed25519 -N '' -f '" + m_work.file("hostkey") + "' >/dev/null")) {
      return fail("ssh-keygen (host) failed");
    }
    writeFile(m_work.file("authorized_keys"), readFile(userPublicKey()));
    const auto config = [this](int port) {
      return writeFile(
          m_work.file("sshd_config"),
          "Port " + std::to_string(port) +
              "\nListenAddress 127.0.0.1\nListenAddress ::1\nHostKey " + m_work.file("hostkey") +
              "\nPidFile none\nUsePAM no\nPasswordAuthentication yes\nPubkeyAuthentication yes\n"
              "KbdInteractiveAuthentication no\nPermitRootLogin no\nStrictModes no\n"
              "AuthorizedKeysFile " +
              m_work.file("authorized_keys") + "\nAllowUsers " + m_user.name +
              "\nSubsystem sftp internal-sftp\nForceCommand internal-sftp\n",
          0600);
    };
    return bringUp(m_sftp, m_sftpPort,
                   {"/usr/sbin/sshd", "-D", "-e", "-f", m_work.file("sshd_config")}, "SSH-2.0-",
                   m_work.file("sshd.out"), config, true);
  }

  bool prepareClient() {
    mkdir(m_work.file("client").c_str(), 0700);
    mkdir(m_work.file("client/.ssh").c_str(), 0700);
    if (m_sftpPort > 0) {
      std::istringstream pub(readFile(m_work.file("hostkey.pub")));
      std::string type, key;
      pub >> type >> key;
      const std::string port = std::to_string(m_sftpPort);
      writeFile(knownHosts(), "[127.0.0.1]:" + port + " " + type + " " + key + "\n[::1]:" + port +
                                  " " + type + " " + key + "\n");
    }
    // curl reads its known_hosts below HOME; a ~/.curlrc there would be read too.
    setenv("HOME", m_work.file("client").c_str(), 1);
    unsetenv("CURL_HOME");
    unsetenv("XDG_CONFIG_HOME");
    return true;
  }

  TempDir m_work;
  TestUser m_user;
  std::string m_shadowBase;  // the machine's shadow file, without the test user
  std::string m_reason;
  ServerProcess m_ftp;
  ServerProcess m_ftp6;
  ServerProcess m_sftp;
  int m_ftpPort = -1;
  int m_sftpPort = -1;
};

}  // namespace clirt_test

#endif  // CLIRT_TESTS_TRANSFER_SUPPORT_SERVERS_H
