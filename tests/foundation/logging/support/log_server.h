// A TCP log server on 127.0.0.1 for the network device's tests: accepts one
// connection after the other and records what each one received.
#ifndef CLIRT_TESTS_LOG_SERVER_H
#define CLIRT_TESTS_LOG_SERVER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace clirt_test {

class LogServer {
 public:
  // Listens on the given port (0: a free one). backlog 0 with accepting off
  // gives a server whose accept queue is easy to fill.
  explicit LogServer(unsigned short port = 0, bool accepting = true, int backlog = 16) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    m_ok = ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
           ::listen(m_listen, backlog) == 0;
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    if (accepting) {
      m_thread = std::thread([this] { run(); });
    }
  }
  ~LogServer() { stop(); }

  bool ok() const { return m_ok; }
  unsigned short port() const { return m_port; }
  std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }

  // Closes the listener and every connection.
  void stop() {
    m_stop = true;
    if (m_thread.joinable()) {
      m_thread.join();
    }
    if (m_listen >= 0) {
      ::close(m_listen);
      m_listen = -1;
    }
  }

  // Resets the current connection (RST, not an orderly close).
  void resetCurrent() { m_reset = true; }

  // Keeps only the first bytes of each connection, for clients that send
  // flat out; the rest is read and thrown away.
  void keepAtMost(size_t bytes) { m_keep = bytes; }

  // Everything received, per connection.
  std::vector<std::string> connections() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_data;
  }

  // Waits until pred(connections()) holds or the timeout passes.
  bool waitFor(const std::function<bool(const std::vector<std::string>&)>& pred,
               std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return pred(m_data); });
  }

 private:
  void run() {
    int conn = -1;
    while (!m_stop) {
      pollfd pfd[2] = {{m_listen, POLLIN, 0}, {conn, POLLIN, 0}};
      if (::poll(pfd, conn >= 0 ? 2 : 1, 20) <= 0) {
        continue;
      }
      if (pfd[0].revents & POLLIN) {
        const int fresh = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fresh >= 0) {
          if (conn >= 0) {
            ::close(conn);
          }
          conn = fresh;
          std::lock_guard<std::mutex> lock(m_mutex);
          m_data.emplace_back();
          m_changed.notify_all();
        }
      }
      if (conn >= 0 && (pfd[1].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buf[65536];
        const ssize_t n = ::read(conn, buf, sizeof buf);
        if (n <= 0) {
          ::close(conn);
          conn = -1;
        } else {
          std::lock_guard<std::mutex> lock(m_mutex);
          std::string& kept = m_data.back();
          const size_t room = kept.size() < m_keep ? m_keep - kept.size() : 0;
          kept.append(buf, std::min(room, static_cast<size_t>(n)));
          m_changed.notify_all();
        }
      }
      if (conn >= 0 && m_reset.exchange(false)) {
        linger hard{1, 0};
        ::setsockopt(conn, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(conn);
        conn = -1;
      }
    }
    if (conn >= 0) {
      ::close(conn);
    }
  }

  int m_listen = -1;
  bool m_ok = false;
  unsigned short m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_reset{false};
  std::atomic<size_t> m_keep{SIZE_MAX};
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_data;
};

// Splits received text into its lines (without the newlines).
inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    out.push_back(text.substr(start, nl - start));
  }
  return out;
}

}  // namespace clirt_test

#endif  // CLIRT_TESTS_LOG_SERVER_H
