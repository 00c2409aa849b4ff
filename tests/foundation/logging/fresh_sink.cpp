// Every test of this program starts with no sink, as it would in a process
// of its own: tests read the default level, the first init and the devices
// a fresh sink installs, so a sink left by the test before must not be seen
// when the whole program runs in one process.
#include <clirt/debug_out.h>

#include <gtest/gtest.h>

namespace {

class FreshSink : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    delete CZURDebugOut::pInstance.load();
  }
};

const bool kRegistered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSink);
  return true;
}();

}  // namespace
