/*
 * Checks the store that looks up numbered messages in a text file of "number = text" lines. A
 * lookup tries the cache first and scans the file only on a miss, and found texts are then cached,
 * so most tests depend on the order of their lookups. Texts already cached survive both changes to
 * the file and a failed useFile, and a successful useFile drops them. The rest covers damaged
 * lines, the bounds on file and line size, and the retries when the file cannot be opened.
 */
#include <clirt/resource_mgr.h>

#include "support/comma_locale.h"
#include "support/files.h"
#include "support/log_lines.h"
#include "support/odd_files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

namespace {

using clirt_test::countErrors;
using clirt_test::countLines;
using clirt_test::hasTrace;
using clirt_test::recordLog;

const std::string kResourceFile = std::string(CLIRT_TEST_DATA_DIR) + "/messages/messages.res";
const char kFileWhere[] = "const string& CResourceMgr::getStringInFile(int)";
const char kOpenWhere[] =
    "bool CResourceMgr::handle_when_open_failed(std::ifstream&, unsigned int&)";
// The bounds of what the store reads: the file, and one line.
constexpr off_t kBound = 8 * 1024 * 1024;
constexpr size_t kLineBound = 64 * 1024;

class ResourceMgrTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running without a file. Tests that call useFile
  // again replace this one.
  void SetUp() override { ASSERT_TRUE(mgr.useFile(kResourceFile)); }
  CResourceMgr mgr;
};

TEST_F(ResourceMgrTest, ReadsTheFileFormat) {
  const std::vector<std::pair<int, std::string>> cases = {
      {5, "first"},  {7, "x"},     {12, "Disk # 3"}, {13, "a=b"}, {0, "zero"},
      {20, "value"}, {36, "last"}, {35, ""},         {99, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mgr.getRawString(c.first), c.second) << "message " << c.first;
  }
}

TEST_F(ResourceMgrTest, LinesWithoutEqualsAreLoggedPerLookup) {
  auto journal = recordLog(DBG_LEVEL_TRACE);
  EXPECT_EQ(mgr.getRawString(5), "first");
  EXPECT_EQ(countErrors(*journal), 0);
  EXPECT_TRUE(hasTrace(*journal, "leave getStringInFile: OK"));
  EXPECT_EQ(mgr.getRawString(0), "zero");
  EXPECT_EQ(mgr.getRawString(36), "last");
  // Two, because each of the lookups of 0 and 36 scans past the line "14", which has no "=". The
  // lookup of 5 does not meet it. Both texts are still found, although the trace of such a lookup
  // says NOK.
  EXPECT_EQ(countLines(*journal, 7, "ERR", kFileWhere, 284, "resource file error.14"), 2);
  EXPECT_EQ(countErrors(*journal), 2);
  EXPECT_TRUE(hasTrace(*journal, "leave getStringInFile: NOK"));
}

TEST_F(ResourceMgrTest, FileTextIsNeverAPrintfFormat) {
  const clirt_test::TempDir dir;
  const std::string path = dir.file("format.res");
  clirt_test::writeFile(path, "%s%n%s %999999999d\n1 = %n%s%p\n");
  ASSERT_TRUE(mgr.useFile(path));
  auto journal = recordLog(DBG_LEVEL_DEBUG);
  EXPECT_EQ(mgr.getRawString(1), "%n%s%p");
  EXPECT_EQ(mgr.getStringWithArgs(1, CMessageArgs("%s")), "\n%sp");
  // Still one line after two lookups, as the second took its text from the cache and did not scan
  // the file again.
  EXPECT_EQ(
      countLines(*journal, 7, "ERR", kFileWhere, 284, "resource file error.%s%n%s %999999999d"), 1);
}

TEST_F(ResourceMgrTest, CachesFoundTextsOnly) {
  EXPECT_EQ(mgr.getStringInCache(5), "");
  const std::string& found = mgr.getRawString(5);
  // Comparing addresses shows that getRawString returns a reference to the cached entry itself,
  // not to a copy. It needs found to be a reference.
  EXPECT_EQ(&mgr.getStringInCache(5), &found);
  EXPECT_EQ(mgr.getRawString(99), "");
  EXPECT_EQ(&mgr.getStringInCache(99), &mgr.getStringInCache(98));  // the shared empty text
}

TEST_F(ResourceMgrTest, MissesAreReadFromTheFileAgain) {
  const clirt_test::TempDir dir;
  const std::string path = dir.file("grow.res");
  clirt_test::writeFile(path, "1 = one\n");
  ASSERT_TRUE(mgr.useFile(path));
  EXPECT_EQ(mgr.getRawString(2), "");
  { std::ofstream(path, std::ios::app) << "2 = two\n1 = changed\n"; }
  EXPECT_EQ(mgr.getRawString(2), "two");
  // The scan takes the first line with the number, so "1 = changed" further down has no effect.
  // This lookup also puts the text in the cache, which the check after the rewrite needs.
  EXPECT_EQ(mgr.getRawString(1), "one");
  clirt_test::writeFile(path, "1 = rewritten\n");
  EXPECT_EQ(mgr.getRawString(1), "one");  // cached texts stay
}

TEST_F(ResourceMgrTest, NegativeNumbersAreUnsigned) {
  const clirt_test::TempDir dir;
  const std::string path = dir.file("big.res");
  clirt_test::writeFile(path, "4294967295 = max\n");
  ASSERT_TRUE(mgr.useFile(path));
  EXPECT_EQ(mgr.getRawString(-1), "max");
}

TEST_F(ResourceMgrTest, NumbersIgnoreTheHostLocale) {
  const clirt_test::TempDir dir;
  const std::string path = dir.file("grouped.res");
  clirt_test::writeFile(path, "1.000 = one\n");
  const clirt_test::ScopedCommaLocale comma;  // its "." would group 1.000 into 1000
  // Called with the comma locale already in place, since a stream takes the global locale when it
  // is constructed. The number must still end at the ".", which makes it 1.
  ASSERT_TRUE(mgr.useFile(path));
  EXPECT_EQ(mgr.getRawString(1), "one");
  EXPECT_EQ(mgr.getRawString(1000), "");
}

TEST_F(ResourceMgrTest, ExpandsWithArgumentsAndSlot) {
  EXPECT_EQ(mgr.getStringWithArgs(30, CMessageArgs("d1", "ok")), "Disk d1 is ok.");
  EXPECT_EQ(mgr.getString(30), "Disk ??? is ???.");
  EXPECT_EQ(mgr.getStringWithArgs(31, CMessageArgs(), "d1"), "Disk d1 failed");
  EXPECT_EQ(mgr.getStringWithArgs(32, CMessageArgs(), "d1"), "Disk d1");
  EXPECT_EQ(mgr.getStringWithArgs(33, CMessageArgs(), "d1"), "Ad1");
  EXPECT_EQ(mgr.getStringWithArgs(5, CMessageArgs(), "d1"), "first");
  // A "#" that came from an argument is a slot too.
  EXPECT_EQ(mgr.getStringWithArgs(34, CMessageArgs("#abc!"), "d1"), "Done d1!");
}

TEST_F(ResourceMgrTest, LineTest) {
  // The function returns whether the line is to be read as a message and may shorten it in place.
  // A line with a "#" comes back untouched, others lose the blanks and the "\r" at their ends. A
  // NUL byte ends the line, so the "#" behind it is not seen; the explicit length 10 is what keeps
  // that NUL in the test string.
  const std::vector<std::tuple<std::string, bool, std::string>> cases = {
      {"  # note", false, "  # note"},
      {" \t\r\n", false, ""},
      {" 5 = a # b ", true, " 5 = a # b "},
      {" 5 = a \r", true, "5 = a"},
      {std::string(" 5 = a\0# b", 10), true, "5 = a"},
  };
  for (const auto& c : cases) {
    std::string line = std::get<0>(c);
    EXPECT_EQ(mgr.getStringInFile_i(line), std::get<1>(c));
    EXPECT_EQ(line, std::get<2>(c));
  }
}

TEST(ResourceMgrFile, ReopeningKeepsOrDropsTheCache) {
  CResourceMgr mgr;
  ASSERT_TRUE(mgr.useFile(kResourceFile));
  const std::string& five = mgr.getRawString(5);
  EXPECT_EQ(five, "first");
  EXPECT_FALSE(mgr.useFile("/nonexistent/messages.res"));
  EXPECT_EQ(mgr.getRawString(5), "first");  // the old file's texts remain
  // After this the cache is empty, so the reference five must not be used any more.
  ASSERT_TRUE(mgr.useFile(kResourceFile));
  EXPECT_EQ(mgr.getStringInCache(5), "");
}

TEST(ResourceMgrFile, MissingFileIsTriedThreeTimes) {
  CResourceMgr mgr;
  auto journal = recordLog(DBG_LEVEL_TRACE);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(mgr.useFile("/nonexistent/messages.res"));
  // useFile must fail without the waiting that the lookup does; the retries happen in
  // getRawString, which is why the lower limit is checked only after it.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(900));
  EXPECT_EQ(mgr.getRawString(5), "");
  const auto waited = std::chrono::steady_clock::now() - before;
  EXPECT_GE(waited, std::chrono::milliseconds(1900));
  EXPECT_LT(waited, std::chrono::seconds(30));
  EXPECT_EQ(countLines(*journal, 6, "WARN", kOpenWhere, 235,
                       "open resourse file failed for 3 times. file name:"
                       "/nonexistent/messages.res"),
            1);
  EXPECT_TRUE(hasTrace(*journal, "leave handle_when_open_failed: NOK"));
}

// Anything but a regular file of at most 8 MiB is a file that cannot be
// opened: tried three times and reported, never waited on nor read without
// end.
TEST(ResourceMgrFile, OnlyBoundedRegularFilesAreRead) {
  const clirt_test::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  for (const clirt_test::OddFile& c : clirt_test::oddFiles("1 = one\n", kBound + 1)) {
    const std::string path = dir.file(c.kind);
    ASSERT_TRUE(c.make(path)) << c.kind;
    const std::string report = clirt_test::runBounded([&] {
      CResourceMgr mgr;
      const bool used = mgr.useFile(path);
      // Recording starts after useFile, so the one warning counted comes from the lookup.
      auto journal = recordLog(DBG_LEVEL_DEBUG);
      const auto begin = std::chrono::steady_clock::now();
      const std::string text = mgr.getRawString(1);
      const bool late = std::chrono::steady_clock::now() - begin > std::chrono::seconds(10);
      const int warned = countLines(*journal, 6, "WARN", kOpenWhere, 235,
                                    "open resourse file failed for 3 times. file name:" + path);
      return std::to_string(used) + " '" + text + "' warned " + std::to_string(warned) +
             (late ? " late" : "");
    });
    EXPECT_EQ(report, "0 '' warned 1") << c.kind;
  }
}

// A file of 8 MiB is read to its end and a line of 64 KiB is read whole; a
// longer line is a failed read, which ends the lookup.
TEST(ResourceMgrFile, ReadsUpToItsBounds) {
  const clirt_test::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  // The prefix "3 = " takes four bytes, so the whole line without its "\n" is exactly 64 KiB.
  const std::string widest = std::string(kLineBound - 4, 'x');
  std::string text = "1 = first\n3 = " + widest + "\n";
  const std::string last = "2 = last\n";
  while (text.size() + last.size() < static_cast<size_t>(kBound)) {
    const size_t room = static_cast<size_t>(kBound) - text.size() - last.size();
    const size_t line = std::min<size_t>(room, kLineBound + 1);  // its "\n" included
    // With one byte of room left there is no space for a "#", and line - 2 would wrap around to a
    // huge count.
    text += line == 1 ? std::string("\n") : "#" + std::string(line - 2, 'c') + "\n";
  }
  text += last;
  ASSERT_EQ(text.size(), static_cast<size_t>(kBound));
  const std::string full = dir.file("full.res");
  ASSERT_TRUE(clirt_test::writeFile(full, text));
  CResourceMgr mgr;
  ASSERT_TRUE(mgr.useFile(full));
  EXPECT_EQ(mgr.getRawString(2), "last");
  EXPECT_EQ(mgr.getRawString(3), widest);

  const std::string wide = dir.file("wide.res");
  // The added "y" makes this line one byte longer than the bound. Message 1 stands before it and
  // is found, while 5 stands behind it and is not reached.
  ASSERT_TRUE(clirt_test::writeFile(wide, "1 = first\n4 = " + widest + "y\n5 = after\n"));
  ASSERT_TRUE(mgr.useFile(wide));
  EXPECT_EQ(mgr.getRawString(1), "first");
  EXPECT_EQ(mgr.getRawString(4), "");
  EXPECT_EQ(mgr.getRawString(5), "");
}

}  // namespace
