// In a forked child only: a private mount namespace whose root is a tmpfs
// that carries bind mounts of the machine's top-level directories and, in
// addition, the fixed wrapper directory /ZUR/cli/bin with the test's files.
// Files may also be bound over existing fixed paths (such as a program).
#ifndef CLIRT_TESTS_TRANSFER_SUPPORT_PRIVATE_ROOT_H
#define CLIRT_TESTS_TRANSFER_SUPPORT_PRIVATE_ROOT_H

#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "support/files.h"

namespace clirt_test {

struct RootFile {
  std::string path;     // absolute path as seen after the change of root
  std::string content;  // written into the private root
  mode_t mode;
};

// rootDir must be an empty directory that the caller removes afterwards.
// Returns the empty text on success, else what failed.
inline std::string enterPrivateRoot(const std::string& rootDir, const std::vector<RootFile>& files,
                                    bool remountProc = false) {
  if (unshare(CLONE_NEWNS) != 0) return "unshare failed";
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "rprivate failed";
  if (remountProc && mount("proc", "/proc", "proc", 0, nullptr) != 0) return "proc mount failed";
  if (mount("tmpfs", rootDir.c_str(), "tmpfs", 0, "mode=0755") != 0) return "tmpfs failed";
  DIR* top = opendir("/");
  if (top == nullptr) return "opendir / failed";
  while (const dirent* entry = readdir(top)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string src = "/" + name;
    const std::string dst = rootDir + "/" + name;
    struct stat st;
    if (lstat(src.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      char target[PATH_MAX];
      const ssize_t n = readlink(src.c_str(), target, sizeof target - 1);
      if (n > 0) {
        target[n] = '\0';
        symlink(target, dst.c_str());
      }
    } else if (S_ISDIR(st.st_mode)) {
      mkdir(dst.c_str(), st.st_mode & 07777);
      mount(src.c_str(), dst.c_str(), nullptr, MS_BIND | MS_REC, nullptr);
    }
  }
  closedir(top);
  for (const RootFile& file : files) {
    const std::string dst = rootDir + file.path;
    for (std::string::size_type pos = rootDir.size() + 1; pos != std::string::npos;) {
      pos = dst.find('/', pos + 1);
      if (pos != std::string::npos) mkdir(dst.substr(0, pos).c_str(), 0755);
    }
    struct stat st;
    if (stat(dst.c_str(), &st) == 0) {
      // An existing fixed path (inside a bound directory): bind over it.
      const std::string staged = rootDir + "/.staged-" + std::to_string(&file - files.data());
      if (!writeFile(staged, file.content, file.mode) ||
          mount(staged.c_str(), dst.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        return "bind over " + file.path + " failed";
      }
    } else if (!writeFile(dst, file.content, file.mode)) {
      return "write " + file.path + " failed";
    }
  }
  if (chroot(rootDir.c_str()) != 0 || chdir("/") != 0) return "chroot failed";
  return "";
}

}  // namespace clirt_test

#endif  // CLIRT_TESTS_TRANSFER_SUPPORT_PRIVATE_ROOT_H
