// The record of one network worker's connection to the log server, kept so
// that the child of a fork can close the copy of the socket it inherited:
// the server must see a connection end when the parent closes it, not when
// the last child of the parent exits.
//
// Every record of the process is linked in one list. Records change only
// inside the fork-safe section, which the fork handlers hold, so the child
// reads them as they were. A socket that ACE closed on its own (a connection
// attempt that failed) may leave a record behind for a moment; the child
// closes a descriptor only when it is still that same socket.
#ifndef CLIRT_FOUNDATION_LOGGING_LOG_SERVER_SOCKET_H
#define CLIRT_FOUNDATION_LOGGING_LOG_SERVER_SOCKET_H

#include <sys/types.h>

namespace clirt {

class LogServerSocket {
 public:
  LogServerSocket();
  ~LogServerSocket();
  LogServerSocket(const LogServerSocket&) = delete;
  LogServerSocket& operator=(const LogServerSocket&) = delete;

  // A new close-on-exec stream socket of the family given, recorded; -1
  // when none could be made.
  int open(int family);
  // The socket is being closed: forgets it. Called inside the section.
  void forget();

  // In the child of a fork, before anything else runs: closes every
  // recorded socket. Async-signal-safe.
  static void closeInheritedCopies();

 private:
  int m_fd = -1;
  dev_t m_device = 0;
  ino_t m_inode = 0;
  LogServerSocket* m_prev = nullptr;
  LogServerSocket* m_next = nullptr;
};

}  // namespace clirt

#endif  // CLIRT_FOUNDATION_LOGGING_LOG_SERVER_SOCKET_H
