// Where curl writes a download, so that a run that fails leaves the user's
// local file as it was.
#ifndef CLIRT_TRANSFER_PROCESS_DOWNLOAD_TARGET_H
#define CLIRT_TRANSFER_PROCESS_DOWNLOAD_TARGET_H

#include "foundation/system/file_descriptor.h"

#include <sys/stat.h>

#include <string>

namespace clirt {

// When the local file is missing or a regular file (a symbolic link counts
// as the file it names), curl writes a new file with an unpredictable name
// beside it, which only keep() puts in its place; otherwise (a device, a
// FIFO, a directory, or a directory in which the real user may not create
// the new file) curl writes the local path itself.
//
// Every file system call is made with the real user's and group's
// file-system ids, the ones curl runs with: a set-user-id host creates,
// replaces and removes only what its real user could.
class DownloadTarget {
 public:
  explicit DownloadTarget(const std::string& local);
  // Removes the new file unless it was kept.
  ~DownloadTarget();
  DownloadTarget(const DownloadTarget&) = delete;
  DownloadTarget& operator=(const DownloadTarget&) = delete;

  // The path to hand to curl's "-o".
  const std::string& path() const { return m_path; }

  // After a good run: gives the new file the old file's permission bits
  // (and its owner, where the real user may) and renames it over the local
  // file. True also when curl wrote the local path itself; false, with the
  // new file still to be removed, when it cannot be put in place.
  bool keep();

 private:
  bool create(const std::string& target);

  std::string m_path;
  FileDescriptor m_dir;   // the local file's directory, once a new file is made there
  FileDescriptor m_file;  // the new file; invalid when curl writes the local path
  std::string m_name;     // the new file's name in m_dir
  std::string m_targetName;
  bool m_replaces = false;  // an old file is there; m_old describes it
  struct stat m_old {};
};

}  // namespace clirt

#endif  // CLIRT_TRANSFER_PROCESS_DOWNLOAD_TARGET_H
