// Runs the log sink's configuration re-read on a thread of its own whenever
// the process receives SIGUSR2.
//
// Two roads lead to that thread. When some thread of the process has SIGUSR2
// unblocked, the kernel runs the handler registered with ACE on that thread;
// the handler only writes one byte to a pipe, which is async-signal-safe.
// When the host has blocked SIGUSR2 in every thread, the signal stays pending
// and the reload thread takes it from a signalfd. Either way the re-read runs
// as ordinary code, never inside a signal handler.
#ifndef CLIRT_FOUNDATION_LOGGING_LOG_RELOADER_H
#define CLIRT_FOUNDATION_LOGGING_LOG_RELOADER_H

#include "foundation/system/file_descriptor.h"

#include <ace/Event_Handler.h>
#include <ace/Signal.h>

#include <atomic>
#include <functional>
#include <thread>

namespace clirt {

// Name of the reload thread as ps and top show it.
constexpr const char* kLogReloadThreadName = "clirt-logreload";

class LogReloader {
 public:
  explicit LogReloader(std::function<void()> reload);
  // Unregisters the signal handler, stops the thread and waits for it; no
  // signal reaches the reload function afterwards.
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

 private:
  void run();
  bool openChannels();
  void unregister();
  void stopThread();

  std::function<void()> m_reload;
  FileDescriptor m_wakeRead;
  FileDescriptor m_wakeWrite;
  FileDescriptor m_signalFd;
  std::atomic<bool> m_stopping{false};
  std::thread m_thread;
  bool m_registered = false;
  ACE_Sig_Action m_previous;
};

}  // namespace clirt

#endif  // CLIRT_FOUNDATION_LOGGING_LOG_RELOADER_H
