#include "transfer/process/download_target.h"

#include "transfer/process/as_real_user.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace clirt {

namespace {

// The new file's name is "." + the target's name (cut so that the whole
// stays within NAME_MAX) + "." + random letters and digits.
constexpr size_t kNameKept = 200;
constexpr size_t kRandomChars = 12;
constexpr int kCreateAttempts = 16;

// Empty when the system gives no random bytes.
std::string randomChars() {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kRandomChars];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    return "";
  }
  std::string text;
  for (unsigned char b : bytes) {
    text += kChars[b % (sizeof kChars - 1)];
  }
  return text;
}

// What a symbolic link finally names; empty when that cannot be found.
std::string resolved(const std::string& link) {
  std::unique_ptr<char, decltype(&free)> path(realpath(link.c_str(), nullptr), &free);
  return path ? std::string(path.get()) : std::string();
}

}  // namespace

DownloadTarget::DownloadTarget(const std::string& local) : m_path(local) {
  AsRealUser realUser;
  if (!realUser.active()) {
    return;
  }
  struct stat st;
  std::string target = local;
  if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    target = resolved(local);
  }
  if (target.empty() || !create(target)) {
    m_file.reset();
    m_dir.reset();
    m_path = local;
  }
}

DownloadTarget::~DownloadTarget() {
  if (m_file.valid()) {
    AsRealUser realUser;
    if (realUser.active()) {
      unlinkat(m_dir.get(), m_name.c_str(), 0);
    }
  }
}

bool DownloadTarget::create(const std::string& target) {
  m_replaces = lstat(target.c_str(), &m_old) == 0;
  if (!m_replaces && errno != ENOENT) {
    return false;
  }
  // A file the real user may not write stays one curl cannot write either.
  if (m_replaces && (!S_ISREG(m_old.st_mode) || access(target.c_str(), W_OK) != 0)) {
    return false;
  }
  const std::string::size_type slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash ? slash : 1);
  const std::string prefix = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  m_targetName = slash == std::string::npos ? target : target.substr(slash + 1);
  if (m_targetName.empty() || m_targetName == "." || m_targetName == "..") {
    return false;
  }
  m_dir.reset(open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!m_dir.valid()) {
    return false;
  }
  // The old file's bits come only once the download is whole; until then
  // the new file is the real user's alone. A new target gets what curl would
  // have created (the umask and the directory's default ACL apply).
  const mode_t mode = m_replaces ? 0600 : 0666;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const std::string suffix = randomChars();
    if (suffix.empty()) {
      return false;
    }
    m_name = "." + m_targetName.substr(0, kNameKept) + "." + suffix;
    m_file.reset(openat(m_dir.get(), m_name.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (m_file.valid()) {
      m_path = prefix + m_name;
      return true;
    }
    if (errno != EEXIST) {
      return false;
    }
  }
  return false;
}

bool DownloadTarget::keep() {
  if (!m_file.valid()) {
    return true;
  }
  AsRealUser realUser;
  if (!realUser.active()) {
    return false;
  }
  if (m_replaces) {
    // Only a privileged user gives a file away; a member of the old file's
    // group still keeps that group.
    if (fchown(m_file.get(), m_old.st_uid, m_old.st_gid) != 0 &&
        fchown(m_file.get(), static_cast<uid_t>(-1), m_old.st_gid) != 0) {
      // The new file stays the real user's, in the real user's group.
    }
    // Without the set-id bits, which writing into the old file would have cleared.
    if (fchmod(m_file.get(), m_old.st_mode & 0777) != 0) {
      return false;
    }
  }
  if (renameat(m_dir.get(), m_name.c_str(), m_dir.get(), m_targetName.c_str()) != 0) {
    return false;
  }
  m_file.reset();
  return true;
}

}  // namespace clirt
