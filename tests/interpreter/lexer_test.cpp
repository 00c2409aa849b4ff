/*
 * Checks how CLexParser cuts expression text into CToken_SI tokens and which errors it raises. The
 * token sequences go through tokens(), which drains a lexer into a list of strings, so one
 * comparison covers types, texts, order and a final error. Expected entries come from tk(), which
 * must write the same "number:text" form as tokens(). The other tests call peekToken, getToken and
 * match directly, because tokens() drops their return codes.
 */
#include "interpreter/lexer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// "type:text" for every token up to the end, or "error:" + the failure.
std::vector<std::string> tokens(const std::string& text) {
  std::vector<std::string> out;
  CLexParser lexer(text);
  try {
    for (;;) {
      // A new token starts as TKEndSi, so the loop ends even if a call leaves it unfilled.
      CToken_SI tok;
      lexer.getToken(tok);
      if (tok.type() == TKEndSi) {
        return out;
      }
      out.push_back(std::to_string(tok.type()) + ":" + tok.getValue());
    }
  } catch (const std::runtime_error& e) {
    // Tokens read before the failure stay in the list, so a case also shows how far the lexer got.
    out.push_back(std::string("error:") + e.what());
  }
  return out;
}

std::string tk(Token_type_SI type, const std::string& text) {
  return std::to_string(type) + ":" + text;
}

// Entries are pinned by position: "==" at index 5 stands ahead of "=" at 14, and an entry added in
// between would shift the later ones.
TEST(Lexer, OperatorTableOrder) {
  ASSERT_EQ(CLexParser::c2tks.size(), 21u);
  EXPECT_EQ(CLexParser::c2tks[0].first, "+");
  EXPECT_EQ(CLexParser::c2tks[5].first, "==");
  EXPECT_EQ(CLexParser::c2tks[13].first, "&&");
  EXPECT_EQ(CLexParser::c2tks[14].first, "=");
  EXPECT_EQ(CLexParser::c2tks[20].second, TKSelectSi);
}

// A "-" is subtraction after a number, symbol, string or ")", and negation at the start or after
// "(", "*" or ";". Blanks split operators, so "a! =b" gives "!" and "=" instead of "!=". A lone
// "&" fails with the character after it in the message; at the end of the text the byte 0xFF
// stands in that place.
TEST(Lexer, TokenSequences) {
  struct Case {
    const char* text;
    std::vector<std::string> expected;
  } cases[] = {
      {"-1", {tk(TKNegateSi, "-"), tk(TKIntSi, "1")}},
      {"2-1", {tk(TKIntSi, "2"), tk(TKSubSi, "-"), tk(TKIntSi, "1")}},
      {"a -1", {tk(TKSymbolSi, "a"), tk(TKSubSi, "-"), tk(TKIntSi, "1")}},
      {"(x)-1",
       {tk(TKLeftParenSi, "("), tk(TKSymbolSi, "x"), tk(TKRightParenSi, ")"), tk(TKSubSi, "-"),
        tk(TKIntSi, "1")}},
      {"\"s\"-", {tk(TKStringSi, "s"), tk(TKSubSi, "-")}},
      {"(-1", {tk(TKLeftParenSi, "("), tk(TKNegateSi, "-"), tk(TKIntSi, "1")}},
      {"1*-1", {tk(TKIntSi, "1"), tk(TKMulSi, "*"), tk(TKNegateSi, "-"), tk(TKIntSi, "1")}},
      {"a;-1", {tk(TKSymbolSi, "a"), tk(TKSemicolonSi, ";"), tk(TKNegateSi, "-"),
                tk(TKIntSi, "1")}},
      {"a!=b", {tk(TKSymbolSi, "a"), tk(TKNotEqualSi, "!="), tk(TKSymbolSi, "b")}},
      {"a! =b",
       {tk(TKSymbolSi, "a"), tk(TKNotSi, "!"), tk(TKAssignSi, "="), tk(TKSymbolSi, "b")}},
      {"a=>b", {tk(TKSymbolSi, "a"), tk(TKAssignSi, "="), tk(TKGreaterSi, ">"),
                tk(TKSymbolSi, "b")}},
      {"a==b", {tk(TKSymbolSi, "a"), tk(TKEqualSi, "=="), tk(TKSymbolSi, "b")}},
      {"<=>=&&||?:,",
       {tk(TKLessEqualSi, "<="), tk(TKGreaterEqualSi, ">="), tk(TKAndSi, "&&"),
        tk(TKOrSi, "||"), tk(TKQuestionSi, "?"), tk(TKSelectSi, ":"), tk(TKCommaSi, ",")}},
      {"!", {tk(TKNotSi, "!")}},
      {"a & b", {tk(TKSymbolSi, "a"), "error:unknown operato & "}},
      {"a|", {tk(TKSymbolSi, "a"), "error:unknown operato |\xFF"}},
      {"a # b", {tk(TKSymbolSi, "a"), "error:unknown operato #"}},
      {"12.", {tk(TKDoubleSi, "12.")}},
      {"1.5.2", {tk(TKDoubleSi, "1.5"), "error:unknown operato ."}},
      {".5", {"error:unknown operato ."}},
      {"007", {tk(TKIntSi, "007")}},
      {"1e5", {tk(TKIntSi, "1"), tk(TKSymbolSi, "e5")}},
      {"_x1", {tk(TKSymbolSi, "_x1")}},
      {"1abc", {tk(TKIntSi, "1"), tk(TKSymbolSi, "abc")}},
      {"\"a\\\"b\\\\c\\nd\"", {tk(TKStringSi, "a\"b\\c\nd")}},
      {"\"\"", {tk(TKStringSi, "")}},
      {"\" x\xC3\xA9'\"", {tk(TKStringSi, " x\xC3\xA9'")}},
      {"\"\\t\"", {"error:CLexParser unsupport escape.t"}},
      {"\"abc", {"error:CLexParser unsupport escape.\xFF"}},
      {"\"abc\\", {"error:CLexParser unsupport escape.\xFF"}},
      {" \t\n\v\f\r", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tokens(c.text), c.expected);
  }
}

TEST(Lexer, PeekAndGetAtTheEnd) {
  CLexParser lexer("1");
  CToken_SI tok;
  EXPECT_EQ(lexer.peekToken(tok), 0);
  EXPECT_EQ(tok.type(), TKIntSi);
  EXPECT_EQ(lexer.getToken(tok), 0);
  EXPECT_EQ(tok.getValue(), "1");

  // The first peek past the last token returns -1 and leaves the caller's token alone; the second
  // returns 0 and delivers the end token.
  CToken_SI untouched(TKCommaSi, ",");
  EXPECT_EQ(lexer.peekToken(untouched), -1);
  EXPECT_EQ(untouched.type(), TKCommaSi);
  EXPECT_EQ(lexer.peekToken(untouched), 0);
  EXPECT_EQ(untouched.type(), TKEndSi);
  EXPECT_EQ(lexer.getToken(tok), 0);
  EXPECT_EQ(tok.type(), TKEndSi);

  // With nothing but blanks, getToken keeps returning -1, unlike the 0 it gave above once a peek
  // had met the end.
  CLexParser blanks("   ");
  EXPECT_EQ(blanks.getToken(tok), -1);
  EXPECT_EQ(tok.type(), TKEndSi);
  EXPECT_EQ(blanks.getToken(tok), -1);
}

// The result tells whether reading on can help: 0 fits no operator, 1 is only the beginning of
// one, 2 is complete, and 3 is complete but may grow, as "!" may become "!=".
TEST(Lexer, MatchResults) {
  CLexParser lexer("");
  CToken_SI tok;
  struct Case {
    std::string s;
    int r;
  } cases[] = {{"#", 0}, {"&", 1}, {"+", 2}, {"!", 3}, {"==", 2}, {"=", 3}, {"==x", 0}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(lexer.match(c.s, tok), c.r);
  }
  // Even with result 3 the token is filled, here as a plain "!".
  std::string bang = "!";
  lexer.match(bang, tok);
  EXPECT_EQ(tok.type(), TKNotSi);
}

TEST(Lexer, TokenClasses) {
  EXPECT_TRUE(CToken_SI(TKStringSi, "").isValue());
  EXPECT_FALSE(CToken_SI(TKAddSi, "+").isValue());
  EXPECT_TRUE(CToken_SI(TKAssignSi, "=").isBinaryOp());
  EXPECT_FALSE(CToken_SI(TKNegateSi, "-").isBinaryOp());
  EXPECT_TRUE(CToken_SI(TKNotSi, "!").isUnaryOp());
  EXPECT_TRUE(CToken_SI(TKQuestionSi, "?").isMultiOp());
  EXPECT_FALSE(CToken_SI(TKLeftParenSi, "(").isMultiOp());
  EXPECT_EQ(CToken_SI().type(), TKEndSi);
}

}  // namespace
