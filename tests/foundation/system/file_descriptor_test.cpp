/*
 * Checks the owning descriptor class and the read, write and open helpers beside it, using real
 * pipes, memory files and file system entries. The Interrupted fixture holds a pipe and sends
 * signals to the test's thread while a helper blocks on it, with a second thread at the other end
 * of the pipe. The remaining tests need no signals and look at file positions, size bounds, file
 * types and descriptor flags.
 */
#include "foundation/system/file_descriptor.h"

#include "support/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

namespace {

using clirt::FileDescriptor;

// F_GETFD changes nothing and fails for a number that is not an open descriptor.
bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Returns a descriptor the caller must close, rewound so that reading starts at the first byte.
int makeMemoryFile(const std::string& content) {
  const int fd = memfd_create("fd-test", MFD_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_TRUE(clirt::writeAll(fd, content.data(), content.size()));
  lseek(fd, 0, SEEK_SET);
  return fd;
}

TEST(FileDescriptor, ClosesOnceAndMovesOwnership) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  close(fds[1]);
  {
    FileDescriptor first(fds[0]);
    FileDescriptor second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), fds[0]);
    FileDescriptor& same = second;
    second = std::move(same);  // a self-move keeps the descriptor open
    EXPECT_TRUE(isOpen(fds[0]));
    // release hands the number back without closing it, so it has to be given to an owner again;
    // the reset below does so, and the end of the scope then closes it.
    const int kept = second.release();
    EXPECT_FALSE(second.valid());
    second.reset(kept);
  }
  EXPECT_FALSE(isOpen(fds[0]));

  int slot = -1;
  clirt::closeDescriptor(slot);  // nothing held: nothing closed
  EXPECT_EQ(slot, -1);
}

// Signals whose handler is installed without SA_RESTART make a blocking call
// fail with EINTR, or return what it moved so far; the helpers must carry on
// across them. Each test blocks on a pipe.
class Interrupted : public ::testing::Test {
 protected:
  void SetUp() override {
    struct sigaction action = {};
    // An empty handler, not SIG_IGN: an ignored signal would not interrupt a blocking call. The
    // zeroed struct leaves SA_RESTART unset.
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &m_previous), 0);
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    // A thread inherits its signal mask, so SIGUSR1 could be blocked here and the calls would then
    // never be interrupted. The old mask is kept for TearDown.
    pthread_sigmask(SIG_UNBLOCK, &usr1, &m_mask);
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    m_in.reset(fds[0]);
    m_out.reset(fds[1]);
  }
  void TearDown() override {
    pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
    sigaction(SIGUSR1, &m_previous, nullptr);
  }

  // Runs work on this thread while another sends it SIGUSR1 every 2 ms.
  template <typename Work>
  void interruptWhile(Work work) {
    std::atomic<bool> done{false};
    // pthread_self() is evaluated in the capture, on the calling thread; inside the lambda's body
    // it would name the interrupter itself.
    std::thread interrupter([&done, target = pthread_self()] {
      while (!done.load()) {
        pthread_kill(target, SIGUSR1);
        usleep(2000);
      }
    });
    work();
    done = true;
    // The join ensures that no signal is sent after the test body. Once TearDown restores the
    // previous action, a late SIGUSR1 could end the process.
    interrupter.join();
  }

  FileDescriptor m_in;
  FileDescriptor m_out;

 private:
  struct sigaction m_previous;
  sigset_t m_mask;
};

TEST_F(Interrupted, ReadFullWaitsForEveryByteAcrossSignals) {
  std::thread writer([this] {
    for (char c : std::string("abcdef")) {
      // With a byte every 10 ms and a signal every 2 ms, about five signals fall into each wait.
      usleep(10000);
      EXPECT_EQ(write(m_out.get(), &c, 1), 1);
    }
    // The buffer has room for 16 bytes but 6 arrive, so readFull returns only when this close ends
    // the stream.
    m_out.reset();
  });
  char buf[16] = {};
  size_t got = 0;
  interruptWhile([&] { got = clirt::readFull(m_in.get(), buf, sizeof buf); });
  writer.join();
  EXPECT_EQ(got, 6u);  // short only at the end of the file
  EXPECT_EQ(std::string(buf, got), "abcdef");
}

TEST_F(Interrupted, RetryOnInterruptRepeatsTheCall) {
  std::thread writer([this] {
    // The read blocks for about 50 ms, long enough for some 25 signals before the byte arrives.
    usleep(50000);
    EXPECT_EQ(write(m_out.get(), "x", 1), 1);
  });
  char c = 0;
  ssize_t n = 0;
  interruptWhile([&] { n = clirt::retryOnInterrupt([&] { return read(m_in.get(), &c, 1); }); });
  writer.join();
  EXPECT_EQ(n, 1);
  EXPECT_EQ(c, 'x');
}

TEST_F(Interrupted, WriteAllCarriesOnAfterPartialWrites) {
  std::string big(8 << 20, 'q');  // far more than a pipe holds at once
  // Two marked bytes, one early and one at the very end, make shifted or missing data visible.
  big[12345] = 'r';
  big.back() = 's';
  std::string received;
  std::thread reader([&] { clirt::readToEnd(m_in.get(), big.size(), received); });
  bool wrote = false;
  interruptWhile([&] { wrote = clirt::writeAll(m_out.get(), big.data(), big.size()); });
  // The reader waits for the end of the stream, so the write end must close before the join;
  // otherwise both threads would wait forever.
  m_out.reset();
  reader.join();
  EXPECT_TRUE(wrote);
  // Compared as a bool so that a failure prints the received size and not two 8 MiB strings.
  EXPECT_TRUE(received == big) << received.size();

  EXPECT_FALSE(clirt::writeAll(-1, "x", 1));
}

TEST(FileDescriptorIo, WriteAllAtLeavesThePositionAlone) {
  FileDescriptor file(makeMemoryFile("0123456789"));
  ASSERT_EQ(lseek(file.get(), 2, SEEK_SET), 2);
  // The last two arguments are length and offset: 2 bytes at offset 6 replace "67". The position,
  // set to 2 before, must still be 2 afterwards.
  EXPECT_TRUE(clirt::writeAllAt(file.get(), "AB", 2, 6));
  EXPECT_EQ(lseek(file.get(), 0, SEEK_CUR), 2);
  std::string text;
  lseek(file.get(), 0, SEEK_SET);
  EXPECT_TRUE(clirt::readToEnd(file.get(), 100, text));
  EXPECT_EQ(text, "012345AB89");
}

TEST(FileDescriptorIo, ReadToEndKeepsToItsBound) {
  struct Case {
    size_t maxBytes;
    bool fits;
    std::string text;
  };
  const std::string content(20000, 'c');  // more than one read's buffer
  // A file of exactly the bound is read; one byte more than the bound fails and empties the text,
  // so neither old content nor a partial read is left.
  for (const Case& c : {Case{20000, true, content}, Case{19999, false, ""}}) {
    FileDescriptor file(makeMemoryFile(content));
    std::string text = "left over";
    EXPECT_EQ(clirt::readToEnd(file.get(), c.maxBytes, text), c.fits) << c.maxBytes;
    EXPECT_EQ(text, c.text) << c.maxBytes;
  }
}

// Only a regular file opens, as a blocking, close-on-exec descriptor; a
// FIFO without a writer (also behind a link), a directory or a device gives
// none, at once.
TEST(FileDescriptorIo, OpenRegularFileOpensOnlyRegularFiles) {
  const clirt_test::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string file = dir.file("file");
  const std::string fifo = dir.file("fifo");
  const std::string link = dir.file("link");
  ASSERT_TRUE(clirt_test::writeFile(file, "text"));
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
  struct Case {
    std::string path;
    bool opens;
  };
  const Case cases[] = {
      {file, true}, {fifo, false}, {link, false}, {dir.path(), false}, {"/dev/zero", false},
  };
  // Opening a FIFO for reading normally waits for a writer. If that happened, SIGALRM would end
  // the process after 20 seconds instead of letting the run hang.
  alarm(20);  // an open that blocks ends the test
  for (const Case& c : cases) {
    const auto begin = std::chrono::steady_clock::now();
    errno = 0;
    const FileDescriptor fd = clirt::openRegularFile(c.path.c_str());
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2)) << c.path;
    EXPECT_EQ(fd.valid(), c.opens) << c.path;
    if (fd.valid()) {
      EXPECT_NE(fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, 0) << c.path;
      // The descriptor must come back in blocking mode, even though opening it may not wait on a
      // FIFO.
      EXPECT_EQ(fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0) << c.path;
    } else {
      // errno was cleared before the call, so EINVAL comes from this refusal; it is the same for a
      // FIFO, a directory and a device.
      EXPECT_EQ(errno, EINVAL) << c.path;
    }
  }
  // Cancels the pending alarm, which would otherwise hit a later test in this process.
  alarm(0);
}

TEST(FileDescriptorIo, SetNonBlockingSwitchesTheFlag) {
  FileDescriptor file(makeMemoryFile(""));
  EXPECT_TRUE(clirt::setNonBlocking(file.get(), true));
  EXPECT_NE(fcntl(file.get(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_TRUE(clirt::setNonBlocking(file.get(), false));
  EXPECT_EQ(fcntl(file.get(), F_GETFL) & O_NONBLOCK, 0);
  // An invalid descriptor is reported as false.
  EXPECT_FALSE(clirt::setNonBlocking(-1, true));
}

}  // namespace
