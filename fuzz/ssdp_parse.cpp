// Fuzzes the discovery text parser: the parse, every reader, the writers fed
// with the fields read and with the input itself, a parse of what they
// wrote, and the service table of the discovery module fed with the fields
// as a peer would send them (no socket: nothing is sent). The oracle judges:
//  - the parse of the input and of every text written, against the request
//    read plainly (plain_http.h): every field is its line's value, AL and
//    Location without the angle brackets around them; the method is a
//    standard one, else M-SEARCH 10, HTTP/1.0 or HTTP/1.1 11, NOTIFY 12, in
//    that order;
//  - each writer against its template, fields in their places, and its
//    refusal of a field that holds a line end or of a missing USN or
//    multicast address;
//  - the table entry of an announcement: named by the USN after "uuid:" (else
//    after "veranta:"), up to a line end, trimmed; the host up to its ':',
//    the port, the type of the NT, as long as name and host fit and the
//    name is not the agent's own; a byebye marks it gone, the next alive
//    brings it back.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Credwick/belief.h"
#include "Credwick/beliefdb.h"
#include "Relaywick/discovery.h"
#include "Relaywick/ssdpparser.h"
#include "oracle.h"
#include "plain_http.h"

namespace {

using Text = std::optional<std::string>;

Text kept(const char* text) { return text != nullptr ? Text(text) : std::nullopt; }

// A value without its angle brackets: cut at its last '>', then taken from
// after its first '<'.
std::string without_angle_brackets(std::string value) {
  const size_t close = value.rfind('>');
  if (close != std::string::npos) value.resize(close);
  const size_t open = value.find('<');
  return open != std::string::npos ? value.substr(open + 1) : value;
}

// The method code the discovery parser gives a request read plainly.
int32_t method_of(const plain_http::Request& request) {
  if (request.method != 0) return request.method;
  if (request.field("M-SEARCH")) return SSDP_METHOD_M_SEARCH;
  if (request.field("HTTP/1.0") || request.field("HTTP/1.1")) return SSDP_METHOD_HTTP;
  if (request.field("NOTIFY")) return SSDP_METHOD_NOTIFY;
  return 0;
}

// Parses `text` (a C text) and judges the parse.
void check_parse(CSSDPParser& parser, const std::string& text) {
  const plain_http::Request plain = plain_http::read(text);
  const int32_t method = method_of(plain);
  fuzz_check(parser.parse_message(text.c_str()) == (method != 0 ? 1 : 0),
             "the result is not whether a method was named");
  fuzz_check(parser.get_method() == method, "the method is not the one named first");
  const struct {
    char* (CSSDPParser::*find)();
    const char* name;
  } fields[] = {
      {&CSSDPParser::find_M_SEARCH, "M-SEARCH"}, {&CSSDPParser::find_NOTIFY, "NOTIFY"},
      {&CSSDPParser::find_S, "S"},               {&CSSDPParser::find_ST, "ST"},
      {&CSSDPParser::find_Host, "Host"},         {&CSSDPParser::find_Man, "Man"},
      {&CSSDPParser::find_MX, "MX"},             {&CSSDPParser::find_NTS, "NTS"},
      {&CSSDPParser::find_NT, "NT"},             {&CSSDPParser::find_Ext, "Ext"},
      {&CSSDPParser::find_Cache_Control, "Cache-Control"},
      {&CSSDPParser::find_USN, "USN"},
  };
  for (const auto& field : fields) {
    fuzz_check(kept((parser.*field.find)()) == plain.field(field.name),
               "a field is not its own line's value");
  }
  const Text http = plain.field("HTTP/1.0") ? plain.field("HTTP/1.0") : plain.field("HTTP/1.1");
  fuzz_check(kept(parser.find_HTTP()) == http, "the response line is not HTTP/1.0's or HTTP/1.1's");
  const Text al = plain.field("AL");
  fuzz_check(kept(parser.find_AL()) == (al ? Text(without_angle_brackets(*al)) : std::nullopt),
             "AL is not its value without the angle brackets");
  const Text location = plain.field("Location");
  fuzz_check(kept(parser.find_Location()) ==
                 (location ? Text(without_angle_brackets(*location)) : std::nullopt),
             "Location is not its value without the angle brackets");
}

bool one_line(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

// The writers, given `usn`, `al` and `s` and their templates; what each
// wrote is parsed again and judged.
void check_writers(CSSDPParser& parser, const std::string& usn, const std::string& al,
                   const std::string& s) {
  const std::string host = "239.255.255.250";
  parser.set_mcast_ip(host.c_str());
  parser.set_mcast_port(1900);
  const bool fit = one_line(usn) && one_line(al);
  const auto n = [](unsigned v) { return std::to_string(v); };
  const auto announcement = [&](const char* nts, const char* cache, unsigned port) {
    return "NOTIFY * HTTP/1.1\r\nHost: " + host + ":1900\r\nNT: veranta:Agent\r\nNTS: " + nts +
           "\r\nUSN: " + usn + "\r\nAL: <" + al + ":" + n(port) + ">\r\nCache-Control: " + cache +
           "\r\n\r\n";
  };
  const struct {
    Text written;
    Text expected;
  } cases[] = {
      {kept(parser.create_notify_external(usn.c_str(), al.c_str(), 65535)),
       fit ? Text(announcement("ssdp:alive", "no-cache", 65535)) : std::nullopt},
      {kept(parser.create_byebye_external(usn.c_str(), al.c_str(), 0)),
       fit ? Text(announcement("ssdp:byebye", "???", 0)) : std::nullopt},
      {kept(parser.create_m_search(usn.c_str(), al.c_str(), 3, s.c_str())),
       fit && one_line(s) ? Text("M-SEARCH * HTTP/1.1\r\nS: " + s + "\r\nHost: " + al +
                                 ":3\r\nMan: ssdp:discover\r\nST: " + usn + "\r\nMX: ???\r\n\r\n")
                          : std::nullopt},
  };
  for (const auto& c : cases) {
    fuzz_check(c.written == c.expected, "a text is not written as its template says");
    if (c.written) check_parse(parser, *c.written);
  }

  // The answer carries the parser's own USN.
  CSSDPParser answering;
  fuzz_check(answering.create_http("n", al.c_str(), 4, s.c_str()) == nullptr,
             "an answer is written without a USN");
  answering.set_USN(usn.c_str());
  const Text answer = kept(answering.create_http("n", al.c_str(), 4, s.c_str()));
  const Text expected =
      fit && one_line(s) ? Text("HTTP/1.1 200 OK\r\nS: " + s +
                                "\r\nExt: ???\r\nCache-Control: no-cache\r\nUSN: " + usn +
                                "\r\nNT: veranta:Agent\r\nAL: <" + al + ":4>\r\n\r\n")
                         : std::nullopt;
  fuzz_check(answer == expected, "the answer is not written as its template says");
  if (answer) check_parse(answering, *answer);

  CSSDPParser silent;
  silent.set_USN(usn.c_str());
  fuzz_check(silent.create_notify("n", al.c_str(), 1) == nullptr,
             "an announcement is written without a multicast address");
}

// The service name of a USN, as the table keeps it.
std::string service_name(std::string usn) {
  if (const size_t at = usn.find("uuid:"); at != std::string::npos) {
    usn = usn.substr(at + 5);
  } else if (const size_t at = usn.find("veranta:"); at != std::string::npos) {
    usn = usn.substr(at + 8);
  }
  usn = usn.substr(0, usn.find('\n'));
  usn = usn.substr(0, usn.find('\r'));
  if (!usn.empty() && usn.back() == ',') usn.pop_back();
  while (!usn.empty() && usn.back() == ' ') usn.pop_back();
  while (!usn.empty() && usn.front() == ' ') usn.erase(0, 1);
  return usn;
}

int type_of(const std::string& nt) {
  const char* types[] = {"veranta:Agent",           "veranta:matchmaker", "veranta:ferrinServer",
                         "veranta:AgentNameServer", "veranta:Showboard",  "veranta:PelvanServer"};
  for (int t = 0; t < 6; ++t) {
    if (nt == types[t]) return t + 1;
  }
  return SERVICETYPE_NONE;
}

// An announcement of `usn` at `al`, its byebye and a second alive, and the
// table entry each leaves.
void check_table(const std::string& usn, const std::string& al, unsigned port,
                 const std::string& nt) {
  CBeliefDB db;
  auto* own = new CStringBelief("name");
  own->set_value("self");
  db.add_element(own);
  auto* lookup = new CListBelief("lookup");
  lookup->set_value(new CLList);
  db.add_element(lookup);
  CDiscovery discovery(&db, nullptr);
  CLList* table = discovery.get_entries();

  const std::string name = service_name(usn);
  const bool taken = !name.empty() && name.size() <= CDiscovery::kMaxNameLength &&
                     al.size() <= CDiscovery::kMaxHostLength && name != "self";
  fuzz_check(discovery.add_external_service(usn.c_str(), al.c_str(), port, nt.c_str(),
                                            CDiscovery::kExpiry) == (taken ? 1 : 0),
             "an announcement is taken or refused wrongly");
  fuzz_check(table->get_nr_elements() == (taken ? 1 : 0), "the table holds other entries");
  if (!taken) return;
  auto* entry = dynamic_cast<CServiceInfo*>(table->get_element(0));
  const auto check_entry = [&](int type, int expiration, unsigned at, int gone) {
    fuzz_check(entry != nullptr && entry->get_name() == name, "the entry is not the USN's name");
    fuzz_check(entry->get_type() == type && entry->get_expiration() == expiration &&
                   entry->get_localization() == 1 && entry->get_gone() == gone,
               "the entry's type, expiry or state is wrong");
    const CURL* location = entry->get_location();
    fuzz_check(location != nullptr && location->get_host() == al.substr(0, al.find(':')) &&
                   location->get_port() == static_cast<int32_t>(at),
               "the entry's location is not the announcement's");
  };
  const int type = type_of(nt);
  check_entry(type, CDiscovery::kExpiry, port, 0);
  discovery.remove_service(usn.c_str());
  check_entry(type, CDiscovery::kExpiry, port, 1);
  fuzz_check(discovery.add_external_service(usn.c_str(), al.c_str(), 1, nullptr, 1) == 1,
             "a second announcement is refused");
  const bool kept_type = type == SERVICETYPE_MATCHMAKER || type == SERVICETYPE_ANS_SERVER;
  check_entry(kept_type ? type : SERVICETYPE_NONE, 1, 1, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CSSDPParser parser;
  check_parse(parser, text);
  const std::string usn = kept(parser.find_USN()).value_or("");
  const std::string al = kept(parser.find_AL()).value_or("");
  const std::string s = kept(parser.find_S()).value_or("");
  const std::string nt = kept(parser.find_NT()).value_or("");
  parser.parsable(text.c_str());

  check_writers(parser, usn, al, s);
  // Fields that hold line ends are refused.
  check_writers(parser, text.c_str(), al, s);

  check_table(usn, al, static_cast<unsigned>(size), nt);
  return 0;
}
