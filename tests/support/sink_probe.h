// A look inside the process's log sink for tests and benchmarks: the device
// it holds, its level and its lock. The sink names this struct its friend.
#ifndef CLIRT_TESTS_SUPPORT_SINK_PROBE_H
#define CLIRT_TESTS_SUPPORT_SINK_PROBE_H

#include <clirt/debug_out.h>

#include <ace/Guard_T.h>

struct CZURDebugOutProbe {
  static CZURDebugDev* device(CZURDebugOut& sink) {
    ACE_Guard<ACE_Recursive_Thread_Mutex> guard(sink.m_lock);
    return sink.m_dev;
  }
  static int deviceType(CZURDebugOut& sink) {
    ACE_Guard<ACE_Recursive_Thread_Mutex> guard(sink.m_lock);
    return sink.m_dev == nullptr ? -1 : sink.m_dev->type();
  }
  // Replaces the device without stop/start, as a test fixture.
  static void install(CZURDebugOut& sink, CZURDebugDev* dev) {
    ACE_Guard<ACE_Recursive_Thread_Mutex> guard(sink.m_lock);
    delete sink.m_dev;
    sink.m_dev = dev;
  }
  static void setLevel(CZURDebugOut& sink, int level) { sink.m_level.store(level); }
  static bool initialized(CZURDebugOut& sink) {
    ACE_Guard<ACE_Recursive_Thread_Mutex> guard(sink.m_lock);
    return sink.m_initialized;
  }
  static ACE_Recursive_Thread_Mutex& lock(CZURDebugOut& sink) { return sink.m_lock; }
};

#endif  // CLIRT_TESTS_SUPPORT_SINK_PROBE_H
