// Small helpers shared by the line-oriented text stores.
#ifndef CLIRT_CORE_MESSAGES_TEXT_LINES_H
#define CLIRT_CORE_MESSAGES_TEXT_LINES_H

#include <clirt/debug_kit.h>

#include <fstream>
#include <string>

namespace clirt {

// Opens path for reading as text, close-on-exec, so that a program started
// by another thread meanwhile does not inherit the file.
void openTextFile(std::ifstream& file, const std::string& path);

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
