// Log output device that writes into one size-bounded ring file.
//
// Ring file layout: a 33-byte header (the end offset E of the newest record in
// decimal, blank-padded to 32 bytes, then "\n"), the records since the last
// wrap from offset 33 to E, the 27-byte end marker at E, then what is left of
// the records older than the last wrap. Reading from E + 27 to the end and
// then from 33 to E gives the log in time order.
//
// With LOG_FILE set, every process configured alike writes the same file
// below LOG_DIR under an exclusive flock; without it each start opens a new
// file named after the program, the start time and the process id.
#ifndef CLIRT_FILE_DEBUG_DEV_H
#define CLIRT_FILE_DEBUG_DEV_H

#include <clirt/debug_out.h>
#include <clirt/file_lock.h>  // the device holds one; hosts get CFileLock here too

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

#pragma GCC visibility push(default)

class CZURFileDebugDev : public CZURDebugDev {
 public:
  CZURFileDebugDev();
  ~CZURFileDebugDev() override;
  CZURFileDebugDev(const CZURFileDebugDev&) = delete;
  CZURFileDebugDev& operator=(const CZURFileDebugDev&) = delete;

  // Writes one record: len, -1 when positioning or cutting the file failed
  // or the record could not be stored, 0 when no file is open. On a full
  // disk the ring wraps as at its size limit.
  int output(const char* data, unsigned long len, EDebugLevel level) override;
  int type() override { return DBG_DEV_FILE; }
  // Reads LOG_DIR, LOG_FILE and LOG_FILE_SIZE and opens the file; reports on
  // the system console when it cannot.
  void start(const std::string& baseDir, CZURConfig& cfg) override;
  // Closes the file.
  void stop() override;

  // The full path of the log file once started.
  const std::string& path() const { return m_file; }

  void buildFullPath();
  void openStream(CFileLock& lock, FILE*& fp);
  bool isDeleted();
  void recoverFile();
  bool recoverFile_i(CFileLock& lock);
  int output_i(const char* data, unsigned long len, EDebugLevel level);

 private:
  int checkedOutput(const char* data, unsigned long len, EDebugLevel level);
  void adoptAfterFork();

 private:
  std::string m_dir;
  std::string m_file;
  bool m_shared;
  FILE* m_fp;
  CFileLock m_lock;
  unsigned long long m_maxSize;
  // Cost savers that leave the file format alone: the end offset of a file no
  // other process writes (0: read the header), and the file size that output
  // found just before calling output_i (-1: output_i looks itself).
  unsigned long long m_end;
  long long m_knownSize;
  // The process that opened the file and the lock descriptor; a child of a
  // fork finds another id here and takes descriptors of its own.
  pid_t m_owner;
};

// Appends the normalised directory components of path to parts: backslashes
// count as "/", "." is skipped, ".." removes the previous component, and a
// leading "/" stays on the first component ("/x/y" gives "/x", "y").
void processDir(const std::string& path, std::vector<std::string>& parts);
void processDir_i(std::vector<std::string>& parts, std::string path);

#pragma GCC visibility pop

#endif  // CLIRT_FILE_DEBUG_DEV_H
