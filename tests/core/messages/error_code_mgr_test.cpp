#include <clirt/error_code_mgr.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string dataFile(const std::string& name) {
  return std::string(CLIRT_TEST_DATA_DIR) + "/messages/" + name;
}

TEST(ErrorCodeMgr, ComposesTextsFromTheFile) {
  CErrorCodeMgr mgr;
  ASSERT_TRUE(mgr.useFile(dataFile("errors_base.xml")));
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
  EXPECT_EQ(mgr.getString(20), "Error: Third twenty.");
  EXPECT_EQ(mgr.getString(30), "Error: From the second file.\nSuggestion: Check it.");
  EXPECT_EQ(mgr.getString(13), "Error: Disk missing.");
}

TEST(ErrorCodeMgr, ExpandsWithArguments) {
  CErrorCodeMgr mgr;
  ASSERT_TRUE(mgr.useFile(dataFile("errors_base.xml")));
  EXPECT_EQ(mgr.getStringWithArgs(-18, CMessageArgs("d1", "it")),
            "Error: Disk d1 failed.\nSuggestion: Replace it.");
  EXPECT_EQ(mgr.getStringWithArgs(99, CMessageArgs("a")), ",a.");
  EXPECT_EQ(mgr.getStringWithArgs(21, CMessageArgs(), "3"), "Error: Slot 3 here.");
  EXPECT_EQ(mgr.getStringWithArgs(13, CMessageArgs(), "3"), "Error: Disk missing.");
}

struct LoadCase {
  const char* file;
  bool result;
  std::vector<int> stored;
  std::vector<int> absent;
};

TEST(ErrorCodeMgr, MalformedFilesStopTheLoad) {
  const std::vector<LoadCase> cases = {
      {"errors_missing_suggestions.xml", false, {1}, {2, 3}},
      {"errors_no_reason_text.xml", false, {1}, {2, 3}},
      {"errors_no_error.xml", true, {}, {1}},
      {"errors_bad_root.xml", false, {}, {}},
      {"does_not_exist.xml", false, {}, {}},
  };
  for (const auto& c : cases) {
    CErrorCodeMgr mgr;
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
  }
}

// Loads one error element, wrapped in a document, from a file of its own.
bool loadElement(CErrorCodeMgr& mgr, const std::string& element) {
  const std::string path = ::testing::TempDir() + "/element.xml";
  std::ofstream(path) << "<root><errors>" << element << "</errors></root>";
  const bool loaded = mgr.useFile(path);
  std::remove(path.c_str());
  return loaded;
}

TEST(ErrorCodeMgr, MissingPartsOfAnErrorElementStoreNothing) {
  const std::vector<std::string> elements = {
      R"(<error><reason description="r"/><suggestions><suggestion description="s"/></suggestions></error>)",
      R"(<error id="1"><suggestions><suggestion description="s"/></suggestions></error>)",
      R"(<error id="1"><reason description="r"/></error>)",
      R"(<error id="1"><reason description="r"/><suggestions><other/></suggestions></error>)",
      R"(<error id="1"><reason description="r"/><suggestions><suggestion/></suggestions></error>)",
      R"(<error id="1"><reason/><suggestions><suggestion description="s"/></suggestions></error>)",
  };
  for (const auto& xml : elements) {
    CErrorCodeMgr mgr;
    EXPECT_FALSE(loadElement(mgr, xml)) << xml;
    EXPECT_TRUE(mgr.m_errMap.empty()) << xml;
  }
  CErrorCodeMgr mgr;
  EXPECT_FALSE(mgr.parseErrorNode(nullptr));
}

TEST(ErrorCodeMgr, IdIsReadLikeStrtol) {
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

}  // namespace
