/*
 * Checks the store that loads error texts from XML files and hands them out by code. A load walks
 * from the root element through the errors element to the error elements, and the tests break that
 * path at one point after another. They compare the return value, the stored texts and the
 * recorded log lines, because a load can fail without an error line and keep texts it stored
 * before the failure. Recording starts before the call under test, as the log is part of the
 * result.
 */
#include <clirt/error_code_mgr.h>

#include "support/files.h"
#include "support/log_lines.h"
#include "support/odd_files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using clirt_test::countErrors;
using clirt_test::countLines;
using clirt_test::hasTrace;
using clirt_test::recordLog;

// These signatures are matched against the place named in a log line, so changing a signature in
// the store means changing the text here too.
const char kUseFileWhere[] = "bool CErrorCodeMgr::useFile(const string&)";
const char kParseWhere[] = "bool CErrorCodeMgr::parseErrorNode(tinyxml2::XMLElement*)";

std::string dataFile(const std::string& name) {
  return std::string(CLIRT_TEST_DATA_DIR) + "/messages/" + name;
}

TEST(ErrorCodeMgr, ComposesTextsFromTheFile) {
  CErrorCodeMgr mgr;
  ASSERT_TRUE(mgr.useFile(dataFile("errors_base.xml")));
  // getString leaves "%s" as it is. A suggestion of exactly "None." is left out of a text, whereas
  // "None" without the period and "NONE." in capitals are ordinary suggestions and stay. An
  // unknown code such as 99 gives an empty text rather than an error.
  const std::vector<std::pair<int, std::string>> cases = {
      {12, "Error: Pool full.\nSuggestion: Free space."},
      {13, "Error: Disk missing."},
      {14, "Error: No period.\nSuggestion: None"},
      {15, "Error: Upper case.\nSuggestion: NONE."},
      {16, "Error: Any sibling counts."},
      {17, "Error: A & B, C"},
      {-18, "Error: Disk %s failed.\nSuggestion: Replace %s."},
      {20, "Error: Second twenty."},
      {99, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mgr.getString(c.first), c.second) << "code " << c.first;
  }
}

TEST(ErrorCodeMgr, FilesMergeAndLaterCodesReplace) {
  CErrorCodeMgr mgr;
  ASSERT_TRUE(mgr.useFile(dataFile("errors_base.xml")));
  ASSERT_TRUE(mgr.useFile(dataFile("errors_more.xml")));
  // The second load replaces code 20, adds code 30 and leaves code 13 alone, so the order of the
  // two calls decides which text code 20 has.
  EXPECT_EQ(mgr.getString(20), "Error: Third twenty.");
  EXPECT_EQ(mgr.getString(30), "Error: From the second file.\nSuggestion: Check it.");
  EXPECT_EQ(mgr.getString(13), "Error: Disk missing.");
}

TEST(ErrorCodeMgr, ExpandsWithArguments) {
  CErrorCodeMgr mgr;
  ASSERT_TRUE(mgr.useFile(dataFile("errors_base.xml")));
  EXPECT_EQ(mgr.getStringWithArgs(-18, CMessageArgs("d1", "it")),
            "Error: Disk d1 failed.\nSuggestion: Replace it.");
  // An unknown code is expanded as an empty text, to which the unused argument is appended with a
  // comma and a period.
  EXPECT_EQ(mgr.getStringWithArgs(99, CMessageArgs("a")), ",a.");
  EXPECT_EQ(mgr.getStringWithArgs(21, CMessageArgs(), "3"), "Error: Slot 3 here.");
  EXPECT_EQ(mgr.getStringWithArgs(13, CMessageArgs(), "3"), "Error: Disk missing.");
}

struct LoadCase {
  const char* file;
  bool result;
  std::vector<int> stored;
  std::vector<int> absent;
  const char* where;  // the one error line expected, or null for none
  unsigned int line;
  std::string message;
  // Kept apart from result, because the two do not go together: a bad error element makes useFile
  // return false and still leaves the trace "OK", while a wrong root element leaves "NOK".
  const char* useFileTrace;
};

TEST(ErrorCodeMgr, MalformedFilesStopTheLoad) {
  const std::vector<LoadCase> cases = {
      {"errors_missing_suggestions.xml",
       false,
       {1},
       {2, 3},
       kParseWhere,
       392,
       "get error code suggestions failed!",
       "leave useFile: OK"},
      {"errors_no_reason_text.xml", false, {1}, {2, 3}, nullptr, 0, "", "leave useFile: OK"},
      {"errors_no_error.xml", true, {}, {1}, nullptr, 0, "", "leave useFile: OK"},
      {"errors_bad_root.xml",
       false,
       {},
       {},
       kUseFileWhere,
       331,
       "root element(config ) is invalid, should be (root).",
       "leave useFile: NOK"},
  };
  for (const auto& c : cases) {
    auto journal = recordLog(DBG_LEVEL_TRACE);
    CErrorCodeMgr mgr;
    // Stored before the load to show that a failing load does not empty the map. This is also why
    // code 3, though listed as absent in some cases, is skipped in that check and compared with
    // "kept" instead.
    mgr.m_errMap[3] = "kept";
    EXPECT_EQ(mgr.useFile(dataFile(c.file)), c.result) << c.file;
    for (int code : c.stored) {
      EXPECT_FALSE(mgr.getString(code).empty()) << c.file << " code " << code;
    }
    for (int code : c.absent) {
      if (code != 3) {
        EXPECT_EQ(mgr.getString(code), "") << c.file << " code " << code;
      }
    }
    EXPECT_EQ(mgr.getString(3), "kept") << c.file;  // earlier texts stay
    if (c.where != nullptr) {
      EXPECT_EQ(countLines(*journal, 0, "ERR", c.where, c.line, c.message), 1) << c.file;
    }
    // Counting all errors, not just the expected one, catches a second line, and also a line in
    // the cases that must fail silently.
    EXPECT_EQ(countErrors(*journal), c.where != nullptr ? 1 : 0) << c.file;
    EXPECT_TRUE(hasTrace(*journal, c.useFileTrace)) << c.file;
  }
}

TEST(ErrorCodeMgr, UnreadableFileNamesThePathVerbatim) {
  auto journal = recordLog(DBG_LEVEL_DEBUG);
  CErrorCodeMgr mgr;
  const std::string path = "/nonexistent/%s%n%x.xml";
  EXPECT_FALSE(mgr.useFile(path));
  // This holds at debug level only; at trace level useFile also writes its "leave" line.
  ASSERT_EQ(journal->lines.size(), 1u);
  const std::string& line = journal->lines[0];
  EXPECT_NE(line.find("[0][ERR][unknown][bool CErrorCodeMgr::useFile(const string&),316][]"),
            std::string::npos);
  EXPECT_NE(line.find("] open config file(" + path + ") failed.\n"), std::string::npos) << line;
}

// Loads one error element, wrapped in a document, from a file of its own.
bool loadElement(CErrorCodeMgr& mgr, const std::string& element) {
  // Has to outlive the call to useFile, which reads the file; afterwards the texts are in mgr and
  // the file is no longer needed.
  const clirt_test::TempDir dir;
  const std::string path = dir.file("element.xml");
  clirt_test::writeFile(path, "<root><errors>" + element + "</errors></root>");
  return mgr.useFile(path);
}

TEST(ErrorCodeMgr, MissingPartsOfAnErrorElementStoreNothing) {
  struct ElementCase {
    std::string xml;
    unsigned int line;  // 0: no line
    std::string message;
  };
  // The parts are checked in the order id, reason, suggestions, suggestion, suggestion
  // description, and the first one that is absent is reported. A reason without a description is
  // different: alone it fails the load with no line at all, and together with a suggestion that
  // lacks its description only the latter is reported. That is what the last two cases tell apart.
  const std::vector<ElementCase> elements = {
      {R"(<error><reason description="r"/><suggestions><suggestion description="s"/></suggestions></error>)",
       376, "error code id is null!"},
      {R"(<error id="1"><suggestions><suggestion description="s"/></suggestions></error>)", 384,
       "get error code reason failed!"},
      {R"(<error id="1"><reason description="r"/></error>)", 392,
       "get error code suggestions failed!"},
      {R"(<error id="1"><reason description="r"/><suggestions><other/></suggestions></error>)", 399,
       "get error code suggestion failed!"},
      {R"(<error id="1"><reason description="r"/><suggestions><suggestion/></suggestions></error>)",
       405, "get error code description failed!"},
      {R"(<error id="1"><reason/><suggestions><suggestion/></suggestions></error>)", 405,
       "get error code description failed!"},
      {R"(<error id="1"><reason/><suggestions><suggestion description="s"/></suggestions></error>)",
       0, ""},
  };
  for (const auto& c : elements) {
    auto journal = recordLog(DBG_LEVEL_DEBUG);
    CErrorCodeMgr mgr;
    EXPECT_FALSE(loadElement(mgr, c.xml)) << c.xml;
    EXPECT_TRUE(mgr.m_errMap.empty()) << c.xml;
    EXPECT_EQ(countErrors(*journal), c.line != 0 ? 1 : 0) << c.xml;
    if (c.line != 0) {
      EXPECT_EQ(countLines(*journal, 0, "ERR", kParseWhere, c.line, c.message), 1) << c.xml;
    }
  }
  auto journal = recordLog(DBG_LEVEL_DEBUG);
  CErrorCodeMgr mgr;
  EXPECT_FALSE(mgr.parseErrorNode(nullptr));
  EXPECT_EQ(countLines(*journal, 0, "ERR", kParseWhere, 370, "errorNode is null!"), 1);
}

TEST(ErrorCodeMgr, DocumentChecks) {
  struct DocCase {
    std::string xml;
    unsigned int line;
    std::string message;
  };
  // The root name is compared with its case, so "Root" is refused even though it holds an errors
  // element.
  const std::vector<DocCase> cases = {
      {"<?xml version=\"1.0\"?><!-- no element -->", 324, "parse root element failed!"},
      {"<root><other/></root>", 339, "parse errors element failed!"},
      {"<Root><errors/></Root>", 331, "root element(Root ) is invalid, should be (root)."},
  };
  for (const auto& c : cases) {
    const clirt_test::TempDir dir;
    const std::string path = dir.file("doc.xml");
    clirt_test::writeFile(path, c.xml);
    auto journal = recordLog(DBG_LEVEL_DEBUG);
    CErrorCodeMgr mgr;
    EXPECT_FALSE(mgr.useFile(path)) << c.xml;
    EXPECT_EQ(countLines(*journal, 0, "ERR", kUseFileWhere, c.line, c.message), 1) << c.xml;
  }
}

TEST(ErrorCodeMgr, IdIsReadLikeStrtol) {
  // Reading stops at the first byte that is not part of a number, and an id without digits counts
  // as 0 instead of being refused, so "abc" and an empty id both store their text under code 0.
  const std::vector<std::pair<std::string, int>> ids = {
      {"12abc", 12}, {" +7", 7}, {"-3x", -3}, {"abc", 0}, {"", 0}};
  for (const auto& id : ids) {
    CErrorCodeMgr mgr;
    ASSERT_TRUE(loadElement(mgr, "<error id=\"" + id.first +
                                     "\"><reason description=\"r\"/><suggestions>"
                                     "<suggestion description=\"None.\"/></suggestions></error>"))
        << id.first;
    EXPECT_EQ(mgr.getString(id.second), "Error: r") << id.first;
  }
}

// Anything but a regular file of at most 8 MiB is a file that cannot be
// read, never waited on nor read without end; a missing file keeps the XML
// library's own account.
TEST(ErrorCodeMgr, OnlyBoundedRegularFilesAreRead) {
  constexpr off_t kBound = 8 * 1024 * 1024;
  const std::string element =
      "<root><errors><error id=\"1\"><reason description=\"r\"/><suggestions>"
      "<suggestion description=\"None.\"/></suggestions></error></errors></root>";
  const clirt_test::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  // "loaded text", then what follows the failure line's "failed.\n".
  const auto load = [](const std::string& path) {
    return clirt_test::runBounded([&] {
      auto journal = recordLog(DBG_LEVEL_DEBUG);
      CErrorCodeMgr mgr;
      const bool loaded = mgr.useFile(path);
      const std::string failed = "open config file(" + path + ") failed.\n";
      std::string text = std::to_string(loaded) + " '" + mgr.getString(1) + "'";
      for (const std::string& line : journal->lines) {
        const std::string::size_type at = line.find(failed);
        // A line that is not the expected failure still leaves its mark, so an extra log line
        // changes the report and fails the comparison.
        text += at == std::string::npos ? " other line" : " " + line.substr(at + failed.size());
      }
      return text;
    });
  };
  const std::string unread = "0 '' Error=XML_ERROR_FILE_READ_ERROR ";
  for (const clirt_test::OddFile& c : clirt_test::oddFiles(element, kBound + 1)) {
    const std::string path = dir.file(c.kind);
    ASSERT_TRUE(c.make(path)) << c.kind;
    const std::string report = load(path);
    // rfind with position 0 can match only at the very start, which makes this a prefix test; the
    // rest of the library's account is left open.
    EXPECT_EQ(report.rfind(unread, 0), 0u) << c.kind << ": " << report;
  }
  EXPECT_EQ(load(dir.path()).rfind(unread, 0), 0u);
  const std::string missing = load(dir.file("missing"));
  EXPECT_EQ(missing.rfind("0 '' Error=XML_ERROR_FILE_NOT_FOUND ", 0), 0u) << missing;

  const std::string bounded = dir.file("bounded");
  // Blanks after the root element are legal XML, so they bring the file to exactly 8 MiB without
  // changing its content. The load must then succeed and log nothing, as the report ends right
  // after the text.
  ASSERT_TRUE(clirt_test::writeFile(bounded, element + std::string(kBound - element.size(), ' ')));
  EXPECT_EQ(load(bounded), "1 'Error: r'");
}

}  // namespace
