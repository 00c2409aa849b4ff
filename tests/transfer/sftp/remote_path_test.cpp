/*
 * Tests the text helpers for remote paths and directory listings, with no network and no process.
 * The path cases cover turning backslashes into slashes, completing a directory with the file name
 * of the other path, and splitting a path into name and directory. The listing cases cover cutting
 * a column out of a line, finding a file's line and size, and the message given for each curl exit
 * code.
 */
#include <clirt/remote_path.h>
#include <clirt/sftp_service.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(RemotePath, ProcessRemoteFileCompletesADirectoryWithTheOtherFileName) {
  // A first path that ends in a slash gets the file name of the second: "C:\tmp\" becomes
  // "C:/tmp/" and then "C:/tmp/a.txt". If the second is a directory too there is no name to add,
  // and an empty first path does not count as a directory.
  const struct {
    const char* first;
    const char* second;
    const char* firstAfter;
    const char* secondAfter;
  } cases[] = {
      {"C:\\tmp\\", "\\data\\a.txt", "C:/tmp/a.txt", "/data/a.txt"},
      {"/tmp/x.txt", "/data/a.txt", "/tmp/x.txt", "/data/a.txt"},
      {"/tmp/", "a.txt", "/tmp/a.txt", "a.txt"},
      {"/tmp/", "dir/", "/tmp/", "dir/"},
      {"", "\\a.txt", "", "/a.txt"},
  };
  for (const auto& c : cases) {
    std::string first = c.first;
    std::string second = c.second;
    processRemoteFile(first, second);
    EXPECT_EQ(first, c.firstAfter) << c.first;
    EXPECT_EQ(second, c.secondAfter) << c.second;
  }
}

TEST(RemotePath, FileNameAndDirectory) {
  // Only a slash separates here; a backslash is an ordinary character, so "a\b" is all name. The
  // directory has a slash at both ends, even when the path had none in front.
  const struct {
    const char* path;
    const char* name;
    const char* dir;
  } cases[] = {
      {"/a/b/c.txt", "c.txt", "/a/b/"},
      {"a/b/c.txt", "c.txt", "/a/b/"},
      {"c.txt", "c.txt", "/"},
      {"/a/b/", "", "/a/b/"},
      {"/", "", "/"},
      {"a\\b", "a\\b", "/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(getFileName_From_Directory(c.path), c.name) << c.path;
    EXPECT_EQ(getDirectoryOfFile(c.path), c.dir) << c.path;
  }
}

TEST(ListingHelpers, ColumnsAreSeparatorRuns) {
  // Columns count from 1 and a run of blanks is one separator, also at the start of the line. The
  // ">" shows that the column is appended to the out string, and that column 0 or one past the end
  // adds nothing.
  const std::string text = "  a  b c";
  const struct {
    int column;
    const char* out;
  } cases[] = {{1, ">a"}, {2, ">b"}, {3, ">c"}, {4, ">"}, {0, ">"}};
  for (const auto& c : cases) {
    std::string out = ">";
    CCLISFtpService::stringToColumnBySepcialString(text, c.column, ' ', out);
    EXPECT_EQ(out, c.out) << c.column;
  }
  std::string out = "kept";
  CCLISFtpService::stringToColumnBySepcialString(",,,", 2, ',', out);
  EXPECT_EQ(out, "kept");
}

TEST(ListingHelpers, FileLineAndSize) {
  // The name is the last column and the size the fifth. Two lines carry the same name, so the size
  // tells which one was taken.
  std::vector<std::string> lines = {"drwxr-xr-x 2 root root 4096 Jan 1 12:00 sub",
                                    "-rw-r--r-- 1 root root 1234 Jan 1 12:00 a.txt",
                                    "-rw-r--r-- 1 root root 99 Jan 1 12:00 a.txt"};
  bool found = false;
  std::string message = "kept";
  long long size = -1;
  CCLISFtpService::analysis_data_to_get_file("a.txt", lines, found, message, &size);
  EXPECT_TRUE(found);
  EXPECT_EQ(size, 1234);  // the first matching line
  EXPECT_EQ(message, "kept");

  // found is still true from the call before, so the function has to reset it.
  CCLISFtpService::analysis_data_to_get_file("b.txt", lines, found, message, &size);
  EXPECT_FALSE(found);
  EXPECT_EQ(message, "Error: No such file or directory.");

  std::vector<std::string> none;
  message.clear();
  // Starts as true so that an empty list must clear it too.
  found = true;
  CCLISFtpService::analysis_data_to_get_file("a.txt", none, found, message, &size);
  EXPECT_FALSE(found);
  EXPECT_EQ(message, "Error: No such file or directory.");
}

TEST(ListingHelpers, ErrorInfoMessages) {
  const char* const communication =
      "Error: Communicating with the device failed.\nSuggestion: Please check that the network "
      "connection or the system is normal.";
  // Codes 7 and 28 share one message, and 19 and 6 share the general one. The result is -1 for
  // each code listed, so only the message tells the causes apart.
  const struct {
    int code;
    const char* message;
  } cases[] = {
      {7, communication},
      {28, communication},
      {67, "Error: The SFTP user name or password is incorrect."},
      {78, "Error: No such file or directory."},
      {19, "Error: Get file size failed."},
      {6, "Error: Get file size failed."},
  };
  for (const auto& c : cases) {
    std::string message;
    EXPECT_EQ(CCLISFtpService::getErrorInfo(c.code, message), -1) << c.code;
    EXPECT_EQ(message, c.message) << c.code;
  }
  std::string message = "kept";
  // Code 0 is success and leaves the message as it was.
  EXPECT_EQ(CCLISFtpService::getErrorInfo(0, message), 0);
  EXPECT_EQ(message, "kept");
}
