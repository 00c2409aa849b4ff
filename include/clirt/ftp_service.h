// File transfers and size queries over FTP, carried out by running curl.
#ifndef CLIRT_FTP_SERVICE_H
#define CLIRT_FTP_SERVICE_H

#include <string>

#pragma GCC visibility push(default)

class CCLIFtpService {
 public:
  // Progress callback accepted by the transfers; never called.
  typedef void (*FTP_CallBack)(const char*, unsigned long long, unsigned int, void*);

  // Asks the server for the size of remote. ip is the host as it goes into
  // the URL (IPv4, bracketed IPv6 or a host name, optionally ":" port); port
  // is not read. 0 with *size set, or -1 with message set (empty when curl
  // printed nothing).
  static int getFileSize(const char* ip, const char* user, const char* password, const char* remote,
                         const char* port, long long* size, std::string& message);

  // Uploads local to remote. -1 when remote is empty, an argument is unsafe
  // or the run fails; else the number on curl's last output line (0 if none).
  // The callback, its data, the numbers and message are not used.
  static int putFile(const char* ip, const char* user, const char* password, const char* remote,
                     const char* local, std::string& message, FTP_CallBack callback, void* userData,
                     unsigned int, int, unsigned long long);
  static int putFile(const std::string& ip, const std::string& user, const std::string& password,
                     const std::string& remote, const std::string& local, std::string& message,
                     FTP_CallBack callback, void* userData, unsigned int, int, unsigned long long);

  // Downloads remote into local; results as putFile.
  static int getFile(const char* ip, const char* user, const char* password, const char* remote,
                     const char* local, std::string& message, FTP_CallBack callback, void* userData,
                     unsigned int, int, unsigned long long);
  static int getFile(const std::string& ip, const std::string& user, const std::string& password,
                     const std::string& remote, const std::string& local, std::string& message,
                     FTP_CallBack callback, void* userData, unsigned int, int, unsigned long long);

  // The user's message for a curl exit code: 0 for 0 (message untouched),
  // else -1 with message set.
  static int getErrorInfo(int curlExit, std::string& message);

  // Writes an IPv6 address in full (first "::" expanded to eight groups)
  // inside square brackets, in place; the empty text stays empty.
  static void make_full_ipv6_format(std::string& address);

 private:
  CCLIFtpService() = delete;
};

#pragma GCC visibility pop

#endif  // CLIRT_FTP_SERVICE_H
