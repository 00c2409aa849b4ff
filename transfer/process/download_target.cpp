#include "transfer/process/download_target.h"

#include "transfer/process/as_real_user.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace clirt {

namespace {

// The new file's name is "." + the target's name (cut so that the whole
// stays within NAME_MAX) + ".clirt-" + random letters and digits. The
// marker keeps the removal of abandoned files off the user's own dot files.
constexpr size_t kNameKept = 200;
constexpr char kMarker[] = ".clirt-";
constexpr size_t kRandomChars = 12;
constexpr int kCreateAttempts = 16;
const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Writes kRandomChars letters and digits at into; false when the system
// gives no random bytes.
bool fillRandom(char* into) {
  unsigned char bytes[kRandomChars];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    return false;
  }
  for (unsigned char b : bytes) {
    *into++ = kChars[b % (sizeof kChars - 1)];
  }
  return true;
}

bool isNewFileName(const char* name, const std::string& prefix) {
  const size_t length = std::strlen(name);
  return length == prefix.size() + kRandomChars &&
         prefix.compare(0, prefix.size(), name, prefix.size()) == 0 &&
         std::strspn(name + prefix.size(), kChars) == kRandomChars;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The mount table puts this file over the name: it can be written, not
// replaced.
bool isMountPoint(int dir, const std::string& name) {
  struct statx st;
  return statx(dir, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &st) == 0 &&
         (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// Whether the old file has extended attributes (an ACL is one), which a new
// file would not carry. A file that cannot be asked counts as having some.
bool hasExtendedAttributes(int dir, const std::string& name, const struct stat& old) {
  const FileDescriptor file(
      openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat opened;
  if (!file.valid() || fstat(file.get(), &opened) != 0 || !sameFile(old, opened)) {
    return true;
  }
  const ssize_t size = flistxattr(file.get(), nullptr, 0);
  return size != 0 && !(size < 0 && errno == ENOTSUP);
}

// A new file whose download has no process any more holds no lock. Only a
// regular file that still stands under its name is removed.
void removeIfAbandoned(int dir, const char* name) {
  struct stat listed;
  if (fstatat(dir, name, &listed, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(listed.st_mode)) {
    return;
  }
  const FileDescriptor file(
      openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat opened;
  if (!file.valid() || fstat(file.get(), &opened) != 0 || !sameFile(listed, opened) ||
      flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
    return;
  }
  struct stat now;
  if (fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(now, opened)) {
    unlinkat(dir, name, 0);
  }
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

DownloadTarget::DownloadTarget(const std::string& local) : m_path(local) {
  AsRealUser realUser;
  if (!realUser.active()) {
    return;
  }
  // Every text is made before the new file: from then on nothing can throw
  // and leave the file behind.
  if (!findTarget(local) || !create()) {
    discard();
    m_dir.reset();
    return;
  }
  sweep();
}

DownloadTarget::~DownloadTarget() {
  if (m_file.valid()) {
    AsRealUser realUser;
    if (realUser.active()) {
      discard();
    }
  }
}

// Whether the local path is one whose new file may replace it.
bool DownloadTarget::findTarget(const std::string& local) {
  const std::string::size_type slash = local.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : local.substr(0, slash ? slash : 1);
  m_targetName = slash == std::string::npos ? local : local.substr(slash + 1);
  if (m_targetName.empty() || m_targetName == "." || m_targetName == "..") {
    return false;
  }
  m_prefix = "." + m_targetName.substr(0, kNameKept) + kMarker;
  m_name = m_prefix + std::string(kRandomChars, 'x');
  m_dir.reset(open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!m_dir.valid()) {
    return false;
  }
  if (fstatat(m_dir.get(), m_targetName.c_str(), &m_old, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT;
  }
  m_replaces = true;
  // A link stays curl's to follow, under the kernel's rules for links; a
  // file the real user may not write stays one curl cannot write either.
  return S_ISREG(m_old.st_mode) && faccessat(m_dir.get(), m_targetName.c_str(), W_OK, 0) == 0 &&
         !isMountPoint(m_dir.get(), m_targetName) &&
         !hasExtendedAttributes(m_dir.get(), m_targetName, m_old);
}

bool DownloadTarget::create() {
  // The old file's bits come only once the download is whole; until then
  // the new file is the real user's alone. A new target gets what curl would
  // have created (the umask and the directory's default ACL apply).
  const mode_t mode = m_replaces ? 0600 : 0666;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    if (!fillRandom(&m_name[m_prefix.size()])) {
      return false;
    }
    m_file.reset(openat(m_dir.get(), m_name.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!m_file.valid()) {
      if (errno == EEXIST) {
        continue;
      }
      return false;
    }
    if (!lock()) {
      discard();
      continue;
    }
    // Writing in place keeps the old file's owner and group; where the new
    // file cannot take them (another user's file, unless the real user is
    // privileged), curl writes in place. So the sticky bit of a directory
    // never refuses the rename either.
    if (m_replaces && fchown(m_file.get(), m_old.st_uid, m_old.st_gid) != 0) {
      return false;
    }
    return openForCurl();
  }
  return false;
}

// A second descriptor of the new file, without the lock: the one curl
// inherits.
bool DownloadTarget::openForCurl() {
  m_output.reset(openat(m_dir.get(), m_name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat mine;
  struct stat output;
  return m_output.valid() && fstat(m_file.get(), &mine) == 0 &&
         fstat(m_output.get(), &output) == 0 && sameFile(mine, output);
}

// The lock lasts until the new file is renamed or removed. A file system
// without locks leaves its new files unlocked, and then no download can take
// them for abandoned either.
bool DownloadTarget::lock() {
  if (flock(m_file.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    return false;
  }
  // Another download may have taken the file for abandoned and removed it
  // before the lock came.
  struct stat st;
  return fstat(m_file.get(), &st) == 0 && st.st_nlink > 0;
}

// Whoever else may write the directory may have put another file under the
// new file's name.
bool DownloadTarget::nameStandsForFile() const {
  struct stat mine;
  struct stat named;
  return fstat(m_file.get(), &mine) == 0 &&
         fstatat(m_dir.get(), m_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         sameFile(mine, named);
}

// Removes the new file, unless its name now stands for another file.
void DownloadTarget::discard() {
  if (m_file.valid() && nameStandsForFile()) {
    unlinkat(m_dir.get(), m_name.c_str(), 0);
  }
  m_file.reset();
  m_output.reset();
}

// Removes the new files that earlier downloads into the same local path left
// when their host died. One pass over the directory.
void DownloadTarget::sweep() const {
  FileDescriptor listing(openat(m_dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing.valid()) {
    return;
  }
  const std::unique_ptr<DIR, DirCloser> dir(fdopendir(listing.get()));
  if (!dir) {
    return;
  }
  listing.release();
  while (const dirent* entry = readdir(dir.get())) {
    if (isNewFileName(entry->d_name, m_prefix) && m_name != entry->d_name) {
      removeIfAbandoned(m_dir.get(), entry->d_name);
    }
  }
}

bool DownloadTarget::keep() {
  if (!m_file.valid()) {
    return true;
  }
  AsRealUser realUser;
  if (!realUser.active()) {
    return false;
  }
  // Without the set-id bits, which writing into the old file would have cleared.
  if (m_replaces && fchmod(m_file.get(), m_old.st_mode & 0777) != 0) {
    return false;
  }
  if (!nameStandsForFile() ||
      renameat(m_dir.get(), m_name.c_str(), m_dir.get(), m_targetName.c_str()) != 0) {
    return false;
  }
  m_file.reset();
  m_output.reset();
  return true;
}

}  // namespace clirt
