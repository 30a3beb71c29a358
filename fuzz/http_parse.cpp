// Fuzzes the HTTP request parser: both parse forms, every find operation,
// the line and field lists, and a parse of one of its own lines. The
// oracle judges the reading itself:
//  - the lines, the fields (name and value, in order), every find_<method>
//    and the method code are those of the request read plainly
//    (plain_http.h), and parse_message gives 1 exactly when a method was
//    recognised; parsable keeps the method it had when none is;
//  - the fields, written again one a line as "name: value", read back to
//    the same fields;
//  - a table of requests and what they hold, checked on the first run:
//    the request line gives method, path and version, CR LF is one line
//    end and LF CR two, a lone CR ends a line, a text ending in a line end
//    has a last empty line, names are compared exactly.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Lexwick/httpparser.h"
#include "Toolwick/parameter.h"
#include "oracle.h"
#include "plain_http.h"

namespace {

using plain_http::Field;

std::vector<std::string> lines_of(CHTTPParser& parser) {
  std::vector<std::string> lines;
  for (CListElement* e = parser.get_lines()->get_element(0); e != nullptr; e = e->get_next()) {
    lines.emplace_back(e->get_name());
  }
  return lines;
}

std::vector<Field> fields_of(CHTTPParser& parser) {
  std::vector<Field> fields;
  for (CListElement* e = parser.get_elements()->get_element(0); e != nullptr; e = e->get_next()) {
    const char* value = static_cast<CParameter*>(e)->get_value();
    fields.push_back({e->get_name(), value != nullptr ? value : "(null)"});
  }
  return fields;
}

std::optional<std::string> kept(const char* text) {
  return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

// `parser` holds the parse of a text that plain_http::read gave `plain`.
void check_reading(CHTTPParser& parser, const plain_http::Request& plain) {
  fuzz_check(lines_of(parser) == plain.lines, "the lines are not the text's lines");
  fuzz_check(fields_of(parser) == plain.fields, "the fields are not the lines' names and values");
  fuzz_check(parser.get_method() == plain.method || plain.method == 0,
        "the method is not the first method named");
  char* (CHTTPParser::*const finders[])() = {
      &CHTTPParser::find_OPTIONS, &CHTTPParser::find_GET,   &CHTTPParser::find_HEAD,
      &CHTTPParser::find_POST,    &CHTTPParser::find_PUT,   &CHTTPParser::find_DELETE,
      &CHTTPParser::find_TRACE,   &CHTTPParser::find_CONNECT};
  for (int i = 0; i < 8; ++i) {
    fuzz_check(kept((parser.*finders[i])()) == plain.field(plain_http::kMethods[i]),
          "a method's field is not the first field of its name");
  }
  for (const Field& field : plain.fields) {
    fuzz_check(kept(parser.find_field(field.name.c_str())) == plain.field(field.name),
          "find_field is not the first field of the name");
  }
  fuzz_check(std::string(parser.find_sender()) == "HTTPCLIENT", "the sender is not HTTPCLIENT");
  fuzz_check(std::string(parser.find_reply_with()) == "HTTPREPLY",
             "the reply-with is not HTTPREPLY");
}

void check_parse(CHTTPParser& parser, const std::string& text) {
  const plain_http::Request plain = plain_http::read(text);
  const int result = parser.parse_message(text.c_str());
  fuzz_check(result == (plain.method != 0 ? 1 : 0), "the result is not whether a method was named");
  fuzz_check(parser.get_method() == plain.method, "the method is not the first method named");
  check_reading(parser, plain);
}

struct Known {
  const char* text;
  std::vector<std::string> lines;
  std::vector<Field> fields;
  int32_t method;
};

// Requests and what they hold, as the format gives them.
void check_known_requests() {
  const Known known[] = {
      {"GET /index.html HTTP/1.0\r\nHost: server\r\n\r\n",
       {"GET /index.html HTTP/1.0", "Host: server", "", ""},
       {{"GET", "/index.html HTTP/1.0"}, {"Host", "server"}},
       HTTP_METHOD_GET},
      {"POST /agent HTTP/1.0\r\nContent-Length: 12\r\n\r\n(tell :x y)",
       {"POST /agent HTTP/1.0", "Content-Length: 12", "", "(tell :x y)"},
       {{"POST", "/agent HTTP/1.0"}, {"Content-Length", "12"}, {"(tell", ":x y)"}},
       HTTP_METHOD_POST},
      {"(tell :sender A)", {"(tell :sender A)"}, {{"(tell", ":sender A)"}}, HTTP_METHOD_NONE},
      {"get / HTTP/1.0", {"get / HTTP/1.0"}, {{"get", "/ HTTP/1.0"}}, HTTP_METHOD_NONE},
      {"GET", {"GET"}, {}, HTTP_METHOD_NONE},
      {"a\n\rb:  c ", {"a", "", "b:  c "}, {{"b", "c "}}, HTTP_METHOD_NONE},
      {"X: 1\rDELETE /x HTTP/1.1\rHEAD: h",
       {"X: 1", "DELETE /x HTTP/1.1", "HEAD: h"},
       {{"X", "1"}, {"DELETE", "/x HTTP/1.1"}, {"HEAD", "h"}},
       HTTP_METHOD_HEAD},
      {"Host:\tx\n", {"Host:\tx", ""}, {{"Host", "\tx"}}, HTTP_METHOD_NONE},
      {"CONNECT h:1 HTTP/1.1\nOPTIONS * HTTP/1.1\nTRACE / HTTP/1.1",
       {"CONNECT h:1 HTTP/1.1", "OPTIONS * HTTP/1.1", "TRACE / HTTP/1.1"},
       {{"CONNECT", "h:1 HTTP/1.1"}, {"OPTIONS", "* HTTP/1.1"}, {"TRACE", "/ HTTP/1.1"}},
       HTTP_METHOD_OPTIONS},
      {"PUT:/a\nGET:/b", {"PUT:/a", "GET:/b"}, {{"PUT", "/a"}, {"GET", "/b"}}, HTTP_METHOD_GET},
      {"", {}, {}, HTTP_METHOD_NONE},
  };
  for (const Known& k : known) {
    CHTTPParser parser;
    fuzz_check(parser.parse_message(k.text) == (k.method != HTTP_METHOD_NONE ? 1 : 0),
          "a known request does not parse as it should");
    fuzz_check(parser.get_method() == k.method, "a known request's method is wrong");
    fuzz_check(lines_of(parser) == k.lines, "a known request's lines are wrong");
    fuzz_check(fields_of(parser) == k.fields, "a known request's fields are wrong");
  }
}

void read_everything(CHTTPParser& parser) {
  CLList* elements = parser.get_elements();
  for (CListElement* e = elements->get_first_element(); e != nullptr;
       e = elements->get_next_element()) {
    static_cast<CParameter*>(e)->to_string();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool known_checked = (check_known_requests(), true);
  (void)known_checked;
  const std::string text(reinterpret_cast<const char*>(data), size);
  CHTTPParser parser;
  check_parse(parser, text);
  read_everything(parser);

  // The fields read back from their own plain form.
  const std::vector<Field> fields = fields_of(parser);
  std::string written;
  for (const Field& field : fields) written += field.name + ": " + field.value + "\r\n";
  CHTTPParser reread;
  reread.parse_message(written.c_str());
  fuzz_check(fields_of(reread) == fields, "the fields written again read otherwise");
  fuzz_check(reread.get_method() == parser.get_method(),
             "the fields written again name another method");

  // parsable keeps the method it had when the text names none.
  const int32_t before = parser.get_method();
  fuzz_check(parser.parsable(text.c_str()) == 1, "parsable is not always 1");
  fuzz_check(parser.get_method() == before, "parsable of the same text changed the method");
  CListElement* last_line = parser.get_lines()->get_last_element();
  if (last_line != nullptr) {
    const std::string line = last_line->get_name();
    const plain_http::Request plain = plain_http::read(line);
    parser.parsable(line.c_str());
    fuzz_check(parser.get_method() == (plain.method != 0 ? plain.method : before),
          "parsable did not keep the method it had");
    check_reading(parser, plain);
  }
  // A text the parser itself handed out, parsed again.
  if (parser.find_GET() != nullptr) check_parse(parser, parser.find_GET());
  read_everything(parser);
  return 0;
}
