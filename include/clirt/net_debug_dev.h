// Log output device that streams every line to a TCP log server.
//
// The logging thread only copies the line into a queue; a worker thread of the
// device's own keeps the connection, sends the pending lines once a second and
// reconnects every five seconds while the server is unreachable. At most 1000
// lines wait; beyond that the oldest is dropped. The server address comes from
// LOG_SERVER_IP ("127.0.0.1:19019" when the key is missing); a host name there
// is looked up by the worker at each connection attempt, never by start.
#ifndef CLIRT_NET_DEBUG_DEV_H
#define CLIRT_NET_DEBUG_DEV_H

#include <clirt/debug_out.h>

#pragma GCC visibility push(default)

class CZURNetDebugDev : public CZURDebugDev {
 public:
  class __attribute__((visibility("hidden"))) CLogNetTask;  // internal

  CZURNetDebugDev();
  ~CZURNetDebugDev() override;
  CZURNetDebugDev(const CZURNetDebugDev&) = delete;
  CZURNetDebugDev& operator=(const CZURNetDebugDev&) = delete;

  // Queues one line; waits at most one second for queue space, after which
  // the line is dropped (and counted) and 0 is returned. In the child of a
  // fork the first line starts a worker of the child's own.
  int output(const char* data, unsigned long len, EDebugLevel level) override;
  int type() override { return DBG_DEV_NET; }
  // Starts the worker (nothing when one runs already).
  void start(const std::string& baseDir, CZURConfig& cfg) override;
  // Ends the worker; lines not yet sent are lost. In the child of a fork it
  // leaves the parent's worker alone.
  void stop() override;

  // Lines dropped because the queue stayed full, since the last start.
  unsigned long long droppedLines() const;

 private:
  // The sink waits for queue space itself, without holding its lock.
  friend class CZURDebugOut;

  void run(CZURConfig* cfg, const std::string* server);
  void abandonTask();
  void restartInChild();
  // Queues one line without waiting; the queue when it had no room for it.
  std::shared_ptr<clirt::NetLineQueue> offerLine(const char* data, unsigned long len, int& handled);

  CLogNetTask* m_task;
};

#pragma GCC visibility pop

#endif  // CLIRT_NET_DEBUG_DEV_H
