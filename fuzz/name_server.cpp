// Fuzz target for the name server's reading and deciding of requests
// (CANSTextReader, NameServer::answer and answer_probed): a run of requests,
// each written from a few input bytes (fields from tables of names, hosts,
// ports and keys that are words or not, addresses or not; keywords in either
// case, in any order, a name given twice; blanks, tabs, line ends, or so
// many blanks that the request passes its limit), cut into segments where the
// input says, framed or ended by the peer closing, and answered as the
// server's loop does: after a probe of the holder when the server asks for
// one, which finds what the input says.
//
// Judged by the protocol's rules, kept in a plain table of names: the reader
// gives the text up to the 0x04 unless it is too long; a register of a free
// name at a place that can hold it is answered (ok :key K) with a new key; a
// lookup gives where the name was registered; a name whose holder lives
// moves or goes only with its key; a malformed request gets sorry with its
// reason; every reply is exact, to the sender and reply-with asked. At the
// end the listing holds exactly the table's names, words all, and every
// name is where the table says.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Namewick/ansprotocol.h"
#include "Namewick/anstextreader.h"
#include "handler_input.h"
#include "nameserver.h"
#include "oracle.h"

namespace {

using handlerinput::Bytes;
using handlerinput::Fields;

// What may stand in a field, and what the protocol makes of it.
struct Value {
  std::string text;  // as written; empty: the field is left out
  bool word;         // a word of at most 255 bytes
};

const Value kNames[] = {
    {"A", true},
    {"B", true},
    {"agent-7.x@y", true},
    {std::string(ansprotocol::kMaxWord, 'w'), true},
    {std::string(ansprotocol::kMaxWord + 1, 'w'), false},
    {"\"A\"", false},
    {"(A B)", false},
    {"", false},
};

struct Host {
  std::string text;  // empty: left out, which stands for localhost
  bool word;
  bool address;  // a dotted IPv4 address or localhost
};

const Host kHosts[] = {
    {"127.0.0.1", true, true}, {"localhost", true, true}, {"10.0.0.7", true, true},
    {"", true, true},          {"h-1", true, false},      {"256.1.1.1", true, false},
    {"127.1", true, false},    {"(1 2)", false, false},
};

struct Port {
  std::string text;  // empty: left out
  unsigned value;    // 0: no port
};

const Port kPorts[] = {
    {"7001", 7001}, {"7002", 7002}, {"1", 1},  {"65535", 65535}, {"0", 0}, {"65536", 0},
    {"007", 7},     {"123456", 0},  {"-1", 0}, {"abc", 0},       {"", 0},  {"7001", 7001},
};

const char* const kSenders[] = {"T", "agent-7", nullptr, "{x}"};
const char* const kReplyWiths[] = {"R1", "id{1}", nullptr, "R2"};
// Blanks enough for a request to pass its limit.
constexpr size_t kLongRun = 700;

bool is_word(std::string_view text) {
  if (text.empty() || text.size() > ansprotocol::kMaxWord || text[0] == ':') return false;
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= ' ' || byte == 0x7f || c == '(' || c == ')' || c == '"';
  });
}

std::string tell(const std::string& to, const std::string& in_reply_to,
                 const std::string& content) {
  return "(tell :sender ANS :receiver " + to + " :in-reply-to " + in_reply_to + " :content " +
         content + ")";
}

std::string sorry(const std::string& to, const std::string& in_reply_to, const char* reason) {
  return "(sorry :sender ANS :receiver " + to + " :in-reply-to " + in_reply_to +
         " :content (error :text \"" + reason + "\"))";
}

struct Holder {
  std::string host;
  unsigned port;
  std::string key;
};

// The server's table kept plainly.
class Table {
 public:
  std::map<std::string, Holder> names;

  size_t at_place(const std::string& host, unsigned port) const {
    return static_cast<size_t>(std::count_if(names.begin(), names.end(), [&](const auto& held) {
      return held.second.host == host && held.second.port == port;
    }));
  }
  // A listing: the names in order that fit in kMaxListing bytes.
  std::string listing() const {
    std::string text;
    for (const auto& [name, holder] : names) {
      if (text.size() + name.size() + 1 > NameServer::kMaxListing) break;
      if (!text.empty()) text += ' ';
      text += name;
    }
    return text;
  }
};

// One request, as the input writes it.
struct Request {
  enum Verb {
    kRegister,
    kUnregister,
    kLookup,
    kListall,
    kUnknown,
    kNoContent,
    kContentWord,
    kUnreadable
  };
  Verb verb;
  const char* sender;
  const char* reply_with;
  std::string name;         // empty: left out
  std::string second_name;  // the name given again after the first; empty: once
  const Host* host;
  const Port* port;
  std::optional<std::string> key;
  std::string text;
};

// The content's fields in the order the input rotates them to.
Fields fields(const Request& r, unsigned order) {
  Fields parts;
  if (!r.name.empty()) parts.emplace_back("name", r.name);
  if (!r.host->text.empty()) parts.emplace_back("host", r.host->text);
  if (!r.port->text.empty()) parts.emplace_back("port", r.port->text);
  if (r.key) parts.emplace_back("key", *r.key);
  std::rotate(parts.begin(), parts.begin() + (parts.empty() ? 0 : order % parts.size()),
              parts.end());
  // A name given twice: the first one counts, wherever it stands.
  if (!r.second_name.empty()) parts.emplace_back("name", r.second_name);
  return parts;
}

Request write_request(Bytes& in, const Table& table) {
  const uint8_t what = in.next();
  const uint8_t form = in.next();
  const uint8_t name = in.next();
  const uint8_t place = in.next();
  const uint8_t key = in.next();
  Request r;
  r.verb = static_cast<Request::Verb>(what % 8);
  r.sender = kSenders[(what >> 3) % 4];
  r.reply_with = kReplyWiths[(what >> 5) % 4];
  r.name = (name & 0x80) != 0 ? "n" + std::to_string(name & 0x7f) : kNames[name % 8].text;
  if ((name & 0x70) == 0x70 && !r.name.empty()) r.second_name = kNames[(name >> 3) % 2].text;
  r.host = &kHosts[place % 8];
  r.port = &kPorts[(place >> 3) % 12];
  // No key, the holder's key, another holder's, one nobody holds.
  const auto held = table.names.find(r.name);
  switch (key % 4) {
    case 0:
      break;
    case 1:
      if (held != table.names.end()) r.key = held->second.key;
      break;
    case 2:
      if (!table.names.empty())
        r.key = std::next(table.names.begin(), key / 4 % table.names.size())->second.key;
      break;
    default:
      r.key = "0123456789abcdef";
      break;
  }
  const handlerinput::Style content_style = handlerinput::style_of(form, kLongRun);
  const handlerinput::Style header_style{content_style.space, false};
  static constexpr const char* kVerbs[] = {"register", "unregister", "lookup", "listall", "ping"};
  static constexpr const char* kPerformatives[] = {"register", "unregister", "ask-one", "ask-all",
                                                   "tell"};
  if (r.verb == Request::kUnreadable) {
    r.text = "register" + header_style.space + "A";
    return r;
  }
  const unsigned verb = r.verb <= Request::kUnknown ? r.verb : 0;
  Fields header;
  if (r.sender != nullptr) header.emplace_back("sender", r.sender);
  header.emplace_back("receiver", "ANS");
  if (r.reply_with != nullptr) header.emplace_back("reply-with", r.reply_with);
  if (r.verb == Request::kContentWord) header.emplace_back("content", kVerbs[what % 4]);
  if (r.verb <= Request::kUnknown) {
    header.emplace_back("content",
                        handlerinput::message(kVerbs[verb], fields(r, form >> 3), content_style));
  }
  r.text = handlerinput::message(kPerformatives[verb], header, header_style);
  return r;
}

// The reply the protocol gives to `r`, and the table after it; `probe`, the
// holder the server must probe first, and what the probe finds.
struct Outcome {
  std::string reply;  // "(ok :key new)" content: a new key, read from the reply
  std::optional<Holder> probe;
};

class Judge {
 public:
  // Checks the server's answer to `r`, probing as it asks; the table
  // follows.
  void answer(NameServer& server, const Request& r, NameServer::Probe found) {
    const std::string to = r.sender != nullptr ? r.sender : "nil";
    const std::string in_reply_to = r.reply_with != nullptr ? r.reply_with : "nil";
    NameServer::Answer answer = server.answer(r.text);
    std::string reply = answer.reply;
    std::optional<Holder> probed;
    if (answer.probe) {
      probed = Holder{answer.host, answer.port, ""};
      FUZZ_CHECK(answer.reply.empty());
      reply = server.answer_probed(r.text, answer.host, answer.port, found);
    }
    const auto told = [&](const std::string& content) { return tell(to, in_reply_to, content); };
    const auto refused = [&](const char* reason) { return sorry(to, in_reply_to, reason); };
    const auto expect = [&](const std::string& text, const Holder* holder_probed) {
      FUZZ_CHECK(reply == text);
      FUZZ_CHECK(probed.has_value() == (holder_probed != nullptr));
      if (holder_probed != nullptr) {
        FUZZ_CHECK(probed->host == holder_probed->host && probed->port == holder_probed->port);
      }
    };
    // A new holder: the key is the server's secret, read from the reply and
    // kept for the requests that show it.
    const auto registered = [&](const std::string& name, const std::string& host, unsigned port,
                                const Holder* holder_probed) {
      const std::string open = told("(ok :key ");
      const std::string start = open.substr(0, open.size() - 1);
      FUZZ_CHECK(reply.compare(0, start.size(), start) == 0);
      const std::string key = reply.substr(start.size(), 16);
      FUZZ_CHECK(key.size() == 16 &&
                 key.find_first_not_of("0123456789abcdef") == std::string::npos);
      for (const auto& [other, holder] : table.names) FUZZ_CHECK(holder.key != key);
      expect(told("(ok :key " + key + ")"), holder_probed);
      table.names[name] = Holder{host, port, key};
    };

    switch (r.verb) {
      case Request::kUnreadable:
        return expect(sorry("nil", "nil", "unreadable request"), nullptr);
      case Request::kNoContent:
      case Request::kContentWord:
        return expect(refused("no content"), nullptr);
      case Request::kListall:
        return expect(told("(agents :names (" + table.listing() + "))"), nullptr);
      case Request::kUnknown:
        return expect(refused("unknown request"), nullptr);
      default:
        break;
    }
    if (r.name.empty()) return expect(refused("no name"), nullptr);
    if (!is_word(r.name)) return expect(refused("invalid name"), nullptr);
    const auto held = table.names.find(r.name);
    const bool shows_key = held != table.names.end() && r.key && *r.key == held->second.key;

    if (r.verb == Request::kLookup) {
      if (held == table.names.end()) return expect(refused("unknown agent"), nullptr);
      return expect(told("(agent :name " + r.name + " :host " + held->second.host + " :port " +
                         std::to_string(held->second.port) + ")"),
                    nullptr);
    }
    if (r.verb == Request::kUnregister) {
      if (held == table.names.end()) return expect(refused("unknown agent"), nullptr);
      const Holder holder = held->second;
      if (!shows_key && found != NameServer::Probe::kGone) {
        return expect(refused("not the holder"), &holder);
      }
      expect(told("(ok)"), shows_key ? nullptr : &holder);
      table.names.erase(held);
      return;
    }

    const std::string host = r.host->text.empty() ? "localhost" : r.host->text;
    if (!r.host->word) return expect(refused("invalid host"), nullptr);
    if (r.port->value == 0) return expect(refused("invalid port"), nullptr);
    if (!r.host->address) return expect(refused("host is not an address"), nullptr);
    const unsigned port = r.port->value;
    const Holder* gone = nullptr;
    Holder before;
    if (held != table.names.end()) {
      before = held->second;
      const bool same_place = before.host == host && before.port == port;
      if (shows_key) {
        if (!same_place && table.at_place(host, port) >= NameServer::kMaxNamesAtAPlace) {
          return expect(refused("too many names at this place"), nullptr);
        }
        held->second.host = host;
        held->second.port = port;
        return expect(told("(ok :key " + before.key + ")"), nullptr);
      }
      if (same_place) return expect(told("(ok)"), nullptr);
      if (found != NameServer::Probe::kGone) return expect(refused("name taken"), &before);
      table.names.erase(held);
      gone = &before;
    }
    if (table.at_place(host, port) >= NameServer::kMaxNamesAtAPlace) {
      return expect(refused("too many names at this place"), gone);
    }
    registered(r.name, host, port, gone);
  }

  // The whole table, as the server's listing and lookups give it.
  void check_table(NameServer& server) {
    const std::string listing = server.answer("(ask-all :sender T :content (listall))").reply;
    FUZZ_CHECK(listing == tell("T", "nil", "(agents :names (" + table.listing() + "))"));
    for (const auto& [name, holder] : table.names) {
      FUZZ_CHECK(is_word(name) && is_word(holder.host));
      FUZZ_CHECK(server.answer("(ask-one :sender T :content (lookup :name " + name + "))").reply ==
                 tell("T", "nil",
                      "(agent :name " + name + " :host " + holder.host + " :port " +
                          std::to_string(holder.port) + ")"));
    }
    FUZZ_CHECK(table.names.size() <= NameServer::kMaxNames);
  }

  Table table;
};

// Reads `text`, framed or ended by the peer, cut at `cut`; the request read,
// or nothing when the reader refused it. Judged by what the framing fixes.
std::optional<std::string> read(const std::string& text, uint8_t how, size_t cut) {
  std::string bytes = text;
  const bool nul = (how & 1) != 0;
  const bool framed = (how & 2) != 0 || nul;
  if (nul) bytes += std::string("\0(junk)", 7);
  if (framed) bytes += "\x04(next)\x04";
  cut = std::min(cut, bytes.size());
  CANSTextReader reader(ansprotocol::kMaxRequest);
  CANSTextReader::State status = CANSTextReader::State::kReading;
  for (const std::string_view part :
       {std::string_view(bytes).substr(0, cut), std::string_view(bytes).substr(cut)}) {
    if (part.empty()) continue;
    status = reader.feed(part);
    if (status != CANSTextReader::State::kReading) break;
  }
  if (status == CANSTextReader::State::kReading && !framed) status = reader.end();
  if (text.size() > ansprotocol::kMaxRequest) {
    FUZZ_CHECK(status == CANSTextReader::State::kTooLong);
    return std::nullopt;
  }
  FUZZ_CHECK(status == CANSTextReader::State::kDone);
  FUZZ_CHECK(reader.text() == text);
  return reader.text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  NameServer server({});
  Judge judge;
  while (in.more()) {
    const Request r = write_request(in, judge.table);
    const uint8_t how = in.next();
    const size_t cut = size_t{in.next()} * 16;
    const auto found = static_cast<NameServer::Probe>((how >> 2) % 3);
    if (!read(r.text, how, cut)) continue;
    judge.answer(server, r, found);
  }
  judge.check_table(server);
  return 0;
}
