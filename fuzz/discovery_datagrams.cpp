// Fuzz target for discovery's handling of a received datagram
// (CDiscovery::process_datagram): texts of announcements, searches and
// answers handed to a discovery module of agent "alpha" that has no socket,
// so that nothing is sent.
//
// After each datagram the whole service table is judged against a table
// kept from the datagrams read plainly: header lines end at CR LF, CR or
// LF, a field's name ends at its first blank or ':', its value starts after
// the blanks that follow, and the first field of a name counts. A text
// with a field named after an HTTP method is no discovery text. An alive
// announcement or an answer names its service by the USN (after "uuid:",
// else after "veranta:"; a trailing ',' and the blanks around dropped), is
// located by AL ("<host:port>", the port the leading digits, 0 beyond
// 65535) or, in an announcement without AL, by the Location URL (the host
// between "://" and the path, port 80 unless given), typed by NT (the
// "veranta:" texts, else none; the matchmaker and the name server keep
// theirs), and lives 900 checks; a byebye marks the named entry gone.
// Nothing is entered for the agent itself, nor for its own echo, nor for a
// name or host longer than the table takes.
//
// Input: datagrams separated by NUL bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Bannerwick/serviceinfo.h"
#include "Credwick/belief.h"
#include "Credwick/beliefdb.h"
#include "Relaywick/discovery.h"
#include "Toolwick/url.h"
#include "oracle.h"

namespace {

constexpr const char* kSelf = "alpha";

// A datagram's header fields, read plainly: the first value of each name.
class Fields {
 public:
  explicit Fields(std::string_view text) {
    for (size_t at = 0; at <= text.size();) {
      const size_t end = std::min(text.find_first_of("\r\n", at), text.size());
      const std::string_view line = text.substr(at, end - at);
      const size_t name_end = line.find_first_of(" :");
      if (name_end != std::string_view::npos) {
        std::string_view value = line.substr(name_end + 1);
        value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
        fields_.emplace(std::string(line.substr(0, name_end)), std::string(value));
      }
      if (end == text.size()) break;
      at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
  }
  const std::string* get(const std::string& name) const {
    const auto found = fields_.find(name);
    return found != fields_.end() ? &found->second : nullptr;
  }

 private:
  std::map<std::string, std::string> fields_;  // emplace keeps the first
};

struct Entry {
  int type;
  std::string host;
  unsigned port;
  bool gone;
};

int type_of(const std::string* nt) {
  static const std::map<std::string, int> kTypes = {
      {"veranta:Agent", SERVICETYPE_AGENT},
      {"veranta:matchmaker", SERVICETYPE_MATCHMAKER},
      {"veranta:ferrinServer", SERVICETYPE_FERRINSERVER},
      {"veranta:AgentNameServer", SERVICETYPE_ANS_SERVER},
      {"veranta:Showboard", SERVICETYPE_SHOWBOARD},
      {"veranta:PelvanServer", SERVICETYPE_PELVAN_SERVER},
  };
  const auto found = nt != nullptr ? kTypes.find(*nt) : kTypes.end();
  return found != kTypes.end() ? found->second : SERVICETYPE_NONE;
}

std::string service_name(std::string usn) {
  if (const size_t at = usn.find("uuid:"); at != std::string::npos) {
    usn.erase(0, at + 5);
  } else if (const size_t at2 = usn.find("veranta:"); at2 != std::string::npos) {
    usn.erase(0, at2 + 8);
  }
  if (!usn.empty() && usn.back() == ',') usn.pop_back();
  const size_t first = usn.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return usn.substr(first, usn.find_last_not_of(' ') + 1 - first);
}

// "<host:port>": the text between the first '<' and the last '>'.
std::string without_angle_brackets(std::string text) {
  if (const size_t close = text.rfind('>'); close != std::string::npos) text.erase(close);
  if (const size_t open = text.find('<'); open != std::string::npos) text.erase(0, open + 1);
  return text;
}

// A port from its leading digits: 0 when there are none or past 65535.
unsigned leading_port(std::string_view text) {
  unsigned long port = 0;
  for (size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    port = port * 10 + static_cast<unsigned>(text[i] - '0');
    if (port > 65535) return 0;
  }
  return static_cast<unsigned>(port);
}

// What the table should hold, kept from the datagrams read plainly.
class Table {
 public:
  std::map<std::string, Entry> entries;
  // Names whose port is not judged: a Location port that is no plain
  // number.
  std::map<std::string, bool> port_unread;

  void add(const std::string& usn, const std::string& host, std::optional<unsigned> port,
           const std::string* nt) {
    const std::string name = service_name(usn);
    if (name.empty() || name.size() > CDiscovery::kMaxNameLength ||
        host.size() > CDiscovery::kMaxHostLength || name == kSelf) {
      return;
    }
    // The matchmaker and the name server keep their type.
    int type = type_of(nt);
    if (const auto known = entries.find(name); known != entries.end()) {
      const int kept = known->second.type;
      if (kept == SERVICETYPE_MATCHMAKER || kept == SERVICETYPE_ANS_SERVER) type = kept;
    }
    entries[name] = Entry{type, host, port.value_or(0), false};
    port_unread[name] = !port.has_value();
  }
  void remove(const std::string& usn) {
    const auto found = entries.find(service_name(usn));
    if (found != entries.end()) found->second.gone = true;
  }

  void take(std::string_view text) {
    const Fields fields(text);
    for (const char* method :
         {"OPTIONS", "GET", "HEAD", "POST", "PUT", "DELETE", "TRACE", "CONNECT"}) {
      if (fields.get(method) != nullptr) return;
    }
    if (fields.get("M-SEARCH") != nullptr) return;  // answered, never entered
    const std::string* usn = fields.get("USN");
    const std::string* nt = fields.get("NT");
    const std::string* al = fields.get("AL");
    const auto add_at = [&](const std::string& address) {
      const size_t colon = address.find(':');
      if (colon == std::string::npos) return;
      add(*usn, address.substr(0, colon), leading_port(std::string_view(address).substr(colon + 1)),
          nt);
    };
    if (fields.get("HTTP/1.0") != nullptr || fields.get("HTTP/1.1") != nullptr) {
      if (usn == nullptr || *usn == kSelf || nt == nullptr || al == nullptr) return;
      add_at(without_angle_brackets(*al));
      return;
    }
    if (fields.get("NOTIFY") == nullptr || usn == nullptr || *usn == kSelf) return;
    const std::string* nts = fields.get("NTS");
    if (nts != nullptr && nts->find("ssdp:alive") != std::string::npos) {
      if (al != nullptr) return add_at(without_angle_brackets(*al));
      const std::string* location = fields.get("Location");
      if (location == nullptr) return;
      const std::string url = without_angle_brackets(*location);
      const size_t scheme = url.find("://");
      if (scheme == std::string::npos) return;
      const std::string authority =
          url.substr(scheme + 3, url.find_first_of("/?", scheme + 3) - (scheme + 3));
      const size_t colon = authority.find(':');
      std::optional<unsigned> port = 80;
      if (colon != std::string::npos) {
        const std::string digits = authority.substr(colon + 1);
        const bool plain = !digits.empty() && digits.size() <= 5 &&
                           digits.find_first_not_of("0123456789") == std::string::npos;
        port = plain ? std::optional<unsigned>(leading_port(digits)) : std::nullopt;
      }
      static const std::string kUnknown = "unknown";
      add(*usn, authority.substr(0, colon), port, &kUnknown);
    } else if (nts != nullptr && nts->find("ssdp:byebye") != std::string::npos) {
      remove(*usn);
    }
  }
};

void judge(CDiscovery& module, const Table& table) {
  CLList* list = module.get_entries();
  size_t count = 0;
  for (CListElement* e = list->get_element(0); e != nullptr; e = e->get_next(), ++count) {
    auto* entry = dynamic_cast<CServiceInfo*>(e);
    FUZZ_CHECK(entry != nullptr && entry->get_name() != nullptr);
    const std::string name = entry->get_name();
    FUZZ_CHECK(name != kSelf);
    const auto expected = table.entries.find(name);
    FUZZ_CHECK(expected != table.entries.end());
    FUZZ_CHECK(entry->get_type() == expected->second.type);
    FUZZ_CHECK(entry->get_expiration() == CDiscovery::kExpiry);
    FUZZ_CHECK(entry->get_localization() == 1);
    FUZZ_CHECK((entry->get_gone() != 0) == expected->second.gone);
    const CURL* location = entry->get_location();
    FUZZ_CHECK(location != nullptr && location->get_host() != nullptr);
    FUZZ_CHECK(location->get_host() == expected->second.host);
    if (!table.port_unread.at(name)) {
      FUZZ_CHECK(location->get_port() == static_cast<int32_t>(expected->second.port));
    }
    FUZZ_CHECK(location->get_port() >= 0 && location->get_port() <= 65535);
  }
  FUZZ_CHECK(count == table.entries.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CBeliefDB db;
  auto* self = new CStringBelief("name");
  self->set_value(kSelf);
  db.add_element(self);
  auto* lookup = new CListBelief("lookup");
  lookup->set_value(new CLList);
  db.add_element(lookup);
  CDiscovery module(&db, nullptr);
  Table table;

  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; start <= input.size();) {
    const size_t end = std::min(input.find('\0', start), input.size());
    const std::string text(input.substr(start, end - start));
    module.process_datagram(text.c_str());
    table.take(text);
    judge(module, table);
    start = end + 1;
  }
  return 0;
}
