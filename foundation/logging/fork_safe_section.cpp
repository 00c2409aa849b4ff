#include "foundation/logging/fork_safe_section.h"

#include <pthread.h>

namespace clirt {

namespace {

// Plain POSIX mutexes: they throw nothing inside a fork handler, and the
// thread that took them before a fork releases them in the child as well.
pthread_mutex_t sectionMutex = PTHREAD_MUTEX_INITIALIZER;
thread_local unsigned int sectionDepth = 0;
pthread_mutex_t timeMutex = PTHREAD_MUTEX_INITIALIZER;

void enterSection() {
  if (sectionDepth++ == 0) {
    pthread_mutex_lock(&sectionMutex);
  }
}

void leaveSection() {
  if (--sectionDepth == 0) {
    pthread_mutex_unlock(&sectionMutex);
  }
}

}  // namespace

ForkSafeSection::ForkSafeSection() { enterSection(); }

ForkSafeSection::~ForkSafeSection() { leaveSection(); }

void ForkSafeSection::holdForFork() {
  enterSection();
  pthread_mutex_lock(&timeMutex);
}

void ForkSafeSection::releaseAfterFork() {
  pthread_mutex_unlock(&timeMutex);
  leaveSection();
}

tm* forkSafeLocalTime(const time_t* secs, tm* local) {
  pthread_mutex_lock(&timeMutex);
  tm* result = localtime_r(secs, local);
  pthread_mutex_unlock(&timeMutex);
  return result;
}

}  // namespace clirt
