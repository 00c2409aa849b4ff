#include "interpreter/lexer.h"

#include "interpreter/error_text.h"

#include <cctype>
#include <stdexcept>
#include <utility>

namespace {

// The byte written for "no character": what -1 becomes as a char.
const char kEndByte = static_cast<char>(0xFF);

// Operator texts are one or two bytes: compare them byte by byte.
bool startsWith(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (text[i] != prefix[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

CAllTokenString::CAllTokenString() {
  insertCalculationOp();
  insertLogicOp();
  insertOtherOp();
}

void CAllTokenString::insertCalculationOp() {
  emplace_back("+", TKAddSi);
  emplace_back("-", TKSubSi);
  emplace_back("*", TKMulSi);
  emplace_back("/", TKDivSi);
  emplace_back("%", TKModSi);
}

void CAllTokenString::insertLogicOp() {
  emplace_back("==", TKEqualSi);
  emplace_back("!=", TKNotEqualSi);
  emplace_back(">", TKGreaterSi);
  emplace_back(">=", TKGreaterEqualSi);
  emplace_back("<", TKLessSi);
  emplace_back("<=", TKLessEqualSi);
  emplace_back("!", TKNotSi);
  emplace_back("||", TKOrSi);
  emplace_back("&&", TKAndSi);
}

void CAllTokenString::insertOtherOp() {
  emplace_back("=", TKAssignSi);
  emplace_back(",", TKCommaSi);
  emplace_back(";", TKSemicolonSi);
  emplace_back("(", TKLeftParenSi);
  emplace_back(")", TKRightParenSi);
  emplace_back("?", TKQuestionSi);
  emplace_back(":", TKSelectSi);
}

CLexParser::CLexParser(const std::string& text) : m_expr(text), m_pos(0), m_needRead(true) {}

// At the end of the text the end byte is appended. No table entry contains it, so match finds
// nothing and an unfinished operator takes the ordinary no-match path.
void CLexParser::appendCurrent(std::string& s) const {
  int c = peek();
  s += c == -1 ? kEndByte : static_cast<char>(c);
}

int CLexParser::match(std::string& s, CToken_SI& tok) {
  bool equal = false;
  bool longer = false;
  // The scan continues after an equal entry, because a longer one may stand on either side of it
  // in the table: "!=" comes before "!", but "=" comes after "==".
  for (const auto& entry : c2tks) {
    if (s.empty() || entry.first[0] != s[0]) {
      continue;
    }
    if (entry.first.size() == s.size() && startsWith(entry.first, s)) {
      equal = true;
      // tok is written only on an exact match. getOperator relies on this to keep the short
      // operator when a longer attempt fails.
      tok.set(entry.second, s);
    } else if (startsWith(entry.first, s)) {
      longer = true;
    }
    if (equal && longer) {
      return 3;
    }
  }
  if (equal) {
    return 2;
  }
  return longer ? 1 : 0;
}

void CLexParser::unknownOperator(const std::string& s) {
  throw std::runtime_error("unknown operato " + clirt::interp::quoted(s));
}

void CLexParser::unsupportedEscape(char c) {
  throw std::runtime_error("CLexParser unsupport escape." +
                           clirt::interp::quoted(std::string(1, c)));
}

void CLexParser::getOperator(CToken_SI& tok) {
  std::string s;
  appendCurrent(s);
  // For "&&", the string "&" gives 1, so the next byte is added and "&&" gives 2. For "+", the
  // first match gives 2 at once. The current byte is consumed only after it has been accepted.
  for (;;) {
    int r = match(s, tok);
    if (r == 2) {
      get();
      return;
    }
    if (r == 0) {
      unknownOperator(s);
    }
    if (r == 3) {
      break;
    }
    get();
    appendCurrent(s);
  }
  // s is an operator and the start of a longer one; tok holds the short one.
  get();
  appendCurrent(s);
  int r = match(s, tok);
  if (r == 2) {
    get();
    return;
  }
  // The added byte belongs to the next token and has not been consumed. With ">5", the string ">5"
  // matches nothing, so tok stays ">" and the digit is read next.
  if (r == 0) {
    return;
  }
  if (r == 3) {
    unknownOperator(s);
  }
  get();
  appendCurrent(s);
  if (match(s, tok) != 2) {
    unknownOperator(s);
  }
  get();
}

void CLexParser::getSymbol(CToken_SI& tok) {
  std::size_t start = m_pos;
  for (int c = peek(); c != -1 && (c == '_' || std::isalpha(c) || std::isdigit(c)); c = peek()) {
    get();
  }
  tok.set(TKSymbolSi, m_expr.substr(start, m_pos - start));
}

void CLexParser::getNumber(CToken_SI& tok) {
  std::size_t start = m_pos;
  while (peek() != -1 && std::isdigit(peek())) {
    get();
  }
  bool decimal = false;
  // The point needs no digits after it, so "5." is a double, while ".5" never gets here because
  // getToken_i sends a leading point to getOperator, which throws.
  if (peek() == '.') {
    decimal = true;
    get();
    while (peek() != -1 && std::isdigit(peek())) {
      get();
    }
  }
  tok.set(decimal ? TKDoubleSi : TKIntSi, m_expr.substr(start, m_pos - start));
}

std::size_t CLexParser::stringLength() const {
  std::size_t length = 0;
  for (std::size_t i = m_pos; i < m_expr.size() && m_expr[i] != '"'; ++i, ++length) {
    if (m_expr[i] == '\\') {
      ++i;
    }
  }
  return length;
}

void CLexParser::getStringValue(CToken_SI& tok) {
  get();  // the opening quote
  std::string text;
  // Built at its size: growing by doubling could leave it twice as large.
  text.reserve(stringLength());
  for (;;) {
    int c = peek();
    while (c == '\\') {
      get();
      int e = peek();
      switch (e) {
        case '\\':
          text += '\\';
          break;
        case 'n':
          text += '\n';
          break;
        case '"':
          text += '"';
          break;
        default:
          unsupportedEscape(e == -1 ? kEndByte : static_cast<char>(e));
      }
      get();
      c = peek();
    }
    if (c == -1) {
      unsupportedEscape(kEndByte);
    }
    get();
    if (c == '"') {
      tok.set(TKStringSi, std::move(text));
      return;
    }
    text += static_cast<char>(c);
  }
}

int CLexParser::getToken_i(CToken_SI& tok) {
  while (peek() != -1 && std::isspace(peek())) {
    get();
  }
  int c = peek();
  if (c == -1) {
    tok.set(TKEndSi, std::string());
    return -1;
  }
  if (c == '_' || std::isalpha(c)) {
    getSymbol(tok);
  } else if (std::isdigit(c)) {
    getNumber(tok);
  } else if (c == '"') {
    getStringValue(tok);
  } else {
    getOperator(tok);
    if (tok.type() == TKSubSi && !m_lastToken.isValue() && !m_lastToken.isSymbol() &&
        m_lastToken.type() != TKRightParenSi) {
      tok.set(TKNegateSi, "-");
    }
  }
  m_lastToken.set(tok.type(), std::string());
  return 0;
}

int CLexParser::peekType(Token_type_SI& type) {
  if (m_needRead) {
    int r = getToken_i(m_peekToken);
    m_needRead = false;
    if (r == -1) {
      return -1;
    }
  }
  type = m_peekToken.type();
  return 0;
}

int CLexParser::peekToken(CToken_SI& tok) {
  Token_type_SI type = TKEndSi;
  if (peekType(type) == -1) {
    return -1;
  }
  tok = m_peekToken;
  return 0;
}

int CLexParser::getToken(CToken_SI& tok) {
  int r = 0;
  if (m_needRead) {
    r = getToken_i(m_peekToken);
  }
  m_needRead = true;
  // The buffer is refilled before it is read again.
  tok = std::move(m_peekToken);
  return r;
}
