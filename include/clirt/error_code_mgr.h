// The error-text store: error code to the user's error text, loaded from one
// or more error-text XML files. Files merge; a code read later replaces the
// text read earlier. Each text is "Error: " + reason, then
// "\nSuggestion: " + suggestion unless the suggestion is "None." or "none.".
//
// Layout of a file:
//   <root><errors>
//     <error id="12">
//       <reason description="..."/>
//       <suggestions><suggestion description="..."/></suggestions>
//     </error>
//   </errors></root>
#ifndef CLIRT_ERROR_CODE_MGR_H
#define CLIRT_ERROR_CODE_MGR_H

#include <clirt/message_args.h>

#include <map>
#include <string>

#pragma GCC visibility push(default)

namespace tinyxml2 {
class XMLElement;
}

class CErrorCodeMgr {
 public:
  // Loads one file into the table; true when the whole file was read. A
  // file that fails part-way keeps the texts read before the failing error.
  // Only a regular file of at most 8 MiB is read.
  bool useFile(const std::string& path);
  // Reads one error element into the table; false (nothing stored) when a
  // required attribute or element is missing.
  bool parseErrorNode(tinyxml2::XMLElement* node);

  // A copy of the code's text, or an empty text.
  std::string getString(int code);
  // The code's text expanded with args.
  std::string getStringWithArgs(int code, const CMessageArgs& args);
  // As above, then the first "#" of the result and up to three bytes after
  // it are replaced by extra.
  std::string getStringWithArgs(int code, const CMessageArgs& args, const std::string& extra);

  // Error code to composed text; only ever added to.
  std::map<int, std::string> m_errMap;
};

#pragma GCC visibility pop

#endif  // CLIRT_ERROR_CODE_MGR_H
