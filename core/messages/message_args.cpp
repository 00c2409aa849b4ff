/*
 * Keeps an ordered list of message argument texts, built from one to five strings or copied from a
 * vector, and extended at its end by addArg; the order counts, because formatWithArgs hands the
 * arguments out by position.
 */
#include <clirt/message_args.h>

CMessageArgs::CMessageArgs(const std::string& a1) : m_argList{a1} {}

CMessageArgs::CMessageArgs(const std::string& a1, const std::string& a2) : m_argList{a1, a2} {}

CMessageArgs::CMessageArgs(const std::string& a1, const std::string& a2, const std::string& a3)
    : m_argList{a1, a2, a3} {}

CMessageArgs::CMessageArgs(const std::string& a1, const std::string& a2, const std::string& a3,
                           const std::string& a4)
    : m_argList{a1, a2, a3, a4} {}

CMessageArgs::CMessageArgs(const std::string& a1, const std::string& a2, const std::string& a3,
                           const std::string& a4, const std::string& a5)
    : m_argList{a1, a2, a3, a4, a5} {}

CMessageArgs::CMessageArgs(const std::vector<std::string>& v) : m_argList(v) {}

void CMessageArgs::addArg(const std::string& s) { m_argList.push_back(s); }

void CMessageArgs::clear() { m_argList.clear(); }
