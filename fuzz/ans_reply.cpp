// Fuzzes the name-server client's reading of replies (CANSReply), with two
// oracles:
//  - the text, read as the answer to request "ans1" that wants "ok",
//    "agent" or "agents", is judged against the reply read plainly (the KQML
//    parse of plain_kqml.h and the protocol's rules, below): its kind (a
//    "sorry" whatever it answers; a "tell" that answers "ans1" with a content
//    of the performative wanted; else unexpected, or unreadable without a
//    performative), the reason of a sorry (its :text as the string stands
//    for, "no reason given" without one), every field, the location given
//    for the name asked (a word of at most 255 bytes as host, a port of 1
//    to 65535 written in at most five digits) and the listing (the words of
//    a parenthesised :names, parted by blanks and tabs, the others counted);
//  - replies written from fields taken out of the input, as the name server
//    writes them, read back to exactly those fields.
// Input: a reply text; its lines also give the fields of the written
// replies (name, host, port, listed names, a reason).
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Namewick/ansprotocol.h"
#include "oracle.h"
#include "plain_kqml.h"

namespace {

using Text = std::optional<std::string>;

Text kept(const char* text) { return text != nullptr ? Text(text) : std::nullopt; }

// A text that stands as one word of the protocol.
bool is_word(const std::string& text) {
  if (text.empty() || text.size() > 255 || text[0] == ':') return false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte == 0x7f || c == '(' || c == ')' || c == '"') return false;
  }
  return true;
}

// A port: one to five digits, 1 to 65535.
std::optional<unsigned> port_of(const Text& text) {
  if (!text || text->empty() || text->size() > 5) return std::nullopt;
  unsigned value = 0;
  for (const char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > 65535) return std::nullopt;
  return value;
}

// The text a KQML string stands for: without its quotes (the closing one
// when there is one), a backslash taking the character after it.
std::string string_text(const std::string& value) {
  if (value.empty() || value[0] != '"') return value;
  const size_t end = value.size() >= 2 && value.back() == '"' ? value.size() - 1 : value.size();
  std::string text;
  for (size_t i = 1; i < end; ++i) {
    if (value[i] == '\\' && i + 1 < end) ++i;
    text += value[i];
  }
  return text;
}

// The reply to request "ans1" wanting `expected`, read plainly.
struct Plain {
  CANSReply::Kind kind = CANSReply::kUnreadable;
  std::string reason;
  std::vector<plain_kqml::Token> content;  // of a kTold

  Plain(const std::string& text, const std::string& expected) {
    const auto entities = plain_kqml::entities(text);
    if (!entities) return;
    const auto tokens = plain_kqml::tokens(*entities);
    const Text performative = plain_kqml::performative(tokens);
    if (!performative) return;
    const Text body = plain_kqml::find(tokens, "content");
    const auto body_entities = body ? plain_kqml::entities(*body) : std::nullopt;
    if (body_entities) content = plain_kqml::tokens(*body_entities);
    if (*performative == "sorry") {
      kind = CANSReply::kSorry;
      const Text why = body_entities ? plain_kqml::find(content, "text") : std::nullopt;
      reason = why ? string_text(*why) : "";
      if (reason.empty()) reason = "no reason given";
      content.clear();
      return;
    }
    const Text head = plain_kqml::performative(content);
    const bool told = *performative == "tell" &&
                      plain_kqml::find(tokens, "in-reply-to") == "ans1" && body_entities &&
                      head == expected;
    kind = told ? CANSReply::kTold : CANSReply::kUnexpected;
    if (!told) content.clear();
  }
  Text field(const std::string& keyword) const { return plain_kqml::find(content, keyword); }
};

// The words of a listing, parted by blanks and tabs; those that are no
// protocol word counted apart.
std::optional<std::pair<std::vector<std::string>, size_t>> listing_of(const Text& list) {
  if (!list || list->size() < 2 || list->front() != '(' || list->back() != ')') {
    return std::nullopt;
  }
  std::pair<std::vector<std::string>, size_t> out{{}, 0};
  std::string word;
  const auto take = [&] {
    if (word.empty()) return;
    if (is_word(word)) {
      out.first.push_back(word);
    } else {
      ++out.second;
    }
    word.clear();
  };
  for (const char c : list->substr(1, list->size() - 2)) {
    if (c == ' ' || c == '\t') {
      take();
    } else {
      word += c;
    }
  }
  take();
  return out;
}

// What any text gives, judged against the plain reading.
void read_as_given(const std::string& text) {
  CANSReply reply;
  for (const char* expected : {"ok", "agent", "agents"}) {
    const Plain plain(text, expected);
    fuzz_check(reply.read(text.c_str(), "ans1", expected) == plain.kind,
               "the reply is not of the kind its text says");
    if (plain.kind == CANSReply::kSorry) {
      fuzz_check(reply.reason() == plain.reason, "the reason is not the sorry's :text");
    }
    for (const char* keyword : {"key", "name", "host", "port", "names", "text"}) {
      fuzz_check(kept(reply.field(keyword)) == plain.field(keyword),
                 "a field is not its own keyword's value in a told content");
    }
    const Text name = plain.field("name");
    const std::string asked = name ? *name : "B";
    std::string host;
    unsigned port = 0;
    const Text where = plain.field("host");
    const auto number = port_of(plain.field("port"));
    const bool located = name && where && is_word(*where) && number;
    fuzz_check(reply.location(asked.c_str(), &host, &port) == located,
               "a location is given or refused wrongly");
    if (located) fuzz_check(host == *where && port == *number, "the location is not the content's");

    std::vector<std::string> names;
    size_t skipped = 0;
    const auto listing = listing_of(plain.field("names"));
    fuzz_check(reply.listing(&names, &skipped) == listing.has_value(),
               "a listing is given or refused wrongly");
    if (listing) {
      fuzz_check(names == listing->first && skipped == listing->second,
                 "the listing is not the words of :names");
    }
  }
}

// Replies written from the input's lines read back to what was written.
void read_as_written(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // Cut at a NUL, as every text of the protocol is.
  for (std::string line; std::getline(in, line);) lines.emplace_back(line.c_str());
  while (lines.size() < 5) lines.emplace_back();
  const std::string& name = lines[0];
  const std::string& host = lines[1];
  const unsigned port = static_cast<unsigned>(std::strtoul(lines[2].c_str(), nullptr, 10) % 65536);
  CANSReply reply;

  if (ansprotocol::is_word(name.c_str()) && ansprotocol::is_word(host.c_str()) && port != 0) {
    const std::string written = ansprotocol::compose_reply(
        "tell", "A", "ans1", ansprotocol::location_content(name, host, std::to_string(port)));
    FUZZ_CHECK(reply.read(written.c_str(), "ans1", "agent") == CANSReply::kTold);
    std::string read_host;
    unsigned read_port = 0;
    FUZZ_CHECK(reply.location(name.c_str(), &read_host, &read_port));
    FUZZ_CHECK(read_host == host && read_port == port);
    // The answer to another request is no answer.
    FUZZ_CHECK(reply.read(written.c_str(), "ans2", "agent") == CANSReply::kUnexpected);
  }

  std::vector<std::string> listed;
  std::istringstream words(lines[3]);
  for (std::string word; words >> word;) {
    if (ansprotocol::is_word(word.c_str())) listed.push_back(word);
  }
  std::string joined;
  for (const std::string& word : listed) joined += (joined.empty() ? "" : " ") + word;
  const std::string listing =
      ansprotocol::compose_reply("tell", "A", "ans1", "(agents :names (" + joined + "))");
  FUZZ_CHECK(reply.read(listing.c_str(), "ans1", "agents") == CANSReply::kTold);
  std::vector<std::string> names;
  size_t skipped = 0;
  FUZZ_CHECK(reply.listing(&names, &skipped));
  FUZZ_CHECK(names == listed && skipped == 0);

  // A reason of words of letters and digits comes back as it was written.
  std::string reason;
  std::istringstream reason_words(lines[4]);
  for (std::string word; reason_words >> word;) {
    bool plain = true;
    for (char c : word) plain = plain && std::isalnum(static_cast<unsigned char>(c)) != 0;
    if (plain) reason += (reason.empty() ? "" : " ") + word;
  }
  if (!reason.empty()) {
    const std::string refused = ansprotocol::compose_sorry("A", "ans1", reason);
    FUZZ_CHECK(reply.read(refused.c_str(), "ans1", "ok") == CANSReply::kSorry);
    FUZZ_CHECK(reply.reason() == reason);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  read_as_given(text.c_str());  // the client reads a text up to its NUL
  read_as_written(text);
  return 0;
}
