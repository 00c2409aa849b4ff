// Builds one log line without streams: a stack buffer that moves to the heap
// only for long lines, so an enabled line costs little more than its bytes.
#ifndef CLIRT_FOUNDATION_LOGGING_LOG_LINE_H
#define CLIRT_FOUNDATION_LOGGING_LOG_LINE_H

#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include <sys/types.h>

namespace clirt {

class LogLine {
 public:
  LogLine() = default;
  LogLine(const LogLine&) = delete;
  LogLine& operator=(const LogLine&) = delete;

  void append(const char* text, std::size_t len) {
    reserve(len);
    std::memcpy(m_data + m_size, text, len);
    m_size += len;
  }
  void append(const char* text) { append(text, std::strlen(text)); }
  void append(const std::string& text) { append(text.data(), text.size()); }
  void append(char c) {
    reserve(1);
    m_data[m_size++] = c;
  }
  void appendUnsigned(unsigned long long value);
  void appendSigned(long long value);
  // Appends fmt expanded by printf rules; false, with nothing appended, when
  // the expansion fails.
  bool appendFormat(const char* fmt, va_list args);
  void clear() { m_size = 0; }

  const char* data() const { return m_data; }
  // The bytes followed by a NUL, which size() does not count.
  const char* c_str() {
    reserve(1);
    m_data[m_size] = '\0';
    return m_data;
  }
  std::size_t size() const { return m_size; }

 private:
  void reserve(std::size_t extra) {
    if (m_size + extra > m_capacity) {
      grow(extra);
    }
  }
  void grow(std::size_t extra);

  static constexpr std::size_t kStackSize = 1024;
  char m_stack[kStackSize];
  char* m_data = m_stack;
  std::size_t m_size = 0;
  std::size_t m_capacity = kStackSize;
  std::unique_ptr<char[]> m_heap;
};

// The id of this process without a system call on every use; in the child
// of a fork it is the child's own.
pid_t processId();

// Every field of a line before its message: stamp, code, level text, module,
// place, the empty field, process and thread ids and the blank.
void appendLinePrefix(LogLine& line, unsigned long long logCode, const char* levelText,
                      const std::string& module, const char* where, unsigned int lineNo);

}  // namespace clirt

#endif  // CLIRT_FOUNDATION_LOGGING_LOG_LINE_H
