/*
 * Drives CAsyncSocket through a real event loop against plain loopback descriptors. The tests
 * check when and how often its receive, accept, close and send notifications fire, and which
 * Windows Sockets code each failure leaves in GetLastError. Recorder counts every notification; it
 * can read on notice, run a hook, or keep what a failed buffered send left behind. ConnectionTest
 * and Connected provide a socket under test joined to a raw peer. Tests step the loop with
 * run_until and stays_idle from LoopTest, and fork a child where the peer must act while this
 * process blocks in Send or Receive.
 */
#include "Platform/asyncsocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Platform/hostaddress.h"
#include "Platform/socketerror.h"
#include "looptest.h"
#include "testsupport/descriptorlimit.h"
#include "testsupport/loopback.h"

namespace {

// Used both as the address the socket under test binds to or connects to and as the text
// GetPeerName must return.
constexpr const char* kLoopback = "127.0.0.1";

// Counts every notification; reads only when told to.
class Recorder : public CAsyncSocket {
 public:
  Recorder() = default;
  explicit Recorder(bool blocking) : CAsyncSocket(blocking) {}

  int receives = 0;
  int accepts = 0;
  int closes = 0;
  // Stays -1 until the first OnClose, so that "not told" differs from a graceful close with code
  // 0.
  int close_code = -1;
  int sends = 0;  // OnSend notifications
  int send_code = -1;
  bool read_when_told = false;
  // Takes what a failed send leaves (TakeUnsent) into `dropped`, and
  // whether the connect was never made.
  bool keep_dropped = false;
  std::string dropped;
  bool connect_failed = false;
  std::string data;
  std::function<void(Recorder*)> after_receive;  // runs last in OnReceive

  // Takes everything that waits now.
  void drain() {
    char buffer[4096];
    // Stops at the first Receive returning 0 (end of stream) or -1 (nothing waits, or an error),
    // leaving that call's code in GetLastError for the caller to inspect.
    int count;
    while ((count = Receive(buffer, sizeof buffer)) > 0) data.append(buffer, count);
  }

 protected:
  void OnReceive(int code) override {
    // No test expects a receive or accept with an error; failures arrive through OnClose or OnSend
    // instead.
    EXPECT_EQ(code, 0);
    ++receives;
    if (read_when_told) drain();
    if (after_receive) after_receive(this);
  }
  void OnAccept(int code) override {
    EXPECT_EQ(code, 0);
    ++accepts;
  }
  void OnClose(int code) override {
    ++closes;
    close_code = code;
  }
  // The unsent bytes are taken inside the handler: after a failed send the socket reports nothing
  // unsent, as the timeout tests check with GetUnsent() == 0.
  void OnSend(int code) override {
    ++sends;
    send_code = code;
    if (code != 0 && keep_dropped) {
      dropped = TakeUnsent();
      connect_failed = ConnectFailed();
    }
  }
};

// The same recorder built with the blocking flag, for tests in which Send or Receive must wait.
class Blocking : public Recorder {
 public:
  Blocking() : Recorder(true) {}
};

// The peers are plain descriptors, so that the socket under test meets the
// system alone.
int raw_socket(int type = SOCK_STREAM) { return ::socket(AF_INET, type | SOCK_CLOEXEC, 0); }

// The port is taken in host order and converted here; port 0 asks bind for any free port.
sockaddr_in loopback(unsigned port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Reads back the port that bind chose. A failing getsockname leaves the structure zeroed, so the
// result is 0.
unsigned bound_port(int fd) {
  sockaddr_in own{};
  socklen_t length = sizeof own;
  getsockname(fd, reinterpret_cast<sockaddr*>(&own), &length);
  return ntohs(own.sin_port);
}

// A loopback socket bound to a free port, listening unless `backlog` < 0.
int raw_listener(unsigned* port, int backlog = 5, int receive_buffer = 0) {
  const int fd = raw_socket();
  // Set before listen, so that connections accepted from this socket start with the small receive
  // buffer.
  if (receive_buffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  const sockaddr_in address = loopback(0);
  EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // A negative backlog keeps the port bound but not listening, so a connect to it is refused
  // rather than queued.
  if (backlog >= 0) {
    EXPECT_EQ(listen(fd, backlog), 0);
  }
  *port = bound_port(fd);
  return fd;
}

int raw_connect(unsigned port) {
  const int fd = raw_socket();
  const sockaddr_in address = loopback(port);
  // A blocking connect on loopback completes once the listen queue takes it, before anyone
  // accepts.
  EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  return fd;
}

// The listener is blocking, so this waits for a connection; callers connect first, so it returns
// at once.
int raw_accept(int listener) { return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }

void send_raw(int fd, const std::string& text) {
  // MSG_NOSIGNAL turns a send to a closed peer into an error instead of SIGPIPE. The whole text
  // must go in one call, which loopback allows for short texts.
  ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

using SocketTest = LoopTest;

// Makes `listener` listen on a free loopback port; the port, 0 on failure.
unsigned start_listening(CAsyncSocket& listener) {
  unsigned port = 0;
  // A null text buffer with length 0 asks GetSockName for the port only. Any failing step leaves
  // the port at 0, and the EXPECT records the failure.
  EXPECT_TRUE(listener.Create(0, SOCK_STREAM, kLoopback) && listener.Listen() &&
              listener.GetSockName(nullptr, 0, &port));
  return port;
}

// A connection: the socket under test connected to a raw peer.
class ConnectionTest : public LoopTest {
 protected:
  // The socket under test connects before the raw accept; the blocking raw_accept then takes the
  // already queued connection.
  void SetUp() override {
    unsigned port = 0;
    listener_ = raw_listener(&port);
    ASSERT_TRUE(socket.Create());
    ASSERT_TRUE(socket.Connect(kLoopback, port));
    peer = raw_accept(listener_);
    ASSERT_GE(peer, 0);
  }
  // A test that closes the peer itself sets peer to -1 so it is not closed twice.
  ~ConnectionTest() override {
    if (peer >= 0) close(peer);
    close(listener_);
  }

  Recorder socket;
  int peer = -1;

 private:
  int listener_ = -1;
};

TEST_F(ConnectionTest, ReceiveIsToldOnceUntilTheHandlerReceives) {
  send_raw(peer, "first");
  EXPECT_TRUE(loop.run_until([&] { return socket.receives == 1; }, 2000));
  send_raw(peer, "second");
  // "second" arrives while "first" is still unread; the socket must not report it again until the
  // handler receives something.
  EXPECT_TRUE(stays_idle());  // data waits, the handler did not read: no spinning
  EXPECT_EQ(socket.receives, 1);

  char buffer[3];
  ASSERT_EQ(socket.Receive(buffer, sizeof buffer), 3);  // rearms; data is left
  EXPECT_TRUE(loop.run_until([&] { return socket.receives == 2; }, 2000));
  socket.drain();
  // The 3-byte Receive took "fir", so the drain gets the remaining "st" followed by "second".
  EXPECT_EQ(socket.data, "stsecond");
  EXPECT_TRUE(stays_idle());
  EXPECT_EQ(socket.receives, 2);
  EXPECT_EQ(socket.closes, 0);
}

TEST_F(ConnectionTest, GracefulCloseIsToldOnceWithCodeZero) {
  socket.read_when_told = true;
  send_raw(peer, "last words");
  close(peer);
  peer = -1;
  // With read_when_told the handler drains "last words" and meets the end of stream in the same
  // notification.
  EXPECT_TRUE(loop.run_until([&] { return socket.closes == 1; }, 2000));
  EXPECT_EQ(socket.close_code, 0);
  EXPECT_EQ(socket.data, "last words");
  // The data and the end of stream arrive together under a single receive notification, followed
  // by one close.
  EXPECT_EQ(socket.receives, 1);
  EXPECT_TRUE(stays_idle());

  char buffer[8];
  // A Receive after the reported end returns 0 but must not trigger a second OnClose.
  EXPECT_EQ(socket.Receive(buffer, sizeof buffer), 0);  // the end, told once only
  EXPECT_TRUE(stays_idle());
  EXPECT_EQ(socket.closes, 1);
}

// The peer's end of stream is held back until the handler has taken the data that came before it.
TEST_F(ConnectionTest, CloseWaitsUntilTheDataBeforeItIsReceived) {
  send_raw(peer, "unread");
  close(peer);
  peer = -1;
  EXPECT_TRUE(loop.run_until([&] { return socket.receives == 1; }, 2000));
  EXPECT_TRUE(stays_idle());
  EXPECT_EQ(socket.closes, 0);

  socket.drain();
  EXPECT_EQ(socket.data, "unread");
  EXPECT_TRUE(loop.run_until([&] { return socket.closes == 1; }, 2000));
  EXPECT_EQ(socket.close_code, 0);
  EXPECT_EQ(socket.receives, 1);  // the end of the stream is a close, not data
}

TEST_F(ConnectionTest, ResetIsToldAsTheMappedError) {
  // A linger of on with zero seconds makes close send a reset instead of an orderly end, so the
  // socket sees ECONNRESET, mapped to WSAECONNRESET (10054).
  const linger abort_on_close{1, 0};
  ASSERT_EQ(setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close), 0);
  close(peer);
  peer = -1;
  EXPECT_TRUE(loop.run_until([&] { return socket.closes == 1; }, 2000));
  EXPECT_EQ(socket.close_code, platform::WSAECONNRESET);
  EXPECT_EQ(socket.receives, 0);
  EXPECT_TRUE(stays_idle());
}

// The reset arrives during the handler's own drain. The Receive failure must not swallow the
// close, which still comes with the reset code.
TEST_F(ConnectionTest, ResetTakenByAReceiveIsStillToldAsReset) {
  const linger abort_on_close{1, 0};
  socket.after_receive = [&](Recorder* self) {
    ASSERT_EQ(setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close), 0);
    close(peer);
    peer = -1;
    self->drain();
    EXPECT_EQ(CAsyncSocket::GetLastError(), platform::WSAECONNRESET);
  };
  send_raw(peer, "x");
  EXPECT_TRUE(loop.run_until([&] { return socket.closes == 1; }, 2000));
  EXPECT_EQ(socket.close_code, platform::WSAECONNRESET);
}

// Deletes itself on its first notification of data.
class SelfDeleting : public CAsyncSocket {
 public:
  explicit SelfDeleting(bool* deleted) : deleted_(deleted) {}
  // The flag lets the test see the deletion without touching the freed object.
  ~SelfDeleting() override { *deleted_ = true; }

 protected:
  // Deleting inside the handler requires the loop never to touch this object after OnReceive
  // returns.
  void OnReceive(int) override { delete this; }

 private:
  bool* deleted_;
};

TEST_F(ConnectionTest, HandlerMayDeleteItsOwnSocket) {
  bool deleted = false;
  auto* doomed = new SelfDeleting(&deleted);
  unsigned port = 0;
  const int listener = raw_listener(&port);
  ASSERT_TRUE(doomed->Create());
  ASSERT_TRUE(doomed->Connect(kLoopback, port));
  const int other = raw_accept(listener);
  send_raw(other, "bye");
  send_raw(peer, "still here");
  socket.read_when_told = true;
  // Both sockets become readable in the same round; the other socket must still be served after
  // this one deletes itself.
  EXPECT_TRUE(loop.run_until([&] { return deleted && socket.receives == 1; }, 2000));
  EXPECT_TRUE(stays_idle());
  EXPECT_EQ(socket.data, "still here");
  close(other);
  close(listener);
}

TEST_F(ConnectionTest, PeerNameAndOwnName) {
  char address[platform::kAddressTextSize];
  unsigned port = 0;
  ASSERT_TRUE(socket.GetPeerName(address, sizeof address, &port));
  EXPECT_STREQ(address, kLoopback);
  sockaddr_in own{};
  socklen_t length = sizeof own;
  getsockname(peer, reinterpret_cast<sockaddr*>(&own), &length);
  // The socket's peer port must equal the raw peer's own port, and further down its own port must
  // equal the peer's remote port.
  EXPECT_EQ(port, ntohs(own.sin_port));

  ASSERT_TRUE(socket.GetSockName(address, sizeof address, &port));
  sockaddr_in remote{};
  length = sizeof remote;
  getpeername(peer, reinterpret_cast<sockaddr*>(&remote), &length);
  EXPECT_EQ(port, ntohs(remote.sin_port));
}

TEST_F(SocketTest, AcceptIsToldOnceUntilTheHandlerAccepts) {
  Recorder listener;
  const unsigned port = start_listening(listener);
  const int first = raw_connect(port);
  const int second = raw_connect(port);

  EXPECT_TRUE(loop.run_until([&] { return listener.accepts == 1; }, 2000));
  // Two connections wait and neither is taken, yet the listener is told only once.
  EXPECT_TRUE(stays_idle());  // two wait, neither taken: told once

  Recorder one;
  ASSERT_TRUE(listener.Accept(one));
  EXPECT_TRUE(loop.run_until([&] { return listener.accepts == 2; }, 2000));
  Recorder two;
  ASSERT_TRUE(listener.Accept(two));
  Recorder three;
  // The queue is empty after two accepts, so the third accept reports WSAEWOULDBLOCK (10035).
  EXPECT_FALSE(listener.Accept(three));
  EXPECT_EQ(CAsyncSocket::GetLastError(), platform::WSAEWOULDBLOCK);
  // Accepting into a socket that already holds a connection fails with WSAEINVAL rather than
  // replacing it.
  EXPECT_FALSE(listener.Accept(one));  // already holds a connection
  EXPECT_EQ(CAsyncSocket::GetLastError(), platform::WSAEINVAL);

  // Accepted sockets are told of their data at once.
  send_raw(second, "to two");
  two.read_when_told = true;
  EXPECT_TRUE(loop.run_until([&] { return two.receives == 1; }, 2000));
  EXPECT_EQ(two.data, "to two");
  EXPECT_EQ(one.receives, 0);
  EXPECT_EQ(listener.accepts, 2);
  close(first);
  close(second);
}

TEST_F(SocketTest, AListenerOutOfDescriptorsRestsUntilTheNextAccept) {
  Recorder listener;
  const int peer = raw_connect(start_listening(listener));
  EXPECT_TRUE(loop.run_until([&] { return listener.accepts == 1; }, 2000));
  // Once before the limit: the sanitizer's type checks need descriptors the
  // first time they meet a call.
  EXPECT_TRUE(stays_idle());

  Recorder taken;
  {
    testsupport::DescriptorLimit no_more;
    EXPECT_FALSE(listener.Accept(taken));
    // While no_more lives the accept fails with EMFILE, mapped to WSAEMFILE (10024), and the
    // connection stays queued.
    EXPECT_EQ(CAsyncSocket::GetLastError(), platform::WSAEMFILE);
    // Told again, the handler could only fail again.
    EXPECT_TRUE(stays_idle());
  }
  // The failed accept does not rearm the notification. The connection still waiting is taken by
  // the next accept, once descriptors are free again.
  EXPECT_EQ(listener.accepts, 1);
  ASSERT_TRUE(listener.Accept(taken));
  close(peer);
}

TEST_F(SocketTest, ConnectToAPortWithoutListenerIsRefused) {
  unsigned port = 0;
  const int bound = raw_listener(&port, -1);  // holds the port, listens not
  // Without waiting too: on this host the refusal comes at once.
  struct Case {
    const char* name;
    // A pointer to member lets one loop body call either connect form with the same arguments.
    bool (CAsyncSocket::*connect)(const char*, unsigned);
  };
  for (const Case& c : {Case{"Connect", &CAsyncSocket::Connect},
                        Case{"BeginConnect", &CAsyncSocket::BeginConnect}}) {
    SCOPED_TRACE(c.name);
    Recorder socket;
    ASSERT_TRUE(socket.Create());
    EXPECT_FALSE((socket.*c.connect)(kLoopback, port));
    EXPECT_EQ(CAsyncSocket::GetLastError(), platform::WSAECONNREFUSED);
  }
  close(bound);
}

TEST_F(SocketTest, ConnectWithoutAnswerTimesOut) {
  testsupport::UnansweringListener listener;
  Recorder socket;
  ASSERT_TRUE(socket.Create());
  const bool connected = socket.Connect(kLoopback, listener.port());
  // Read at once, before GTEST_SKIP or any other call can overwrite the last error.
  const int code = CAsyncSocket::GetLastError();
  if (connected) GTEST_SKIP() << "the system answered a handshake beyond the listen queue";
  EXPECT_EQ(code, platform::WSAETIMEDOUT);
}

TEST_F(SocketTest, ListenerOnAFixedPortRestartsAtOnce) {
  unsigned port = 0;
  {
    // Binding to port 0 gives a free port; destroying the probe frees that port for the fixed-port
    // listener.
    CAsyncSocket probe;  // a free port to make fixed
    ASSERT_TRUE(probe.Create(0, SOCK_STREAM, kLoopback));
    ASSERT_TRUE(probe.GetSockName(nullptr, 0, &port));
  }
  {
    Recorder listener;
    ASSERT_TRUE(listener.Create(port, SOCK_STREAM, kLoopback));
    ASSERT_TRUE(listener.Listen());
    const int client = raw_connect(port);
    Recorder served;
    ASSERT_TRUE(listener.Accept(served));
    served.Close();  // this side closes first and keeps the port in TIME_WAIT
    char byte;
    EXPECT_EQ(recv(client, &byte, 1, 0), 0);
    close(client);
  }
  Recorder again;
  // The code is streamed into the failure message, so a failing bind shows which error it met.
  EXPECT_TRUE(again.Create(port, SOCK_STREAM, kLoopback)) << CAsyncSocket::GetLastError();
  EXPECT_TRUE(again.Listen());

  Recorder second;
  // Address reuse lets a restarted listener bind past TIME_WAIT, but a second socket on a port
  // that is still listening is refused with WSAEADDRINUSE.
  EXPECT_FALSE(second.Create(port, SOCK_STREAM, kLoopback));
  EXPECT_EQ(CAsyncSocket::GetLastError(), platform::WSAEADDRINUSE);
}

TEST_F(SocketTest, SendOfALargeBufferCompletesWhole) {
  unsigned port = 0;
  const int listener = raw_listener(&port);
  Blocking socket;
  ASSERT_TRUE(socket.Create());
  ASSERT_TRUE(socket.Connect(kLoopback, port));
  const int peer = raw_accept(listener);
  close(listener);

  // 8 << 20 is 8388608 bytes, far more than the socket buffers hold, so Send must block and
  // continue while the child reads.
  std::vector<unsigned char> payload(8 << 20);
  // Adding i / 4096 changes the pattern from one 4096-byte block to the next, so a block out of
  // place changes the order-sensitive sum below.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<unsigned char>(i * 7 + i / 4096);
  uint64_t expected = 0;
  for (const unsigned char byte : payload) expected = expected * 31 + byte;

  // The reader is another process: this one blocks in Send.
  const pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    uint64_t sum = 0;
    size_t got = 0;
    std::vector<unsigned char> buffer(65536);
    while (got < payload.size()) {
      const ssize_t count = recv(peer, buffer.data(), buffer.size(), 0);
      // _exit leaves the child without running the parent's test teardown; status 1 means the
      // stream ended early or failed.
      if (count <= 0) _exit(1);
      for (ssize_t i = 0; i < count; ++i) sum = sum * 31 + buffer[i];
      got += static_cast<size_t>(count);
    }
    _exit(send(peer, &sum, sizeof sum, MSG_NOSIGNAL) == sizeof sum ? 0 : 1);
  }
  // The parent closes its copy of the peer; the child's copy keeps the connection open.
  close(peer);

  EXPECT_EQ(socket.Send(payload.data(), static_cast<int>(payload.size())),
            static_cast<int>(payload.size()));
  uint64_t sum = 0;
  // Blocks until the child has read all 8 MiB and sent back its sum.
  EXPECT_EQ(socket.Receive(&sum, sizeof sum), static_cast<int>(sizeof sum));
  EXPECT_EQ(sum, expected);
  int status = 0;
  waitpid(reader, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(SocketTest, SendToAPeerThatTakesNothingTimesOut) {
  unsigned port = 0;
  // Small buffers on both sides (4096 bytes) and a peer that never reads guarantee the 8 MiB send
  // cannot complete within the timeout.
  const int listener = raw_listener(&port, 5, 4096);
  Recorder socket;
  ASSERT_TRUE(socket.Create());
  const int small = 4096;
  // Set before Connect, so the small send buffer is in place when the connection starts.
  ASSERT_TRUE(socket.SetSockOpt(SO_SNDBUF, &small, sizeof small));
  ASSERT_TRUE(socket.Connect(kLoopback, port));
  const int peer = raw_accept(listener);

  std::vector<char> payload(8 << 20, 'x');
  EXPECT_EQ(socket.Send(payload.data(), static_cast<int>(payload.size())), -1);
  EXPECT_EQ(CAsyncSocket::GetLastError(), platform::WSAETIMEDOUT);
  close(peer);
  close(listener);
}

TEST_F(SocketTest, BlockingReceiveWaitsForLateData) {
  unsigned port = 0;
  const int listener = raw_listener(&port);
  Blocking socket;
  ASSERT_TRUE(socket.Create());
  ASSERT_TRUE(socket.Connect(kLoopback, port));
  const int peer = raw_accept(listener);
  close(listener);

  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    // The 100 ms delay makes the parent's Receive start before any data exists.
    usleep(100 * 1000);
    _exit(send(peer, "late", 4, MSG_NOSIGNAL) == 4 ? 0 : 1);
  }
  close(peer);
  char buffer[8] = {};
  EXPECT_EQ(socket.Receive(buffer, sizeof buffer), 4);
  EXPECT_STREQ(buffer, "late");
  waitpid(writer, nullptr, 0);
}

TEST_F(ConnectionTest, ReceiveWithoutDataDoesNotWait) {
  char buffer[8];
  EXPECT_EQ(socket.Receive(buffer, sizeof buffer), -1);
  EXPECT_EQ(CAsyncSocket::GetLastError(), platform::WSAEWOULDBLOCK);
}

TEST_F(SocketTest, BlockingReceiveGivesUpWithoutData) {
  unsigned port = 0;
  const int listener = raw_listener(&port);
  Blocking socket;
  ASSERT_TRUE(socket.Create());
  ASSERT_TRUE(socket.Connect(kLoopback, port));
  const int peer = raw_accept(listener);
  char buffer[8];
  EXPECT_EQ(socket.Receive(buffer, sizeof buffer), -1);
  // With no data from the peer, the blocking Receive gives up after the socket's timeout instead
  // of waiting forever.
  EXPECT_EQ(CAsyncSocket::GetLastError(), platform::WSAETIMEDOUT);
  close(peer);
  close(listener);
}

TEST_F(SocketTest, DatagramsOnLoopback) {
  Recorder sender;
  Recorder receiver;
  ASSERT_TRUE(sender.Create(0, SOCK_DGRAM, kLoopback));
  ASSERT_TRUE(receiver.Create(0, SOCK_DGRAM, kLoopback));
  unsigned sender_port = 0;
  unsigned receiver_port = 0;
  ASSERT_TRUE(sender.GetSockName(nullptr, 0, &sender_port));
  ASSERT_TRUE(receiver.GetSockName(nullptr, 0, &receiver_port));

  // 14 is the length of "first datagram"; each datagram is sent whole or not at all.
  EXPECT_EQ(sender.SendTo("first datagram", 14, receiver_port, kLoopback), 14);
  EXPECT_EQ(sender.SendTo("second", 6, receiver_port, kLoopback), 6);
  EXPECT_TRUE(loop.run_until([&] { return receiver.receives == 1; }, 2000));
  EXPECT_TRUE(stays_idle());  // told once while nothing is read

  char buffer[32] = {};
  char from[platform::kAddressTextSize] = {};
  unsigned from_port = 0;
  EXPECT_EQ(receiver.ReceiveFrom(buffer, sizeof buffer, from, sizeof from, &from_port), 14);
  EXPECT_EQ(std::string(buffer, 14), "first datagram");
  EXPECT_STREQ(from, kLoopback);
  EXPECT_EQ(from_port, sender_port);

  EXPECT_TRUE(loop.run_until([&] { return receiver.receives == 2; }, 2000));
  char small[4];
  // The 6-byte "second" does not fit in 4 bytes, so the call reports WSAEMSGSIZE and the datagram
  // is discarded. The next Receive therefore finds nothing.
  EXPECT_EQ(receiver.Receive(small, sizeof small), -1);  // "second" does not fit
  EXPECT_EQ(CAsyncSocket::GetLastError(), platform::WSAEMSGSIZE);
  EXPECT_EQ(receiver.Receive(small, sizeof small), -1);
  EXPECT_EQ(CAsyncSocket::GetLastError(), platform::WSAEWOULDBLOCK);
}

TEST_F(SocketTest, ConnectedDatagramSocketSendsToItsPeer) {
  Recorder receiver;
  ASSERT_TRUE(receiver.Create(0, SOCK_DGRAM, kLoopback));
  unsigned port = 0;
  ASSERT_TRUE(receiver.GetSockName(nullptr, 0, &port));
  Recorder sender;
  ASSERT_TRUE(sender.Create(0, SOCK_DGRAM));
  ASSERT_TRUE(sender.Connect(kLoopback, port));
  // After Connect, Send needs no address; the datagram goes to the connected peer.
  EXPECT_EQ(sender.Send("ping", 4), 4);
  receiver.read_when_told = true;
  EXPECT_TRUE(loop.run_until([&] { return receiver.receives == 1; }, 2000));
  EXPECT_EQ(receiver.data, "ping");
}

TEST_F(SocketTest, MulticastOptionsPassThrough) {
  Recorder socket;
  ASSERT_TRUE(socket.Socket(SOCK_DGRAM));
  const int ttl = 3;
  const int off = 0;
  in_addr interface{};
  interface.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_TRUE(socket.SetSockOpt(IP_MULTICAST_TTL, &ttl, sizeof ttl, IPPROTO_IP));
  EXPECT_TRUE(socket.SetSockOpt(IP_MULTICAST_LOOP, &off, sizeof off, IPPROTO_IP));
  EXPECT_TRUE(socket.SetSockOpt(IP_MULTICAST_IF, &interface, sizeof interface, IPPROTO_IP));
  int value = -1;
  socklen_t length = sizeof value;
  ASSERT_TRUE(socket.GetSockOpt(IP_MULTICAST_TTL, &value, &length, IPPROTO_IP));
  EXPECT_EQ(value, 3);
  length = sizeof value;
  ASSERT_TRUE(socket.GetSockOpt(IP_MULTICAST_LOOP, &value, &length, IPPROTO_IP));
  EXPECT_EQ(value, 0);

  // Not a group address: refused, and the code says why.
  ip_mreq membership{};
  membership.imr_multiaddr.s_addr = htonl(INADDR_LOOPBACK);
  membership.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_FALSE(socket.SetSockOpt(IP_ADD_MEMBERSHIP, &membership, sizeof membership, IPPROTO_IP));
  EXPECT_EQ(CAsyncSocket::GetLastError(), platform::WSAEINVAL);
}

TEST_F(SocketTest, CallsOnAClosedSocketFailAsNotASocket) {
  Recorder socket;
  char buffer[4];
  // Before Create there is no descriptor, so every call fails with WSAENOTSOCK (10038).
  EXPECT_EQ(socket.Send("x", 1), -1);
  EXPECT_EQ(CAsyncSocket::GetLastError(), platform::WSAENOTSOCK);
  EXPECT_EQ(socket.Receive(buffer, sizeof buffer), -1);
  EXPECT_EQ(CAsyncSocket::GetLastError(), platform::WSAENOTSOCK);
  EXPECT_FALSE(socket.Connect(kLoopback, 9));
  EXPECT_EQ(CAsyncSocket::GetLastError(), platform::WSAENOTSOCK);
  ASSERT_TRUE(socket.Create());
  EXPECT_FALSE(socket.Socket());  // made already
  socket.Close();
  // A second Close on an already closed socket has no effect.
  socket.Close();
  EXPECT_TRUE(socket.Create());  // a closed object makes a new socket
}

// Reads `count` bytes per notification into `data`.
void read_in_pieces(Recorder* socket, int count) {
  socket->after_receive = [count](Recorder* self) {
    char buffer[16];
    // count must not exceed the 16-byte buffer.
    const int got = self->Receive(buffer, count);
    if (got > 0) self->data.append(buffer, static_cast<size_t>(got));
  };
}

TEST_F(ConnectionTest, WhatTheHandlerLeftIsToldAgainWithoutNewData) {
  read_in_pieces(&socket, 2);
  send_raw(peer, "abcdef");
  // "abcdef" read two bytes at a time needs three notifications; the bytes left after each read
  // rearm the next, and no new data is needed.
  EXPECT_TRUE(loop.run_until([&] { return socket.receives == 3; }, 2000));
  EXPECT_EQ(socket.data, "abcdef");
  EXPECT_TRUE(stays_idle());
  EXPECT_EQ(socket.receives, 3);

  // A peek leaves the bytes for the next receive.
  socket.after_receive = [](Recorder* self) {
    char buffer[8];
    // MSG_PEEK returns "gh" without removing it, so the drain still gets all of "ghij".
    ASSERT_EQ(self->Receive(buffer, 2, MSG_PEEK), 2);
    EXPECT_EQ(std::string(buffer, 2), "gh");
    self->drain();
  };
  socket.data.clear();
  send_raw(peer, "ghij");
  EXPECT_TRUE(loop.run_until([&] { return socket.receives == 4; }, 2000));
  EXPECT_EQ(socket.data, "ghij");
}

TEST_F(ConnectionTest, ASocketClosedWithDataLeftIsNotToldAgain) {
  socket.after_receive = [](Recorder* self) {
    char buffer[2];
    const int got = self->Receive(buffer, sizeof buffer);
    if (got > 0) self->data.append(buffer, static_cast<size_t>(got));
    // Closing with "cdef" still unread must end all notifications for this socket.
    self->Close();
  };
  send_raw(peer, "abcdef");
  EXPECT_TRUE(loop.run_until([&] { return socket.receives == 1; }, 2000));
  EXPECT_TRUE(stays_idle());
  EXPECT_EQ(socket.receives, 1);
  EXPECT_EQ(socket.data, "ab");
}

TEST_F(SocketTest, AHandlerNeverWaitsForMoreData) {
  Recorder listener;
  const int peer = raw_connect(start_listening(listener));
  Blocking socket;
  ASSERT_TRUE(listener.Accept(socket));
  // The handler reads until nothing is left: the receive after the data
  // says so at once instead of waiting for more, as outside a handler.
  int last_error = 0;
  socket.read_when_told = true;
  // Runs after the drain, so it sees the code of the drain's last Receive.
  socket.after_receive = [&](Recorder*) { last_error = CAsyncSocket::GetLastError(); };
  send_raw(peer, "all there is");
  EXPECT_TRUE(loop.run_until([&] { return socket.receives == 1; }, 2000));
  EXPECT_EQ(socket.data, "all there is");
  // Even on a blocking socket, the Receive after the data inside a handler returns WSAEWOULDBLOCK
  // at once instead of waiting.
  EXPECT_EQ(last_error, platform::WSAEWOULDBLOCK);
  close(peer);
}

TEST_F(ConnectionTest, StreamConnectionsSendWithoutDelay) {
  Recorder listener;
  const int client = raw_connect(start_listening(listener));
  Recorder accepted;
  ASSERT_TRUE(listener.Accept(accepted));
  struct Case {
    const char* what;
    CAsyncSocket* socket;
  };
  for (const Case& c : {Case{"connected", &socket}, Case{"accepted", &accepted}}) {
    SCOPED_TRACE(c.what);
    int on = 0;
    socklen_t length = sizeof on;
    ASSERT_TRUE(c.socket->GetSockOpt(TCP_NODELAY, &on, &length, IPPROTO_TCP));
    // Both sockets made by Connect and sockets made by Accept have TCP_NODELAY switched on.
    EXPECT_NE(on, 0);
  }
  close(client);
}

// --- Sending without waiting

// Rounds of the loop, each followed by a read of what waits at `peer` (into
// *got), until `done()` holds or timeout_ms passed; returns done().
bool run_reading(platform::EventLoop& loop, int peer, std::string* got,
                 const std::function<bool()>& done, int timeout_ms = 10000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    // One round of the loop with a 5 ms wait, then a read at the peer. MSG_DONTWAIT keeps the raw
    // read from blocking the loop.
    loop.process_events(5);
    char buffer[65536];
    ssize_t count;
    while ((count = recv(peer, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
      got->append(buffer, static_cast<size_t>(count));
    }
  }
  return done();
}

// Sends with SendBuffered to a peer that does not read until what waits in
// the socket's own buffer no longer moves; what was sent goes to *sent. The
// socket's count of OnSend starts again at 0 afterwards.
void fill_until_stalled(platform::EventLoop& loop, Recorder& socket, std::string* sent) {
  const int small = 4096;
  // A 4096-byte send buffer makes the system refuse data early, so the socket's own buffer starts
  // filling after a few chunks.
  ASSERT_TRUE(socket.SetSockOpt(SO_SNDBUF, &small, sizeof small));
  for (int i = 0; i < 100000; ++i) {
    // Each chunk is its decimal index, 4000 letters and ';'. For i = 0 that is 4002 bytes, and the
    // growing index makes chunks distinct, so reordering would show in the comparison.
    const std::string chunk = std::to_string(i) + std::string(4000, static_cast<char>('a' + i % 26)) + ";";
    ASSERT_EQ(socket.SendBuffered(chunk.data(), static_cast<int>(chunk.size())),
              static_cast<int>(chunk.size()));
    *sent += chunk;
    // The system took everything, so nothing is buffered yet; go on sending.
    if (socket.GetUnsent() == 0) continue;
    const size_t waiting = socket.GetUnsent();
    // Up to five 20 ms rounds with no change in the buffered count mean the peer's side is full.
    for (int round = 0; round < 5 && socket.GetUnsent() == waiting; ++round) {
      loop.process_events(20);
    }
    if (socket.GetUnsent() == waiting) {
      // Only OnSend notifications after the stall should count in the tests.
      socket.sends = 0;
      return;
    }
  }
  // 100000 chunks of about 4 KB were all taken without the buffer stalling.
  FAIL() << "the peer's side took everything";
}

TEST_F(ConnectionTest, BufferedBytesGoInOrderAsThePeerReads) {
  std::string sent;
  fill_until_stalled(loop, socket, &sent);
  // Behind what waits, even when the system would take it now.
  const std::string last = "the end";
  EXPECT_EQ(socket.SendBuffered(last.data(), static_cast<int>(last.size())),
            static_cast<int>(last.size()));
  sent += last;
  // No OnSend yet: the buffer is not empty, and the notification comes only once it has drained.
  EXPECT_EQ(socket.sends, 0);

  // The peer reads at its own pace while the loop goes on.
  std::string got;
  EXPECT_TRUE(run_reading(loop, peer, &got,
                          [&] { return got.size() >= sent.size() && socket.sends > 0; }));
  EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size() << " bytes";
  EXPECT_EQ(socket.GetUnsent(), 0u);
  // Exactly one OnSend, with code 0, after the last buffered byte reached the system.
  EXPECT_EQ(socket.sends, 1);  // told once, when the buffer was empty again
  EXPECT_EQ(socket.send_code, 0);
  EXPECT_EQ(socket.closes, 0);
  EXPECT_TRUE(stays_idle());
}

// Loopback hands sent segments to the peer within the send, so that what
// the peer can read at once shows what the system held back.
TEST_F(ConnectionTest, SendsThatMoreFollowGoTogetherOncePushed) {
  // Returns an empty string when nothing waits, since recv then gives -1.
  const auto readable_now = [&] {
    char buffer[64];
    const ssize_t count = recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
    return std::string(buffer, count > 0 ? static_cast<size_t>(count) : 0);
  };
  // The true flag marks that more follows, so the bytes are held rather than sent; the peer sees
  // nothing until PushHeld.
  ASSERT_EQ(socket.SendBuffered("ab", 2, true), 2);
  ASSERT_EQ(socket.SendBuffered("cd", 2, true), 2);
  EXPECT_EQ(readable_now(), "");
  socket.PushHeld();
  EXPECT_EQ(readable_now(), "abcd");
  // A send without the mark takes what was held along.
  ASSERT_EQ(socket.SendBuffered("ef", 2, true), 2);
  ASSERT_EQ(socket.SendBuffered("gh", 2), 2);
  EXPECT_EQ(readable_now(), "efgh");
  socket.PushHeld();  // nothing held: nothing happens
  EXPECT_EQ(socket.GetUnsent(), 0u);
  EXPECT_TRUE(stays_idle());
}

// A socket under test connected to a raw peer, for each case of a table.
struct Connected {
  // A fresh connection for each table case; the listener is closed at once because the accepted
  // connection outlives it.
  Connected() {
    unsigned port = 0;
    const int listener = raw_listener(&port);
    EXPECT_TRUE(socket.Create());
    EXPECT_TRUE(socket.Connect(kLoopback, port));
    peer = raw_accept(listener);
    close(listener);
  }
  ~Connected() {
    if (peer >= 0) close(peer);
  }
  Recorder socket;
  int peer = -1;
};

TEST_F(SocketTest, BufferedSendsPastTheBoundAreRefused) {
  struct Case {
    const char* name;
    bool behind_waiting_bytes;
  };
  for (const Case& c : {Case{"the part the system did not take", false},
                        Case{"behind waiting bytes", true}}) {
    SCOPED_TRACE(c.name);
    Connected connected;
    std::string sent;
    if (c.behind_waiting_bytes) fill_until_stalled(loop, connected.socket, &sent);
    const size_t kept = connected.socket.GetUnsent();
    // More than the system and the buffer take together.
    const std::string big(CAsyncSocket::kMaxSendBuffer + (16u << 20) - kept, 'b');
    EXPECT_EQ(connected.socket.SendBuffered(big.data(), static_cast<int>(big.size())), -1);
    EXPECT_EQ(CAsyncSocket::GetLastError(), platform::WSAENOBUFS);
    // A refused send is refused whole: none of it is queued, and the bytes already waiting are
    // unchanged.
    EXPECT_EQ(connected.socket.GetUnsent(), kept);
  }
}

TEST_F(ConnectionTest, APeerThatTakesNothingForTheTimeoutLosesTheConnection) {
  std::string sent;
  fill_until_stalled(loop, socket, &sent);
  // The wait is the socket's blocking timeout plus 5 s of margin for the loop to notice.
  EXPECT_TRUE(loop.run_until([&] { return socket.sends > 0; },
                             CAsyncSocket::kBlockingTimeoutMs + 5000));
  EXPECT_EQ(socket.sends, 1);
  EXPECT_EQ(socket.send_code, platform::WSAETIMEDOUT);
  // Dropped with the connection, which is closed.
  EXPECT_EQ(socket.GetUnsent(), 0u);
  EXPECT_EQ(socket.SendBuffered("x", 1), -1);
  EXPECT_EQ(CAsyncSocket::GetLastError(), platform::WSAENOTSOCK);
  // The failure is reported only through OnSend; no OnClose follows.
  EXPECT_EQ(socket.closes, 0);
}

TEST_F(SocketTest, AfterThePeerEndedItsStreamASendReachesItOnlyIfItStillReads) {
  struct Case {
    const char* name;
    bool closes;  // a full close, or an end of its sending only
  };
  for (const Case& c : {Case{"closed", true}, Case{"ended its sending", false}}) {
    SCOPED_TRACE(c.name);
    Connected connected;
    Recorder& socket = connected.socket;
    send_raw(connected.peer, "request");
    EXPECT_FALSE(socket.PeerEnded());
    if (c.closes) {
      close(connected.peer);
      connected.peer = -1;
    } else {
      ASSERT_EQ(shutdown(connected.peer, SHUT_WR), 0);
    }
    // Known as soon as the loop tells of the data before the end, which the
    // handler has not received.
    socket.read_when_told = false;
    ASSERT_TRUE(loop.run_until([&] { return socket.receives == 1; }, 2000));
    EXPECT_EQ(socket.closes, 0);
    // PeerEnded is already true once the data ahead of the end has been reported, even though the
    // handler has not read it yet.
    EXPECT_TRUE(socket.PeerEnded());
    socket.drain();
    ASSERT_TRUE(loop.run_until([&] { return socket.closes == 1; }, 2000));
    EXPECT_EQ(socket.close_code, 0);
    EXPECT_EQ(socket.data, "request");

    const std::string reply = "reply";
    const int result = socket.SendBuffered(reply.data(), static_cast<int>(reply.size()));
    if (c.closes) {
      EXPECT_EQ(result, -1);
      // A fully closed peer answers with a reset, so the reply fails with WSAECONNRESET.
      EXPECT_EQ(CAsyncSocket::GetLastError(), platform::WSAECONNRESET);
    } else {
      // A peer that ended only its sending still reads, so the reply arrives whole.
      EXPECT_EQ(result, static_cast<int>(reply.size()));
      char buffer[16] = {};
      EXPECT_EQ(recv(connected.peer, buffer, sizeof buffer, 0),
                static_cast<ssize_t>(reply.size()));
      EXPECT_STREQ(buffer, "reply");
    }
  }
}

TEST_F(SocketTest, AConnectBegunWithoutWaitingCarriesWhatWasSentMeanwhile) {
  unsigned port = 0;
  const int listener = raw_listener(&port);
  Recorder socket;
  ASSERT_TRUE(socket.Create());
  ASSERT_TRUE(socket.BeginConnect(kLoopback, port));
  // The connect has not finished yet, so the 5 bytes are buffered and go out once the connection
  // is made.
  EXPECT_EQ(socket.SendBuffered("hello", 5), 5);
  const int peer = raw_accept(listener);
  char buffer[8] = {};
  EXPECT_EQ(recv(peer, buffer, sizeof buffer, 0), 5);
  EXPECT_STREQ(buffer, "hello");
  // Told of what comes back, as any connection.
  socket.read_when_told = true;
  send_raw(peer, "back");
  EXPECT_TRUE(loop.run_until([&] { return socket.receives == 1; }, 2000));
  EXPECT_EQ(socket.data, "back");
  close(peer);
  close(listener);
}

TEST_F(SocketTest, AConnectBegunWithoutWaitingGivesUpOnAListenerThatDoesNotAnswer) {
  testsupport::UnansweringListener listener;
  Recorder socket;
  socket.keep_dropped = true;
  ASSERT_TRUE(socket.Create());
  ASSERT_TRUE(socket.BeginConnect(kLoopback, listener.port()));
  EXPECT_EQ(socket.SendBuffered("hello", 5), 5);
  // If the system completed the handshake and took the bytes, nothing is left to drop and the case
  // cannot be checked.
  if (socket.GetUnsent() != 5) GTEST_SKIP() << "the system answered beyond the listen queue";
  EXPECT_TRUE(loop.run_until([&] { return socket.sends > 0; },
                             CAsyncSocket::kBlockingTimeoutMs + 5000));
  EXPECT_EQ(socket.send_code, platform::WSAETIMEDOUT);
  // What waited is the handler's to send elsewhere: nobody got any of it.
  EXPECT_EQ(socket.dropped, "hello");
  // The handler can tell a connection that never formed from one that broke, and so resend the
  // dropped bytes elsewhere.
  EXPECT_TRUE(socket.connect_failed);
  EXPECT_EQ(socket.GetUnsent(), 0u);
}

TEST_F(ConnectionTest, WhatAPeerThatTakesNothingLeftIsTheEndOfWhatWasSent) {
  socket.keep_dropped = true;
  std::string sent;
  fill_until_stalled(loop, socket, &sent);
  EXPECT_TRUE(loop.run_until([&] { return socket.sends > 0; },
                             CAsyncSocket::kBlockingTimeoutMs + 5000));
  EXPECT_EQ(socket.send_code, platform::WSAETIMEDOUT);
  ASSERT_FALSE(socket.dropped.empty());
  // The system sends in order, so what was dropped is exactly the tail of what was sent.
  EXPECT_EQ(sent.substr(sent.size() - socket.dropped.size()), socket.dropped);
  // The connection was made before it stalled, so this is not reported as a failed connect.
  EXPECT_FALSE(socket.connect_failed);
}

}  // namespace
