/*
 * Checks the reading and writing of configuration text, the loading of it from files, and the
 * lookup of the running executable's directory. readFrom sorts lines into global pairs and a list
 * of sections, and writeTo turns them back into text; newSection and addParam refuse what would
 * not survive that round trip. Building a configuration object also fills the process-wide
 * CLI_PROCESS_ABSOLUTE_PATH while it is empty. The tests of that path therefore depend on what ran
 * before them, and use a fresh process, a forked child or a skip.
 */
#include <clirt/config_file.h>

#include "support/files.h"
#include "support/fresh_process.h"
#include "support/log_capture.h"
#include "support/memory_cap.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using clirt_test::TempDir;
using clirt_test::writeFile;

std::string written(const CUnixStyleConfigFile& cfg) {
  std::ostringstream os;
  cfg.writeTo(os);
  return os.str();
}

// Sections of the same name stay separate, in file order; looking up a single one gives the first,
// and the vector form collects all and returns how many it found.
TEST(ConfigRead, SectionsCommentsAndRepeatedNames) {
  CUnixStyleConfigFile cfg;
  std::istringstream is("a=1\n\n# note\n[s]\nb=2\n[s]\nb=3");
  ASSERT_EQ(cfg.readFrom(is), 0);
  EXPECT_STREQ(cfg.getGlobalValue("a"), "1");
  CSection* first = cfg.getSection("s");
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->getValue("b"), "2");
  std::vector<CSection*> both;
  EXPECT_EQ(cfg.getSection("s", both), 2);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_STREQ(both[1]->getValue("b"), "3");
  EXPECT_EQ(cfg.getSection(""), nullptr);  // the global section is not listed

  // The second argument counts from 0 among the sections of that name, so 1 removes the second.
  // After that only number 0 is left and the same call fails.
  EXPECT_TRUE(cfg.removeSection("s", 1));
  EXPECT_FALSE(cfg.removeSection("s", 1));
  // The second pointer belonged to the removed section and must not be used again. The first one
  // stays valid, as the comparison below shows.
  both.clear();
  EXPECT_EQ(cfg.getSection("s", both), 1);
  EXPECT_EQ(both[0], first);
}

// A line is cut at "#", stripped of blanks, tabs and "\r" at both ends and split at its first "=".
// Blanks next to the "=" are kept: "key = value" gives the key "key " with the value " value", and
// "a=b=c" gives "b=c".
TEST(ConfigRead, LineForms) {
  CUnixStyleConfigFile cfg;
  std::istringstream is(
      "key = value\nLEVEL= 4\npath=/a#b\na=b=c\n=x\nx=\n  \tpad=1 \r\n"
      "  [ net ]  \nk=v\n[a]b\nq=1\n[]\ne=1\n");
  ASSERT_EQ(cfg.readFrom(is), 0);
  EXPECT_EQ(cfg.getGlobalValue("key"), nullptr);
  EXPECT_STREQ(cfg.getGlobalValue("key "), " value");
  int level = 99;
  // The value is " 4" with its blank, which does not count as a number: the result is 1 and the
  // variable keeps its 99.
  EXPECT_EQ(cfg.getGlobalIntValue("LEVEL", level), 1);
  EXPECT_EQ(level, 99);
  EXPECT_STREQ(cfg.getGlobalValue("path"), "/a");
  EXPECT_STREQ(cfg.getGlobalValue("a"), "b=c");
  EXPECT_STREQ(cfg.getGlobalValue(""), "x");
  EXPECT_STREQ(cfg.getGlobalValue("x"), "");
  EXPECT_STREQ(cfg.getGlobalValue("pad"), "1");
  ASSERT_NE(cfg.getSection("net"), nullptr);
  EXPECT_STREQ(cfg.getSection("net")->getValue("k"), "v");
  ASSERT_NE(cfg.getSection("a]"), nullptr);
  // "[]" opens a listed section with an empty name, which is not the same as the global pairs
  // before the first header.
  ASSERT_NE(cfg.getSection(""), nullptr);
  EXPECT_STREQ(cfg.getSection("")->getValue("e"), "1");
}

TEST(ConfigRead, EmbeddedNulEndsTheLine) {
  CUnixStyleConfigFile cfg;
  // The length is passed because a plain C string would end at the NUL; the 13 bytes reach to the
  // last line break.
  std::istringstream is(std::string("a=1\0junk\nb=2\n", 13));
  ASSERT_EQ(cfg.readFrom(is), 0);
  EXPECT_STREQ(cfg.getGlobalValue("a"), "1");
  EXPECT_STREQ(cfg.getGlobalValue("b"), "2");
}

// The result is the number of the offending line, counted from 1 with blank and comment lines
// included, so "[abc" after "a=1" and an empty line gives 3. Reading stops there, so what follows
// is not stored, while 0 means that all was read.
TEST(ConfigRead, BadLinesGiveTheirNumberAndKeepEarlierPairs) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"a=1\n\n[abc\nb=2\n", 3}, {"# c\na=1\nplain text\n", 3}, {"]\n", 1}, {"[\n", 1}};
  for (const auto& c : cases) {
    CUnixStyleConfigFile cfg;
    std::istringstream is(c.first);
    EXPECT_EQ(cfg.readFrom(is), c.second) << c.first;
  }
  CUnixStyleConfigFile cfg;
  std::istringstream is("a=1\n[s]\nb=2\nbad\nc=3\n");
  EXPECT_EQ(cfg.readFrom(is), 4);
  EXPECT_STREQ(cfg.getGlobalValue("a"), "1");
  EXPECT_STREQ(cfg.getSection("s")->getValue("b"), "2");
  EXPECT_EQ(cfg.getSection("s")->getValue("c"), nullptr);
}

TEST(ConfigRead, EmptyStreamAndReadingAgainAdds) {
  CUnixStyleConfigFile cfg;
  std::istringstream empty("");
  EXPECT_EQ(cfg.readFrom(empty), 0);
  int v = 0;
  // 2 means there is no such key, as against 1 for a value that is not a number.
  EXPECT_EQ(cfg.getGlobalIntValue("a", v), 2);
  EXPECT_EQ(cfg.getGlobalValue("a"), nullptr);
  std::vector<const char*> keys, values;
  EXPECT_EQ(cfg.getGlobalAllParam(keys, values), 0);

  // Reading into a filled object adds to it: both values of a and both sections s are there
  // afterwards, and nothing is replaced or merged.
  std::istringstream one("a=1\n[s]\nb=1\n");
  ASSERT_EQ(cfg.readFrom(one), 0);
  std::istringstream two("a=2\n[s]\nb=2\n");
  ASSERT_EQ(cfg.readFrom(two), 0);
  std::vector<const char*> all;
  EXPECT_EQ(cfg.getGlobalValue("a", all), 2);
  std::vector<CSection*> sections;
  EXPECT_EQ(cfg.getSection("s", sections), 2);
}

TEST(ConfigWrite, FormAndRoundTrip) {
  CUnixStyleConfigFile cfg;
  std::istringstream is("a=1\n[s]\nb=2\n");
  ASSERT_EQ(cfg.readFrom(is), 0);
  // Two empty lines go before each section header; the reader skips them, so they do not pile up
  // over repeated round trips.
  EXPECT_EQ(written(cfg), "a=1\n\n\n[s]\nb=2\n");

  // An empty-named section has no header, so its pairs join the section
  // before it when the text is read again.
  CSection* unnamed = cfg.newSection("");
  // The LL suffix picks the overload that takes an integer and stores it as text.
  ASSERT_TRUE(unnamed->addParam("c", 3LL));
  EXPECT_EQ(written(cfg), "a=1\n\n\n[s]\nb=2\nc=3\n");
  CUnixStyleConfigFile again;
  std::istringstream back(written(cfg));
  ASSERT_EQ(again.readFrom(back), 0);
  EXPECT_STREQ(again.getSection("s")->getValue("c"), "3");
  EXPECT_EQ(written(again), written(cfg));
}

// addParam does not replace: a repeated key is stored again, a single lookup gives the first value
// and the vector form gives all, in the order they were added.
TEST(Section, ValuesAndIntegers) {
  CSection s("sec");
  EXPECT_STREQ(s.getSectioName(), "sec");
  EXPECT_TRUE(s.addParam("k", "first"));
  EXPECT_TRUE(s.addParam("k", "second"));
  EXPECT_TRUE(s.addParam("n", -42LL));
  EXPECT_TRUE(s.addParam("e", ""));
  EXPECT_TRUE(s.addParam("x", "7x"));
  EXPECT_TRUE(s.addParam("big", "4294967297"));
  EXPECT_STREQ(s.getValue("k"), "first");
  EXPECT_EQ(s.getValue(nullptr), nullptr);
  std::vector<const char*> values{"kept"};
  // The result counts only the values found now, 2, although the vector holds 3 with the entry
  // that was there before.
  EXPECT_EQ(s.getValue("k", values), 2);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_STREQ(values[2], "second");
  EXPECT_EQ(s.getValue(nullptr, values), 0);

  struct Case {
    const char* key;
    int result;
    int value;
  };
  // An empty value reads as 0 with success. A value with other characters gives 1 and a missing
  // key 2, and both leave the caller's variable at 5. 4294967297 is 2^32 + 1 and comes out as 1.
  for (const Case& c : {Case{"n", 0, -42}, Case{"e", 0, 0}, Case{"x", 1, 5}, Case{"none", 2, 5},
                        Case{"big", 0, 1}}) {
    int value = 5;
    EXPECT_EQ(s.getIntValue(c.key, value), c.result) << c.key;
    EXPECT_EQ(value, c.value) << c.key;
  }

  std::vector<const char*> keys;
  values.clear();
  // Both pairs with key k are counted, and keys and values share their index, so the pair at 2 is
  // n with its number as text.
  EXPECT_EQ(s.getAllParam(keys, values), 6);
  EXPECT_STREQ(keys[2], "n");
  EXPECT_STREQ(values[2], "-42");
}

// The number counts from 0 among the pairs with this key only: the pair "other" in between is
// passed over, and 1 removes the value "1". A negative or too large number removes nothing.
TEST(Section, RemoveNthOccurrence) {
  CSection s("s");
  s.addParam("k", "0");
  s.addParam("other", "x");
  s.addParam("k", "1");
  s.addParam("k", "2");
  EXPECT_FALSE(s.removeParam("k", -1));
  EXPECT_FALSE(s.removeParam("k", 3));
  EXPECT_TRUE(s.removeParam("k", 1));
  std::vector<const char*> values;
  EXPECT_EQ(s.getValue("k", values), 2);
  EXPECT_STREQ(values[0], "0");
  EXPECT_STREQ(values[1], "2");
}

TEST(Section, AddParamRefusesLineBreaks) {
  CSection s("s");
  EXPECT_FALSE(s.addParam("a\nb", "v"));
  // Written out, this value would become three lines, and the reader would find a section and a
  // pair that were not added.
  EXPECT_FALSE(s.addParam("k", "v\n[evil]\nx=1"));
  EXPECT_FALSE(s.addParam(nullptr, "v"));
  EXPECT_FALSE(s.addParam("k", static_cast<const char*>(nullptr)));
  std::vector<const char*> keys, values;
  EXPECT_EQ(s.getAllParam(keys, values), 0);
  std::ostringstream os;
  s.writeTo(os);
  // The header is written even for a section without pairs.
  EXPECT_EQ(os.str(), "\n\n[s]\n");
}

// Names and keys that written out would not read back are refused.
TEST(ConfigWrite, RefusesNamesAndKeysThatWouldNotReadBack) {
  CUnixStyleConfigFile cfg;
  // A "#" would cut off the header line when it is read, and a line break would end it early.
  for (const char* name : {"a\nb", "x]\ny=1\n[z", "a#b", "#"}) {
    EXPECT_EQ(cfg.newSection(name), nullptr) << name;
  }
  CSection* s = cfg.newSection("s");
  ASSERT_NE(s, nullptr);
  // A key that starts with "[" after the blanks are stripped makes its line look like a header:
  // "[k" with the value "v]" is written as "[k=v]". That is why the value here ends in a bracket.
  for (const char* key : {"[k", " \t[k", "#k", "k#x", "a\nb"}) {
    EXPECT_FALSE(s->addParam(key, "v]")) << key;
  }
  // Still taken: texts that read back as they are.
  EXPECT_NE(cfg.newSection("a]b"), nullptr);
  // The bracket is not at the start of the line, so it stays part of the key.
  EXPECT_TRUE(s->addParam("k[", "v"));
  EXPECT_TRUE(s->addParam("", "v"));

  CUnixStyleConfigFile again;
  std::istringstream is(written(cfg));
  ASSERT_EQ(again.readFrom(is), 0);
  EXPECT_EQ(written(again), written(cfg));
}

// Every pair addParam takes reads back equal; those that would not are refused.
TEST(ConfigWrite, AcceptedPairsReadBackEqual) {
  struct Case {
    const char* key;
    const char* value;
    bool taken;
  };
  // A "=" in the key would move the split: "k=x" with "v" reads back as k with "x=v". The start of
  // the key and the end of the value are the ends of the line, where the reader strips blanks, so
  // blanks there are refused. Next to the "=" they survive, as in "k " with " v".
  const Case cases[] = {
      {"url", "http://h/p#frag", false},
      {"k=x", "v", false},
      {" k", "v", false},
      {"\tk", "v", false},
      {"\rk", "v", false},
      {" ", "v", false},
      {"k", "v ", false},
      {"k", "v\t", false},
      {"k", "v\r", false},
      {"k", " ", false},
      {"k ", " v", true},
      {"k", "a=b", true},
      {"k\tx", "y\rz", true},
      {"", "", true},
      {"a b", "c d", true},
  };
  for (const Case& c : cases) {
    const std::string label = std::string("[") + c.key + "]=[" + c.value + "]";
    CUnixStyleConfigFile cfg;
    CSection* s = cfg.newSection("s");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->addParam(c.key, c.value), c.taken) << label;
    // A refused pair was not stored, so there is nothing to read back.
    if (!c.taken) {
      continue;
    }
    CUnixStyleConfigFile again;
    std::istringstream is(written(cfg));
    ASSERT_EQ(again.readFrom(is), 0) << label;
    std::vector<const char*> keys, values;
    ASSERT_NE(again.getSection("s"), nullptr) << label;
    // Exactly one pair has to be there before its entries are used below.
    ASSERT_EQ(again.getSection("s")->getAllParam(keys, values), 1) << label;
    EXPECT_STREQ(keys[0], c.key) << label;
    EXPECT_STREQ(values[0], c.value) << label;
  }
}

// Every section name newSection takes reads back equal; a blank at either
// end, which the reader strips, is refused.
TEST(ConfigWrite, AcceptedSectionNamesReadBackEqual) {
  struct Case {
    const char* name;
    bool taken;
  };
  // Brackets inside a name are no obstacle: the header adds one at each end and the reader takes
  // one off at each end, so "[x" written as "[[x]" comes back as "[x".
  const Case cases[] = {
      {" net", false},  {"net ", false},  {"\tnet", false}, {"net\t", false},
      {"\rnet", false}, {"net\r", false}, {" ", false},     {"net", true},
      {"a b", true},    {"a\tb]", true},  {"[x", true},
  };
  for (const Case& c : cases) {
    const std::string label = std::string("[") + c.name + "]";
    CUnixStyleConfigFile cfg;
    CSection* s = cfg.newSection(c.name);
    EXPECT_EQ(s != nullptr, c.taken) << label;
    if (s == nullptr) {
      continue;
    }
    // The pair shows that the section is read back with its content and not just its header.
    ASSERT_TRUE(s->addParam("k", "v"));
    CUnixStyleConfigFile again;
    std::istringstream is(written(cfg));
    ASSERT_EQ(again.readFrom(is), 0) << label;
    CSection* read = again.getSection(c.name);
    ASSERT_NE(read, nullptr) << label;
    EXPECT_STREQ(read->getValue("k"), "v") << label;
  }
}

// open gives false for a null path or a line that cannot be read; a missing file or a directory is
// not an error and gives an object without values.
TEST(ZURConfig, OpenFiles) {
  TempDir dir;
  CZURConfig cfg;
  EXPECT_FALSE(cfg.open(nullptr));
  EXPECT_TRUE(cfg.open((dir.path() + "/missing.cfg").c_str()));
  EXPECT_TRUE(cfg.open(dir.path().c_str()));  // a directory reads as empty
  EXPECT_EQ(cfg.getGlobalValue("a"), nullptr);

  const std::string good = dir.path() + "/good.cfg";
  writeFile(good, "DBG_LEVEL=20\n[net]\nport=9\n");
  ASSERT_TRUE(cfg.open(good.c_str()));
  int level = 0;
  EXPECT_EQ(cfg.getGlobalIntValue("DBG_LEVEL", level), 0);
  EXPECT_EQ(level, 20);

  const std::string bad = dir.path() + "/bad.cfg";
  writeFile(bad, "a=1\nnot a pair\n");
  CZURConfig other;
  // False does not mean empty: the pairs before the bad line are kept.
  EXPECT_FALSE(other.open(bad.c_str()));
  EXPECT_STREQ(other.getGlobalValue("a"), "1");
}

// Anything but a regular file of at most 1 MiB reads as empty, and no open
// blocks. Run in a child with an alarm, so a hang ends the child, not the
// test program.
TEST(ZURConfig, OnlyBoundedRegularFilesAreRead) {
  TempDir dir;
  const std::string fifo = dir.path() + "/fifo.cfg";
  // Nobody writes to this pipe, so an ordinary blocking open for reading would wait for ever.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string zero = dir.path() + "/zero.cfg";
  // A device that never ends, reached through a link.
  ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
  const std::string line = "k=" + std::string(61, 'v') + "\n";  // 64 bytes
  std::string mebibyte;
  // 16384 lines of 64 bytes are 1048576 bytes, exactly the limit.
  for (int i = 0; i < 16384; ++i) {
    mebibyte += line;
  }
  const std::string bounded = dir.path() + "/bounded.cfg";
  writeFile(bounded, mebibyte);
  const std::string oversized = dir.path() + "/oversized.cfg";
  // One byte more than the limit, and the whole file counts as empty, not just the part beyond it.
  writeFile(oversized, mebibyte + "\n");

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The default action of SIGALRM ends the process, so a read that hangs shows up in the parent
    // as a signal.
    alarm(10);
    clirt_test::capChildMemory();
    int failures = 0;
    const std::string empty[] = {fifo, zero, oversized};
    for (size_t i = 0; i < std::size(empty); ++i) {
      CZURConfig cfg;
      // One bit per file, in the order of the array, so the exit status names the failures: 5
      // means the pipe and the oversized file. The bounded file below takes bit 3.
      failures |= (cfg.open(empty[i].c_str()) && cfg.getGlobalValue("k") == nullptr ? 0 : 1) << i;
    }
    CZURConfig cfg;
    std::vector<const char*> values;
    // Counting all 16384 values shows that a file of exactly the limit is read to its end and not
    // cut.
    failures |= (cfg.open(bounded.c_str()) && cfg.getGlobalValue("k", values) == 16384 ? 0 : 1) << 3;
    // _exit and not exit, so that the child does not run the exit handlers or flush the output
    // buffers it inherited from the test program.
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // WEXITSTATUS below means something only for a child that exited by itself.
  ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Only the blank character is stripped: the tab in "\ta " stays, whereas the configuration reader
// strips tabs as well.
TEST(EraseSpace, OnlyBlanksAtBothEnds) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  a b  ", "a b"}, {"   ", ""}, {"", ""}, {"\ta ", "\ta"}, {"x", "x"}};
  for (const auto& c : cases) {
    std::string text = c.first;
    EraseSpaceFrontBehind(text);
    EXPECT_EQ(text, c.second) << '"' << c.first << '"';
  }
}

TEST(ProcessPath, FirstConfigObjectFillsTheExecutableDirectory) {
  if (!clirt_test::inFreshProcess()) {
    return;  // checked in a process of its own
  }
  char exe[PATH_MAX] = {0};
  // readlink writes no terminator. The zeroed buffer and the one byte held back provide it.
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  std::string expected(exe);
  expected.resize(expected.rfind('/'));
  EXPECT_EQ(CFileSystem_CLI::getAbsolutePath_Current_Process(), expected);
  // The lookup by itself leaves the global alone; it is filled when the object below is built.
  EXPECT_TRUE(CLI_PROCESS_ABSOLUTE_PATH.empty());
  CUnixStyleConfigFile cfg;
  EXPECT_EQ(CLI_PROCESS_ABSOLUTE_PATH, expected);
}

TEST(ProcessPath, LookupIsTracedAndLogsTheDirectory) {
  clirt_test::logToStdout(20);
  clirt_test::LogCapture capture;
  const std::string dir = CFileSystem_CLI::getAbsolutePath_Current_Process();
  const std::string out = capture.text();
  std::vector<std::string> lines;
  std::istringstream is(out);
  for (std::string line; std::getline(is, line);) {
    // Without a "]" in the line, find gives npos and adding 1 wraps to 0, so the line is kept
    // whole.
    lines.push_back(line.substr(line.find("]") + 1));  // without the time stamp
  }
  // Has to stop the test on a mismatch, since three lines are indexed below.
  ASSERT_EQ(lines.size(), 3u) << out;
  // The first 45 characters are the whole prefix up to the bracket that opens the next field,
  // whose content is not compared.
  EXPECT_EQ(lines[0].substr(0, 45), "[18446744073709551615][TRACE][unknown][,0][][");
  EXPECT_NE(lines[0].find("] enter getAbsolutePath_Current_Process..."), std::string::npos);
  EXPECT_EQ(lines[1].find("[0][INFO][unknown][static std::string "
                          "CFileSystem_CLI::getAbsolutePath_Current_Process(),388][]["),
            0u)
      << lines[1];
  EXPECT_NE(lines[1].find("] cli process path -> " + dir), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("] leave getAbsolutePath_Current_Process: OK"), std::string::npos);
}

// Runs body in a child with a private mount namespace whose /proc is an empty
// tmpfs; the child's own /proc/PID/exe can then be any link the test makes.
// The child must be the only thread, hence fork before anything else runs.
int inFakeProc(const std::function<int(const std::string& exeLink)>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    // The mounts are made private before the tmpfs goes over /proc; with shared propagation it
    // could otherwise appear outside this namespace too.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/proc", "tmpfs", 0, nullptr) != 0) {
      // 77 tells the callers that the namespace could not be set up, and they skip instead of
      // failing.
      _exit(77);
    }
    // The new /proc is empty, so the child's own directory has to be made before a link can be
    // placed in it.
    const std::string dir = "/proc/" + std::to_string(getpid());
    mkdir(dir.c_str(), 0755);
    _exit(body(dir + "/exe"));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives 128 plus the signal's number, so a crash is not taken for
  // success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// symlink fails on a name that exists, so the old link goes first. The result of unlink does not
// matter, as there is no link yet on the first call.
int pointLink(const std::string& link, const std::string& target) {
  unlink(link.c_str());
  return symlink(target.c_str(), link.c_str());
}

TEST(ProcessPath, LinkForms) {
  const int rc = inFakeProc([](const std::string& link) {
    if (CFileSystem_CLI::getAbsolutePath_Current_Process() != "./") return 1;  // no link
    // The directory is what comes before the last "/", so a " (deleted)" after the file name drops
    // off with it, and "/cli" leaves an empty text. Without a slash the answer is "./". The three
    // long links are 500, 499 and 498 bytes; the last is the longest that is sure to be whole.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/x/y/cli", "/x/y"},
        {"/cli", ""},
        {"/with blank/cli (deleted)", "/with blank"},
        {"relative", "./"},
        // A link text that fills the 499 readable bytes may be cut short.
        {"/" + std::string(497, 'd') + "/c", "./"},
        {"/" + std::string(496, 'd') + "/c", "./"},
        {"/" + std::string(495, 'd') + "/c", "/" + std::string(495, 'd')},
    };
    int failures = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
      if (pointLink(link, cases[i].first) != 0) return 2;
      // Each failing case sets its own bit, so one run reports all of them.
      if (CFileSystem_CLI::getAbsolutePath_Current_Process() != cases[i].second) failures |= 1 << i;
    }
    return failures == 0 ? 0 : 10 + failures;
  });
  if (rc == 77) GTEST_SKIP() << "needs root for a private mount namespace";
  EXPECT_EQ(rc, 0);
}

TEST(ProcessPath, LookedUpAgainWhileEmptyThenKept) {
  // The forked child inherits this global, and a value already in it would keep the objects built
  // there from looking.
  if (!CLI_PROCESS_ABSOLUTE_PATH.empty()) {
    GTEST_SKIP() << "needs a process in which no configuration object was built yet";
  }
  const int rc = inFakeProc([](const std::string& link) {
    // An executable directly under "/" leaves the directory empty, so the
    // next object looks again; a found directory is kept from then on.
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"/cli", ""}, {"/x/y/cli", "/x/y"}, {"/z/cli", "/x/y"}};
    // The steps build on each other: the second finds the directory and the third has to keep it
    // although the link has changed. The first mismatch therefore ends the run, with 10 plus its
    // step as the result.
    for (size_t i = 0; i < steps.size(); ++i) {
      if (pointLink(link, steps[i].first) != 0) return 2;
      // Built anew on each pass, because it is the constructor that looks the directory up.
      CUnixStyleConfigFile cfg;
      if (CLI_PROCESS_ABSOLUTE_PATH != steps[i].second) return 10 + static_cast<int>(i);
    }
    return 0;
  });
  if (rc == 77) GTEST_SKIP() << "needs root for a private mount namespace";
  EXPECT_EQ(rc, 0);
}

// The "./" given for a missing link is not empty, so it counts as found: the second object does
// not look again, although the link is valid by then.
TEST(ProcessPath, UnreadableLinkGivesDotSlashOnce) {
  if (!CLI_PROCESS_ABSOLUTE_PATH.empty()) {
    GTEST_SKIP() << "needs a process in which no configuration object was built yet";
  }
  const int rc = inFakeProc([](const std::string& link) {
    CUnixStyleConfigFile first;  // no link at all
    if (CLI_PROCESS_ABSOLUTE_PATH != "./") return 3;
    if (pointLink(link, "/x/y/cli") != 0) return 2;
    CUnixStyleConfigFile second;
    return CLI_PROCESS_ABSOLUTE_PATH == "./" ? 0 : 4;
  });
  if (rc == 77) GTEST_SKIP() << "needs root for a private mount namespace";
  EXPECT_EQ(rc, 0);
}

}  // namespace
