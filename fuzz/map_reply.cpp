// Fuzz target for the map source's reading of an HTTP reply (the status line,
// the headers and the body, as a fetch receives it from a socket): the input
// is the whole reply. Judged against the reply read plainly, a line at a
// time (below):
//   - a body is given exactly when the first line opens with "HTTP/" and
//     has, after its first blank, a status code of three digits from 200 to
//     299, and a later line is empty (a line ends with LF, a CR before it
//     going with it); the body is all that follows that empty line;
//   - the reply cut anywhere before the end of that empty line gives no
//     body, and cut anywhere after it gives the body as far as it came;
//   - known replies give their known bodies (a table, checked once a
//     process).
// A broken rule aborts, which the fuzzer reports.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TesselStationCore/mapsource.h"
#include "oracle.h"

namespace {

// The reply's lines, each with the offset just past its LF; the last, not
// ended, has none.
struct Line {
  std::string_view text;  // without its line end
  std::optional<size_t> next;
};

Line line_at(std::string_view reply, size_t from) {
  const size_t lf = reply.find('\n', from);
  std::string_view text = reply.substr(from, lf == std::string_view::npos ? lf : lf - from);
  if (lf != std::string_view::npos && !text.empty() && text.back() == '\r') {
    text.remove_suffix(1);
  }
  return {text, lf == std::string_view::npos ? std::nullopt : std::optional<size_t>(lf + 1)};
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Where the body of a successful reply begins; nothing for any other reply.
std::optional<size_t> body_start(std::string_view reply) {
  const Line status = line_at(reply, 0);
  if (status.text.substr(0, 5) != "HTTP/") return std::nullopt;
  const size_t blank = status.text.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const std::string_view code = status.text.substr(blank + 1, 3);
  const std::string_view after = status.text.substr(blank + 1 + code.size());
  if (code.size() != 3 || !is_digit(code[0]) || !is_digit(code[1]) || !is_digit(code[2]) ||
      (!after.empty() && after[0] != ' ') || code < "200" || code > "299") {
    return std::nullopt;
  }
  for (std::optional<size_t> at = status.next; at;) {
    const Line line = line_at(reply, *at);
    if (line.next && line.text.empty()) return line.next;
    at = line.next;
  }
  return std::nullopt;
}

std::optional<std::string> body_of(std::string_view reply) {
  std::string body = "before";
  if (!HttpReplyBody(reply, &body)) {
    FUZZ_CHECK(body == "before");  // a refused reply leaves the body alone
    return std::nullopt;
  }
  return body;
}

void check_known_replies() {
  const struct {
    const char* reply;
    std::optional<std::string> body;
  } replies[] = {
      {"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n#Druvik\r\n", "#Druvik\r\n"},
      {"HTTP/1.1 299 Fine\nA: b\n\nmap", "map"},
      {"HTTP/1.0 204\r\n\r\n", ""},
      {"HTTP/1.0 200 OK\nA: b\n\r\nx", "x"},
      {"HTTP/1.0 200 OK\r\n\r\nx\r\n\r\ny", "x\r\n\r\ny"},
      {"HTTP/1.0 199 Early\r\n\r\nx", std::nullopt},
      {"HTTP/1.0 300 Choices\r\n\r\nx", std::nullopt},
      {"HTTP/1.0 404 Not Found\r\n\r\nx", std::nullopt},
      {"HTTP/1.0 2000 OK\r\n\r\nx", std::nullopt},
      {"HTTP/1.0\r\nServer: 200 x\r\n\r\nx", std::nullopt},
      {"HTTP/1.0 200 OK\r\nA: b\r\n", std::nullopt},
      {"http/1.0 200 OK\r\n\r\nx", std::nullopt},
      {" HTTP/1.0 200 OK\r\n\r\nx", std::nullopt},
  };
  for (const auto& r : replies) FUZZ_CHECK(body_of(r.reply) == r.body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool known = (check_known_replies(), true);
  (void)known;
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  const std::optional<size_t> start = body_start(reply);
  const std::optional<std::string> body = body_of(reply);
  FUZZ_CHECK(body.has_value() == start.has_value());
  if (!start) return 0;
  FUZZ_CHECK(*body == reply.substr(*start));
  // As a reply comes in: every cut before the empty line has ended gives
  // nothing, every cut after it the body so far. Each cut near the start,
  // the end of the headers and the end is tried, one in 61 elsewhere.
  for (size_t cut = 0; cut <= size; ++cut) {
    const bool near = cut < 64 || (cut + 64 > *start && cut < *start + 64) || cut + 64 > size;
    if (!near && cut % 61 != 0) continue;
    const std::optional<std::string> part = body_of(reply.substr(0, cut));
    if (cut < *start) {
      FUZZ_CHECK(!part);
    } else {
      FUZZ_CHECK(part && *part == reply.substr(*start, cut - *start));
    }
  }
  return 0;
}
