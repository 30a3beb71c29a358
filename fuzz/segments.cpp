// Fuzz target for a connection's segment handling (CClientSocket::OnReceive,
// judge_segment, buffer_data): a real connection that a CServerSocket
// accepted on a test loop, fed by a plain peer over loopback TCP in the
// writes that the input chooses, each received in segments of at most 2,047
// bytes (a write of 2,047 bytes or more fills the receive buffer exactly).
// Its owner takes what it is told of at once, in runs as the agent
// container does, or only between writes, so that the queue fills up and
// the reading pauses.
//
// What the owner is told of is judged against the stream read plainly: cut
// at every 0x04, each piece at its first NUL; a piece that the KQML parser
// cannot read is dropped; those that parse wait untold until the first one
// that names a sender, which names the connection, and are then told in
// order, as is every one after it. The connection gives up (having told a
// prefix of those) when a message's text passes kMaxMessage, or when
// kMaxQueue messages wait untold and one more comes. Otherwise every message
// is told once, in order, the connection carries the first sender's name,
// and it and its server count what it holds: the untold messages and the
// unfinished one. A parse that the connection hands on with a message is
// the parse of that message.
//
// Input: byte 0 chooses the owner; byte 1 the number of writes, each two
// bytes: the length of the stream's next bytes to write, or (the top four
// bits set) a run of filler bytes, up to twice kMaxMessage; the rest of the
// input is the stream, written last. A stream with an HTTP request line is
// passed over: a connection takes a request whole, by rules of its own.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Lexwick/parser.h"
#include "Platform/pollloop.h"
#include "Platform/wnd.h"
#include "Relaywick/clientsocket.h"
#include "Relaywick/serversocket.h"
#include "Talkwick/kqmlparser.h"
#include "Talkwick/messageframer.h"
#include "oracle.h"

namespace {

constexpr char kEnd = CMessageFramer::kTerminator;
constexpr char kFiller = 'x';
// Messages the container takes for one notification.
constexpr int kMessagesPerRun = 16;

// What the stream should come to, read plainly.
struct Expected {
  std::vector<std::string> told;
  std::string name = kUnknownAgent;
  bool given_up = false;
  // When not given up: the messages left untold and the bytes held.
  size_t queued = 0;
  size_t held = 0;
};

Expected read_plainly(std::string_view stream) {
  Expected expected;
  std::vector<std::string> waiting;
  bool named = false;
  for (size_t start = 0;;) {
    const size_t end = stream.find(kEnd, start);
    std::string_view piece =
        stream.substr(start, end == std::string_view::npos ? end : end - start);
    piece = piece.substr(0, piece.find('\0'));
    if (piece.size() > CMessageFramer::kMaxMessage) {
      expected.given_up = true;
      return expected;
    }
    if (end == std::string_view::npos) {
      expected.queued = waiting.size();
      expected.held = piece.size();
      for (const std::string& text : waiting) expected.held += text.size();
      return expected;
    }
    start = end + 1;
    if (!named && waiting.size() >= static_cast<size_t>(CClientSocket::kMaxQueue)) {
      expected.given_up = true;
      return expected;
    }
    std::string text(piece);
    if (!CKQMLParser::parses(text.c_str())) continue;
    if (named) {
      expected.told.push_back(std::move(text));
      continue;
    }
    CKQMLParser parse;
    parse.parse_message(text.c_str());
    const char* sender = parse.find_sender();
    waiting.push_back(std::move(text));
    if (sender != nullptr) {
      named = true;
      expected.name = sender;
      expected.told = std::move(waiting);
      waiting.clear();
    }
  }
}

// Whether some line of the stream could begin an HTTP request.
bool holds_request_line(std::string_view stream) {
  static constexpr const char* kMethods[] = {"OPTIONS", "GET",    "HEAD",  "POST",
                                             "PUT",     "DELETE", "TRACE", "CONNECT"};
  for (const char* method : kMethods) {
    const size_t length = std::strlen(method);
    for (size_t at = stream.find(method); at != std::string_view::npos;
         at = stream.find(method, at + 1)) {
      if (at + length < stream.size() &&
          (stream[at + length] == ' ' || stream[at + length] == ':')) {
        return true;
      }
    }
  }
  return false;
}

std::string_view text_of(const char* text) { return text != nullptr ? text : "(none)"; }

// The connection's owner: takes the messages it is told of as the agent
// container does, and keeps them.
class Owner : public CWnd {
 public:
  enum class Mode { kAtOnce, kInRuns, kBetweenWrites };

  Mode mode = Mode::kAtOnce;
  CServerSocket* server = nullptr;
  long descriptor = -1;
  std::vector<std::string> taken;
  // Notifications not yet answered (kBetweenWrites).
  int pending = 0;

  // Answers up to `count` pending notifications; false when none was.
  bool take_pending(int count) {
    bool any = false;
    for (; count > 0 && pending > 0; --count) {
      --pending;
      any = true;
      if (CClientSocket* connection = server->get_client(descriptor)) take(connection);
    }
    return any;
  }

 protected:
  LRESULT WindowProc(unsigned message, WPARAM type, LPARAM descriptor_told) override {
    if (message != WM_SOCKET_NOTIFY) return CWnd::WindowProc(message, type, descriptor_told);
    FUZZ_CHECK(type == static_cast<WPARAM>(SOCKETTYPE_CLIENT));
    FUZZ_CHECK(descriptor_told == descriptor);
    CClientSocket* connection = server->get_client(descriptor);
    if (connection == nullptr) return 0;
    switch (mode) {
      case Mode::kAtOnce:
        take(connection);
        break;
      case Mode::kInRuns:
        connection->begin_run();
        for (int count = 1;; ++count) {
          take(connection);
          connection = server->get_client(descriptor);
          if (connection == nullptr) return 0;
          if (count == kMessagesPerRun || !connection->next_in_run()) break;
        }
        connection->end_run();
        break;
      case Mode::kBetweenWrites:
        ++pending;
        break;
    }
    return 0;
  }

 private:
  void take(CClientSocket* connection) {
    const char* text = connection->mfc_getdata();
    FUZZ_CHECK(text != nullptr);
    FUZZ_CHECK(connection->is_waiting() == 1);
    FUZZ_CHECK(std::strlen(text) == connection->get_data_length());
    taken.emplace_back(text, connection->get_data_length());
    // A parse handed on is that of the message told.
    if (connection->trade_parse(parser_)) {
      CKQMLParser plain;
      FUZZ_CHECK(plain.parse_message(text) == 1);
      FUZZ_CHECK(text_of(parser_->find_performative()) == text_of(plain.find_performative()));
      FUZZ_CHECK(text_of(parser_->find_sender()) == text_of(plain.find_sender()));
      FUZZ_CHECK(text_of(parser_->find_content()) == text_of(plain.find_content()));
    } else {
      parser_->parse_message(text);
    }
    connection->remove_from_queue();
  }

  std::unique_ptr<CParser> parser_ = std::make_unique<CParser>();
};

// Runs the loop until a round finds nothing to do; true when anything ran.
bool settle(platform::EventLoop& loop) {
  bool ran = false;
  while (loop.process_events(0) > 0) ran = true;
  return ran;
}

// Writes all of `bytes` from the peer while the loop runs; false once the
// connection is gone.
bool write_all(int peer, std::string_view bytes, platform::EventLoop& loop, Owner& owner) {
  while (!bytes.empty()) {
    const ssize_t sent = send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<size_t>(sent));
      settle(loop);
      continue;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (settle(loop) || owner.take_pending(1)) continue;
    // Nothing reads and nobody is told: the connection must have stopped
    // for good.
    const CClientSocket* connection = owner.server->get_client(owner.descriptor);
    FUZZ_CHECK(connection == nullptr || connection->get_dirty() != 0);
    return false;
  }
  return true;
}

struct Peer {
  int fd = -1;
  ~Peer() {
    if (fd < 0) return;
    // A reset, so that no end of either side waits in TIME_WAIT.
    const linger at_once{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &at_once, sizeof at_once);
    close(fd);
  }
};

void keep_to_loopback() {
  static const bool set = [] {
    setenv("VERANTA_HOST_IP", "127.0.0.1", 1);
    setenv("VERANTA_MULTICAST_IF", "127.0.0.1", 1);
    return true;
  }();
  (void)set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  keep_to_loopback();
  if (size < 2) return 0;
  const uint8_t choice = data[0];
  const size_t writes = std::min<size_t>(data[1] % 16, (size - 2) / 2);
  const uint8_t* plan = data + 2;
  std::string_view rest(reinterpret_cast<const char*>(plan + 2 * writes), size - 2 - 2 * writes);

  // The writes, and the stream they make.
  std::vector<std::string> chunks;
  for (size_t i = 0; i < writes; ++i) {
    const unsigned value = plan[2 * i] | (plan[2 * i + 1] << 8);
    if (value >= 0xf000) {
      chunks.emplace_back(size_t{value & 0x0fff} * 512, kFiller);
    } else {
      const size_t length = std::min<size_t>(value % 4201, rest.size());
      chunks.emplace_back(rest.substr(0, length));
      rest.remove_prefix(length);
    }
  }
  chunks.emplace_back(rest);
  std::string stream;
  for (const std::string& chunk : chunks) stream += chunk;
  if (holds_request_line(stream)) return 0;

  platform::PollLoop loop;
  platform::set_current_loop(&loop);
  {
    Owner owner;
    owner.mode = static_cast<Owner::Mode>(choice % 3);
    const int taken_between_writes = (choice / 3) % 4;
    CServerSocket server(&owner);
    owner.server = &server;
    FUZZ_CHECK(server.Create(0, SOCK_STREAM, "127.0.0.1"));
    FUZZ_CHECK(server.Listen(5));
    unsigned port = 0;
    server.GetSockName(nullptr, 0, &port);

    Peer peer;
    peer.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    FUZZ_CHECK(peer.fd >= 0);
    const int on = 1;
    setsockopt(peer.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int connected = connect(peer.fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    FUZZ_CHECK(connected == 0 || errno == EINPROGRESS);
    FUZZ_CHECK(loop.run_until([&] { return server.get_sockets()->get_nr_elements() == 1; }, 3000));
    auto* first = static_cast<CSocketBase*>(server.get_sockets()->get_element(0)->get_content());
    owner.descriptor = first->get_descriptor();

    for (const std::string& chunk : chunks) {
      if (!write_all(peer.fd, chunk, loop, owner)) break;
      owner.take_pending(taken_between_writes);
    }
    do {
      settle(loop);
    } while (owner.take_pending(CClientSocket::kMaxQueue));

    const Expected expected = read_plainly(stream);
    CClientSocket* connection = server.get_client(owner.descriptor);
    if (expected.given_up) {
      FUZZ_CHECK(owner.taken.size() <= expected.told.size());
      FUZZ_CHECK(std::equal(owner.taken.begin(), owner.taken.end(), expected.told.begin()));
      FUZZ_CHECK(connection == nullptr);
      FUZZ_CHECK(server.get_held_bytes() == 0);
    } else {
      FUZZ_CHECK(owner.taken == expected.told);
      FUZZ_CHECK(connection != nullptr);
      FUZZ_CHECK(connection->get_dirty() == 0);
      FUZZ_CHECK(connection->get_agentname() == expected.name);
      FUZZ_CHECK(connection->is_waiting() == 0);
      FUZZ_CHECK(static_cast<size_t>(connection->get_queue_size()) == expected.queued);
      FUZZ_CHECK(connection->get_held_bytes() == expected.held);
      FUZZ_CHECK(server.get_held_bytes() == expected.held);
    }
  }
  platform::set_current_loop(nullptr);
  return 0;
}
