// Fuzzes how a mail client reads its server: the input is what the server
// sends. It is cut into replies by CSMTPReplyReader, fed whole and in pieces
// whose sizes its own bytes choose, and served on loopback to a CSMTP that
// sends one mail, so that every step reads its reply as the client does.
// The oracle judges against the bytes cut plainly into replies, below:
//  - a reply is its lines (each up to and with its LF) up to and with the
//    first line whose fourth character is no '-' ("250-more" goes on,
//    "250 done", "250" and "25" end it), kept to its first kMaxReply bytes;
//    what follows the last such line is the rest;
//  - GetError gives the text of the reply's code, or "No Error Number is
//    matched with " and the reply;
//  - each step of the mail (greeting 220, HELO 250, MAIL FROM 250, RCPT TO
//    250, DATA 354, end of data 250, QUIT 221) takes the next reply (then
//    the rest, then nothing), succeeds exactly when its code is the one
//    expected, the mail going on while the steps succeed, and a failed step
//    leaves GetError of its reply as the error message.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Relaywick/smtp.h"
#include "oracle.h"

namespace {

struct Cut {
  std::vector<std::string> replies;
  std::string rest;
  bool operator==(const Cut&) const = default;
};

Cut cut(const std::string& bytes, bool in_pieces) {
  CSMTPReplyReader reader;
  Cut out;
  size_t at = 0;
  for (size_t i = 0; at < bytes.size(); ++i) {
    const size_t piece =
        in_pieces ? 1 + static_cast<unsigned char>(bytes[i % bytes.size()]) % 7 : bytes.size();
    const size_t length = std::min(piece, bytes.size() - at);
    reader.append(bytes.data() + at, length);
    at += length;
    // Replies taken as they come, as the client does between its reads.
    for (std::string reply; reader.next(&reply);) out.replies.push_back(reply);
  }
  out.rest = reader.rest();
  return out;
}

Cut cut_plainly(const std::string& bytes) {
  const auto kept = [](const std::string& reply) {
    return reply.substr(0, CSMTPReplyReader::kMaxReply);
  };
  Cut out;
  std::string reply;
  size_t start = 0;
  for (size_t end = bytes.find('\n'); end != std::string::npos; end = bytes.find('\n', start)) {
    const std::string line = bytes.substr(start, end + 1 - start);
    start = end + 1;
    reply += line;
    if (line.size() >= 4 && line[3] == '-') continue;
    out.replies.push_back(kept(reply));
    reply.clear();
  }
  out.rest = kept(reply + bytes.substr(start));
  return out;
}

// The reply's code: its first three characters, when they are digits.
int code_of(const std::string& reply) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (reply.size() < 3 || !std::all_of(reply.begin(), reply.begin() + 3, digit)) return -1;
  return std::stoi(reply.substr(0, 3));
}

// The text GetError gives for `reply`, a C text.
std::string error_text(const std::string& reply) {
  const std::string text = reply.substr(0, reply.find('\0'));
  const int code = code_of(text);
  const struct {
    int code;
    const char* text;
  } known[] = {{211, "System status or system help reply"},
               {214, "Help Message"},
               {220, "Service is ready"},
               {221, "Service closing transmission channel"},
               {250, "Requested mail action okay, completed"},
               {251, "user not local: will forward to forward path"},
               {354, "Start mail input; end with <CRLF>.<CRLF>"}};
  for (const auto& k : known) {
    if (k.code == code) return k.text;
  }
  return "No Error Number is matched with " + text;
}

// A server on loopback that sends `bytes` to the one client it takes, then
// ends its side and reads what the client sends until it closes.
class Server {
 public:
  Server() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    fuzz_check(listener_ >= 0 &&
                   ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                   ::listen(listener_, 1) == 0 &&
                   ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0,
               "the loopback server cannot listen");
    port_ = ntohs(address.sin_port);
  }
  unsigned port() const { return port_; }

  std::thread serve(const std::string& bytes) const {
    return std::thread([this, bytes] {
      const int peer = ::accept(listener_, nullptr, nullptr);
      if (peer < 0) return;
      for (size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(peer, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      ::shutdown(peer, SHUT_WR);
      char sink[4096];
      while (::recv(peer, sink, sizeof sink, 0) > 0) {
      }
      ::close(peer);
    });
  }

 private:
  int listener_ = -1;
  unsigned port_ = 0;
};

// One mail sent to a server that answers with `bytes`, judged step by step
// against the replies `plain` cuts them into.
void check_session(const std::string& bytes, const Cut& plain) {
  static const Server server;
  std::thread serving = server.serve(bytes);
  {
    // The reply each step reads: the next whole one, then the rest, then none.
    size_t read = 0;
    const auto next_reply = [&]() -> std::string {
      const size_t at = read++;
      if (at < plain.replies.size()) return plain.replies[at];
      return at == plain.replies.size() ? plain.rest : "";
    };
    CSMTP smtp;
    smtp.SetPort(server.port());
    smtp.SetHost("127.0.0.1");
    smtp.SetFrom("fuzz@test");
    const struct {
      std::vector<int> codes;  // of the replies the step reads, in turn
      int (*run)(CSMTP&);
    } steps[] = {
        {{220, 250}, [](CSMTP& s) { return s.Connect(); }},
        {{250}, [](CSMTP& s) { return s.Mail(); }},
        {{250}, [](CSMTP& s) { return s.SetTo("ops@test"); }},
        {{354, 250}, [](CSMTP& s) { return s.Data("subject", "body"); }},
        {{221}, [](CSMTP& s) { return s.Disconnect(); }},
    };
    for (const auto& step : steps) {
      std::optional<std::string> failed;
      for (const int code : step.codes) {
        const std::string reply = next_reply();
        if (code_of(reply) != code) {
          failed = reply;
          break;
        }
      }
      const int result = step.run(smtp);
      if (!failed) {
        fuzz_check(result == 1, "a step fails although its replies carry the codes expected");
        continue;
      }
      fuzz_check(result == 0, "a step succeeds although a reply carries another code");
      fuzz_check(smtp.GetErrorMessage() == error_text(*failed),
                 "the error message is not the failed reply's");
      break;
    }
  }
  serving.join();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const Cut plain = cut_plainly(bytes);
  const Cut whole = cut(bytes, false);
  fuzz_check(whole == plain, "the replies are not cut where the lines say");
  fuzz_check(cut(bytes, true) == whole, "the replies depend on the pieces the bytes came in");
  for (const std::string& reply : whole.replies) {
    fuzz_check(CSMTP::GetError(reply.c_str()) == error_text(reply),
               "GetError is not the text of the reply's code");
  }
  check_session(bytes, plain);
  return 0;
}
