#include "transfer/process/as_real_user.h"

#include <sys/fsuid.h>
#include <unistd.h>

namespace clirt {

AsRealUser::AsRealUser() : m_switched(geteuid() != getuid() || getegid() != getgid()) {
  if (!m_switched) {
    return;
  }
  m_gid = static_cast<gid_t>(setfsgid(getgid()));
  m_uid = static_cast<uid_t>(setfsuid(getuid()));
  // Each call answers with the id before it: asking with an invalid id shows
  // the id that holds now.
  m_active = static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))) == getuid() &&
             static_cast<gid_t>(setfsgid(static_cast<gid_t>(-1))) == getgid();
}

AsRealUser::~AsRealUser() {
  if (m_switched) {
    setfsuid(m_uid);
    setfsgid(m_gid);
  }
}

}  // namespace clirt
