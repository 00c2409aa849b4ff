/*
 * Checks the SHA-256 digest against known values and the bounded copy and fill functions against
 * their limits. Buffers are filled with a marker byte first, so a write beyond the requested count
 * shows up. The last test captures what the functions log, strips the parts that change from run
 * to run, and compares the trace lines around each call and the error line of a refusal.
 */
#include <clirt/sec_fun.h>
#include <clirt/sha256.h>

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <regex>
#include <sstream>
#include <vector>
#include <string>

namespace {

TEST(DigestSHA256, KnownDigests) {
  EXPECT_EQ(CCLI_SHA256::DigestSHA256(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(CCLI_SHA256::DigestSHA256("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Zero bytes are digested, not taken as the end of the text.
  EXPECT_EQ(CCLI_SHA256::DigestSHA256(std::string(1, '\0')),
            "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d");
  // The explicit length 3 keeps the zero byte and the b in the string; built from the literal
  // alone it would end after the a and equal the other argument.
  EXPECT_NE(CCLI_SHA256::DigestSHA256(std::string("a\0b", 3)), CCLI_SHA256::DigestSHA256("a"));
}

TEST(SecFun, CopyAndFillWithinBounds) {
  char dest[8];
  std::memset(dest, 'x', sizeof dest);
  SecFun::memcpy_s(dest, sizeof dest, "abc", 3);
  // The fourth byte is still the marker, so exactly three bytes were copied and no terminator was
  // added.
  EXPECT_EQ(std::string(dest, 4), "abcx");
  SecFun::memset_s(dest, sizeof dest, 'A', 2);
  EXPECT_EQ(std::string(dest, 4), "AAcx");
}

TEST(SecFun, RefusedCallsReturnWithoutWritingPastTheBuffer) {
  // The destination is declared as 4 bytes but lies in a 16-byte area, so an overrun would land in
  // memory the test owns and can inspect. What the first 4 bytes hold after a refusal is left
  // open.
  char area[16];
  std::memset(area, 'x', sizeof area);
  // Destination is the first 4 bytes; the bytes after it must stay untouched.
  SecFun::memcpy_s(area, 4, "abcdefgh", 8);
  EXPECT_EQ(std::string(area + 4, 12), std::string(12, 'x'));
  SecFun::memset_s(area, 4, 'y', 8);
  EXPECT_EQ(std::string(area + 4, 12), std::string(12, 'x'));
  // A null destination must simply return; there is no result to check.
  SecFun::memcpy_s(nullptr, 4, "ab", 2);
}

// The log lines of one call, each without its time stamp and ids.
std::vector<std::string> loggedBy(const std::function<void()>& call) {
  clirt_test::LogCapture capture;
  call();
  std::istringstream is(capture.text());
  std::vector<std::string> lines;
  // Drops the first bracketed field and the pair of numbers before the message:
  // "[time][0][ERR][12:34] text" becomes "[0][ERR] text". A line of another shape is kept whole,
  // so it shows up in a failed comparison.
  const std::regex ids(R"(^\[[^\]]*\](.*)\[\d+:\d+\] (.*)$)");
  for (std::string line; std::getline(is, line);) {
    std::smatch m;
    lines.push_back(std::regex_match(line, m, ids) ? m.str(1) + " " + m.str(2) : line);
  }
  return lines;
}

TEST(SecFun, RefusalsAreLoggedWithTheLibraryCode) {
  clirt_test::logToStdout(20);
  char area[4];
  struct Case {
    std::function<void()> call;
    std::string name, where, message;
  };
  const Case cases[] = {
      {[&] { SecFun::memcpy_s(area, sizeof area, "abcdefgh", 8); }, "memcpy_s",
       "static void SecFun::memcpy_s(void*, size_t, const void*, size_t),22",
       "memcpy failed.Errno:"},
      {[&] { SecFun::memset_s(area, sizeof area, 'y', 8); }, "memset_s",
       "static void SecFun::memset_s(void*, size_t, int, size_t),34", "memset failed.Errno:"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = loggedBy(c.call);
    // Stops here on a wrong count, because the checks below index all three lines: enter, error,
    // leave.
    ASSERT_EQ(lines.size(), 3u) << c.name;
    EXPECT_EQ(lines[0], "[18446744073709551615][TRACE][unknown][,0][] enter " + c.name + "...");
    const std::string head = "[0][ERR][unknown][" + c.where + "][] " + c.message;
    // Must be fatal: on a line shorter than the head, the substr below would throw.
    ASSERT_EQ(lines[1].substr(0, head.size()), head);
    const std::string code = lines[1].substr(head.size());  // the library's own code
    // The code's value is not fixed, just its form: decimal digits with no leading zero, hence
    // never 0.
    EXPECT_TRUE(!code.empty() && code[0] != '0' &&
                code.find_first_not_of("0123456789") == std::string::npos)
        << lines[1];
    EXPECT_EQ(lines[2], "[18446744073709551615][TRACE][unknown][,0][] leave " + c.name + ": NOK");
  }
  // Only the low byte of the value counts: 0x141 fills with 0x41.
  const std::vector<std::string> fine =
      loggedBy([&] { SecFun::memset_s(area, sizeof area, 0x141, 4); });
  EXPECT_EQ(std::string(area, 4), "AAAA");
  // A fill of exactly the buffer's size is allowed and logs no error line between enter and leave.
  ASSERT_EQ(fine.size(), 2u);
  EXPECT_EQ(fine[1], "[18446744073709551615][TRACE][unknown][,0][] leave memset_s: OK");
}

}  // namespace
