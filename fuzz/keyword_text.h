// Keyword texts read plainly, for the oracles of the targets whose readers
// take them through CParser (positions, space arcs, meetings, profiles,
// maps' shapes, the station's messages): a second reader written from the
// form itself, apart from the parser, and the readings of values that the
// form fixes (a value without its parentheses, a string's text, atol and
// atof of a number).
//
// A plain text is a message in KQML's own syntax: blanks, '(', items parted
// by blanks, ')', blanks; words before the '(' are items as well (the form
// " :profile (tell ..." has one). An item is a word, a string ("...", a
// backslash taking the next character in) or a group (balanced
// parentheses, its strings closed). Tabs and line ends count as blanks; any
// other control byte makes the text no plain one, and so does a line that
// opens with an HTTP method, which the front end reads as a request. The
// parser reads such a text into its items and pairs a keyword (":name")
// with the item after it when that is no keyword; find() answers as its
// find_token does.
#pragma once

#include <charconv>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plain {

// Whether a line of `text` opens with an HTTP method and a blank or a
// colon: the front end (CParser) reads such a text as an HTTP request, even
// one that is no message at all.
inline bool read_as_http_request(std::string_view text) {
  for (size_t line = 0; line < text.size(); ++line) {
    for (const std::string_view method :
         {"OPTIONS", "GET", "HEAD", "POST", "PUT", "DELETE", "TRACE", "CONNECT"}) {
      if (text.substr(line, method.size()) == method && line + method.size() < text.size() &&
          (text[line + method.size()] == ' ' || text[line + method.size()] == ':')) {
        return true;
      }
    }
    line = text.find_first_of("\r\n", line);
    if (line == std::string_view::npos) return false;
  }
  return false;
}

struct Token {
  std::string entity;                // the keyword, or an item that took no value
  std::optional<std::string> value;  // the item after a keyword
};

class KeywordText {
 public:
  // The text's tokens; nothing when it is no plain text (above) or holds no
  // item.
  static std::optional<KeywordText> read(std::string_view text) {
    if (read_as_http_request(text)) return std::nullopt;
    std::string s(text);
    for (char& c : s) {
      if (c == '\t' || c == '\n' || c == '\r') c = ' ';
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    }
    KeywordText out;
    std::vector<std::string> items;
    // Words before the message are items too, as the parser reads them.
    size_t at = s.find_first_not_of(' ');
    while (at != std::string::npos && s[at] != '(') {
      const size_t end = item_end(s, at);
      if (s[at] == '"' || s[at] == ')' || end == s.size() || s[end] != ' ') return std::nullopt;
      items.push_back(s.substr(at, end - at));
      at = s.find_first_not_of(' ', end);
    }
    if (at == std::string::npos) return std::nullopt;
    ++at;
    for (;;) {
      at = s.find_first_not_of(' ', at);
      if (at == std::string::npos) return std::nullopt;
      if (s[at] == ')') break;
      const size_t end = item_end(s, at);
      if (end == std::string::npos) return std::nullopt;
      if (end < s.size() && s[end] != ' ' && s[end] != ')') return std::nullopt;
      items.push_back(s.substr(at, end - at));
      at = end;
    }
    if (s.find_first_not_of(' ', at + 1) != std::string::npos || items.empty()) {
      return std::nullopt;
    }
    for (size_t i = 0; i < items.size(); ++i) {
      Token token{items[i], std::nullopt};
      if (is_keyword(items[i]) && i + 1 < items.size() && !is_keyword(items[i + 1])) {
        token.value = items[++i];
      }
      out.tokens_.push_back(std::move(token));
    }
    return out;
  }

  const std::vector<Token>& tokens() const { return tokens_; }

  // The value of the first token whose entity, from its second character
  // on, is `name` or `name` in upper case; null when there is none or it
  // took no value.
  const std::string* find(std::string_view name) const {
    std::string upper(name);
    for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    for (const Token& t : tokens_) {
      if (t.entity.size() < 2) continue;
      const std::string_view key = std::string_view(t.entity).substr(1);
      if (key == name || key == upper) return t.value ? &*t.value : nullptr;
    }
    return nullptr;
  }

 private:
  static bool is_keyword(const std::string& item) { return item[0] == ':'; }

  // Where the item at s[at] ends; npos when it does not.
  static size_t item_end(const std::string& s, size_t at) {
    if (s[at] == '"') return string_end(s, at);
    if (s[at] == '(') {
      int depth = 0;
      for (size_t i = at; i < s.size(); ++i) {
        if (s[i] == '"') {
          i = string_end(s, i);
          if (i == std::string::npos) return i;
          --i;
        } else if (s[i] == '(') {
          ++depth;
        } else if (s[i] == ')' && --depth == 0) {
          return i + 1;
        }
      }
      return std::string::npos;
    }
    size_t end = at;
    while (end < s.size() && s[end] != ' ' && s[end] != '(' && s[end] != ')' && s[end] != '"') {
      ++end;
    }
    return end;
  }
  // Past the closing quote of the string opened at s[open]; npos without one.
  static size_t string_end(const std::string& s, size_t open) {
    for (size_t i = open + 1; i < s.size(); ++i) {
      if (s[i] == '\\') {
        ++i;
      } else if (s[i] == '"') {
        return i + 1;
      }
    }
    return std::string::npos;
  }

  std::vector<Token> tokens_;
};

// A value without one pair of parentheses: cut at its last ')', from after
// its first '(' ("(a (b))" gives "a (b)", "abc" stays).
inline std::string unwrapped(std::string_view value) {
  const size_t close = value.rfind(')');
  if (close != std::string_view::npos) value = value.substr(0, close);
  const size_t open = value.find('(');
  return std::string(open != std::string_view::npos ? value.substr(open + 1) : value);
}

// What a value stands for as a text: a string's text (without its quotes,
// each backslash taking the character after it), any other value without
// its parentheses.
inline std::string value_text(std::string_view value) {
  if (value.empty() || value[0] != '"') return unwrapped(value);
  std::string text;
  for (size_t i = 1; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      text += value[++i];
    } else if (value[i] == '"') {
      break;
    } else {
      text += value[i];
    }
  }
  return text;
}

// The pieces of `text` between separators, as the readers split a list
// ("a,b,,c"): every piece before a separator, and the last piece when it is
// not empty.
inline std::vector<std::string> pieces(std::string_view text, char separator) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t at; (at = text.find(separator, from)) != std::string_view::npos; from = at + 1) {
    out.emplace_back(text.substr(from, at - from));
  }
  if (from < text.size()) out.emplace_back(text.substr(from));
  return out;
}

inline bool is_c_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// As atol reads `text`: white space, a sign, digits; none gives 0. Held to
// the range of long.
inline long leading_long(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && is_c_space(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  long value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    const int digit = text[at] - '0';
    if (!negative) {
      value = value > (LONG_MAX - digit) / 10 ? LONG_MAX : value * 10 + digit;
    } else {
      value = value < (LONG_MIN + digit) / 10 ? LONG_MIN : value * 10 - digit;
    }
  }
  return value;
}

// leading_long held to the range of int32_t.
inline int32_t leading_int(std::string_view text) {
  const long value = leading_long(text);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// As atof reads `text`, for the decimal forms: white space, a sign, digits
// with a point and an exponent; no number gives 0.0. Nothing for what this
// reader leaves alone: hexadecimal numbers, "inf" and "nan", and values
// beyond the range of double.
inline std::optional<double> leading_real(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && is_c_space(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  const std::string_view rest = text.substr(at);
  const auto starts = [&](std::string_view word) {
    if (rest.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
      if ((rest[i] | 0x20) != word[i]) return false;
    }
    return true;
  };
  if (starts("inf") || starts("nan") || starts("0x")) return std::nullopt;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) return 0.0;  // one sign only
  double value = 0.0;
  const auto [end, error] =
      std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
  if (error == std::errc::result_out_of_range) return std::nullopt;
  if (error != std::errc()) return 0.0;
  return negative ? -value : value;
}

}  // namespace plain
