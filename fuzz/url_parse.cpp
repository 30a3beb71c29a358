// Fuzzes URL splitting: a parse on a fresh object, the constructor form, and
// two parses on one object (the second of the input's second half, then of
// the URL's own webpage). The oracle judges every part read against the URL
// read plainly, below, from "proto[:sub]://host[:port][/path[?query]]":
//  - the host ends at the first '/' or '?'; the port is the decimal number
//    after the host's first ':' (as strtol reads it, held to 32 bits) even
//    when a path follows, and stays as it was without a ':';
//  - with a '?' in the text after the host, the path before it is the cgi
//    (with a leading '/') and its '&' pieces become elements, and the query
//    is the webpage; without one the whole text after the host is;
//  - a text without "://" or with an empty host gives 0;
//  - a second parse keeps the port and the elements of the first;
// and a table of known URLs (ports at and past 65535 among them) is checked
// on the first run.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Toolwick/url.h"
#include "oracle.h"
#include "plain_number.h"

namespace {

using Text = std::optional<std::string>;

struct Parts {
  int result = 0;
  Text proto, subproto, host;
  int32_t port = 80;
  Text webpage, cgi;
  std::vector<std::string> elements;
  bool operator==(const Parts&) const = default;
};

Text kept(const char* text) { return text != nullptr ? Text(text) : std::nullopt; }

Parts parts_of(const CURL& url, int result) {
  Parts parts{result,
              kept(url.get_proto()),
              kept(url.get_subproto()),
              kept(url.get_host()),
              url.get_port(),
              kept(url.get_webpage()),
              kept(url.get_cgi()),
              {}};
  for (CListElement* e = url.get_element(0); e != nullptr; e = e->get_next()) {
    parts.elements.emplace_back(e->get_name());
  }
  return parts;
}

// The URL `text` read into `before`, the parts of an object that parsed
// before (the port and the elements stay; the texts go).
Parts read_plainly(std::string text, Parts before) {
  text = text.substr(0, text.find('\0'));
  Parts url;
  url.port = before.port;
  url.elements = before.elements;
  const size_t scheme_end = text.find("://");
  if (scheme_end == std::string::npos) return url;
  const std::string scheme = text.substr(0, scheme_end);
  const size_t colon = scheme.find(':');
  url.proto = scheme.substr(0, colon);
  if (colon != std::string::npos) url.subproto = scheme.substr(colon + 1);

  const std::string rest = text.substr(scheme_end + 3);
  size_t host_end = 0;
  while (host_end < rest.size() && rest[host_end] != '/' && rest[host_end] != '?') ++host_end;
  const std::string host_part = rest.substr(0, host_end);
  const size_t port_colon = host_part.find(':');
  url.host = host_part.substr(0, port_colon);
  if (port_colon != std::string::npos) {
    url.port = plain_number::decimal(host_part.substr(port_colon + 1));
  }

  Text page;
  if (host_end < rest.size()) {
    const std::string after = rest.substr(host_end + 1);
    const size_t query = after.find('?');
    if (query == std::string::npos) {
      page = after;
    } else {
      page = after.substr(query + 1);
      const std::string path = after.substr(0, query);
      url.cgi = path.starts_with("/") ? path : "/" + path;
      std::string piece;
      for (const char c : path) {
        if (c == '&') {
          url.elements.push_back(piece);
          piece.clear();
        } else {
          piece += c;
        }
      }
      if (!piece.empty()) url.elements.push_back(piece);
    }
  }
  if (url.host->empty()) return url;
  url.webpage = page;
  url.result = 1;
  return url;
}

void check_parse(CURL& url, const std::string& text) {
  const Parts expected = read_plainly(text, parts_of(url, 0));
  const int result = url.parse_url(text.c_str());
  fuzz_check(parts_of(url, result) == expected, "a URL is not read as written");
}

struct Known {
  const char* text;
  Parts parts;
};

// URLs and their parts, as the format gives them.
void check_known_urls() {
  const Known known[] = {
      {"http://server/index.html", {1, "http", {}, "server", 80, "index.html", {}, {}}},
      {"http://host:8080/cgi-bin/run?a=1&b=2",
       {1, "http", {}, "host", 8080, "a=1&b=2", "/cgi-bin/run", {"cgi-bin/run"}}},
      {"file://c:/maps/map.txt", {1, "file", {}, "c", 0, "maps/map.txt", {}, {}}},
      {"tcp://agent", {1, "tcp", {}, "agent", 80, {}, {}, {}}},
      {"tcp://agent:65535", {1, "tcp", {}, "agent", 65535, {}, {}, {}}},
      {"tcp://agent:65536/", {1, "tcp", {}, "agent", 65536, "", {}, {}}},
      {"tcp://agent:99999999999/x", {1, "tcp", {}, "agent", 2147483647, "x", {}, {}}},
      {"http://h?x=1", {1, "http", {}, "h", 80, "x=1", {}, {}}},
      {"http://h:/", {1, "http", {}, "h", 0, "", {}, {}}},
      {"kqml:tcp://h:7/a&&b&?q?r",
       {1, "kqml", "tcp", "h", 7, "q?r", "/a&&b&", {"a", "", "b"}}},
      {"http://h//p?", {1, "http", {}, "h", 80, "", "/p", {"/p"}}},
      {"http://:80/x", {0, "http", {}, "", 80, {}, {}, {}}},
      {"host/index.html", {0, {}, {}, {}, 80, {}, {}, {}}},
  };
  for (const Known& k : known) {
    CURL url;
    const int result = url.parse_url(k.text);
    fuzz_check(parts_of(url, result) == k.parts, "a known URL is not read as written");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool known_checked = (check_known_urls(), true);
  (void)known_checked;
  const std::string text(reinterpret_cast<const char*>(data), size);
  CURL url;
  check_parse(url, text);

  // Named by the text and parsed from its own copy of it.
  CURL constructed(text.c_str());
  fuzz_check(parts_of(constructed, 0).elements == parts_of(url, 0).elements &&
                 kept(constructed.get_host()) == kept(url.get_host()) &&
                 constructed.get_port() == url.get_port() &&
                 kept(constructed.get_webpage()) == kept(url.get_webpage()),
             "the constructor does not read the URL it is given");

  // A second URL on the same object, then the URL's own webpage text.
  check_parse(url, text.substr(size / 2));
  if (url.get_webpage() != nullptr) check_parse(url, url.get_webpage());
  url.to_string();
  return 0;
}
