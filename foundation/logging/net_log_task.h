// Worker of the network log device: its own reactor, connector, line queue
// and the list of pending lines. Only the worker thread touches the socket,
// the timers and the pending lines; logging threads only append to the line
// queue.
#ifndef CLIRT_FOUNDATION_LOGGING_NET_LOG_TASK_H
#define CLIRT_FOUNDATION_LOGGING_NET_LOG_TASK_H

#include <clirt/net_debug_dev.h>

#include "foundation/logging/library_thread.h"
#include "foundation/logging/log_server_socket.h"
#include "foundation/logging/net_line_queue.h"

#include <ace/Connector.h>
#include <ace/INET_Addr.h>
#include <ace/Reactor.h>
#include <ace/Reactor_Notification_Strategy.h>
#include <ace/SOCK_Connector.h>
#include <ace/SOCK_Stream.h>
#include <ace/Svc_Handler.h>
#include <ace/Synch_Traits.h>

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>

class CZURConfig;

class CZURNetDebugDev::CLogNetTask : public ACE_Svc_Handler<ACE_SOCK_Stream, ACE_MT_SYNCH> {
 public:
  typedef ACE_Svc_Handler<ACE_SOCK_Stream, ACE_MT_SYNCH> Base;

  // Fires every second and hands the pending lines to the task.
  class CLogTransmitTimer : public ACE_Event_Handler {
   public:
    explicit CLogTransmitTimer(CLogNetTask* task) : m_task(task) {}
    ~CLogTransmitTimer() override;
    int handle_timeout(const ACE_Time_Value& now, const void* act) override;

   private:
    CLogNetTask* m_task;
  };

  CLogNetTask();
  ~CLogNetTask() override;
  CLogNetTask(const CLogNetTask&) = delete;
  CLogNetTask& operator=(const CLogNetTask&) = delete;

  int handle_output(int) override;
  int handle_timeout(const ACE_Time_Value& now, const void* act) override;
  // Closes and unregisters the socket. Never deletes the task: the device owns it.
  int handle_close(ACE_HANDLE handle = ACE_INVALID_HANDLE,
                   ACE_Reactor_Mask mask = ACE_Event_Handler::ALL_EVENTS_MASK) override;
  int svc() override;
  // Runs svc on a thread of the library's own; false when it could not start.
  bool startWorker();
  // Waits for the worker to leave svc and end.
  void joinWorker() { m_worker.join(); }

  void readConfig(CZURConfig& cfg);
  int connect();
  void reconnect(const ACE_Time_Value& delay);
  // Appends one line to the pending lines, dropping the oldest of 1000.
  void saveLogMsg(const char* data, size_t len);
  // Sends every pending line when connected; they stay pending on failure.
  void sendLogMsg();
  int sendLogMsg(const char* data, size_t len);
  void startTransmitTimer();
  int stopTransmitTimer();

  void setServer(const std::string& server) { m_server = server; }
  const std::string& server() const { return m_server; }
  // False in the child of a fork: the worker is the parent's.
  bool inThisProcess() const;

  // Logging thread: queues one line without waiting; handled is what the
  // device's output gives for it.
  clirt::NetLineQueue::Push enqueueLine(const char* data, unsigned long len, int& handled);
  const std::shared_ptr<clirt::NetLineQueue>& lineQueue() const { return m_lines; }
  // Any thread: ends the event loop; the worker then leaves svc.
  void shutdownLoop();
  unsigned long long dropped() const { return m_lines->dropped(); }

 private:
  void closeConnection();

  ACE_Reactor_Notification_Strategy m_notifier;  // makes the worker call handle_output
  long m_reconnectTimer;
  long m_transmitTimer;
  ACE_Reactor m_reactor;
  ACE_Connector<CZURNetDebugDev::CLogNetTask, ACE_SOCK_Connector> m_connector;
  std::string m_server;  // LOG_SERVER_IP as configured, resolved by each connect
  ACE_INET_Addr m_serverAddr;
  clirt::NetLines m_saved;  // pending lines, oldest first
  // "drop log msg!" is written at most once a second: a logging flood while
  // the server is away would otherwise write one for every line.
  std::chrono::steady_clock::time_point m_nextDropNote{};

  // Lines the worker has taken from m_lines and not yet made pending.
  clirt::NetLines m_taken;
  // Allocated on its own: the handler's class-wide operator new would not
  // give the queue its cache-line alignment. Shared with the callers waiting
  // for room, which may outlive the task.
  const std::shared_ptr<clirt::NetLineQueue> m_lines;
  const pid_t m_owner;              // the process that started the worker
  clirt::LogServerSocket m_socket;  // what a child of a fork closes
  clirt::LibraryThread m_worker;
};

#endif  // CLIRT_FOUNDATION_LOGGING_NET_LOG_TASK_H
