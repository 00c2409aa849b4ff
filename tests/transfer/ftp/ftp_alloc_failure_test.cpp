// FTP transfers that run out of memory, wherever an allocation fails: no
// exception leaves the service and nothing of the user's is lost.
#include <clirt/ftp_service.h>

#include "transfer/support/out_of_memory.h"

#include <gtest/gtest.h>

#include <string>

#ifndef CLIRT_NO_ALLOCATOR_HOOKS
namespace {

class FtpOutOfMemory : public clirt_test::TransferOutOfMemory {
 protected:
  void SetUp() override {
    startServers(true);
    host = servers.ftpHost();
  }

  std::string host;  // made here: the test's own texts must not meet the failures
};

TEST_P(FtpOutOfMemory, ADownloadFailsWithTheLocalFileWhole) {
  expectDownloadsWhole([&](const char* local) {
    std::string message;
    return CCLIFtpService::getFile(host.c_str(), servers.user().name.c_str(),
                                   servers.user().password.c_str(), "/new.txt", local, message,
                                   nullptr, nullptr, 0, 0, 0);
  });
}

TEST_P(FtpOutOfMemory, ASizeQueryGivesTheSizeOrFails) {
  expectSizeOrFailure([&](long long* size) {
    std::string message;
    return CCLIFtpService::getFileSize(host.c_str(), servers.user().name.c_str(),
                                       servers.user().password.c_str(), "/new.txt", "", size,
                                       message);
  });
}

INSTANTIATE_TEST_SUITE_P(OnceOrForGood, FtpOutOfMemory, ::testing::Bool());

}  // namespace
#endif  // CLIRT_NO_ALLOCATOR_HOOKS
