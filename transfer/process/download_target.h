// Where curl writes a download, so that a run that fails leaves the user's
// local file as it was.
#ifndef CLIRT_TRANSFER_PROCESS_DOWNLOAD_TARGET_H
#define CLIRT_TRANSFER_PROCESS_DOWNLOAD_TARGET_H

#include "foundation/system/file_descriptor.h"

#include <sys/stat.h>

#include <string>

namespace clirt {

// When the local file is missing, or is a regular file that the real user
// may write and that a new file can replace with the same owner and group,
// curl writes a new file with an unpredictable name beside it, which only
// keep() puts in its place. Otherwise curl writes the local path itself, as
// it would without this class: a symbolic link (so the kernel's rules for
// following links apply), a device, a FIFO, a directory, a mount point,
// another user's file (or one of a group the real user is not in), a
// directory in which the real user may not create the new file, and a path
// that would grow past PATH_MAX.
//
// The new file is locked while its download runs. A host that dies leaves
// it unlocked behind (curl may still finish it); the next download into the
// same local path removes every such file.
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

  // After a good run: gives the new file the old file's permission bits and
  // renames it over the local file. True also when curl wrote the local
  // path itself; false, with the new file still to be removed, when it
  // cannot be put in place.
  bool keep();

 private:
  bool findTarget(const std::string& local);
  bool create();
  bool lock();
  void discard();
  void sweep() const;
  std::string newFilePrefix() const;

  std::string m_path;
  std::string m_pathPrefix;  // the local path up to its last "/"
  std::string m_targetName;  // the local file's name in m_dir
  FileDescriptor m_dir;      // the local file's directory, once a new file is made there
  FileDescriptor m_file;     // the new file, locked; invalid when curl writes the local path
  std::string m_name;        // the new file's name in m_dir
  bool m_replaces = false;   // an old file is there; m_old describes it
  struct stat m_old {};
};

}  // namespace clirt

#endif  // CLIRT_TRANSFER_PROCESS_DOWNLOAD_TARGET_H
