// Small helpers shared by the line-oriented text stores.
#ifndef CLIRT_CORE_MESSAGES_TEXT_LINES_H
#define CLIRT_CORE_MESSAGES_TEXT_LINES_H

#include <clirt/debug_kit.h>

#include <cstddef>
#include <fstream>
#include <istream>
#include <string>

namespace clirt {

// How much of its file a text store reads.
struct TextFileBounds {
  size_t fileBytes;  // the file at its open, and all bytes read from it
  size_t lineBytes;  // one line, its "\n" not counted
};

// Opens path for reading as text, close-on-exec, so that a program started
// by another thread meanwhile does not inherit the file. Only a regular file
// of at most maxBytes opens: for anything else (a FIFO, a device, a larger
// file) file is left failed, as for a missing one, and the open never waits.
void openTextFile(std::ifstream& file, const std::string& path, size_t maxBytes);

// Reads lines as std::getline does, within bounds: a line longer than
// bounds.lineBytes, or one that would take the bytes read past
// bounds.fileBytes, is a failed read and ends the reading.
class BoundedLineReader {
 public:
  BoundedLineReader(std::istream& in, const TextFileBounds& bounds) : m_in(in), m_bounds(bounds) {}

  // The next line, without its "\n"; false at the end of the file, on a
  // read error and at a bound (the stream is then failed).
  bool next(std::string& line);

 private:
  std::istream& m_in;
  TextFileBounds m_bounds;
  size_t m_read = 0;
};

// A copy of text without blanks, tabs, carriage returns and newlines at
// either end; a NUL byte ends the text.
std::string trimLineBytes(const std::string& text);

// Pauses between two attempts to open a text file.
void sleepOneSecond();

// Ends the guard's trace as failed and logs message at warn level on the
// guard's module.
void warnThroughGuard(CZURDebugKitGuard& guard, unsigned long long logCode, const char* where,
                      unsigned int line, const std::string& message);

}  // namespace clirt

#endif  // CLIRT_CORE_MESSAGES_TEXT_LINES_H
