#include <clirt/dll_mgr.h>

#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <ace/DLL.h>
#include <ace/DLL_Manager.h>
#include <ace/Init_ACE.h>
#include <ace/Object_Manager.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using AnswerFn = int (*)();
using VersionFn = int (*)();
using CallBackWhenUnloadedFn = void (*)(CDLLMgr*, const char*, const char*);

// The plug-in directory of the build holds version 1 under this short name.
const char kBuiltPlugin[] = "testplug_v1";

fs::path builtPlugin(int version) {
  return fs::path(CLIRT_TEST_PLUGIN_DIR) / ("libtestplug_v" + std::to_string(version) + ".so");
}

// Puts a build of the test plug-in at dir/lib<name>.so as an installer
// does: written beside it, then renamed into place, so the path names a new
// file while the old one may still be loaded. Each copy is a library of its
// own.
void installPlugin(int version, const fs::path& dir, const std::string& name = "testplug") {
  const fs::path staged = dir / ("lib" + name + ".so.new");
  fs::copy_file(builtPlugin(version), staged, fs::copy_options::overwrite_existing);
  fs::rename(staged, dir / ("lib" + name + ".so"));
}

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

// Sets ACE's process-wide unload policy while it lives.
class ProcessUnloadPolicy {
 public:
  explicit ProcessUnloadPolicy(u_long policy)
      : m_saved(ACE_DLL_Manager::instance()->unload_policy()) {
    ACE_DLL_Manager::instance()->unload_policy(policy);
  }
  ~ProcessUnloadPolicy() { ACE_DLL_Manager::instance()->unload_policy(m_saved); }
  ProcessUnloadPolicy(const ProcessUnloadPolicy&) = delete;
  ProcessUnloadPolicy& operator=(const ProcessUnloadPolicy&) = delete;

 private:
  const u_long m_saved;
};

// Whether a mapping of this process names the file (an old file renamed
// over stays mapped as "path (deleted)").
bool isMapped(const std::string& path) {
  return clirt_test::readFile("/proc/self/maps").find(path) != std::string::npos;
}

// Opens the writing end of a FIFO once a deadline has passed, so that a
// reader blocked in open() goes on and the test fails in place of hanging.
class FifoUnblocker {
 public:
  FifoUnblocker(const std::string& path, std::chrono::seconds after)
      : m_thread([this, path, after] {
          const auto deadline = std::chrono::steady_clock::now() + after;
          while (!m_done) {
            if (std::chrono::steady_clock::now() >= deadline) {
              const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
              if (fd >= 0) {
                ::close(fd);
              }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }) {}
  ~FifoUnblocker() {
    m_done = true;
    m_thread.join();
  }

 private:
  std::atomic<bool> m_done{false};
  std::thread m_thread;
};

class DllMgrTest : public testing::Test {
 protected:
  void SetUp() override {
    clirt_test::logToStdout(4);
    ASSERT_FALSE(dir_.path().empty());
    tmp_ = dir_.path();
  }
  void TearDown() override { mgr_.closeAll(); }
  void copyPluginInto(const fs::path& dir) { installPlugin(1, dir); }
  // The version function of the test plug-in in tmp_, looked up through mgr_.
  VersionFn lookUpVersion() {
    return reinterpret_cast<VersionFn>(mgr_.getSymbol("testplug", "clirt_test_version"));
  }
  std::string installedPath() const { return (tmp_ / "libtestplug.so").string(); }

  clirt_test::TempDir dir_;
  CDLLMgr mgr_;
  fs::path tmp_;
};

TEST_F(DllMgrTest, OpensOnceAndResolvesSymbols) {
  mgr_.setDir(CLIRT_TEST_PLUGIN_DIR);
  ACE_DLL* first = mgr_.getDll(kBuiltPlugin);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(mgr_.getDll(kBuiltPlugin), first);
  auto fn = reinterpret_cast<AnswerFn>(mgr_.getSymbol(kBuiltPlugin, "clirt_test_answer"));
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn(), 42);
}

TEST_F(DllMgrTest, FailedOpenIsNotCachedAndLogsBothCodes) {
  mgr_.setDir(tmp_.string());
  clirt_test::LogCapture capture;
  EXPECT_EQ(mgr_.getSymbol("testplug", "clirt_test_answer"), nullptr);
  const std::string log = capture.text();
  EXPECT_NE(log.find("[1][ERR]"), std::string::npos) << log;
  EXPECT_NE(log.find("open dll " + (tmp_ / "libtestplug.so").string() + " failed."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[6][ERR]"), std::string::npos) << log;
  EXPECT_NE(log.find("CDLLMgr  load lib failed testplug"), std::string::npos) << log;

  copyPluginInto(tmp_);
  EXPECT_NE(mgr_.getSymbol("testplug", "clirt_test_answer"), nullptr);
}

TEST_F(DllMgrTest, LibraryPathJoinsDirectoryAndShortName) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/opt/plugins-none", "/opt/plugins-none/libcli.so"},
      {"", "/libcli.so"},
  };
  for (const auto& c : cases) {
    CDLLMgr mgr;
    mgr.setDir(c.first);
    clirt_test::LogCapture capture;
    EXPECT_EQ(mgr.getDll("cli"), nullptr) << c.first;
    const std::string log = capture.text();
    EXPECT_NE(log.find("[1][ERR][unknown][ACE_DLL* CDLLMgr::getDll(const string&) const,57][]"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("] open dll " + c.second + " failed."), std::string::npos) << log;
  }
}

TEST_F(DllMgrTest, MissingSymbolKeepsLibraryCached) {
  mgr_.setDir(CLIRT_TEST_PLUGIN_DIR);
  ACE_DLL* dll = mgr_.getDll(kBuiltPlugin);
  clirt_test::LogCapture capture;
  EXPECT_EQ(mgr_.getSymbol(kBuiltPlugin, "no_such_symbol"), nullptr);
  const std::string log = capture.text();
  EXPECT_NE(log.find("CDLLMgr  load lib testplug_v1 sym no_such_symbol failed \n"),
            std::string::npos)
      << log;
  EXPECT_EQ(mgr_.getDll(kBuiltPlugin), dll);
  EXPECT_NE(mgr_.getSymbol(kBuiltPlugin, "clirt_test_answer"), nullptr);
}

TEST_F(DllMgrTest, OtherDirectoryIsASecondEntry) {
  const fs::path other = tmp_ / "other";
  fs::create_directory(other);
  copyPluginInto(tmp_);
  copyPluginInto(other);
  mgr_.setDir(tmp_.string());
  ACE_DLL* first = mgr_.getDll("testplug");
  mgr_.setDir(other.string());
  ACE_DLL* second = mgr_.getDll("testplug");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  mgr_.setDir(tmp_.string());
  EXPECT_EQ(mgr_.getDll("testplug"), first);
}

// The plug-in links the library (and so libACE): closeAll still unloads it,
// its static destructors run inside closeAll, and the build renamed into
// place meanwhile is what the next lookup runs. A closeAll of an empty
// manager touches none of it.
TEST_F(DllMgrTest, CloseAllUnloadsSoTheNewBuildRuns) {
  const std::string path = installedPath();
  installPlugin(1, tmp_);
  mgr_.setDir(tmp_.string());
  auto version = lookUpVersion();
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), 1);
  installPlugin(2, tmp_);
  ASSERT_TRUE(isMapped(path));
  {
    clirt_test::LogCapture capture;
    mgr_.closeAll();
    EXPECT_NE(capture.text().find("test plug-in version 1 unloaded"), std::string::npos)
        << capture.text();
  }
  EXPECT_FALSE(isMapped(path));
  version = lookUpVersion();
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), 2);

  clirt_test::LogCapture capture;
  CDLLMgr empty;
  empty.closeAll();
  EXPECT_EQ(capture.text(), "");
  EXPECT_TRUE(isMapped(path));
  EXPECT_EQ(version(), 2);
}

// A plug-in that declares ACE's lazy unload policy itself stays loaded, as
// ACE keeps it: its destructors do not run, and the next lookup gets the
// loaded build back, not the one renamed over its file.
TEST_F(DllMgrTest, PluginsOwnLazyPolicyKeepsItLoaded) {
  const std::string path = installedPath();
  installPlugin(3, tmp_);
  mgr_.setDir(tmp_.string());
  auto version = lookUpVersion();
  ASSERT_NE(version, nullptr);
  installPlugin(2, tmp_);
  {
    clirt_test::LogCapture capture;
    mgr_.closeAll();
    EXPECT_EQ(capture.text().find("unloaded"), std::string::npos) << capture.text();
  }
  EXPECT_TRUE(isMapped(path));
  version = lookUpVersion();
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), 3);
}

// A lazy policy the host sets for the process (deciding alone, or when the
// plug-in declares none: libACE's declaration does not speak for it) keeps
// the plug-in loaded after closeAll; when the host sets the eager policy
// again, ACE unloads what no one holds.
TEST_F(DllMgrTest, ProcessWideLazyPolicyKeepsPluginsLoaded) {
  const std::string path = installedPath();
  mgr_.setDir(tmp_.string());
  for (const u_long policy :
       {static_cast<u_long>(ACE_DLL_UNLOAD_POLICY_LAZY),
        static_cast<u_long>(ACE_DLL_UNLOAD_POLICY_PER_DLL | ACE_DLL_UNLOAD_POLICY_LAZY)}) {
    installPlugin(1, tmp_);
    clirt_test::LogCapture capture;
    {
      const ProcessUnloadPolicy lazy(policy);
      ASSERT_NE(mgr_.getSymbol("testplug", "clirt_test_version"), nullptr);
      installPlugin(2, tmp_);
      mgr_.closeAll();
      EXPECT_TRUE(isMapped(path)) << policy;
      auto version = lookUpVersion();
      ASSERT_NE(version, nullptr);
      EXPECT_EQ(version(), 1) << policy;
      mgr_.closeAll();
      EXPECT_EQ(capture.text().find("unloaded"), std::string::npos) << capture.text();
    }
    EXPECT_NE(capture.text().find("test plug-in version 1 unloaded"), std::string::npos)
        << capture.text();
    EXPECT_FALSE(isMapped(path)) << policy;
  }
}

// Destructors that call back into the manager while closeAll unloads them
// find the libraries not unloaded yet; the library being unloaded, one
// unloaded before them in the same closeAll and one never opened give null
// (no manager opens a library while a plug-in unloads: the system's loader
// would hand back one it is unmapping); a closeAll from them leaves the rest
// to the running one. After closeAll nothing of theirs is loaded.
TEST_F(DllMgrTest, DestructorsThatCallBackIntoTheManager) {
  struct Case {
    std::string what;
    std::string caller;
    std::string lookedUp;
    std::string line;
    std::string refusal;
  };
  const std::string unloading = "the library is being unloaded";
  const std::string noOpen = "no library is opened while a plug-in unloads";
  const std::vector<Case> cases = {
      {"itself", "a", "a", "test plug-in a looked up a: null", unloading},
      {"one not unloaded yet", "a", "b", "test plug-in a looked up b: found", ""},
      {"one unloaded before", "b", "a", "test plug-in b looked up a: null", noOpen},
      {"one never opened", "b", "0", "test plug-in b looked up 0: null", noOpen},
      {"closeAll", "a", "", "test plug-in a called closeAll", ""},
  };
  for (const Case& c : cases) {
    const clirt_test::TempDir dir;
    for (const char* name : {"0", "a", "b"}) {
      installPlugin(1, dir.path(), name);
    }
    CDLLMgr mgr;
    mgr.setDir(dir.path());
    ASSERT_NE(mgr.getSymbol("a", "clirt_test_version"), nullptr);
    ASSERT_NE(mgr.getSymbol("b", "clirt_test_version"), nullptr);
    auto callBack = reinterpret_cast<CallBackWhenUnloadedFn>(
        mgr.getSymbol(c.caller, "clirt_test_call_back_when_unloaded"));
    ASSERT_NE(callBack, nullptr);
    callBack(&mgr, c.caller.c_str(), c.lookedUp.c_str());

    clirt_test::LogCapture capture;
    mgr.closeAll();
    const std::string log = capture.text();
    EXPECT_NE(log.find(c.line), std::string::npos) << c.what << "\n" << log;
    EXPECT_EQ(count(log, "test plug-in version 1 unloaded"), 2) << c.what << "\n" << log;
    if (!c.refusal.empty()) {
      EXPECT_NE(
          log.find("open dll " + dir.file("lib" + c.lookedUp + ".so") + " failed." + c.refusal),
          std::string::npos)
          << c.what << "\n"
          << log;
    }
    for (const char* name : {"0", "a", "b"}) {
      EXPECT_FALSE(isMapped(dir.file(std::string("lib") + name + ".so"))) << c.what << " " << name;
    }
  }
}

// Nor does a destructor reach the library being unloaded by another route:
// a library it needs, a link to it, another manager. Each is refused, the
// cached live entries of the other manager still serve, and nothing of
// theirs stays cached or loaded.
TEST_F(DllMgrTest, DestructorsOpenNothingByAnotherRoute) {
  struct Case {
    std::string what;
    std::string lookedUp;
    bool otherManager;
  };
  const std::vector<Case> cases = {
      {"a library it needs", "testhelper", false},
      {"a link to it", "alias", false},
      {"another manager", "a", true},
  };
  for (const Case& c : cases) {
    const clirt_test::TempDir dir;
    installPlugin(4, dir.path(), "a");
    installPlugin(1, dir.path(), "b");
    fs::copy_file(fs::path(CLIRT_TEST_PLUGIN_DIR) / "libtesthelper.so",
                  dir.file("libtesthelper.so"));
    fs::create_symlink("liba.so", dir.file("libalias.so"));
    CDLLMgr mgr;
    CDLLMgr other;
    mgr.setDir(dir.path());
    other.setDir(dir.path());
    ASSERT_NE(other.getDll("b"), nullptr);
    auto callBack = reinterpret_cast<CallBackWhenUnloadedFn>(
        mgr.getSymbol("a", "clirt_test_call_back_when_unloaded"));
    ASSERT_NE(callBack, nullptr);
    callBack(c.otherManager ? &other : &mgr, "a", c.lookedUp.c_str());

    clirt_test::LogCapture capture;
    mgr.closeAll();
    const std::string log = capture.text();
    EXPECT_NE(log.find("test plug-in a looked up " + c.lookedUp + ": null"), std::string::npos)
        << c.what << "\n"
        << log;
    EXPECT_NE(log.find("open dll " + dir.file("lib" + c.lookedUp + ".so") +
                       " failed.no library is opened while a plug-in unloads"),
              std::string::npos)
        << c.what << "\n"
        << log;
    EXPECT_FALSE(isMapped(dir.file("liba.so"))) << c.what;
    EXPECT_FALSE(isMapped(dir.file("libtesthelper.so"))) << c.what;
    EXPECT_NE(other.getSymbol("b", "clirt_test_version"), nullptr) << c.what;
    other.closeAll();
    EXPECT_FALSE(isMapped(dir.file("libb.so"))) << c.what;
  }
}

// ACE keeps one entry per library name in a table of 1024: reopening after
// closeAll must reuse it, not take a new one each time.
TEST_F(DllMgrTest, ReopeningAfterCloseAllKeepsWorking) {
  installPlugin(1, tmp_);
  mgr_.setDir(tmp_.string());
  for (int round = 0; round < 1100; ++round) {
    ASSERT_NE(mgr_.getSymbol("testplug", "clirt_test_version"), nullptr) << round;
    clirt_test::LogCapture quiet;
    mgr_.closeAll();
  }
}

// A host that ends ACE with ACE::fini() and leaves managers open: ACE has
// deleted their libraries' shared handles, so closeAll and the destructor
// delete what the managers keep without touching them. (Touching them reads
// freed memory inside libACE, which valgrind sees and AddressSanitizer,
// instrumenting only the library and the tests, does not.)
TEST_F(DllMgrTest, ManagersLeftOpenAtAceFini) {
  installPlugin(1, tmp_, "a");
  installPlugin(1, tmp_, "b");
  const clirt_test::ChildResult child = clirt_test::runInChild([this] {
    ACE::init();
    auto left = std::make_unique<CDLLMgr>();
    CDLLMgr closed;
    left->setDir(tmp_.string());
    closed.setDir(tmp_.string());
    if (left->getDll("a") == nullptr || closed.getDll("b") == nullptr) {
      return std::string("open failed");
    }
    ACE::fini();
    if (ACE_Object_Manager::shutting_down() == 0) {
      return std::string("ACE::fini() left ACE running");
    }
    closed.closeAll();
    left.reset();
    return std::string();
  });
  EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.status;
  EXPECT_EQ(child.report, "");
}

// ACE's table keeps every name it was given: the spellings of one
// directory ("//", "/.", a link to it) share one entry, where each would take
// one of its 1024 for good.
TEST_F(DllMgrTest, SpellingsOfOneDirectoryShareAceEntry) {
  installPlugin(1, tmp_);
  fs::create_directory_symlink(tmp_, tmp_ / "link");
  for (int round = 0; round < 1100; ++round) {
    const std::string dir = (round % 2 == 0 ? tmp_ : tmp_ / "link").string() +
                            std::string(round / 4 + 1, '/') + (round % 4 < 2 ? "" : ".");
    mgr_.setDir(dir);
    ASSERT_NE(mgr_.getSymbol("testplug", "clirt_test_version"), nullptr) << dir;
    clirt_test::LogCapture quiet;
    mgr_.closeAll();
  }
}

// Distinct paths (here links to one plug-in, each a library of its own name)
// fill ACE's table; the first open it refuses says why.
TEST_F(DllMgrTest, FullAceTableIsLogged) {
  installPlugin(1, tmp_);
  const clirt_test::ChildResult child = clirt_test::runInChild([this] {
    mgr_.setDir(tmp_.string());
    for (int i = 0; i <= 1024; ++i) {
      const std::string name = "link" + std::to_string(i);
      fs::create_symlink("libtestplug.so", tmp_ / ("lib" + name + ".so"));
      clirt_test::LogCapture capture;
      const bool opened = mgr_.getDll(name) != nullptr;
      mgr_.closeAll();
      if (!opened) {
        return capture.text();
      }
    }
    return std::string("all opened");
  });
  EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.status;
  EXPECT_NE(
      child.report.find(
          " failed.ACE gave no reason: its table of 1024 libraries is full, or memory ran out"),
      std::string::npos)
      << child.report;
}

// Two managers with one plug-in open: the first closeAll leaves it loaded
// for the other, the last one unloads it.
TEST_F(DllMgrTest, LibraryOpenInTwoManagersGoesWithTheLastClose) {
  const std::string path = installedPath();
  installPlugin(1, tmp_);
  CDLLMgr other;
  mgr_.setDir(tmp_.string());
  other.setDir(tmp_.string());
  ASSERT_NE(mgr_.getDll("testplug"), nullptr);
  ASSERT_NE(other.getDll("testplug"), nullptr);
  {
    clirt_test::LogCapture capture;
    mgr_.closeAll();
    EXPECT_EQ(capture.text().find("unloaded"), std::string::npos) << capture.text();
  }
  auto version = reinterpret_cast<VersionFn>(other.getSymbol("testplug", "clirt_test_version"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), 1);
  {
    clirt_test::LogCapture capture;
    other.closeAll();
    EXPECT_NE(capture.text().find("test plug-in version 1 unloaded"), std::string::npos)
        << capture.text();
  }
  EXPECT_FALSE(isMapped(path));
}

// dlopen of a FIFO blocks in open() until a writer comes; a directory or a
// device is no plug-in either. Each fails at once, like a missing file.
TEST_F(DllMgrTest, NonRegularFileIsAFailedOpen) {
  const fs::path lib = tmp_ / "libodd.so";
  const std::vector<std::pair<std::string, std::function<bool()>>> cases = {
      {"fifo", [&] { return ::mkfifo(lib.c_str(), 0600) == 0; }},
      {"directory", [&] { return fs::create_directory(lib); }},
      {"link to a device",
       [&] {
         fs::create_symlink("/dev/zero", lib);
         return true;
       }},
  };
  mgr_.setDir(tmp_.string());
  for (const auto& c : cases) {
    fs::remove_all(lib);
    ASSERT_TRUE(c.second()) << c.first;
    const FifoUnblocker unblocker(lib.string(), std::chrono::seconds(10));
    clirt_test::LogCapture capture;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(mgr_.getDll("odd"), nullptr) << c.first;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.first;
    EXPECT_NE(capture.text().find("open dll " + lib.string() + " failed.not a regular file"),
              std::string::npos)
        << capture.text();
  }
}

TEST_F(DllMgrTest, NamesThatLeaveTheDirectoryAreRefused) {
  // A library placed where "../" would reach must stay out of reach.
  const fs::path inner = tmp_ / "inner";
  fs::create_directory(inner);
  copyPluginInto(tmp_);
  fs::rename(tmp_ / "libtestplug.so", tmp_ / "libx.so");
  mgr_.setDir(inner.string());
  for (const std::string& name :
       std::vector<std::string>{"/../../x", "../x", std::string("x\0y", 3), "a/b"}) {
    clirt_test::LogCapture capture;
    EXPECT_EQ(mgr_.getDll(name), nullptr) << name;
    EXPECT_NE(capture.text().find("[ERR]"), std::string::npos) << name;
  }
}

}  // namespace
