/*
 * Runs the agent behind the scripted simulation: it records what it receives, answers weather
 * requests from a table it keeps, and sends to the station or to any other receiver under any
 * sender name. process_message can copy each raw message to the frames file. It then turns the
 * message into a Received entry (sender, receiver, content without its outer parentheses, and its
 * :command) and appends it to inbox_. take later removes the first entry that meets an
 * Expectation, so each message satisfies at most one await. set_weather and answer_weather share
 * weather_ and weather_error_. send and locate_station_at both use station_, so the station has to
 * be set before either is called.
 */
#include "simagent.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "Agentwick/agentoptions.h"
#include "Lexwick/parser.h"

namespace {

// Turns a null lookup result into an empty string, so callers can compare and print without null
// checks.
std::string text_or_empty(const char* text) { return text != nullptr ? text : ""; }

// The shortest text that reads back as `value`, whatever the locale.
std::string number_text(double value) {
  // 32 bytes is more than the shortest round-trip text of any double needs.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  // to_chars writes no terminator, so the string is built from the range that ends at result.ptr;
  // for example, 12.5 gives "12.5".
  return std::string(text, result.ptr);
}

}  // namespace

// For example, "(tell :command x )" becomes "tell :command x", and null becomes "". One pair of
// parentheses is removed, and only when the text both starts and ends with one.
std::string unwrapped(const char* value) {
  std::string text = text_or_empty(value);
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
    text = text.substr(1, text.size() - 2);
  }
  const size_t first = text.find_first_not_of(' ');
  const size_t last = text.find_last_not_of(' ');
  // When only blanks remain, first is npos and the result is empty; last is then npos as well and
  // must not be used.
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

CSimAgent::CSimAgent() : CBasicAgent(kDefaultName) { set_lookup_config(LOOKUP_CONFIG_ANS); }

int CSimAgent::handle_parse_args(CCommandLine* command_line) {
  return read_agent_options(*command_line, get_communicator()) ? 1 : 0;
}

int CSimAgent::process_message(char* text) {
  // The raw text is written before parsing, so unreadable messages reach the frames file too. 0x04
  // ends each message, and fflush lets a reader see it at once.
  if (frames_ != nullptr) {
    std::fputs(text, frames_);
    std::fputc('\x04', frames_);
    std::fflush(frames_);
  }
  CParser message;
  if (message.parse_message(text) != 1) {
    std::printf("recv: unreadable: %s\n", text);
    return 1;
  }
  Received received{text_or_empty(message.find_sender()), text_or_empty(message.find_receiver()),
                    unwrapped(message.find_content()), ""};
  std::printf("recv: %s -> %s: %s\n", received.sender.c_str(), received.receiver.c_str(),
              received.content.c_str());
  CParser content;
  // The content is parsed as a message of its own to read :command. If it does not parse, command
  // stays empty and no await for a command matches the message.
  if (content.parse_message(message.find_content()) == 1) {
    received.command = text_or_empty(content.find_token("command"));
  }
  // A weather request is answered and still stored, so a script can await get_weather as well.
  if (received.command == "get_weather") answer_weather(received);
  // Every readable message stays in inbox_ until take removes it.
  inbox_.push_back(std::move(received));
  return 1;
}

std::string CSimAgent::whereabouts() {
  CCommunicator* communicator = get_communicator();
  std::string text = std::string(communicator->get_name()) + " at " +
                     communicator->comm_get_ip() + ":" + std::to_string(communicator->get_port());
  if (communicator->is_registered() != 0) {
    return text + ", registered with the name server at " + communicator->get_ansname() + ":" +
           std::to_string(communicator->get_ansport());
  }
  const char* why = communicator->comm_ans_error();
  return text + ", not registered: " + (why != nullptr ? why : "no name server");
}

bool CSimAgent::locate_station_at(const std::string& host, unsigned port) {
  CLookupModule* lookup = get_communicator()->retrieve_ans_object();
  CServiceInfo* entry = lookup != nullptr ? lookup->create_entry(station_.c_str()) : nullptr;
  // False when there is no lookup module or the entry cannot be created.
  if (entry == nullptr) return false;
  entry->set_location(("tcp://" + host + ":" + std::to_string(port)).c_str());
  entry->set_type(SERVICETYPE_AGENT);
  return true;
}

bool CSimAgent::send(const std::string& sender, const std::string& content, std::string* error,
                     bool shown) {
  return send_to(station_, sender, content, error, shown);
}

bool CSimAgent::send_to(const std::string& receiver, const std::string& sender,
                        const std::string& content, std::string* error, bool shown) {
  CCommunicator* communicator = get_communicator();
  char host[CCommunicator::kHostSize] = {};
  unsigned port = 0;
  // Checked first: the send itself would report an unknown receiver as sent.
  if (communicator->comm_lookup(receiver.c_str(), host, &port) != nullptr) {
    const char* why = communicator->comm_ans_error();
    *error = "cannot locate " + receiver + ": " + (why != nullptr ? why : "unknown agent");
    return false;
  }
  // The line is printed before the send, so it appears even when the send then fails.
  if (shown) std::printf("send: %s -> %s: %s\n", sender.c_str(), receiver.c_str(), content.c_str());
  const char* failed = communicator->comm_sendmessage_sender(
      "tell", receiver.c_str(), sender.c_str(), "default-language", "default-ontology", nullptr,
      nullptr, nullptr, content.c_str(), nullptr);
  if (failed != nullptr) {
    *error = failed;
    return false;
  }
  return true;
}

bool CSimAgent::add_alias(const std::string& name, std::string* error) {
  CLookupModule* ans = get_communicator()->retrieve_ans_object();
  // A result of 1 from register_agent means success; any other result, or a missing lookup module,
  // is written to *error.
  if (ans != nullptr && ans->register_agent(name.c_str()) == 1) return true;
  const char* why = ans != nullptr ? ans->get_last_error() : nullptr;
  *error = "cannot register " + name + ": " + (why != nullptr ? why : "no name-server client");
  return false;
}

void CSimAgent::set_weather(const WeatherStep& weather) {
  // Each call replaces the error flag, while any value the step does not name keeps its earlier
  // setting.
  weather_error_ = weather.error;
  for (const auto& [key, value] : weather.values) {
    for (auto& [known, current] : weather_) {
      // Only keys already present in weather_ can be set; an unknown key matches no entry and is
      // dropped without a message.
      if (known == key) current = value;
    }
  }
}

void CSimAgent::answer_weather(const Received& request) {
  CParser asked;
  // process_message removed the outer parentheses from request.content, so they are put back for
  // the parser to read :balloonID and the coordinates.
  asked.parse_message(("(" + request.content + ")").c_str());
  const char* balloon = asked.find_token("balloonID");
  if (balloon == nullptr) {
    std::printf("note: get_weather without :balloonID, not answered\n");
    return;
  }
  // For example, with balloonID 7 and the error flag clear, the answer is "tell :command
  // weather_data :balloonID 7", then every weather_ key in its stored order, then :lng and :lat.
  std::string answer = "tell :command weather_data :balloonID " + std::string(balloon);
  if (weather_error_) {
    answer += " :error (No weather data)";
  } else {
    for (const auto& [key, value] : weather_) answer += " :" + key + " " + number_text(value);
    for (const char* key : {"lng", "lat"}) {
      // lng and lat are copied exactly as the request gave them, and only when it has them.
      if (const char* value = asked.find_token(key)) answer += std::string(" :") + key + " " + value;
    }
  }
  std::string error;
  // Sent back to the requester under the agent's own name. A failure is printed and otherwise
  // ignored, so receiving goes on.
  if (!send_to(request.sender, get_communicator()->get_name(), answer, &error)) {
    std::printf("note: weather answer not sent: %s\n", error.c_str());
  }
}

// Scans from the oldest entry, so the earliest matching message is taken and later ones stay for
// later awaits.
bool CSimAgent::take(const Expectation& expect) {
  for (auto it = inbox_.begin(); it != inbox_.end(); ++it) {
    if (meets(*it, expect)) {
      inbox_.erase(it);
      return true;
    }
  }
  return false;
}

bool CSimAgent::meets(const Received& message, const Expectation& expect) {
  // Command and receiver must match exactly, while an empty expect.from accepts any sender.
  if (message.command != expect.command || message.receiver != expect.to) return false;
  if (!expect.from.empty() && message.sender != expect.from) return false;
  if (expect.fields.empty()) return true;
  CParser content;
  // The content is parsed only when fields are asked for; a content that does not parse meets no
  // expectation that has fields.
  if (content.parse_message(("(" + message.content + ")").c_str()) != 1) return false;
  for (const auto& [key, value] : expect.fields) {
    const char* found = content.find_token(key.c_str());
    // A value of "*" only asks that the keyword be present. Any other value must equal the token
    // text exactly, so comfirm=(alpha) matches ":comfirm (alpha)" but not ":comfirm alpha".
    if (found == nullptr || (value != "*" && value != found)) return false;
  }
  return true;
}
