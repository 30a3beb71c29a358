// Fuzz target for the simulation agent's script reader (SimScript) and the
// runner's ${n} (repeated). The input is a script; after a line "%%include"
// the rest is the text of inc.kqml, a file beside the script. The script is
// read by SimScript and by a plain reader below, written from the format as
// tools/sim-agent/main.cpp describes it, and the two must agree: the same
// steps with the same line numbers, commands and texts, or a refusal at the
// same line.
//
// Placeholders may name only the files of the scratch folder (inc.kqml,
// "m ap.map", the folder "dir" and the missing "none.map"), and ${long:N}
// words may add up to 64 KiB; other inputs are passed over, and so are
// scripts with a weather value that is neither a plain decimal number nor
// plainly none (nan and inf forms, numbers beyond a double's range).
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "oracle.h"
#include "scratch_folder.h"
#include "simscript.h"

namespace {

const ScriptNames kNames{"AlphaStation", "sim"};
constexpr const char* kIncluded = "inc.kqml";
constexpr const char* kMap = "m ap.map";
constexpr const char* kNamedFiles[] = {kIncluded, kMap, "dir", "none.map"};
constexpr long long kMaxLetters = 1 << 16;

// The script's folder, made once under TMPDIR and removed at exit, with a
// folder and a map file the scripts may name.
const std::string& folder() {
  static const ScratchFolder scratch("sim-script-fuzz-");
  static const std::string path = [] {
    std::string canonical = std::filesystem::canonical(scratch.path()).string();
    std::filesystem::create_directory(canonical + "/dir");
    std::FILE* map = std::fopen((canonical + "/" + kMap).c_str(), "wb");
    if (map == nullptr) std::abort();
    std::fputs("#Druvik MapData(1.2) -\n", map);
    std::fclose(map);
    return canonical;
  }();
  return path;
}

void write_included(const std::string& text) {
  std::FILE* file = std::fopen((folder() + "/" + kIncluded).c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

// --- The format, read plainly

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string trimmed(const std::string& text) {
  size_t first = 0;
  size_t end = text.size();
  while (first < end && is_blank(text[first])) ++first;
  while (end > first && is_blank(text[end - 1])) --end;
  return text.substr(first, end - first);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text + ' ') {
    if (!is_blank(c)) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// The text after the first `count` words and the blanks after them.
std::string after_words(const std::string& text, size_t count) {
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    while (at < text.size() && is_blank(text[at])) ++at;
    while (at < text.size() && !is_blank(text[at])) ++at;
  }
  while (at < text.size() && is_blank(text[at])) ++at;
  return text.substr(at);
}

// Digits only, at most `most`.
bool whole(const std::string& text, long long most, long long* value) {
  if (text.empty()) return false;
  long long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = std::min(n * 10 + (c - '0'), most + 1);
  }
  if (n > most) return false;
  *value = n;
  return true;
}

// An int written in decimal, with a '-' for a negative one.
bool integer(const std::string& text, int* value) {
  const bool negative = !text.empty() && text[0] == '-';
  long long n = 0;
  if (!whole(text.substr(negative ? 1 : 0), 2147483648LL, &n)) return false;
  if (negative) n = -n;
  if (n > 2147483647LL) return false;
  *value = static_cast<int>(n);
  return true;
}

// "250ms" or "2s", at most an hour.
bool duration(const std::string& word, int* ms) {
  long long n = 0;
  if (word.size() > 2 && word.compare(word.size() - 2, 2, "ms") == 0) {
    if (!whole(word.substr(0, word.size() - 2), 3'600'000, &n)) return false;
  } else if (word.size() > 1 && word.back() == 's') {
    if (!whole(word.substr(0, word.size() - 1), 3'600, &n)) return false;
    n *= 1000;
  } else {
    return false;
  }
  *ms = static_cast<int>(n);
  return true;
}

bool is_agent_name(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (is_blank(c) || c == '(' || c == ')' || c == '"' || c == '\x04') return false;
  }
  return true;
}

std::string replaced(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

std::string url_of(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~' || c == '/') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

// Whether a content goes whole as a message's content: no NUL or 0x04, and
// "(" content ")" is one group that closes at its end. A parenthesis inside
// a string ("...", a backslash taking the next character in) does not
// count; a string that never closes hides nothing, and from there on
// quotes are plain characters.
bool sendable(const std::string& content) {
  if (content.find_first_of(std::string("\0\x04", 2)) != std::string::npos) return false;
  const std::string group = "(" + content + ")";
  int depth = 0;
  bool strings = true;
  for (size_t i = 0; i < group.size(); ++i) {
    if (group[i] == '"' && strings) {
      size_t end = i + 1;
      while (end < group.size() && group[end] != '"') end += group[end] == '\\' ? 2 : 1;
      if (end < group.size()) {
        i = end;
      } else {
        strings = false;
      }
    } else if (group[i] == '(') {
      ++depth;
    } else if (group[i] == ')' && --depth == 0) {
      return i + 1 == group.size();
    }
  }
  return false;
}

enum class Number { kYes, kNo, kUnsure };

// A weather value: [-]digits[.digits] or [-].digits, with an exponent.
Number number(const std::string& word, double* value) {
  const auto digits_from = [&](size_t* at) {
    const size_t start = *at;
    while (*at < word.size() && word[*at] >= '0' && word[*at] <= '9') ++*at;
    return *at - start;
  };
  size_t at = !word.empty() && word[0] == '-' ? 1 : 0;
  if (at < word.size() && std::strchr("nNiI", word[at]) != nullptr) return Number::kUnsure;
  size_t digits = digits_from(&at);
  if (at < word.size() && word[at] == '.') {
    ++at;
    digits += digits_from(&at);
  }
  if (digits == 0) return Number::kNo;
  if (at < word.size() && (word[at] == 'e' || word[at] == 'E')) {
    ++at;
    if (at < word.size() && (word[at] == '-' || word[at] == '+')) ++at;
    if (digits_from(&at) == 0) return Number::kNo;
  }
  if (at != word.size()) return Number::kNo;
  errno = 0;
  *value = std::strtod(word.c_str(), nullptr);
  return errno == ERANGE ? Number::kUnsure : Number::kYes;
}

std::string number_text(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// A step as one line of text, for both readers.
std::string await_text(const std::string& command, const std::vector<std::string>& fields,
                       const std::string& from, const std::string& to, int within) {
  std::string text = "await " + command;
  for (const std::string& field : fields) text += " " + field;
  if (!from.empty()) text += " from " + from;
  return text + " to " + to + " within " + std::to_string(within);
}

std::string await_text(const AwaitStep& await) {
  std::vector<std::string> fields;
  for (const auto& [key, value] : await.expect.fields) fields.push_back(key + "=" + value);
  return await_text(await.expect.command, fields, await.expect.from, await.expect.to,
                    await.within_ms);
}

std::string step_text(const SimStep& step) {
  const std::string line = std::to_string(step.line) + " ";
  if (const auto* send = std::get_if<SendStep>(&step.action)) {
    return line + "send " + std::to_string(send->count) + " " + send->sender + ": " + send->content;
  }
  if (const auto* await = std::get_if<AwaitStep>(&step.action)) return line + await_text(*await);
  if (const auto* pause = std::get_if<PauseStep>(&step.action)) {
    return line + "pause " + std::to_string(pause->ms);
  }
  if (const auto* clock = std::get_if<ClockStep>(&step.action)) {
    return line + "clock " + std::to_string(clock->from) + ".." + std::to_string(clock->to) +
           " step " + std::to_string(clock->step) + " every " + std::to_string(clock->every_ms) +
           (clock->awaits ? ", " + await_text(clock->await) : "");
  }
  if (const auto* teammate = std::get_if<TeammateStep>(&step.action)) {
    return line + "teammate " + teammate->name;
  }
  if (const auto* weather = std::get_if<WeatherStep>(&step.action)) {
    std::string text = line + "weather";
    if (weather->error) text += " error";
    for (const auto& [key, value] : weather->values) text += " " + key + "=" + number_text(value);
    return text;
  }
  if (std::holds_alternative<MarkStep>(step.action)) return line + "mark";
  return line + "elapsed " + std::get<ElapsedStep>(step.action).label;
}

class PlainReader {
 public:
  explicit PlainReader(std::string included) : included_(std::move(included)) {}

  // The steps, or the line of the first mistake in *error_line.
  std::vector<std::string> read(const std::string& script, int* error_line) {
    std::vector<std::string> steps;
    const std::vector<std::string> lines = lines_of(script);
    std::string pending;
    bool open = false;  // a step continues on the next line
    int first = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string line = lines[i];
      if (!line.empty() && line.back() == '\r') line.pop_back();
      line = trimmed(line);
      if (!line.empty() && line[0] == '#') continue;
      if (!open) first = static_cast<int>(i) + 1;
      open = !line.empty() && line.back() == '\\';
      if (open) line = trimmed(line.substr(0, line.size() - 1));
      pending += line + (open ? " " : "");
      if (open) continue;
      const std::string text = trimmed(pending);
      pending.clear();
      if (text.empty()) continue;
      std::optional<std::string> step = read_step(text);
      if (!step) {
        *error_line = first;
        return {};
      }
      if (!step->empty()) steps.push_back(std::to_string(first) + " " + *step);
    }
    if (open && !trimmed(pending).empty()) {
      *error_line = first;
      return {};
    }
    return steps;
  }

  // A weather value was not plainly a number or none.
  bool unsure() const { return unsure_; }

 private:
  // The step's text; "" for a timeout line; nothing for a mistake.
  std::optional<std::string> read_step(const std::string& text) {
    const std::vector<std::string> w = words_of(text);
    const std::string& verb = w[0];
    if (verb == "send") return read_send(after_words(text, 1), kNames.self, 1);
    if (verb == "send-as") {
      if (w.size() < 2 || !is_agent_name(w[1])) return std::nullopt;
      return read_send(after_words(text, 2), w[1], 1);
    }
    if (verb == "repeat") {
      long long count = 0;
      if (w.size() < 3 || !whole(w[1], 1'000'000, &count) || count < 1) return std::nullopt;
      if (w[2] == "send") return read_send(after_words(text, 3), kNames.self, count);
      if (w[2] != "send-as" || w.size() < 4 || !is_agent_name(replaced(w[3], "${n}", "0"))) {
        return std::nullopt;
      }
      return read_send(after_words(text, 4), w[3], count);
    }
    if (verb == "await") {
      if (w.size() < 2) return std::nullopt;
      return read_await(w, 1);
    }
    int ms = 0;
    if (verb == "pause" || verb == "timeout") {
      if (w.size() != 2 || !duration(w[1], &ms)) return std::nullopt;
      if (verb == "timeout") {
        timeout_ = ms;
        return "";
      }
      return "pause " + std::to_string(ms);
    }
    if (verb == "clock") {
      int from = 0;
      int to = 0;
      int step = 0;
      const bool awaits = w.size() == 9 && w[7] == "await";
      if ((w.size() != 7 && !awaits) || w[3] != "step" || w[5] != "every" ||
          !integer(w[1], &from) || !integer(w[2], &to) || !integer(w[4], &step) ||
          !duration(w[6], &ms) || step <= 0 || from > to) {
        return std::nullopt;
      }
      std::string clock = "clock " + std::to_string(from) + ".." + std::to_string(to) + " step " +
                          std::to_string(step) + " every " + std::to_string(ms);
      if (awaits) clock += ", " + await_text(w[8], {}, "", kNames.self, timeout_);
      return clock;
    }
    if (verb == "teammate") {
      if (w.size() != 2 || !is_agent_name(w[1])) return std::nullopt;
      return "teammate " + w[1];
    }
    if (verb == "weather") return read_weather(w);
    if (verb == "mark" && w.size() == 1) return "mark";
    if (verb == "elapsed" && w.size() == 2) return "elapsed " + w[1];
    return std::nullopt;
  }

  std::optional<std::string> read_send(const std::string& content, const std::string& sender,
                                       long long count) {
    if (content.empty()) return std::nullopt;
    std::optional<std::string> expanded = expand(content, false, count > 1);
    if (!expanded) return std::nullopt;
    if (!sendable(*expanded)) return std::nullopt;
    return "send " + std::to_string(count) + " " + sender + ": " + *expanded;
  }

  std::optional<std::string> read_await(const std::vector<std::string>& w, size_t first) {
    std::vector<std::string> fields;
    std::string from;
    std::string to = kNames.self;
    int within = timeout_;
    for (size_t i = first + 1; i < w.size(); ++i) {
      if (w[i] == "from" || w[i] == "to" || w[i] == "within") {
        if (i + 1 == w.size()) return std::nullopt;
        const std::string& value = w[i + 1];
        if (w[i] == "within") {
          if (!duration(value, &within)) return std::nullopt;
        } else {
          std::optional<std::string> expanded = expand(value, false, false);
          if (!expanded) return std::nullopt;
          (w[i] == "from" ? from : to) = *expanded;
        }
        ++i;
        continue;
      }
      const std::string word = w[i][0] == ':' ? w[i].substr(1) : w[i];
      const size_t equals = word.find('=');
      if (equals == std::string::npos || equals == 0 || equals + 1 == word.size()) {
        return std::nullopt;
      }
      std::optional<std::string> value = expand(word.substr(equals + 1), false, false);
      if (!value) return std::nullopt;
      fields.push_back(word.substr(0, equals + 1) + *value);
    }
    return await_text(w[first], fields, from, to, within);
  }

  std::optional<std::string> read_weather(const std::vector<std::string>& w) {
    if (w.size() == 2 && w[1] == "error") return "weather error";
    if (w.size() < 3 || w.size() % 2 == 0) return std::nullopt;
    std::string text = "weather";
    for (size_t i = 1; i < w.size(); i += 2) {
      const std::string& key = w[i];
      if (key != "temperature" && key != "pressure" && key != "humidity" && key != "windspeed" &&
          key != "winddir") {
        return std::nullopt;
      }
      double value = 0;
      const Number read = number(w[i + 1], &value);
      if (read == Number::kNo) return std::nullopt;
      if (read == Number::kUnsure) unsure_ = true;
      text += " " + key + "=" + number_text(value);
    }
    return text;
  }

  // `text` with its placeholders expanded; nothing for a mistake.
  std::optional<std::string> expand(const std::string& text, bool included, bool repeating) {
    std::string out;
    size_t at = 0;
    for (;;) {
      const size_t open = text.find("${", at);
      if (open == std::string::npos) return out + text.substr(at);
      out += text.substr(at, open - at);
      const size_t close = text.find('}', open);
      if (close == std::string::npos) return std::nullopt;
      const std::string name = text.substr(open + 2, close - open - 2);
      at = close + 1;
      long long letters = 0;
      if (name == "station") {
        out += kNames.station;
      } else if (name == "self") {
        out += kNames.self;
      } else if (name == "n" && repeating) {
        out += "${n}";
      } else if (name.compare(0, 5, "long:") == 0 && whole(name.substr(5), 16 << 20, &letters)) {
        out += std::string(static_cast<size_t>(letters), 'x');
      } else if (name == std::string("url:") + kIncluded || name == std::string("url:") + kMap) {
        out += url_of(folder() + "/" + name.substr(4));
      } else if (name == std::string("file:") + kMap && !included) {
        // Its one line is a comment.
      } else if (name == std::string("file:") + kIncluded && !included) {
        std::optional<std::string> inside = expand(joined_lines(included_), true, repeating);
        if (!inside) return std::nullopt;
        out += *inside;
      } else {
        return std::nullopt;
      }
    }
  }

  // An included file's lines without the blanks around them (tabs and CRs
  // are blanks in KQML), joined by one blank; comment lines left out.
  static std::string joined_lines(const std::string& text) {
    std::string joined;
    for (std::string line : lines_of(text)) {
      for (char& c : line) {
        if (c == '\r' || c == '\t') c = ' ';
      }
      line = trimmed(line);
      if (line.empty() || line[0] == '#') continue;
      if (!joined.empty()) joined += ' ';
      joined += line;
    }
    return joined;
  }

  std::string included_;
  int timeout_ = 10'000;
  bool unsure_ = false;
};

// Placeholders name only the scratch folder's files, and the letters of
// ${long:N} stay within kMaxLetters however often the file is included.
bool within_reach(const std::string& input) {
  for (const char* kind : {"file:", "url:"}) {
    for (size_t at = input.find(kind); at != std::string::npos; at = input.find(kind, at + 1)) {
      bool named = false;
      for (const char* name : kNamedFiles) {
        named = named || input.compare(at + std::strlen(kind), std::strlen(name) + 1,
                                       std::string(name) + "}") == 0;
      }
      if (!named) return false;
    }
  }
  long long letters = 0;
  long long includes = 1;
  for (size_t at = input.find("file:"); at != std::string::npos; at = input.find("file:", at + 1)) {
    ++includes;
  }
  // A count beyond the reader's bound is refused before any letter is made.
  for (size_t at = input.find("${long:"); at != std::string::npos;
       at = input.find("${long:", at + 1)) {
    long long n = 0;
    if (whole(input.substr(at + 7, input.find('}', at) - at - 7), SimScript::kMaxLong, &n)) {
      letters += n;
    }
  }
  return letters * includes <= kMaxLetters;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (!within_reach(input)) return 0;
  std::string script = input;
  std::string included;
  const std::string marker = "%%include\n";
  const size_t split = input.compare(0, marker.size(), marker) == 0 ? 0 : input.find("\n" + marker);
  if (split != std::string::npos) {
    const size_t start = split == 0 ? 0 : split + 1;
    script = input.substr(0, start);
    included = input.substr(start + marker.size());
  }
  write_included(included);

  SimScript reader;
  const bool read = reader.read(script, folder(), kNames);
  std::vector<std::string> steps;
  for (const SimStep& step : reader.steps()) steps.push_back(step_text(step));

  PlainReader plain(included);
  int error_line = 0;
  const std::vector<std::string> expected = plain.read(script, &error_line);
  FUZZ_CHECK(read == reader.error().empty());
  FUZZ_CHECK(read || reader.steps().empty());
  if (plain.unsure()) return 0;
  if (read != (error_line == 0) || steps != expected ||
      (!read && reader.error().compare(0, std::to_string(error_line).size() + 2,
                                       std::to_string(error_line) + ": ") != 0)) {
    std::fprintf(stderr, "read: %s\n", read ? "yes" : reader.error().c_str());
    for (const std::string& step : steps) std::fprintf(stderr, "  %s\n", step.c_str());
    std::fprintf(
        stderr, "plainly: %s\n",
        error_line == 0 ? "yes" : ("refused at line " + std::to_string(error_line)).c_str());
    for (const std::string& step : expected) std::fprintf(stderr, "  %s\n", step.c_str());
    FUZZ_CHECK(!"the script reads as the format says");
  }

  // A repeat's messages: ${n} in its sender and content is the index.
  for (const SimStep& step : reader.steps()) {
    const auto* send = std::get_if<SendStep>(&step.action);
    if (send == nullptr || send->count == 1) continue;
    for (int index : {0, 7, send->count - 1}) {
      const std::string n = std::to_string(index);
      FUZZ_CHECK(repeated(send->content, index) == replaced(send->content, "${n}", n));
      FUZZ_CHECK(repeated(send->sender, index) == replaced(send->sender, "${n}", n));
    }
  }
  return 0;
}
