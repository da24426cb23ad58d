// The log socket: a receiver that stops reading costs a sender at most its short wait (and a
// signal ends even that), a receiver that went away is told apart from a full one, and a
// stream receiver gets each line ended by a NUL.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

#include "os/log.h"
#include "tests/os/os_fixture.h"

namespace {

class LogSocket : public ostest::ScratchDir {
 protected:
  // A receiver bound at the scratch directory's "log", which reads only when asked.
  int Receiver(int type = SOCK_DGRAM) {
    const int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path().c_str());
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    if (type == SOCK_STREAM) {
      EXPECT_EQ(listen(fd, 4), 0);
    }
    return fd;
  }
  std::string path() const { return at("log"); }
};

TEST_F(LogSocket, AFullQueueCostsOnlyTheWaitAndTheNextLineGoesOnceThereIsRoom) {
  const int rx = Receiver();
  os::LogSocket s;
  ASSERT_EQ(os::log_connect(s, path()), 0);
  EXPECT_FALSE(s.stream);
  int sent = 0;
  os::LogSent r = os::LogSent::Sent;
  const long long start = os::steady_ms();
  for (int i = 0; i < 1000 && r == os::LogSent::Sent; ++i)
    if ((r = os::log_send(s, "line " + std::to_string(i), 20)) == os::LogSent::Sent) ++sent;
  EXPECT_EQ(r, os::LogSent::Full);
  EXPECT_GT(sent, 0);
  // A blocking sender would still be waiting; this one gave up after its 20 ms.
  EXPECT_LT(os::steady_ms() - start, 5000);
  EXPECT_EQ(os::log_send(s, "dropped", 0), os::LogSent::Full);
  char buf[256];
  ASSERT_EQ(recv(rx, buf, sizeof buf, 0), 6);
  EXPECT_EQ(std::string(buf, 6), "line 0");
  EXPECT_EQ(os::log_send(s, "after", 0), os::LogSent::Sent);
  os::log_close(s);
  EXPECT_EQ(s.fd, -1);
  close(rx);
}

void Ignore(int) {}

TEST_F(LogSocket, ASignalEndsTheWaitAtOnce) {
  const int rx = Receiver();
  os::LogSocket s;
  ASSERT_EQ(os::log_connect(s, path()), 0);
  while (os::log_send(s, "fill", 0) == os::LogSent::Sent) {
  }
  struct sigaction sa {}, old {};
  sa.sa_handler = Ignore;  // no SA_RESTART: the wait sees the signal
  sigaction(SIGALRM, &sa, &old);
  itimerval t{};
  t.it_value.tv_usec = 50000;
  setitimer(ITIMER_REAL, &t, nullptr);
  const long long start = os::steady_ms();
  EXPECT_EQ(os::log_send(s, "waits", 60000), os::LogSent::Full);
  EXPECT_LT(os::steady_ms() - start, 30000);
  sigaction(SIGALRM, &old, nullptr);
  os::log_close(s);
  close(rx);
}

TEST_F(LogSocket, NoReceiverAndAReceiverGone) {
  os::LogSocket s;
  EXPECT_EQ(os::log_connect(s, path()), 2);  // nothing there
  write("log", "not a socket");
  EXPECT_EQ(os::log_connect(s, path()), 2);
  EXPECT_EQ(s.fd, -1);
  unlink(path().c_str());
  EXPECT_EQ(os::log_connect(s, std::string(200, 'x')), 2);  // longer than a socket's name

  const int rx = Receiver();
  ASSERT_EQ(os::log_connect(s, path()), 0);
  close(rx);
  EXPECT_EQ(os::log_send(s, "to no one", 5), os::LogSent::Broken);
  os::log_close(s);
}

TEST_F(LogSocket, AStreamReceiverGetsLinesEndedByANul) {
  const int rx = Receiver(SOCK_STREAM);
  os::LogSocket s;
  ASSERT_EQ(os::log_connect(s, path()), 0);
  EXPECT_TRUE(s.stream);
  const int conn = accept(rx, nullptr, nullptr);
  ASSERT_GE(conn, 0);
  EXPECT_EQ(os::log_send(s, "one", 5), os::LogSent::Sent);
  EXPECT_EQ(os::log_send(s, "two", 5), os::LogSent::Sent);
  char buf[16];
  size_t got = 0;
  while (got < 8) {
    const ssize_t n = recv(conn, buf + got, sizeof buf - got, 0);
    ASSERT_GT(n, 0);
    got += static_cast<size_t>(n);
  }
  EXPECT_EQ(std::string(buf, 8), std::string("one\0two\0", 8));
  os::log_close(s);
  close(conn);
  close(rx);
}

}  // namespace
