// File system calls with the rights of the user that curl runs as.
#ifndef CLIRT_TRANSFER_PROCESS_AS_REAL_USER_H
#define CLIRT_TRANSFER_PROCESS_AS_REAL_USER_H

#include <sys/types.h>

namespace clirt {

// For its lifetime the calling thread's file-system ids are the real user's
// and group's, so a set-user-id host looks at and changes files as its real
// user would. Linux keeps these ids per thread: the host's other threads are
// not touched. Nothing may log meanwhile, as a log file opened then would be
// opened as the real user.
//
// The kernel clears the process's dumpable flag and the thread's
// parent-death signal on every change of an id; both are as they were once
// the last switch of the process is undone. The ids restored are those
// found at the start, so the host's other threads must not change the
// process's ids meanwhile.
class AsRealUser {
 public:
  AsRealUser();
  ~AsRealUser();
  AsRealUser(const AsRealUser&) = delete;
  AsRealUser& operator=(const AsRealUser&) = delete;

  // False when the ids could not be switched: then no call may be made.
  bool active() const { return m_active; }

 private:
  bool m_switched;
  bool m_active = true;
  uid_t m_uid = 0;
  gid_t m_gid = 0;
  int m_deathSignal = 0;
};

}  // namespace clirt

#endif  // CLIRT_TRANSFER_PROCESS_AS_REAL_USER_H
