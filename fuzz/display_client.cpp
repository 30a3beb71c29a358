// Fuzz target for the display client's texts (Relaywick/displayclient.h):
// what it reads, the receiver of an outgoing message and whether a text is
// a message (from_string), and the texts it writes with names as KQML
// strings. The input's lines are the fields: performative, sender,
// receiver, ontology, language, reply-with, content, then the sender's and
// the receiver's display domains, an agent and a domain (a missing line is
// empty, a missing domain none); each ends at its first NUL.
//
// The judge is the tests' strict KQML reader (testsupport/strictkqml.h),
// written apart from the framework's parser:
//   - a message composed as the communicator composes it, when it reads
//     strictly with a header of a performative, the sender given (one word
//     or string) and the receiver given, draws the receiver that the
//     header's own :receiver holds, whatever the sender holds;
//   - COMM, DEFINEDOMAIN and AGENTDOMAINS read strictly, each name a
//     string that stands for the name given;
//   - from_string of the whole input is that of a table of known texts for
//     those, gives 1 for a text that reads strictly as a message, answers
//     alike for a display client and the display state, and changes
//     neither the text nor the record.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Relaywick/displayclient.h"
#include "Relaywick/message.h"
#include "oracle.h"
#include "testsupport/strictkqml.h"

namespace {

using testsupport::KQMLExpr;

std::optional<KQMLExpr> strict_message(const std::string& text) {
  std::string error;
  return testsupport::read_strict_message(text, &error);
}

// The string value of `key` in `message`: the text it stands for.
std::optional<std::string> string_field(const KQMLExpr& message, const char* key) {
  const KQMLExpr* value = message.field(key);
  if (value == nullptr || value->kind != KQMLExpr::kString) return std::nullopt;
  return value->text;
}

int from_string(const std::string& text) {
  std::string held = text;
  CVisualizationClient client("viewer");
  const int read = client.from_string(held.data());
  FUZZ_CHECK(held == text);
  FUZZ_CHECK(std::strcmp(client.get_name(), "viewer") == 0 && client.to_string() == nullptr);
  CVisualizationState state;
  FUZZ_CHECK(state.from_string(held.data()) == read);
  FUZZ_CHECK(held == text);
  FUZZ_CHECK(std::strcmp(state.get_name(), "undefined") == 0 && state.to_string() == nullptr);
  return read;
}

void check_from_string(const std::string& input) {
  static const struct {
    const char* text;
    int read;
  } kKnown[] = {
      {"(tell :sender a :content (x))", 1},
      {"  (ask-one :receiver Showboard :content \"a)b\")\n", 1},
      {"(tell", 0},
      {"junk", 0},
      {"", 0},
  };
  for (const auto& known : kKnown) FUZZ_CHECK(from_string(known.text) == known.read);
  CVisualizationClient client;
  FUZZ_CHECK(client.from_string(nullptr) == 0);

  const int read = from_string(input);
  if (strict_message(input)) FUZZ_CHECK(read == 1);
}

void check_receiver(const std::vector<std::string>& f) {
  CMessage record;
  const char* header =
      record.compose_message(f[0].c_str(), f[2].c_str(), f[1].c_str(), f[3].c_str(), f[4].c_str(),
                             f[5].c_str(), nullptr, nullptr, 0);
  if (header == nullptr) return;
  const std::string text = std::string(header) + " " + f[6] + " ))";
  // The header's own keyword: a performative, :sender and the sender given
  // as one expression (no keyword), then :receiver and the receiver given,
  // up to its first white space (a word that begins right after the
  // keyword and one blank).
  std::string error;
  const std::optional<KQMLExpr> message = strict_message(text);
  if (!testsupport::read_strict_kqml(f[1], &error) || !message || message->items.size() < 5 ||
      message->items[1].text != ":sender" || message->items[2].is_keyword() ||
      message->items[3].text != ":receiver") {
    return;
  }
  const KQMLExpr& receiver = message->items[4];
  const size_t length = receiver.text.size();
  if (receiver.kind != KQMLExpr::kWord || f[2].compare(0, length, receiver.text) != 0 ||
      (length < f[2].size() && std::strchr(" \t\r\n", f[2][length]) == nullptr)) {
    return;
  }
  FUZZ_CHECK(CSB::receiver_of(text.c_str()) == receiver.text);
}

void check_written_names(const std::vector<std::string>& f, const char* sender_domain,
                         const char* receiver_domain) {
  const std::string& sender = f[1];
  const std::string& receiver = f[2];
  const std::string& agent = f[9];
  const std::string& domain = f[10];
  const auto in_domain = [](const char* domain, const std::string& name) {
    return domain != nullptr ? std::string(domain) + "|" + name : name;
  };
  const std::optional<KQMLExpr> comm = strict_message(
      "(" + CSB::comm_text(sender.c_str(), sender_domain, receiver.c_str(), receiver_domain) + ")");
  FUZZ_CHECK(comm && comm->items.size() == 5 && comm->items[0].text == "COMM");
  FUZZ_CHECK(string_field(*comm, "sender") == in_domain(sender_domain, sender));
  FUZZ_CHECK(string_field(*comm, "receiver") == in_domain(receiver_domain, receiver));

  const std::optional<KQMLExpr> define =
      strict_message("(" + CSB::define_domain_text(domain.c_str()) + ")");
  FUZZ_CHECK(define && define->items.size() == 3 && define->items[0].text == "DEFINEDOMAIN");
  FUZZ_CHECK(string_field(*define, "name") == domain);

  // The text ends in the ')' that closes nothing, which the display agent
  // has always been sent.
  const std::string placed = CSB::agent_domains_text(agent.c_str(), domain.c_str());
  FUZZ_CHECK(!placed.empty() && placed.back() == ')');
  const std::optional<KQMLExpr> place = strict_message("(" + placed);
  FUZZ_CHECK(place && place->items.size() == 7 && place->items[0].text == "AGENTDOMAINS");
  FUZZ_CHECK(string_field(*place, "agent") == agent);
  FUZZ_CHECK(string_field(*place, "domain") == domain);
  FUZZ_CHECK(string_field(*place, "role") == "default");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> f;
  for (size_t start = 0; start <= input.size();) {
    const size_t end = std::min(input.find('\n', start), input.size());
    const std::string line = input.substr(start, end - start);
    f.push_back(line.substr(0, line.find('\0')));
    start = end + 1;
  }
  const size_t given = f.size();
  f.resize(std::max<size_t>(f.size(), 11));
  const char* sender_domain = given > 7 ? f[7].c_str() : nullptr;
  const char* receiver_domain = given > 8 ? f[8].c_str() : nullptr;

  check_from_string(input.substr(0, input.find('\0')));
  check_receiver(f);
  check_written_names(f, sender_domain, receiver_domain);
  return 0;
}
