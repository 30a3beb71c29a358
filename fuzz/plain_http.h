// An HTTP request read plainly, apart from CHTTPParser, as its header
// describes it, for the targets that judge the parser, the discovery parser
// built on it and the front end that tries it first:
//  - a line ends at LF or CR, CR LF being one line end ("\n\r" is two);
//    the rest after the last line end is one more line, even when empty;
//    an empty text has no line;
//  - a line with a blank or ':' holds a field: its name is the text before
//    the first of them, its value the rest with its leading blanks skipped;
//  - the method is the first of OPTIONS .. CONNECT (in code order) that
//    names a field, names compared exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plain_http {

struct Field {
  std::string name;
  std::string value;
  bool operator==(const Field&) const = default;
};

struct Request {
  std::vector<std::string> lines;
  std::vector<Field> fields;
  int32_t method = 0;  // 1 OPTIONS .. 8 CONNECT; 0 none

  // The value of the first field named `name`.
  std::optional<std::string> field(std::string_view name) const {
    for (const Field& f : fields) {
      if (f.name == name) return f.value;
    }
    return std::nullopt;
  }
};

inline constexpr const char* kMethods[] = {"OPTIONS", "GET",    "HEAD",  "POST",
                                           "PUT",     "DELETE", "TRACE", "CONNECT"};

// `text` is a C text: it ends at its first NUL.
inline Request read(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  Request request;
  if (text.empty()) return request;
  std::string line;
  for (size_t i = 0;; ++i) {
    if (i == text.size()) {
      request.lines.push_back(line);
      break;
    }
    const char c = text[i];
    if (c != '\n' && c != '\r') {
      line += c;
      continue;
    }
    request.lines.push_back(line);
    line.clear();
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  for (const std::string& l : request.lines) {
    const size_t name_end = l.find_first_of(" :");
    if (name_end == std::string::npos) continue;
    size_t value = name_end + 1;
    while (value < l.size() && l[value] == ' ') ++value;
    request.fields.push_back({l.substr(0, name_end), l.substr(value)});
  }
  for (int32_t code = 1; code <= 8; ++code) {
    if (request.field(kMethods[code - 1])) {
      request.method = code;
      break;
    }
  }
  return request;
}

}  // namespace plain_http
