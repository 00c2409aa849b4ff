/*
 * Links each record into one process-wide list and notes its socket's device and inode at opening,
 * which the child's walk compares before closing a descriptor.
 */
#include "foundation/logging/log_server_socket.h"

#include "foundation/logging/fork_safe_section.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace clirt {

namespace {

LogServerSocket* first = nullptr;  // guarded by the fork-safe section

}  // namespace

LogServerSocket::LogServerSocket() {
  ForkSafeSection section;
  m_next = first;
  if (first != nullptr) {
    first->m_prev = this;
  }
  first = this;
}

LogServerSocket::~LogServerSocket() {
  ForkSafeSection section;
  // A null m_prev marks the head, since the constructor inserts at the front.
  if (m_prev != nullptr) {
    m_prev->m_next = m_next;
  } else {
    first = m_next;
  }
  if (m_next != nullptr) {
    m_next->m_prev = m_prev;
  }
}

int LogServerSocket::open(int family) {
  ForkSafeSection section;
  m_fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct stat st;
  if (m_fd >= 0 && ::fstat(m_fd, &st) == 0) {
    m_device = st.st_dev;
    m_inode = st.st_ino;
  } else {
    m_device = 0;
    m_inode = 0;
  }
  return m_fd;
}

// Closes nothing; device and inode may stay, as the walk tests m_fd first.
void LogServerSocket::forget() { m_fd = -1; }

void LogServerSocket::closeInheritedCopies() {
  for (LogServerSocket* socket = first; socket != nullptr; socket = socket->m_next) {
    struct stat st;
    // Descriptor numbers are reused: if 7 now names another file, its device or inode differs and
    // 7 stays open.
    if (socket->m_fd >= 0 && ::fstat(socket->m_fd, &st) == 0 && st.st_dev == socket->m_device &&
        st.st_ino == socket->m_inode) {
      ::close(socket->m_fd);
    }
    socket->m_fd = -1;
  }
}

}  // namespace clirt
