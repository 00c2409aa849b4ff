// Runs the log sink's configuration re-read on a thread of its own whenever
// the process receives SIGUSR2.
//
// Two roads lead to that thread. When some thread of the process has SIGUSR2
// unblocked, the kernel runs the handler registered with ACE on that thread;
// the handler only writes one byte to a pipe, which is async-signal-safe.
// When the host has blocked SIGUSR2 in every thread, the signal stays pending
// and the reload thread takes it from a signalfd. Either way the re-read runs
// as ordinary code, never inside a signal handler.
//
// The child of a fork has neither the thread nor, after forgetParent, the
// parent's channel: its signals reach nothing until restartInChild gives it
// a thread and channel of its own, and nothing it does reaches the parent.
#ifndef CLIRT_FOUNDATION_LOGGING_LOG_RELOADER_H
#define CLIRT_FOUNDATION_LOGGING_LOG_RELOADER_H

#include "foundation/logging/library_thread.h"
#include "foundation/system/file_descriptor.h"

#include <ace/Event_Handler.h>
#include <ace/Signal.h>

#include <sys/types.h>

#include <atomic>
#include <functional>

namespace clirt {

// Name of the reload thread as ps and top show it.
constexpr const char* kLogReloadThreadName = "clirt-logreload";

class LogReloader {
 public:
  explicit LogReloader(std::function<void()> reload);
  // Unregisters the signal handler, stops the thread and waits for it; no
  // signal reaches the reload function afterwards. In the child of a fork
  // it leaves the parent's thread and channel alone.
  ~LogReloader();
  LogReloader(const LogReloader&) = delete;
  LogReloader& operator=(const LogReloader&) = delete;

  // Starts the reload thread and registers handler for SIGUSR2 with the
  // process-wide reactor. False when the thread could not be set up; then
  // nothing is registered.
  bool start(ACE_Event_Handler* handler);

  // Wakes the running reload thread, if there is one. Async-signal-safe:
  // this is all the signal handler does.
  static void notifyFromSignal();

  // False in the child of a fork until restartInChild has run there.
  bool inThisProcess() const;
  // In the child of a fork: a reload thread and channel of the child's own;
  // a signal that came before is served at once. The registration with the
  // reactor is inherited. False when they could not be set up.
  bool restartInChild();
  // In the child of a fork, before anything else runs: stops signals from
  // writing into the parent's channel. Async-signal-safe.
  static void forgetParent();

 private:
  static void runThread(void* self);
  void run();
  bool openChannels();
  bool startThread();
  void unregister();
  void stopThread();

  std::function<void()> m_reload;
  FileDescriptor m_wakeRead;
  FileDescriptor m_wakeWrite;
  FileDescriptor m_signalFd;
  std::atomic<bool> m_stopping{false};
  LibraryThread m_thread;
  pid_t m_owner = 0;  // the process whose thread m_thread names
  bool m_registered = false;
  ACE_Sig_Action m_previous;
};

}  // namespace clirt

#endif  // CLIRT_FOUNDATION_LOGGING_LOG_RELOADER_H
