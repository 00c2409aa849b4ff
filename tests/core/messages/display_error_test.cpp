/*
 * Checks how an error code and a comma-separated response become one message. The tests put
 * templates straight into the store's map, and the renderer, built on that store, fills two-digit
 * "##" places with response parameters, which a value map in braces may reword. For random input,
 * renderInPlace and parseByCutting give the expected result; both call some of the renderer's own
 * smaller steps, so a change in those moves both sides alike. Growth ratios limit the running time
 * and capacity checks the room a short message keeps.
 */
#include <clirt/display_error.h>
#include <clirt/string_util.h>
#include <clirt/system_helpers.h>

#include "support/growth.h"
#include "support/log_capture.h"
#include "support/log_lines.h"
#include "support/random_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using clirt_test::countLines;
using clirt_test::hasTrace;
using clirt_test::recordLog;

const std::string kBadPlace = "ErrorCode:7\nerror,End '##'  two char Error!\n";

struct RenderCase {
  std::string tmpl;
  std::string rsp;
  bool ok;
  std::string text;  // msg on success, err on failure
};

class DisplayErrorTest : public ::testing::Test {
 protected:
  // Renders rsp with tmpl as the text of code 7.
  bool render(const std::string& tmpl, const std::string& rsp, std::string& msg, std::string& err) {
    store.m_errMap[7] = tmpl;
    return renderer.getErrorMsgByrsp(rsp, 7, msg, err);
  }
  // Declared before renderer, which is constructed from it. Templates put in the map after that
  // are still found, so they can change between calls.
  CErrorCodeMgr store;
  CIODisplayError renderer{store};
};

TEST_F(DisplayErrorTest, FillsPlacesFromTheResponse) {
  // Empty parameters are dropped, so "a,,b" gives two and ##02 becomes "--". In "###00" the first
  // "##" takes "#0" as its digits, which gives "--" and leaves the last 0 as text. Entities are
  // decoded once: "&#38;#44;" ends as "&#44;", not as a comma. Of two equal map keys the first
  // wins, and " 5" with its blank misses key 5. A map is removed even when no key matches. A
  // cut-off place or a negative number fails the rendering, while other bad digits give "--".
  const std::vector<RenderCase> cases = {
      {"Error: Disk ##00 is ##01% full.", "disk1,80", true, "Error: Disk disk1 is 80% full."},
      {"Error: Port ##00 state ##01 {0:Down;1:Up}.", "x,1", true, "Error: Port x state Up."},
      {"Error: Port ##00 state ##01 {0:Down;1:Up}.", "x,2", true, "Error: Port x state 2."},
      {"Error: ##00/##01/##02", "a,,b", true, "Error: a/b/--"},
      {"Error: ##00 and ##05 {0:x} end", "a", true, "Error: a and -- {0:x} end"},
      {"Error: ## 0 x", "a", true, "Error: -- x"},
      {"Error: ##+5 ##1a ##-0", "a", true, "Error: -- -- --"},
      {"Error: ###00", "a", true, "Error: --0"},
      {"Error: ##00 ##01", "a&#44;b,c\\,d", true, "Error: a,b c\\,d"},
      {"Error: ##00", "&#38;#44;", true, "Error: &#44;"},
      {"Error: v ##00 {5 : five ; 5:again; 6}", "5", true, "Error: v five"},
      {"Error: v ##00 {5:x}", " 5", true, "Error: v  5"},
      {"Error: v ##00{5:}x", "5", true, "Error: v x"},
      {"Error: ##00 items {0:none;1:one} and ##00", "1", true, "Error: one items and 1"},
      {"Error: ##00 end", "##00", true, "Error: ##00 end"},
      {"Error: ##00 ##01", "##01,b", true, "Error: ##01 b"},
      {"Error: ##00", "", true, "Error: --"},
      {"Error: ##00/##01", std::string("a\0b", 3), true, "Error: a/b"},
      {"Error: ##00/##01", "\\,a\\,b,,c\\", true, "Error: \\,a\\,b/c\\"},
      {"Error: ##00|", std::string("a\\\0b,c", 6), true, std::string("Error: a\\\0b|", 12)},
      {"Error: no places {a:b}", "a", true, "Error: no places {a:b}"},
      {"Error: ##00 failed.\nSuggestion: use {x}", "a", true, "Error: a failed.\nSuggestion: use"},
      {"Error: ##0", "a", false, kBadPlace},
      {"Error: ##00 ##-1 x", "a", false, kBadPlace},
  };
  for (const auto& c : cases) {
    std::string msg = "stale";
    std::string err;
    EXPECT_EQ(render(c.tmpl, c.rsp, msg, err), c.ok) << c.tmpl;
    if (c.ok) {
      EXPECT_EQ(msg, c.text) << c.tmpl;
      EXPECT_EQ(err, "") << c.tmpl;
    } else {
      EXPECT_EQ(msg, "") << c.tmpl;
      EXPECT_EQ(err, c.text) << c.tmpl;
    }
  }
}

TEST_F(DisplayErrorTest, PlacesReachTheHundredthParameter) {
  std::string rsp;
  for (int i = 0; i < 130; ++i) {
    rsp += "p" + std::to_string(i) + ",";
  }
  std::string msg;
  std::string err;
  EXPECT_TRUE(render("Error: ##00 ##42 ##99", rsp, msg, err));
  EXPECT_EQ(msg, "Error: p0 p42 p99");
  // Cut before "p99,", the response holds p0 to p98, which is 99 parameters, so index 99 is the
  // first one outside.
  const std::string ninetyNine = rsp.substr(0, rsp.find("p99,"));
  EXPECT_TRUE(render("Error: ##98 ##99", ninetyNine, msg, err));
  EXPECT_EQ(msg, "Error: p98 --");
}

TEST_F(DisplayErrorTest, UnclosedValueMapStaysInTheText) {
  auto journal = recordLog(DBG_LEVEL_TRACE);
  std::string msg;
  std::string err;
  EXPECT_TRUE(render("Error: v ##00 {5:five x", "5", msg, err));
  EXPECT_EQ(msg, "Error: v 5 {5:five x");
  EXPECT_EQ(countLines(*journal, 0, "ERR",
                       "bool CIODisplayError::GetErrorReplaceStr(std::string&, "
                       "std::basic_string<char>::size_type&, "
                       "std::basic_string<char>::size_type, std::string&)",
                       142, "begin ## 9count23 '{' no have '}' "),
            1);
  EXPECT_TRUE(hasTrace(*journal, "leave GetErrorReplaceStr: NOK"));
  // Closed only after the next place: not a map of the first place.
  EXPECT_TRUE(render("Error: ##00 {0:z ##01} y", "0,1", msg, err));
  // The search for "}" ends at ##01, so the brace is plain text and ##01 inside it is filled as a
  // place of its own.
  EXPECT_EQ(msg, "Error: 0 {0:z 1} y");
}

TEST_F(DisplayErrorTest, UnknownCodeAndSignedCodes) {
  std::string msg = "stale";
  std::string err;
  EXPECT_FALSE(renderer.getErrorMsgByrsp("a", 8, msg, err));
  EXPECT_EQ(msg, "");
  EXPECT_EQ(err, "Error: Unknown error! 8\n");
  EXPECT_FALSE(renderer.getErrorMsgByrsp("a", -8, msg, err));
  EXPECT_EQ(err, "Error: Unknown error! -8\n");
  store.m_errMap[-9] = "Error: ##0";
  EXPECT_FALSE(renderer.getErrorMsgByrsp("a", -9, msg, err));
  EXPECT_EQ(err, "ErrorCode:-9\nerror,End '##'  two char Error!\n");
  EXPECT_EQ(renderer.GetErrorInfo(-9), "Error: ##0");
  EXPECT_EQ(renderer.GetErrorInfo(10), "");
}

TEST_F(DisplayErrorTest, DisplayWritesOnlyDiagnostics) {
  store.m_errMap[7] = "Error: ##0";
  store.m_errMap[8] = "Error: ##00 ok";
  // Must exist before the two calls: it is expected to hold the failure text of code 7 and nothing
  // for code 8, whose message is only returned.
  clirt_test::LogCapture capture;
  const std::string failed = renderer.displayErrorMsgByrsp("a", 7);
  const std::string shown = renderer.displayErrorMsgByrsp("a", 8);
  EXPECT_EQ(capture.text(), kBadPlace);
  EXPECT_EQ(failed, "");
  EXPECT_EQ(shown, "Error: a ok");
}

TEST_F(DisplayErrorTest, ValueMapBodies) {
  struct BodyCase {
    std::string body;
    int result;
    std::map<std::string, std::string> map;
  };
  // The result speaks for the last item alone: -1 when it has no ":" or repeats a key, as in "a:1;
  // a:2", while a repeat in the middle is passed over. A trailing ";" leaves an empty last item,
  // which is a success. An item is cut at its first ":", so "b: x:y " gives "x:y". Blanks are
  // trimmed, but a tab stays in the key.
  const std::vector<BodyCase> cases = {
      {"5 : five ; 5:again; 6", -1, {{"5", "five"}}},
      {"a:1;;b: x:y ;", 0, {{"a", "1"}, {"b", "x:y"}}},
      {"\ta:1", 0, {{"\ta", "1"}}},
      {"  ", 0, {}},
      {"a:1; a:2", -1, {{"a", "1"}}},
      {"", 0, {}},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> out{{"old", "entry"}};
    EXPECT_EQ(renderer.NewParserStr(c.body, ";", ":", out), c.result) << c.body;
    EXPECT_EQ(out, c.map) << c.body;
  }
}

// The filling step by step in the template itself: each place replaced
// where it stands, its value map cut out by GetErrorReplaceStr, the search
// going on after the inserted text.
bool renderInPlace(CIODisplayError& renderer, std::string tmpl, const std::string& rsp,
                   std::string& msg) {
  if (tmpl.empty()) {
    return false;  // no text for the code
  }
  std::vector<std::string> params;
  splitString_Escape(rsp, params, ",", true);
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type p = tmpl.find("##", start);
    if (p == std::string::npos) {
      msg = tmpl;
      return true;
    }
    // A place needs four bytes. In "Error: ##0" it starts at 7 of 10 bytes, and 11 > 10 fails;
    // "Error: ##00" just fits.
    if (p + 4 > tmpl.size()) {
      return false;
    }
    const std::string digits = tmpl.substr(p + 2, 2);
    const long n = std::strtol(digits.c_str(), nullptr, 10);
    if (n < 0) {
      return false;
    }
    // strtol also accepts a blank or a sign, so " 0" and "-0" give the valid index 0; the
    // character check keeps them from being taken for ##00.
    if (!StracCordChar(digits, "0123456789") || static_cast<std::size_t>(n) >= params.size()) {
      tmpl.replace(p, 4, "--");
      start = p + 2;
      continue;
    }
    // A copy, since the next two calls may change it and a later place can name the same
    // parameter, as in "##00 items {0:none;1:one} and ##00".
    std::string value = params[static_cast<std::size_t>(n)];
    // The map is searched with the value as the response spells it. Entities are decoded only
    // afterwards, so those in a text taken from the map are decoded too.
    renderer.GetErrorReplaceStr(value, p, 2, tmpl);
    TransferSpecialChar(value);
    tmpl.replace(p, 4, value);
    // Going on behind the inserted text keeps a value such as "##00" from being expanded again.
    start = p + value.size();
  }
}

// Templates and responses made of the bytes that matter to places, maps and
// parameters give what filling the template in place gives, joins of a
// "#" before a map and one after it included.
TEST_F(DisplayErrorTest, RendersAsFillingInPlace) {
  const std::vector<std::string> tmplPieces = {"##00", "##01", "##1",   "##-1",  "#",   "#0",
                                               "0",    "1",    "{0:x}", "{1:#}", "{a:", "}",
                                               " ",    "a",    ";",     "&#44;"};
  const std::vector<std::string> rspPieces = {"a", "0", "1", ",", "\\", "#", "{", "&#44;", " "};
  // The fixed seed, with plain modulo instead of a library distribution, gives the same texts in
  // each run, so a failing round can be repeated.
  std::mt19937 rng(11);
  const auto pick = [&rng](const std::vector<std::string>& pieces, std::size_t most) {
    std::string text;
    for (std::size_t k = rng() % (most + 1); k > 0; --k) {
      text += pieces[rng() % pieces.size()];
    }
    return text;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string tmpl = pick(tmplPieces, 10);
    const std::string rsp = pick(rspPieces, 8);
    std::string expected;
    const bool expectedOk = renderInPlace(renderer, tmpl, rsp, expected);
    std::string msg;
    std::string err;
    ASSERT_EQ(render(tmpl, rsp, msg, err), expectedOk) << "'" << tmpl << "' '" << rsp << "'";
    if (expectedOk) {
      ASSERT_EQ(msg, expected) << "'" << tmpl << "' '" << rsp << "'";
    }
  }
}

// However many places a template holds, each byte of it is copied once.
TEST_F(DisplayErrorTest, ManyPlacesCostLinearTime) {
  for (const std::string place : {"##00 ", "##00 {a:b} "}) {
    const double ratio = clirt_test::growth(5000, 50000, [&](std::size_t places) {
      std::string tmpl;
      for (std::size_t i = 0; i < places; ++i) {
        tmpl += place;
      }
      return [this, tmpl, places] {
        std::string msg;
        std::string err;
        ASSERT_TRUE(render(tmpl, "a", msg, err));
        // Each place ends as two bytes: "a " without a map, "b " with one.
        ASSERT_EQ(msg.size(), 2 * places);
      };
    });
    // Ten times the places: about 10 when linear, about 100 when quadratic.
    EXPECT_LT(ratio, 30) << "'" << place << "'";
  }
}

// A long response of which the text uses one short parameter leaves a
// short text, without room for the whole response.
TEST_F(DisplayErrorTest, ShortTextFromLongResponseHoldsLittleRoom) {
  const std::string rsp = "disk1," + std::string(1 << 20, 'x');
  std::string msg;
  std::string err;
  ASSERT_TRUE(render("Error: Disk ##00 failed.", rsp, msg, err));
  EXPECT_EQ(msg, "Error: Disk disk1 failed.");
  // The text has 25 bytes; 64 leaves some slack for the string's rounding but not for a buffer
  // sized by the 1 MiB response.
  EXPECT_LT(msg.capacity(), 64u);
  // Uses the template that render left under code 7.
  EXPECT_LT(renderer.displayErrorMsgByrsp(rsp, 7).capacity(), 64u);
}

TEST_F(DisplayErrorTest, ValueMapBodyWithManyBlanksCostsLinearTime) {
  const double ratio = clirt_test::growth(100000, 1000000, [this](std::size_t blanks) {
    const std::string body = std::string(blanks, ' ') + "a:1" + std::string(blanks, ' ');
    return [this, body] {
      std::map<std::string, std::string> out;
      ASSERT_EQ(renderer.NewParserStr(body, ";", ":", out), 0);
      ASSERT_EQ(out, (std::map<std::string, std::string>{{"a", "1"}}));
    };
  });
  // Ten times the blanks: about 10 when linear, about 100 when quadratic.
  EXPECT_LT(ratio, 30);
}

// The body parsed as its definition cuts it: the text before the first
// separator is an item, and the rest starts one byte after where that
// separator starts.
int parseByCutting(CIODisplayError& renderer, const std::string& text, const std::string& itemSep,
                   const std::string& kvSep, std::map<std::string, std::string>& out) {
  out.clear();
  std::string rest = text;
  // An empty separator must not be searched for: find would report it at 0 each time, and
  // substr(1) would throw once rest was used up. The body is then one single item.
  for (std::size_t at; !itemSep.empty() && (at = rest.find(itemSep)) != std::string::npos;) {
    std::string item = rest.substr(0, at);
    // One byte is skipped whatever the separator's length: "a:1;;b:2" cut at ";;" gives the items
    // "a:1" and ";b:2".
    rest = rest.substr(at + 1);
    if (!item.empty()) {
      renderer.NewParserStr_i(item, kvSep, out);
    }
  }
  RemoveChar(rest, " ", 0, 0);
  if (rest.empty()) {
    return 0;
  }
  return renderer.NewParserStr_i(rest, kvSep, out) ? 0 : -1;
}

// Separators of one byte and longer ones, which may overlap each other.
TEST_F(DisplayErrorTest, ValueMapBodiesParseAsCutByDefinition) {
  clirt_test::RandomText randomText("aa;;:: b", 13);
  for (int round = 0; round < 20000; ++round) {
    const std::string body = randomText(16);
    std::string itemSep = randomText(3);
    std::string kvSep = randomText(2);
    std::map<std::string, std::string> ours;
    std::map<std::string, std::string> expected;
    ASSERT_EQ(renderer.NewParserStr(body, itemSep, kvSep, ours),
              parseByCutting(renderer, body, itemSep, kvSep, expected))
        << "'" << body << "' '" << itemSep << "' '" << kvSep << "'";
    ASSERT_EQ(ours, expected) << "'" << body << "' '" << itemSep << "' '" << kvSep << "'";
  }
}

// A long item separator that nearly matches everywhere, and one that
// occurs, overlapping itself, at almost every byte.
TEST_F(DisplayErrorTest, LongItemSeparatorCostsLinearTime) {
  for (const bool occurs : {false, true}) {
    const double ratio = clirt_test::growth(20000, 200000, [this, occurs](std::size_t n) {
      const std::string body(n, 'a');
      // With n = 20000 the occurring separator has 10000 a's. It is found at the start of the rest
      // 10001 times, one byte being cut each time, until 9999 a's remain. The other one matches up
      // to its final b and is never found. Both leave a last item without ":", hence -1.
      const std::string itemSep = std::string(n / 2, 'a') + (occurs ? "" : "b");
      return [this, body, itemSep] {
        std::map<std::string, std::string> out;
        ASSERT_EQ(renderer.NewParserStr(body, itemSep, ":", out), -1);
      };
    });
    // Ten times the bytes: about 10 when linear, about 100 when quadratic.
    EXPECT_LT(ratio, 30) << (occurs ? "occurring" : "nearly matching") << " separator";
  }
}

// A host may replace a step; the renderer calls it through the vtable.
class UpperCaseMaps : public CIODisplayError {
 public:
  using CIODisplayError::CIODisplayError;
  bool NewParserStr_i(std::string& item, const std::string& kvSep,
                      std::map<std::string, std::string>& out) override {
    std::string upper = item;
    for (char& c : upper) {
      c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    // The qualified call reaches the base step; an unqualified one would call this override again
    // without end.
    return CIODisplayError::NewParserStr_i(upper, kvSep, out);
  }
};

TEST(DisplayErrorOverride, StepsAreVirtual) {
  CErrorCodeMgr store;
  store.m_errMap[1] = "Error: ##00 {A:b}";
  UpperCaseMaps renderer(store);
  CIODisplayError& base = renderer;
  // The whole item "A:b" becomes "A:B", so parameter A yields "B"; a step that was not virtual
  // would give "b".
  EXPECT_EQ(base.displayErrorMsgByrsp("A", 1), "Error: B");
}

}  // namespace
