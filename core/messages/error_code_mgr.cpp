// The error-text store, loaded from error-text XML files.
#include <clirt/debug_kit.h>
#include <clirt/error_code_mgr.h>

#include "core/messages/format_args.h"
#include "foundation/system/file_descriptor.h"

#include <sys/stat.h>
#include <tinyxml2.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

const char kUseFileWhere[] = "bool CErrorCodeMgr::useFile(const string&)";
const char kParseWhere[] = "bool CErrorCodeMgr::parseErrorNode(tinyxml2::XMLElement*)";

// Log line numbers that hosts grep for: fixed, never the source line.
namespace fixed_line {
// useFile
constexpr unsigned int kLoadFailed = 316;
constexpr unsigned int kNoRoot = 324;
constexpr unsigned int kBadRoot = 331;
constexpr unsigned int kNoErrors = 339;
// parseErrorNode
constexpr unsigned int kNullNode = 370;
constexpr unsigned int kNoId = 376;
constexpr unsigned int kNoReason = 384;
constexpr unsigned int kNoSuggestions = 392;
constexpr unsigned int kNoSuggestion = 399;
constexpr unsigned int kNoDescription = 405;
}  // namespace fixed_line

// Built once: loading opens this trace for every error element.
const std::string kParseTrace = "parseErrorNode";
const std::string kArgsTrace = "getStringWithArgs";

// Both pointers must be non-null, which parseErrorNode checks first. Only the exact texts "None."
// and "none." drop the suggestion: "Disk full" with "None." gives "Error: Disk full", while "None"
// without the dot still adds a second line.
std::string composeErrorText(const char* reason, const char* suggestion) {
  std::string text = "Error: ";
  text += reason;
  if (std::strcmp(suggestion, "None.") != 0 && std::strcmp(suggestion, "none.") != 0) {
    text += "\nSuggestion: ";
    text += suggestion;
  }
  return text;
}

// Error-text files hold a few thousand texts: the bound leaves room many
// times over, and the parse holds a few times the file in memory.
constexpr size_t kMaxErrorFileBytes = 8 * 1024 * 1024;

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

// A stream whose every read fails: loading it makes the XML library report a
// file that cannot be read, in its own words.
FILE* unreadableStream() {
  cookie_io_functions_t io = {};
  io.read = [](void*, char*, size_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  return fopencookie(nullptr, "r", io);
}

// The open failed as it does for a path that is missing or not permitted:
// the XML library meets the same when it tries the path itself.
bool plainOpenFailure(int error) { return error == ENOENT || error == ENOTDIR || error == EACCES; }

// The whole text of a regular file of at most kMaxErrorFileBytes; false for
// anything else (a FIFO, a device, a larger file), which is never waited on
// nor read without end.
bool readErrorFile(const clirt::FileDescriptor& fd, std::string& text) {
  struct stat st;
  return fd.valid() && ::fstat(fd.get(), &st) == 0 &&
         st.st_size <= static_cast<off_t>(kMaxErrorFileBytes) &&
         clirt::readToEnd(fd.get(), kMaxErrorFileBytes, text);
}

// Loads path as the library would. A file that will not open is handed to
// the library by name, which then reports the failure in its own words; one
// that is not read is reported as a file the library could not read.
tinyxml2::XMLError loadDocument(tinyxml2::XMLDocument& doc, const std::string& path) {
  std::string text;
  {
    const clirt::FileDescriptor fd = clirt::openRegularFile(path.c_str());
    if (!fd.valid() && plainOpenFailure(errno)) {
      return doc.LoadFile(path.c_str());
    }
    if (readErrorFile(fd, text)) {
      return doc.Parse(text.data(), text.size());
    }
  }
  const std::unique_ptr<FILE, FileCloser> refused(unreadableStream());
  return refused ? doc.LoadFile(refused.get()) : doc.Parse("", 0);
}

}  // namespace

bool CErrorCodeMgr::useFile(const std::string& path) {
  CZURDebugKitGuard guard(3, "useFile");
  tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  if (loadDocument(doc, path) != tinyxml2::XML_SUCCESS) {
    const char* reason = doc.ErrorStr();
    const std::string message =
        "open config file(" + path + ") failed.\n" + (reason != nullptr ? reason : "");
    guard.error(0, kUseFileWhere, fixed_line::kLoadFailed, "%s", message.c_str());
    return false;
  }
  tinyxml2::XMLElement* root = doc.FirstChildElement();
  if (root == nullptr) {
    guard.error(0, kUseFileWhere, fixed_line::kNoRoot, "parse root element failed!");
    return false;
  }
  const char* rootName = root->Value();
  if (rootName == nullptr || std::strcmp(rootName, "root") != 0) {
    const std::string message = std::string("root element(") + (rootName ? rootName : "") +
                                " ) is invalid, should be (root).";
    guard.error(0, kUseFileWhere, fixed_line::kBadRoot, "%s", message.c_str());
    return false;
  }
  tinyxml2::XMLElement* errors = root->FirstChildElement("errors");
  if (errors == nullptr) {
    guard.error(0, kUseFileWhere, fixed_line::kNoErrors, "parse errors element failed!");
    return false;
  }
  // After the first "error", every sibling counts, whatever its name.
  for (tinyxml2::XMLElement* node = errors->FirstChildElement("error"); node != nullptr;
       node = node->NextSiblingElement()) {
    if (!parseErrorNode(node)) {
      return false;
    }
  }
  return true;
}

bool CErrorCodeMgr::parseErrorNode(tinyxml2::XMLElement* node) {
  CZURDebugKitGuard guard(1, kParseTrace);
  if (node == nullptr) {
    guard.error(0, kParseWhere, fixed_line::kNullNode, "errorNode is null!");
    return false;
  }
  const char* id = node->Attribute("id");
  if (id == nullptr) {
    guard.error(0, kParseWhere, fixed_line::kNoId, "error code id is null!");
    return false;
  }
  const int code = static_cast<int>(std::strtol(id, nullptr, 10));
  tinyxml2::XMLElement* reason = node->FirstChildElement("reason");
  if (reason == nullptr) {
    guard.error(0, kParseWhere, fixed_line::kNoReason, "get error code reason failed!");
    return false;
  }
  const char* reasonText = reason->Attribute("description");
  tinyxml2::XMLElement* suggestions = node->FirstChildElement("suggestions");
  if (suggestions == nullptr) {
    guard.error(0, kParseWhere, fixed_line::kNoSuggestions, "get error code suggestions failed!");
    return false;
  }
  tinyxml2::XMLElement* suggestion = suggestions->FirstChildElement("suggestion");
  if (suggestion == nullptr) {
    guard.error(0, kParseWhere, fixed_line::kNoSuggestion, "get error code suggestion failed!");
    return false;
  }
  const char* suggestionText = suggestion->Attribute("description");
  if (suggestionText == nullptr) {
    guard.error(0, kParseWhere, fixed_line::kNoDescription, "get error code description failed!");
    return false;
  }
  if (reasonText == nullptr) {
    return false;  // a missing reason text stops the load without a line
  }
  m_errMap[code] = composeErrorText(reasonText, suggestionText);
  return true;
}

// Uses find, not [], so asking for an unknown code adds no entry; the answer is then empty.
std::string CErrorCodeMgr::getString(int code) {
  auto it = m_errMap.find(code);
  return it == m_errMap.end() ? std::string() : it->second;
}

// Reason and suggestion form one text, so a "%s" in the reason takes its argument before one in
// the suggestion. An unknown code has an empty text, and the arguments alone come out: "a" and "b"
// give ",a,b.".
std::string CErrorCodeMgr::getStringWithArgs(int code, const CMessageArgs& args) {
  CZURDebugKitGuard guard(1, kArgsTrace);
  return clirt::formatWithArgs(getString(code), args);
}

std::string CErrorCodeMgr::getStringWithArgs(int code, const CMessageArgs& args,
                                             const std::string& extra) {
  CZURDebugKitGuard guard(1, kArgsTrace);
  std::string result = clirt::formatWithArgs(getString(code), args);
  // Runs after the expansion, so a "#" brought in by an argument can be the one replaced. With
  // extra "V7", "Volume #001 lost" becomes "Volume V7 lost".
  clirt::fillHashSlot(result, extra);
  return result;
}
