// A host with the set-user-id bit: uploads, downloads and asks for the size
// of a file over FTP and SFTP with a password, and prints its ids and the
// results on one line.
//   setuid_host FTP-HOST SFTP-PORT USER PASSWORD SFTP-HOME LOCAL-DIR
#include <clirt/ftp_service.h>
#include <clirt/sftp_service.h>

#include <unistd.h>

#include <cstdio>
#include <string>

// In a sanitizer build: LeakSanitizer's tracer may not attach to a process
// whose real and effective users differ, and the environment of such a
// process is closed to its own runtime, so the setting is built in. The
// same transfers are checked for leaks in the other test programs.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "detect_leaks=0";
}

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s FTP-HOST SFTP-PORT USER PASSWORD SFTP-HOME LOCAL-DIR\n",
                 argv[0]);
    return 2;
  }
  const std::string ftpHost = argv[1];
  const std::string port = argv[2];
  const std::string user = argv[3];
  const std::string password = argv[4];
  const std::string remote = std::string(argv[5]) + "/suid-sftp.txt";
  const std::string dir = argv[6];
  std::string message;
  long long ftpSize = -1;
  long long sftpSize = -1;
  const int results[] = {
      CCLIFtpService::putFile(ftpHost, user, password, "suid-ftp.txt", dir + "/up.txt", message,
                              nullptr, nullptr, 0, 0, 0),
      CCLIFtpService::getFile(ftpHost, user, password, "suid-ftp.txt", dir + "/ftp-back.txt",
                              message, nullptr, nullptr, 0, 0, 0),
      CCLIFtpService::getFileSize(ftpHost.c_str(), user.c_str(), password.c_str(), "suid-ftp.txt",
                                  "", &ftpSize, message),
      CCLISFtpService::putFileFromSftp("127.0.0.1", user.c_str(), password.c_str(), remote.c_str(),
                                       (dir + "/up.txt").c_str(), port.c_str(), message),
      CCLISFtpService::getFileFromSftp("127.0.0.1", user.c_str(), password.c_str(), remote.c_str(),
                                       (dir + "/sftp-back.txt").c_str(), port.c_str(), message),
      CCLISFtpService::getFileSize("127.0.0.1", user.c_str(), password.c_str(), remote.c_str(),
                                   port.c_str(), &sftpSize, message),
  };
  std::printf("euid %u ruid %u:", static_cast<unsigned>(geteuid()),
              static_cast<unsigned>(getuid()));
  for (int result : results) {
    std::printf(" %d", result);
  }
  std::printf(" sizes %lld %lld\n", ftpSize, sftpSize);
  return 0;
}
