// Tokens of the expression language and the lexer that reads them with one
// token of lookahead.
#ifndef CLIRT_INTERPRETER_LEXER_H
#define CLIRT_INTERPRETER_LEXER_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

enum Token_type_SI {
  TKIntSi = 0,
  TKDoubleSi = 1,
  TKStringSi = 2,
  TKValueSi = 3,
  TKAddSi = 4,
  TKSubSi = 5,
  TKMulSi = 6,
  TKDivSi = 7,
  TKModSi = 8,
  TKGreaterSi = 9,
  TKGreaterEqualSi = 10,
  TKLessSi = 11,
  TKLessEqualSi = 12,
  TKNotEqualSi = 13,
  TKEqualSi = 14,
  TKAssignSi = 15,
  TKAndSi = 16,
  TKOrSi = 17,
  TKNegateSi = 18,
  TKNotSi = 19,
  TKSymbolSi = 20,
  TKSemicolonSi = 21,
  TKCommaSi = 22,
  TKLeftParenSi = 23,
  TKRightParenSi = 24,
  TKQuestionSi = 25,
  TKSelectSi = 26,
  TKEndSi = 27
};

class CToken_SI {
 public:
  CToken_SI() : m_tokenType(TKEndSi) {}
  CToken_SI(Token_type_SI type, const std::string& text) : m_tokenType(type), m_tokenText(text) {}

  Token_type_SI type() const { return m_tokenType; }
  std::string getValue() const { return m_tokenText; }
  const std::string& text() const { return m_tokenText; }
  void set(Token_type_SI type, const std::string& text) {
    m_tokenType = type;
    m_tokenText = text;
  }
  void set(Token_type_SI type, std::string&& text) {
    m_tokenType = type;
    m_tokenText = std::move(text);
  }
  // The text moved out, for a token read for the last time: a literal's
  // text may be as long as the expression.
  std::string takeText() { return std::move(m_tokenText); }

  bool isValue() const { return m_tokenType < TKAddSi; }
  bool isBinaryOp() const { return m_tokenType >= TKAddSi && m_tokenType <= TKOrSi; }
  bool isUnaryOp() const { return m_tokenType == TKNegateSi || m_tokenType == TKNotSi; }
  bool isMultiOp() const {
    return isBinaryOp() || m_tokenType == TKQuestionSi || m_tokenType == TKSelectSi;
  }
  bool isSymbol() const { return m_tokenType == TKSymbolSi; }

 private:
  Token_type_SI m_tokenType;
  std::string m_tokenText;
};

// The operator and punctuation texts with their token types.
class CAllTokenString : public std::vector<std::pair<std::string, Token_type_SI>> {
 public:
  CAllTokenString();

 private:
  void insertCalculationOp();
  void insertLogicOp();
  void insertOtherOp();
};

class CLexParser {
 public:
  explicit CLexParser(const std::string& text);

  // The next byte (0 to 255) or -1 at the end; get() also advances.
  int peek() const {
    return m_pos < m_expr.size() ? static_cast<unsigned char>(m_expr[m_pos]) : -1;
  }
  int get() {
    int c = peek();
    if (c != -1) {
      ++m_pos;
    }
    return c;
  }

  // Compares s with the operator table: 0 no entry begins with s, 1 some
  // begin with it but none equals it, 2 one equals it and none is longer,
  // 3 one equals it and a longer one begins with it. An equal entry sets tok.
  int match(std::string& s, CToken_SI& tok);

  void getSymbol(CToken_SI& tok);
  void getNumber(CToken_SI& tok);
  void getStringValue(CToken_SI& tok);
  void getOperator(CToken_SI& tok);

  // Reads the next token; -1 with the end token at the end of the text.
  int getToken_i(CToken_SI& tok);
  // The next token without consuming it; -1 (tok untouched) when that read
  // just met the end of the text.
  int peekToken(CToken_SI& tok);
  // peekToken for the type alone, without a copy of the token's text.
  int peekType(Token_type_SI& type);
  // The next token, consumed; -1 when the end was read just now.
  int getToken(CToken_SI& tok);
  // Index of the next byte to read (past the lookahead token, once read).
  std::size_t position() const { return m_pos; }

  static CAllTokenString c2tks;

 private:
  [[noreturn]] void unknownOperator(const std::string& s);
  [[noreturn]] void unsupportedEscape(char c);
  void appendCurrent(std::string& s) const;
  // The length of the string literal whose text starts at m_pos, its
  // escapes resolved, up to its closing quote or the end of the text.
  std::size_t stringLength() const;

  std::string m_expr;
  std::size_t m_pos;
  // Its type alone: the text would be one more copy of a literal.
  CToken_SI m_lastToken;
  CToken_SI m_peekToken;
  bool m_needRead;
};

#endif  // CLIRT_INTERPRETER_LEXER_H
