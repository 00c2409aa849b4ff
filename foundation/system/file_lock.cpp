#include <clirt/file_lock.h>

#include "foundation/system/file_descriptor.h"

#include <sys/file.h>

namespace {

bool lockAs(int fd, int op) {
  return fd >= 0 && clirt::retryOnInterrupt([&] { return ::flock(fd, op); }) == 0;
}

}  // namespace

CFileLock::CFileLock() : m_fd(-1) {}

CFileLock::~CFileLock() {
  try {
    destroy();
  } catch (...) {
  }
}

CFileLock::CFileLock(CFileLock& other) : m_fd(other.m_fd) { other.m_fd = -1; }

CFileLock& CFileLock::operator=(CFileLock& other) {
  if (this != &other) {
    destroy();
    m_fd = other.m_fd;
    other.m_fd = -1;
  }
  return *this;
}

bool CFileLock::init(std::string path) {
  destroy();
  // Only a regular file holds the lock: a FIFO or a device at the path is
  // neither waited on nor kept.
  m_fd = clirt::openOrCreateRegularFile(path.c_str(), 0640).release();
  return m_fd >= 0;
}

bool CFileLock::wlock() { return lockAs(m_fd, LOCK_EX); }
bool CFileLock::rlock() { return lockAs(m_fd, LOCK_SH); }
bool CFileLock::unlock() { return lockAs(m_fd, LOCK_UN); }

void CFileLock::destroy() { clirt::closeDescriptor(m_fd); }

CFileLockGuard::~CFileLockGuard() {
  try {
    if (m_lock != nullptr) {
      m_lock->unlock();
    }
  } catch (...) {
  }
}
