#include "transfer/process/as_real_user.h"

#include <pthread.h>
#include <sys/fsuid.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace clirt {

namespace {

// The dumpable flag belongs to the process, and every thread's switch
// clears it: the first switch of overlapping ones saves it, the last one
// undone puts it back.
pthread_mutex_t g_dumpableLock = PTHREAD_MUTEX_INITIALIZER;
int g_switches = 0;
int g_savedDumpable = 0;

void noteSwitch() {
  pthread_mutex_lock(&g_dumpableLock);
  if (g_switches++ == 0) {
    g_savedDumpable = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
  }
  pthread_mutex_unlock(&g_dumpableLock);
}

void noteSwitchUndone() {
  pthread_mutex_lock(&g_dumpableLock);
  // Only 0 and 1 can be set; any other value comes back by itself, from
  // the system's setting for processes whose ids changed.
  if (--g_switches == 0 && (g_savedDumpable == 0 || g_savedDumpable == 1)) {
    prctl(PR_SET_DUMPABLE, g_savedDumpable, 0, 0, 0);
  }
  pthread_mutex_unlock(&g_dumpableLock);
}

}  // namespace

AsRealUser::AsRealUser() : m_switched(geteuid() != getuid() || getegid() != getgid()) {
  if (!m_switched) {
    return;
  }
  prctl(PR_GET_PDEATHSIG, &m_deathSignal, 0, 0, 0);
  noteSwitch();
  m_gid = static_cast<gid_t>(setfsgid(getgid()));
  m_uid = static_cast<uid_t>(setfsuid(getuid()));
  // Each call answers with the id before it: asking with an invalid id shows
  // the id that holds now.
  m_active = static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))) == getuid() &&
             static_cast<gid_t>(setfsgid(static_cast<gid_t>(-1))) == getgid();
}

AsRealUser::~AsRealUser() {
  if (!m_switched) {
    return;
  }
  setfsuid(m_uid);
  setfsgid(m_gid);
  prctl(PR_SET_PDEATHSIG, m_deathSignal, 0, 0, 0);
  noteSwitchUndone();
}

}  // namespace clirt
