// SFTP transfers that run out of memory, wherever an allocation fails: no
// exception leaves the service and nothing of the user's is lost.
#include <clirt/sftp_service.h>

#include "transfer/support/out_of_memory.h"

#include <gtest/gtest.h>

#include <string>

#ifndef CLIRT_NO_ALLOCATOR_HOOKS
namespace {

class SftpOutOfMemory : public clirt_test::TransferOutOfMemory {
 protected:
  void SetUp() override {
    startServers(false);
    remote = servers.remote("new.txt");
    port = servers.sftpPortText();
  }

  // Made here: the test's own texts must not meet the failures.
  std::string remote;
  std::string port;
};

TEST_P(SftpOutOfMemory, ADownloadFailsWithTheLocalFileWhole) {
  expectDownloadsWhole([&](const char* local) {
    std::string message;
    return CCLISFtpService::getFileFromSftp("127.0.0.1", servers.user().name.c_str(),
                                            servers.user().password.c_str(), remote.c_str(), local,
                                            port.c_str(), message);
  });
}

TEST_P(SftpOutOfMemory, ASizeQueryGivesTheSizeOrFails) {
  expectSizeOrFailure([&](long long* size) {
    std::string message;
    return CCLISFtpService::getFileSize("127.0.0.1", servers.user().name.c_str(),
                                        servers.user().password.c_str(), remote.c_str(),
                                        port.c_str(), size, message);
  });
}

INSTANTIATE_TEST_SUITE_P(OnceOrForGood, SftpOutOfMemory, ::testing::Bool());

}  // namespace
#endif  // CLIRT_NO_ALLOCATOR_HOOKS
