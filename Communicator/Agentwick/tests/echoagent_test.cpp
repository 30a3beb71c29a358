// The echo agent and the name server as separate processes on loopback.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Talkwick/kqmlparser.h"
#include "testsupport/childprocess.h"
#include "testsupport/framedclient.h"
#include "testsupport/loopback.h"
#include "testsupport/tempdir.h"

namespace {

class EchoAgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ans_port = childtest::start_ans_server(&server, TESSEL_ANS_SERVER);
    ASSERT_NE(ans_port, 0u);
  }

  std::vector<std::string> agent_args(const char* name) const {
    return {"-name", name, "-port", "0", "-ans", "127.0.0.1", "-ansport", std::to_string(ans_port)};
  }

  // Starts a serving echo agent and waits until it is registered; its port
  // goes to `port` when given.
  void start_serving(childtest::ChildProcess* agent, const char* name, unsigned* port = nullptr) {
    ASSERT_TRUE(agent->start(TESSEL_ECHO_AGENT, agent_args(name)));
    std::string line;
    ASSERT_TRUE(agent->read_line(&line));
    const std::string listening = std::string(name) + " listening on 127.0.0.1:";
    ASSERT_EQ(line.rfind(listening, 0), 0u) << line;
    if (port != nullptr) *port = static_cast<unsigned>(std::stoul(line.substr(listening.size())));
    ASSERT_TRUE(agent->read_line(&line));
    EXPECT_EQ(line, "registered with the name server at 127.0.0.1:" + std::to_string(ans_port));
  }

  // Runs an echo agent that sends `text` to `target`; its exit status and
  // its whole output.
  int send_from(const char* name, const char* target, const char* text, std::string* output,
                const char* timeout = "10") {
    childtest::ChildProcess sender;
    std::vector<std::string> args = agent_args(name);
    args.insert(args.end(), {"-send", target, "-text", text, "-timeout", timeout});
    EXPECT_TRUE(sender.start(TESSEL_ECHO_AGENT, args));
    *output = sender.read_all(20000);
    return sender.wait_exit(5000);
  }

  bool register_peer(const std::string& name, unsigned port) const {
    return testsupport::register_with_name_server(ans_port, name, port);
  }

  static bool has_line(const std::string& output, const std::string& line) {
    return ("\n" + output).find("\n" + line + "\n") != std::string::npos;
  }

  testsupport::TempDir dir;  // the agents' working directory (UUID state files)
  childtest::ChildProcess server;
  unsigned ans_port = 0;
};

TEST_F(EchoAgentTest, AgentFindsItsPeerByNameAndGetsTheReply) {
  childtest::ChildProcess b;
  start_serving(&b, "B");

  std::string output;
  EXPECT_EQ(send_from("A", "B", "hello there", &output), 0) << output;
  EXPECT_TRUE(has_line(output, "registered with the name server at 127.0.0.1:" +
                                   std::to_string(ans_port)))
      << output;
  EXPECT_TRUE(has_line(output, "sending to B: hello there")) << output;
  EXPECT_TRUE(has_line(output, "reply from B: hello there")) << output;

  std::string line;
  ASSERT_TRUE(b.read_line(&line));
  EXPECT_EQ(line, "received from A: hello there");
  ASSERT_TRUE(b.read_line(&line));
  EXPECT_EQ(line, "replied to A");

  // B withdraws when it stops: nobody finds it any more.
  ASSERT_EQ(kill(b.pid(), SIGTERM), 0);
  EXPECT_TRUE(has_line(b.read_all(5000), "stopping"));
  EXPECT_EQ(b.wait_exit(5000), 0);
  EXPECT_EQ(send_from("C", "B", "anyone", &output), 1) << output;
  EXPECT_TRUE(has_line(output, "cannot locate B: The name server at [127.0.0.1][" +
                                   std::to_string(ans_port) + "] said sorry: unknown agent"))
      << output;
}

TEST_F(EchoAgentTest, NoReplyIsAFailure) {
  childtest::ChildProcess b;
  start_serving(&b, "B");
  // A stopped agent still takes the connection (the system's backlog) but
  // never answers.
  ASSERT_EQ(kill(b.pid(), SIGSTOP), 0);
  std::string output;
  const int status = send_from("A", "B", "hello", &output, "2");
  kill(b.pid(), SIGCONT);
  EXPECT_EQ(status, 1) << output;
  EXPECT_TRUE(has_line(output, "sending to B: hello")) << output;
  EXPECT_TRUE(has_line(output, "no reply from B within 2 s")) << output;
}

// A serving echo agent B, and P, a peer of plain sockets that the name
// server knows (at a port where nothing listens: B answers over P's own
// connection).
class EchoAgentAndPeer : public EchoAgentTest {
 protected:
  void SetUp() override {
    EchoAgentTest::SetUp();
    start_serving(&b, "B", &b_port);
    ASSERT_TRUE(register_peer("P", 1));
    p = std::make_unique<testsupport::FramedClient>(b_port);
  }

  // Sends B a tell from P with `reply_with`; true when it went.
  bool tell_from_p(const std::string& reply_with) {
    return p->send("(tell :sender P :receiver B :reply-with " + reply_with + " :content (hi))");
  }

  childtest::ChildProcess b;
  unsigned b_port = 0;
  std::unique_ptr<testsupport::FramedClient> p;
};

TEST_F(EchoAgentAndPeer, RepliesWithOntologyAndLanguageInTheirPlaces) {
  ASSERT_TRUE(tell_from_p("r1"));
  const std::string reply = p->next();
  CKQMLParser parsed;
  ASSERT_EQ(parsed.parse_message(reply.c_str()), 1) << reply;
  EXPECT_STREQ(parsed.find_ontology(), "default-ontology") << reply;
  EXPECT_STREQ(parsed.find_language(), "default-language") << reply;
  EXPECT_STREQ(parsed.find_in_reply_to(), "r1") << reply;
}

// Reads the agent's lines until one starts with `prefix`; that line, or ""
// when none came within the patience.
std::string line_starting(childtest::ChildProcess* agent, const std::string& prefix) {
  std::string line;
  while (agent->read_line(&line, 10000)) {
    if (line.rfind(prefix, 0) == 0) return line;
  }
  return "";
}

// Sends `text` from `client` until B's answer to it is no longer a reply
// that waits (the lookup before it had not ended yet); B's line.
std::string answer_once_settled(childtest::ChildProcess* b, testsupport::FramedClient* client,
                                const std::string& text, const std::string& receiver) {
  std::string line;
  for (int tries = 0; tries < 100; ++tries) {
    if (!client->send(text)) return "";
    line = line_starting(b, "repl");
    if (line != "replied to " + receiver) return line;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return line;
}

// Replies to a sender nobody registered wait for one lookup; when the name
// server knows nobody of that name they are dropped, the next reply says
// so, and the server is not asked again for a while.
TEST_F(EchoAgentAndPeer, RepliesToASenderNobodyRegisteredAreDroppedAndTheNextOneSaysSo) {
  testsupport::FramedClient ghost(b_port);
  const std::string text = "(tell :sender Ghost :receiver B :reply-with g :content (boo))";
  // In one segment: B takes all three before the name server can answer.
  std::string three;
  for (int i = 0; i < 3; ++i) three += text + '\x04';
  ASSERT_EQ(::send(ghost.fd(), three.data(), three.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(three.size()));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(line_starting(&b, "repl"), "replied to Ghost");
  const std::string said = "The name server at [127.0.0.1][" + std::to_string(ans_port) +
                           "] said sorry: unknown agent";
  const std::string told = answer_once_settled(&b, &ghost, text, "Ghost");
  EXPECT_EQ(told.rfind("reply to Ghost failed: <CCommunicator> Error: [", 0), 0u) << told;
  EXPECT_NE(told.find("] earlier message(s) to Agent [Ghost] were dropped (" + said +
                      "); this message was not sent"),
            std::string::npos)
      << told;
  ASSERT_TRUE(ghost.send(text));
  EXPECT_EQ(line_starting(&b, "repl"),
            "reply to Ghost failed: <CCommunicator> Error looking up [Ghost] in network belief "
            "DB: " + said + " (not asked again yet)");
}

TEST_F(EchoAgentAndPeer, WithTheNameServerStoppedUnknownSendersWaitAndAKnownOneIsAnsweredAtOnce) {
  ASSERT_TRUE(tell_from_p("r1"));
  ASSERT_NE(p->next(), "");  // B knows where P is from now on

  // Stopped, the name server's system still takes connections; senders
  // nobody registered each write to B.
  ASSERT_EQ(kill(server.pid(), SIGSTOP), 0);
  constexpr int kStrangers = 20;
  std::vector<std::unique_ptr<testsupport::FramedClient>> strangers;
  const auto from = [](int i) {
    return "(tell :sender U" + std::to_string(i) + " :receiver B :reply-with u :content (who))";
  };
  for (int i = 0; i < kStrangers; ++i) {
    strangers.push_back(std::make_unique<testsupport::FramedClient>(b_port));
    ASSERT_TRUE(strangers.back()->send(from(i)));
  }
  ASSERT_TRUE(tell_from_p("r2"));
  // Their replies wait for the name server; B answers P meanwhile, well
  // within the three seconds that a wait for the server would take.
  const std::string reply = p->next(2000);
  EXPECT_NE(reply.find(":in-reply-to r2 "), std::string::npos) << reply;
  // B's lines so far: a reply to P before the stop, to each stranger, to P.
  for (int i = 0; i < kStrangers + 2; ++i) ASSERT_NE(line_starting(&b, "replied to "), "");
  // Given up once the server did not answer in time, and told.
  const std::string told = answer_once_settled(&b, strangers[0].get(), from(0), "U0");
  ASSERT_EQ(kill(server.pid(), SIGCONT), 0);
  EXPECT_EQ(told.rfind("reply to U0 failed: <CCommunicator> Error: [", 0), 0u) << told;
  EXPECT_NE(told.find("] earlier message(s) to Agent [U0] were dropped (No reply from name server "
                      "at [127.0.0.1]["),
            std::string::npos)
      << told;
}

// The next message that reaches the listener `listener` over a connection
// it accepts, without its 0x04; "" when none came within `within_ms`.
std::string next_at(int listener, int within_ms = 5000) {
  pollfd ready{listener, POLLIN, 0};
  if (::poll(&ready, 1, within_ms) <= 0) return "";
  const int fd = ::accept(listener, nullptr, nullptr);
  testsupport::FramedReader reader;
  std::string message;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(within_ms);
  while (!reader.take(&message) && std::chrono::steady_clock::now() < give_up) {
    pollfd data{fd, POLLIN, 0};
    if (::poll(&data, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    reader.add(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return message;
}

// P asks B and closes its connection at once, as a peer that takes its
// answers at its listener does; then P stops and starts again at a new
// port, registered there. B, which learnt P's first place, answers at the
// new one.
TEST_F(EchoAgentTest, APeerStartedAgainAtANewPortIsAnsweredThere) {
  childtest::ChildProcess b;
  unsigned b_port = 0;
  start_serving(&b, "B", &b_port);
  // B is stopped meanwhile, so that it finds the request and the close
  // together, however slowly the test runs.
  const auto ask = [&](const std::string& id) {
    kill(b.pid(), SIGSTOP);
    const bool sent = testsupport::FramedClient(b_port).send(
        "(tell :sender P :receiver B :reply-with " + id + " :content (hi))");
    kill(b.pid(), SIGCONT);
    return sent;
  };

  unsigned first_port = 0;
  int first = testsupport::listen_on_loopback(&first_port);
  ASSERT_TRUE(register_peer("P", first_port));
  ASSERT_TRUE(ask("r1"));
  EXPECT_NE(next_at(first).find(":in-reply-to r1 "), std::string::npos);
  ::close(first);  // P stops

  unsigned second_port = 0;
  const int second = testsupport::listen_on_loopback(&second_port);
  ASSERT_TRUE(register_peer("P", second_port));
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(ask("r2"));
  const std::string reply = next_at(second);
  std::printf("reached at the new port after %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - asked)
                                         .count()));
  EXPECT_NE(reply.find(":in-reply-to r2 "), std::string::npos) << reply;
  ::close(second);
}

TEST_F(EchoAgentTest, AKilledAgentsNameGoesToTheAgentThatTakesItsPlace) {
  childtest::ChildProcess first;
  start_serving(&first, "B");
  ASSERT_EQ(kill(first.pid(), SIGKILL), 0);
  EXPECT_EQ(first.wait_exit(5000), -1);

  childtest::ChildProcess second;
  unsigned port = 0;
  start_serving(&second, "B", &port);  // registered, not refused
  const std::string lookup = testsupport::ask_once(
      ans_port, "(ask-one :sender T :receiver ANS :reply-with r :content (lookup :name B))");
  EXPECT_NE(lookup.find(":port " + std::to_string(port) + ")"), std::string::npos) << lookup;
}

TEST_F(EchoAgentAndPeer, ALocalPeerCanNeitherTakeNorWithdrawALiveAgentsName) {
  const auto ask = [&](const std::string& content) {
    return testsupport::ask_once(
        ans_port, "(register :sender X :receiver ANS :reply-with x :content " + content + ")");
  };
  EXPECT_NE(ask("(register :name B :host 127.0.0.1 :port 1)").find("name taken"),
            std::string::npos);
  EXPECT_NE(ask("(unregister :name B)").find("not the holder"), std::string::npos);

  std::string output;
  EXPECT_EQ(send_from("A", "B", "still yours", &output), 0) << output;
  EXPECT_TRUE(has_line(output, "reply from B: still yours")) << output;
}

// True when the peer has closed `fd` (nothing else waits on these).
bool closed_by_peer(int fd) {
  pollfd ready{fd, POLLIN, 0};
  char byte;
  return ::poll(&ready, 1, 0) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

TEST_F(EchoAgentTest, WithFewDescriptorsTheAgentStillAnswersWhileIdleConnectionsAreHeld) {
  childtest::ChildProcess b;
  b.set_descriptor_limit(64);
  unsigned port = 0;
  start_serving(&b, "B", &port);
  // C talks to B over one connection (B answers over it) while the idle
  // ones come.
  ASSERT_TRUE(register_peer("C", 1));
  testsupport::FramedClient c(port);
  const auto c_asks = [&](const std::string& id) {
    return c.send("(tell :sender C :receiver B :reply-with " + id + " :content (hi))") &&
           c.next().find(":in-reply-to " + id + " ") != std::string::npos;
  };
  ASSERT_TRUE(c_asks("c1"));

  // More idle connections than B has descriptors.
  std::vector<int> idle;
  for (int i = 0; i < 70; ++i) {
    idle.push_back(testsupport::connect_to_loopback(port));
    ASSERT_GE(idle.back(), 0) << i;
    if (i % 10 == 9) {
      EXPECT_TRUE(c_asks("c" + std::to_string(i))) << i;
    }
  }
  std::string output;
  EXPECT_EQ(send_from("A", "B", "still there", &output), 0) << output;
  EXPECT_TRUE(has_line(output, "reply from B: still there")) << output;
  EXPECT_TRUE(c_asks("c-last"));

  // B kept 48 accepted connections (64 descriptors less the 16 it keeps for
  // itself): to take the newer ones, A's among them, it closed the oldest
  // that had sent nothing, never C's, which had.
  size_t closed = 0;
  for (int fd : idle) closed += closed_by_peer(fd) ? 1 : 0;
  EXPECT_EQ(closed, idle.size() + 2 - 48);
  EXPECT_TRUE(closed_by_peer(idle.front()));
  EXPECT_FALSE(closed_by_peer(idle.back()));
  EXPECT_FALSE(closed_by_peer(c.fd()));

  ASSERT_EQ(kill(b.pid(), SIGTERM), 0);
  EXPECT_TRUE(has_line(b.read_all(5000), "stopping"));
  EXPECT_EQ(b.wait_exit(5000), 0);
  for (int fd : idle) ::close(fd);
}

}  // namespace
