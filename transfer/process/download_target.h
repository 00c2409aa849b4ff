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
// following links apply), a device, a FIFO, a directory, a mount point, a
// file with extended attributes (an ACL among them, which a new file would
// not carry) or one whose attributes the real user cannot read, another
// user's file (or one of a group the real user is not in), and a directory
// in which the real user may not create the new file.
//
// The directory is opened once, when the object is made, and curl gets the
// new file itself: a link or working directory that changes during the run
// cannot send the download elsewhere.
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
  // May throw std::bad_alloc, but only before it has made a file.
  explicit DownloadTarget(const std::string& local);
  // Removes the new file unless it was kept.
  ~DownloadTarget();
  DownloadTarget(const DownloadTarget&) = delete;
  DownloadTarget& operator=(const DownloadTarget&) = delete;

  // The new file for curl to write, opened as a location only: curl opens
  // it again through /dev/fd, so its open resolves no path, and a curl that
  // outlives a dead host holds no lock on it. -1 when curl writes the local
  // path itself.
  int file() const { return m_output.get(); }
  // The local path as given.
  const std::string& path() const { return m_path; }

  // After a good run: gives the new file the old file's permission bits and
  // renames it over the local file. True also when curl wrote the local
  // path itself; false, with the new file still to be removed, when it
  // cannot be put in place (its name no longer stands for it, say).
  bool keep();

 private:
  bool findTarget(const std::string& local);
  bool create();
  bool openForCurl();
  bool lock();
  bool nameStandsForFile() const;
  void discard();
  void sweep() const;

  std::string m_path;
  std::string m_targetName;  // the local file's name in m_dir
  std::string m_prefix;      // how the names of its new files start
  FileDescriptor m_dir;      // the local file's directory, once a new file is made there
  FileDescriptor m_file;     // the new file, locked; invalid when curl writes the local path
  FileDescriptor m_output;   // the new file again, for curl
  std::string m_name;        // the new file's name in m_dir
  bool m_replaces = false;   // an old file is there; m_old describes it
  struct stat m_old {};
};

}  // namespace clirt

#endif  // CLIRT_TRANSFER_PROCESS_DOWNLOAD_TARGET_H
