// Renders the user's error text from a device response: the error text of
// the code is a template whose places "##NN" take the NN-th parameter of the
// comma-separated response (counted from 0). A value map in braces after a
// place, "{key:text;key:text}", translates the parameter.
//
// Every step is virtual so that a host can replace it.
#ifndef CLIRT_DISPLAY_ERROR_H
#define CLIRT_DISPLAY_ERROR_H

#include <clirt/error_code_mgr.h>

#include <map>
#include <string>

#pragma GCC visibility push(default)

class CIODisplayError {
 public:
  // store must outlive the renderer.
  explicit CIODisplayError(CErrorCodeMgr& store);
  virtual ~CIODisplayError();

  // Renders; on failure writes the diagnostic text to standard output and
  // returns an empty text.
  virtual std::string displayErrorMsgByrsp(std::string rsp, int code);
  // Renders: true with the text in msg, or false with msg empty and the
  // diagnostic text in err (err is left alone on success).
  virtual bool getErrorMsgByrsp(std::string rsp, int code, std::string& msg, std::string& err);
  // Parses one "key:text" item of a value map into out; true when added.
  virtual bool NewParserStr_i(std::string& item, const std::string& kvSep,
                              std::map<std::string, std::string>& out);
  // Parses a value-map body into out; 0, or -1 when its last item is unusable.
  virtual int NewParserStr(const std::string& text, const std::string& itemSep,
                           const std::string& kvSep, std::map<std::string, std::string>& out);

  // The code's template unexpanded (empty when the code has no text).
  std::string GetErrorInfo(int code);
  // Applies the value map that follows the place at pos to param and removes
  // the map from tmpl; len is the length of "##". Always true.
  bool GetErrorReplaceStr(std::string& param, std::string::size_type& pos,
                          std::string::size_type len, std::string& tmpl);

 private:
  CErrorCodeMgr* m_errorCodeMgr;
};

#pragma GCC visibility pop

#endif  // CLIRT_DISPLAY_ERROR_H
