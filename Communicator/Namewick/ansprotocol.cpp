/*
 * Holds the name server's text rules and the reply reader used by both the client and the server.
 * The free functions check words and ports, and build reply and failure texts from fixed patterns.
 * CANSReply::read parses a reply into two parsers, one for the whole message and one for its
 * content, and records the reply's kind. field, location and listing then read only from the
 * content of an accepted tell, so read must come first, and each read resets the kind and the
 * reason.
 */
#include "Namewick/ansprotocol.h"

#include <cstdlib>
#include <cstring>

#include "Platform/socketerror.h"
#include "Talkwick/kqmlstring.h"

namespace ansprotocol {

bool is_word(const char* text) {
  if (text == nullptr || text[0] == '\0' || text[0] == ':') return false;
  size_t length = 0;
  for (const char* c = text; *c != '\0'; ++c, ++length) {
    const auto byte = static_cast<unsigned char>(*c);
    // Control bytes, space, DEL, parentheses and the double quote are refused, so "a(b" or "a b"
    // is not a word.
    if (byte <= ' ' || byte == 0x7f || std::strchr("()\"", byte) != nullptr) return false;
  }
  return length <= kMaxWord;
}

bool read_port(const char* text, unsigned* port) {
  // The first byte must be a digit, so "+80" and " 80" fail even though strtoul would take them.
  if (text == nullptr || text[0] < '0' || text[0] > '9') return false;
  // At most five digits: strtoul would saturate a longer number silently.
  if (std::strlen(text) > 5) return false;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  // The end check refuses "80x", and the range check refuses "0", "00000" and "65536".
  if (*end != '\0' || value == 0 || value > 65535) return false;
  *port = static_cast<unsigned>(value);
  return true;
}

std::string compose_reply(const char* performative, const std::string& receiver,
                          const std::string& in_reply_to, const std::string& content) {
  return std::string("(") + performative + " :sender ANS :receiver " + receiver +
         " :in-reply-to " + in_reply_to + " :content " + content + ")";
}

std::string compose_sorry(const std::string& receiver, const std::string& in_reply_to,
                          const std::string& reason) {
  return compose_reply("sorry", receiver, in_reply_to, "(error :text " + kqml_string(reason) + ")");
}

std::string location_content(const std::string& name, const std::string& host,
                             const std::string& port) {
  return "(agent :name " + name + " :host " + host + " :port " + port + ")";
}

std::string exchange_failure(Failure failure, const std::string& server, int code) {
  switch (failure) {
    case Failure::kConnect:
      return "Unable to connect to " + server + ": " + platform::socket_error_text(code);
    case Failure::kSend:
      return "Unable to send the request to " + server + ": " + platform::socket_error_text(code);
    case Failure::kNoReply:
      return "No reply from " + server + ": " + platform::socket_error_text(code);
    case Failure::kTooLong:
      return "Reply from " + server + " is too long";
    case Failure::kClosed:
      break;
  }
  // kClosed and any value outside the enum both fall through to this text.
  return "The " + server + " closed the connection without a reply";
}

}  // namespace ansprotocol

CANSReply::Kind CANSReply::read(const char* text, const std::string& reply_with,
                                const char* expected) {
  // The kind and reason are reset before parsing, so an early return leaves kUnreadable with an
  // empty reason, and field() then yields null.
  kind_ = kUnreadable;
  reason_.clear();
  if (text == nullptr || message_.parse_message(text) != 1 ||
      message_.find_performative() == nullptr) {
    return kind_;
  }
  const bool sorry = std::strcmp(message_.find_performative(), "sorry") == 0;
  const bool told = std::strcmp(message_.find_performative(), "tell") == 0;
  const char* answered = message_.find_in_reply_to();
  const char* body = message_.find_content();
  const bool content_read = body != nullptr && content_.parse_message(body) == 1;
  // A sorry is taken without checking :in-reply-to, and its content need not parse; a missing or
  // empty text becomes the default reason.
  if (sorry) {
    const char* why = content_read ? content_.find_token("text") : nullptr;
    reason_ = why != nullptr ? kqml_string_text(why) : "";
    if (reason_.empty()) reason_ = "no reason given";
    return kind_ = kSorry;
  }
  // A tell must answer exactly this :reply-with, and its content's performative must be
  // `expected`: a tell of (ok) read as wanting "agent" is kUnexpected.
  if (!told || answered == nullptr || reply_with != answered || !content_read ||
      content_.find_performative() == nullptr ||
      std::strcmp(content_.find_performative(), expected) != 0) {
    return kind_ = kUnexpected;
  }
  return kind_ = kTold;
}

const char* CANSReply::field(const char* keyword) {
  return kind_ == kTold ? content_.find_token(keyword) : nullptr;
}

bool CANSReply::location(const char* name, std::string* host, unsigned* port) {
  const char* found = field("name");
  const char* where = field("host");
  unsigned number = 0;
  // The name must match byte for byte, and the host and port must pass is_word and read_port.
  if (name == nullptr || found == nullptr || std::strcmp(found, name) != 0 ||
      !ansprotocol::is_word(where) || !ansprotocol::read_port(field("port"), &number)) {
    return false;
  }
  *host = where;
  *port = number;
  return true;
}

bool CANSReply::listing(std::vector<std::string>* names, size_t* skipped) {
  names->clear();
  *skipped = 0;
  const char* list = field("names");
  const size_t length = list != nullptr ? std::strlen(list) : 0;
  // "(A B)" gives the inner text "A B", while "()" gives an empty listing and true.
  if (length < 2 || list[0] != '(' || list[length - 1] != ')') return false;
  std::string inner(list + 1, length - 2);
  // Splitting works on a copy and only at spaces and tabs, so an entry such as "x(y" or one
  // holding a newline is counted as skipped.
  for (char* word = std::strtok(inner.data(), " \t"); word != nullptr;
       word = std::strtok(nullptr, " \t")) {
    if (ansprotocol::is_word(word)) {
      names->emplace_back(word);
    } else {
      ++*skipped;
    }
  }
  return true;
}
