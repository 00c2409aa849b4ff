// The advisory whole-file lock that processes sharing one file take (flock),
// and a guard that releases it.
#ifndef CLIRT_FILE_LOCK_H
#define CLIRT_FILE_LOCK_H

#include <string>

#pragma GCC visibility push(default)

// Owns one descriptor used for flock. Copying moves the descriptor: the source
// is left holding none.
class CFileLock {
 public:
  CFileLock();
  ~CFileLock();
  CFileLock(CFileLock& other);
  CFileLock& operator=(CFileLock& other);

  // Opens path read-write (created with mode 0640 when missing); true when a
  // descriptor was obtained, which only a regular file gives. A descriptor
  // held before is closed first.
  bool init(std::string path);
  bool wlock();
  bool rlock();
  bool unlock();
  void destroy();

 private:
  friend class CZURFileDebugDev;
  int m_fd;
};

// Releases a lock that was taken before the guard was built.
class CFileLockGuard {
 public:
  explicit CFileLockGuard(CFileLock* lock) : m_lock(lock) {}
  ~CFileLockGuard();
  CFileLockGuard(const CFileLockGuard&) = delete;
  CFileLockGuard& operator=(const CFileLockGuard&) = delete;

 private:
  CFileLock* m_lock;
};

#pragma GCC visibility pop

#endif  // CLIRT_FILE_LOCK_H
