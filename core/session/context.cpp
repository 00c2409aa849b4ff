/*
 * Gives commands one handle on session state. CContext forwards properties, shell, separator and
 * text lookups to the CContextRep whose address it stores, so contexts on one rep see each other's
 * changes and the rep must outlive them. The password map belongs to each context instead, and its
 * values are overwritten before they are released.
 */
#include <clirt/context.h>
#include <clirt/debug_kit.h>
#include <clirt/error_code_mgr.h>
#include <clirt/resource_mgr.h>

#include <openssl/crypto.h>

#include <cstring>

const std::string __cmd_result_prop = "__cmd_result";
const std::string __not_show_processing_str = "__NotShowProcessingStr";
int term_cloas_flag = 0;

namespace {

const char kGetIvKeyWhere[] =
    "int CContext::getIvKey(std::map<std::basic_string<char>, std::basic_string<char> >::iterator&, "
    "std::map<std::basic_string<char>, std::basic_string<char> >::iterator&, "
    "std::map<std::basic_string<char>, std::basic_string<char> >::iterator&)";

// Log line numbers that hosts grep for: fixed, never the source line.
namespace fixed_line {
constexpr unsigned int kNoPwdKey = 54;
constexpr unsigned int kNoPwdIv = 61;
constexpr unsigned int kNoPwdStr = 67;
}  // namespace fixed_line

// OPENSSL_cleanse is used because a compiler may drop a plain memset of memory that is about to be
// freed.
void cleanse(std::string& text) {
  if (!text.empty()) {
    OPENSSL_cleanse(&text[0], text.size());
  }
}

}  // namespace

CContext::CContext(CContextRep& rep) : m_rep(&rep), m_haveTable(false) {}

CContext::~CContext() { wipePasswords(); }

CContext& CContext::operator=(const CContext& other) {
  if (this != &other) {
    // Wiped first, since the map assignment would release or reuse the old strings without
    // clearing them.
    wipePasswords();
    m_pwdMap = other.m_pwdMap;
    m_rep = other.m_rep;
    m_haveTable = other.m_haveTable;
  }
  return *this;
}

// Password material must not linger in freed memory.
void CContext::wipePasswords() {
  for (auto& entry : m_pwdMap) {
    cleanse(entry.second);
  }
  m_pwdMap.clear();
}

// The global flag makes every context report exit, whichever rep it uses.
bool CContext::exitFlag() const { return m_rep->m_exitFlag || term_cloas_flag != 0; }

void CContext::separator(const std::string& s) { m_rep->m_separator = (s == "none") ? "" : s; }

// Null is ignored, so a shell once set can be replaced here but not removed.
void CContext::setShell(CShell* shell) {
  if (shell != nullptr) {
    m_rep->m_shell = shell;
  }
}

bool CContext::executeCmd(const std::string& cmd) {
  if (m_rep->m_shell == nullptr) {
    return false;
  }
  return m_rep->m_shell->executeCmd(cmd) == 0;
}

// A code without a text still expands its arguments: "a" and "b" give ",a,b.".
std::string CContext::getErrMsg(int code, const CMessageArgs& args) {
  return m_rep->m_errorCodeMgr->getStringWithArgs(code, args);
}

// An uncached message is looked up in the resource file; if that will not open, the call sleeps
// two seconds before giving up.
std::string CContext::getMsg(int code, const CMessageArgs& args) {
  return m_rep->m_resourceMgr->getStringWithArgs(code, args);
}

bool CContext::getProperty(const std::string& name, std::string& value) {
  auto it = m_rep->m_properties.find(name);
  if (it == m_rep->m_properties.end()) {
    return false;
  }
  value = it->second;
  return true;
}

bool CContext::haveProperty(const std::string& name) {
  return m_rep->m_properties.count(name) != 0;
}

bool CContext::delProperty(const std::string& name) { return m_rep->m_properties.erase(name) != 0; }

void CContext::setProperty(const std::string& name, const std::string& value) {
  m_rep->m_properties[name] = value;
}

void CContext::clearProperty() { m_rep->m_properties.clear(); }

// Stops at the first missing entry, so after -1 the iterators behind it are not set. On 0 all
// three point into m_pwdMap: set_PWDSTR keeps them valid, wipePasswords and assignment do not.
int CContext::getIvKey(PwdMap::iterator& key, PwdMap::iterator& iv, PwdMap::iterator& str) {
  CZURDebugKitGuard trace(2, "getIvKey");
  key = m_pwdMap.find("PWDKEY");
  if (key == m_pwdMap.end()) {
    trace.error(0, kGetIvKeyWhere, fixed_line::kNoPwdKey, "%s", "get PWDKEY fail.");
    return -1;
  }
  iv = m_pwdMap.find("PWDIV");
  if (iv == m_pwdMap.end()) {
    trace.error(0, kGetIvKeyWhere, fixed_line::kNoPwdIv, "%s", "get PWDIV fail.");
    return -1;
  }
  str = m_pwdMap.find("PWDSTR");
  if (str == m_pwdMap.end()) {
    trace.error(0, kGetIvKeyWhere, fixed_line::kNoPwdStr, "%s", "get PWDSTR fail.");
    return -1;
  }
  return 0;
}

int CContext::set_PWDSTR(std::string& value) {
  CZURDebugKitGuard trace(3, "set_PWDSTR");
  // Copied before the old text is wiped: value may be that very entry. The
  // swap leaves the wiped buffer to the copy, so no clear text is freed.
  std::string fresh(value.c_str(), strlen(value.c_str()));
  // Creates an empty entry on first use, which cleanse then skips.
  std::string& stored = m_pwdMap["PWDSTR"];
  cleanse(stored);
  stored.swap(fresh);
  return 0;
}

// Codes other than 263 and 264 leave the property as it was, an earlier "timeout" included.
void update_cmd_result(int code, CContext* ctx) {
  if (ctx != nullptr && (code == 263 || code == 264)) {
    ctx->setProperty(__cmd_result_prop, "timeout");
  }
}
