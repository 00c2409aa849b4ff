// File transfers and size queries over SFTP, carried out by running curl
// directly or through the transfer wrapper script.
#ifndef CLIRT_SFTP_SERVICE_H
#define CLIRT_SFTP_SERVICE_H

#include <string>
#include <vector>

#pragma GCC visibility push(default)

class CCLISFtpService {
 public:
  // Transfers. ip is the host as it goes into the URL (IPv4, bracketed IPv6
  // or a host name), port decimal text. -1 when an argument is unsafe or the
  // run fails; else the number on the program's last output line (0 if none).
  // message is never written. The public-key forms log in with the key files
  // beside the wrapper script and never read password.
  static int getFileFromSftp(const char* ip, const char* user, const char* password,
                             const char* remote, const char* local, const char* port,
                             std::string& message);
  static int putFileFromSftp(const char* ip, const char* user, const char* password,
                             const char* remote, const char* local, const char* port,
                             std::string& message);
  static int getFileFromSftp_vrf(const char* ip, const char* user, const char* password,
                                 const char* remote, const char* local, const char* port,
                                 std::string& message);
  static int putFileFromSftp_vrf(const char* ip, const char* user, const char* password,
                                 const char* remote, const char* local, const char* port,
                                 std::string& message);
  static int GetFileFromSftpUsingPubkey(const char* ip, const char* user, const char* password,
                                        const char* remote, const char* local, const char* port,
                                        std::string& message);
  static int PutFileFromSftpUsingPubkey(const char* ip, const char* user, const char* password,
                                        const char* remote, const char* local, const char* port,
                                        std::string& message);
  static int getFileFromSftpUsingPubkeyViaVrf(const char* ip, const char* user,
                                              const char* password, const char* remote,
                                              const char* local, const char* port,
                                              std::string& message);
  static int putFileFromSftpUsingPubkeyViaVrf(const char* ip, const char* user,
                                              const char* password, const char* remote,
                                              const char* local, const char* port,
                                              std::string& message);

  // Size of the file at path, read from a listing of its directory: 0 with
  // *size set, or -1 with message set.
  static int getFileSize(const char* ip, const char* user, const char* password, const char* path,
                         const char* port, long long* size, std::string& message);
  static int getFileSize_vrf(const char* ip, const char* user, const char* password,
                             const char* path, const char* port, long long* size,
                             std::string& message);

  // The user's message for a curl exit code: 0 for 0 (message untouched),
  // else -1 with message set.
  static int getErrorInfo(int curlExit, std::string& message);

  // Appends to out field number column (counted from 1) of text, whose
  // fields are separated by runs of separator; out is unchanged when the
  // text has no such field.
  static void stringToColumnBySepcialString(std::string text, int column, char separator,
                                            std::string& out);

  // Finds the first listing line whose last blank-separated word is name and
  // reads its fifth field as the size. found tells whether a line matched;
  // message is set only when none did.
  static void analysis_data_to_get_file(std::string name, std::vector<std::string>& lines,
                                        bool& found, std::string& message, long long* size);

 private:
  CCLISFtpService() = delete;
};

#pragma GCC visibility pop

#endif  // CLIRT_SFTP_SERVICE_H
