// Worker of the network log device: its own reactor, connector, queue and
// the list of pending lines. Only the worker thread touches the socket, the
// timers and the pending lines; logging threads only enqueue.
#ifndef CLIRT_FOUNDATION_LOGGING_NET_LOG_TASK_H
#define CLIRT_FOUNDATION_LOGGING_NET_LOG_TASK_H

#include <clirt/net_debug_dev.h>

#include <ace/Connector.h>
#include <ace/INET_Addr.h>
#include <ace/Message_Block.h>
#include <ace/Reactor.h>
#include <ace/Reactor_Notification_Strategy.h>
#include <ace/SOCK_Connector.h>
#include <ace/SOCK_Stream.h>
#include <ace/Svc_Handler.h>
#include <ace/Synch_Traits.h>

#include <atomic>
#include <chrono>
#include <list>
#include <string>

class CZURConfig;

// Wakes the worker for enqueued lines only once the queue holds half its mark,
// and keeps at most one wake-up outstanding: the worker drains the whole queue
// on each one and again before every transmission, so a wake-up per line would
// only cost the logging thread a system call each.
class CLogQueueNotifier : public ACE_Reactor_Notification_Strategy {
 public:
  CLogQueueNotifier(ACE_Reactor* reactor, ACE_Event_Handler* handler, ACE_Reactor_Mask mask);
  int notify() override;
  void watch(ACE_Message_Queue<ACE_MT_SYNCH>* queue) { m_queue = queue; }
  // Called by the worker before it drains the queue.
  void rearm() { m_pending.store(false); }

 private:
  ACE_Message_Queue<ACE_MT_SYNCH>* m_queue = nullptr;
  std::atomic<bool> m_pending{false};
};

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

  void readConfig(CZURConfig& cfg);
  int connect();
  void reconnect(const ACE_Time_Value& delay);
  void saveLogMsg(ACE_Message_Block* block);
  void sendLogMsg();
  int sendLogMsg(ACE_Message_Block* block);
  void startTransmitTimer();
  int stopTransmitTimer();

  // Logging thread: queues one line, waiting at most one second for space.
  int enqueueLine(const char* data, unsigned long len);
  // Any thread: ends the event loop; the worker then leaves svc.
  void shutdownLoop();
  unsigned long long dropped() const { return m_dropped.load(); }

 private:
  void closeConnection();
  void releaseSaved();

  CLogQueueNotifier m_notifier;
  long m_reconnectTimer;
  long m_transmitTimer;
  ACE_Reactor m_reactor;
  ACE_Connector<CZURNetDebugDev::CLogNetTask, ACE_SOCK_Connector> m_connector;
  std::string m_server;  // LOG_SERVER_IP as configured, resolved by each connect
  ACE_INET_Addr m_serverAddr;
  std::list<ACE_Message_Block*> m_saved;
  // "drop log msg!" is written at most once a second: a logging flood while
  // the server is away would otherwise write one for every line.
  std::chrono::steady_clock::time_point m_nextDropNote{};

  // Set once a logging call gave up waiting for queue space; until the worker
  // drains the queue again further lines are dropped without waiting, so no
  // call (even one queued behind the sink's lock) waits much over a second.
  std::atomic<bool> m_congested{false};
  std::atomic<unsigned long long> m_dropped{0};
};

#endif  // CLIRT_FOUNDATION_LOGGING_NET_LOG_TASK_H
