// The per-command context over the host's session state.
#ifndef CLIRT_CONTEXT_H
#define CLIRT_CONTEXT_H

#include <cstdint>
#include <map>
#include <string>

#pragma GCC visibility push(default)

class CDLLMgr;
class CResourceMgr;
class CErrorCodeMgr;
class CMessageArgs;
class CCmdTree;  // the host's command tree; the library only hands it back

// Values are the host's; the library only stores and returns them. The
// fixed 32-bit type makes every value the host uses a valid one.
enum SHELL_MODE : std::int32_t { SHELL_MODE_NORMAL = 0 };
enum MoreSwitch : std::int32_t { MORE_SWITCH_NONE = 0 };

// The host's command shell; the library runs further command lines through it.
class CShell {
 public:
  virtual ~CShell() = default;
  // Runs one command line; 0 means success.
  virtual int executeCmd(const std::string& cmd) = 0;
};

// The host's per-session state. The host creates, fills and destroys it and
// keeps it alive longer than every context built over it.
struct CContextRep {
  SHELL_MODE m_shellMode = SHELL_MODE_NORMAL;
  std::string m_homePath;
  std::string m_view;
  int m_userGroup = 0;
  std::string m_dispMoreHelp;
  int m_idleTime = 0;
  bool m_exitFlag = false;
  bool m_needMore = false;
  MoreSwitch m_forceSwitchMore = MORE_SWITCH_NONE;
  std::string m_exportImportLocalPath;
  bool m_affirm = false;
  bool m_noDataEcho = false;
  std::string m_separator;
  CDLLMgr* m_dllMgr = nullptr;
  CCmdTree* m_cmdTree = nullptr;
  CResourceMgr* m_resourceMgr = nullptr;
  CErrorCodeMgr* m_errorCodeMgr = nullptr;
  std::map<std::string, std::string> m_properties;
  CShell* m_shell = nullptr;
};

// Session property that records a timed-out command ("__cmd_result").
extern const std::string __cmd_result_prop;
// Property key for the host and the plug-ins ("__NotShowProcessingStr").
extern const std::string __not_show_processing_str;
// Written by the host: non-zero once its terminal has gone away.
extern int term_cloas_flag;

// One command's view of the session. Owns only the command's password
// material (wiped when the context goes) and its table flag.
class CContext {
 public:
  using PwdMap = std::map<std::string, std::string>;

  explicit CContext(CContextRep& rep);
  ~CContext();
  CContext(const CContext& other) = default;
  CContext& operator=(const CContext& other);

  SHELL_MODE getShellMode() { return m_rep->m_shellMode; }
  void setShellMode(SHELL_MODE mode) { m_rep->m_shellMode = mode; }
  std::string& getHomePath() { return m_rep->m_homePath; }
  void setHomePath(const std::string& path) { m_rep->m_homePath = path; }
  const std::string& view() const { return m_rep->m_view; }
  void view(const std::string& v) { m_rep->m_view = v; }
  int getUserGroup() { return m_rep->m_userGroup; }
  void setUserGroup(int group) { m_rep->m_userGroup = group; }
  const std::string& dispMoreHelp() const { return m_rep->m_dispMoreHelp; }
  void dispMoreHelp(const std::string& text) { m_rep->m_dispMoreHelp = text; }
  int idleTime() const { return m_rep->m_idleTime; }
  void idleTime(int t) { m_rep->m_idleTime = t; }
  // True when exit was requested or the terminal has gone away.
  bool exitFlag() const;
  void exitFlag(bool flag) { m_rep->m_exitFlag = flag; }
  bool needMore() { return m_rep->m_needMore; }
  void needMore(bool more) { m_rep->m_needMore = more; }
  MoreSwitch ForceSwitchMore() { return m_rep->m_forceSwitchMore; }
  void ForceSwitchMore(MoreSwitch sw) { m_rep->m_forceSwitchMore = sw; }
  std::string& getExportImportLocalPath() { return m_rep->m_exportImportLocalPath; }
  void setExportImportLocalPath(const std::string& path) { m_rep->m_exportImportLocalPath = path; }
  bool affirm() const { return m_rep->m_affirm; }
  void affirm(bool a) { m_rep->m_affirm = a; }
  bool noDataEcho() { return m_rep->m_noDataEcho; }
  void noDataEcho(bool echo) { m_rep->m_noDataEcho = echo; }
  std::string separator() { return m_rep->m_separator; }
  // "none" stores the empty separator.
  void separator(const std::string& s);
  CDLLMgr* getDLLMgr() { return m_rep->m_dllMgr; }
  CCmdTree* getCmdTree() { return m_rep->m_cmdTree; }
  // A null shell is ignored.
  void setShell(CShell* shell);

  bool HaveTable() { return m_haveTable; }
  void SetHaveTable(bool have) { m_haveTable = have; }

  // Runs cmd through the host's shell; false without a shell or on failure.
  bool executeCmd(const std::string& cmd);
  std::string getErrMsg(int code, const CMessageArgs& args);
  std::string getMsg(int code, const CMessageArgs& args);

  bool getProperty(const std::string& name, std::string& value);
  bool haveProperty(const std::string& name);
  bool delProperty(const std::string& name);
  void setProperty(const std::string& name, const std::string& value);
  void clearProperty();

  // Positions of "PWDKEY", "PWDIV" and "PWDSTR"; 0 when all three exist, -1
  // at the first one missing (later iterators are left as passed).
  int getIvKey(PwdMap::iterator& key, PwdMap::iterator& iv, PwdMap::iterator& str);
  // Stores value, up to its first NUL, as "PWDSTR". Always 0.
  int set_PWDSTR(std::string& value);

  // The host writes "PWDKEY" and "PWDIV" here before asking for the material.
  PwdMap m_pwdMap;

 private:
  void wipePasswords();

  CContextRep* m_rep;
  bool m_haveTable;
};

// Records "timeout" in the session property __cmd_result_prop for the
// result codes 263 and 264; nothing otherwise.
void update_cmd_result(int code, CContext* ctx);

#pragma GCC visibility pop

#endif  // CLIRT_CONTEXT_H
