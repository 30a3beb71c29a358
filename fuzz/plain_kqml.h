// KQML read plainly, a byte at a time, apart from the KQML parser (which
// scans blocks of bytes), for the targets that judge what the parser and
// the readers built on it take from a text:
//  - Reader: KQML's own syntax, strict: a message is '(' and ')' around
//    items parted by whitespace, with only whitespace around it;
//  - entities(): what the parser makes of any text, as its header says;
//  - tokens(): the entities paired by the keyword rule;
//  - find(): what find_token answers.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plain_kqml {

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The items of a message in KQML's syntax: an item is a word, a string
// ("...", a backslash taking the next character in) or a group (balanced
// parentheses, its strings closed).
class Reader {
 public:
  // The message's items, as written; nothing when `text` is no such message.
  static std::optional<std::vector<std::string>> message(std::string_view text) {
    Reader r{text};
    r.skip_spaces();
    if (!r.more() || r.s_[r.at_] != '(') return std::nullopt;
    ++r.at_;
    std::vector<std::string> items;
    for (;;) {
      r.skip_spaces();
      if (!r.more()) return std::nullopt;
      if (r.s_[r.at_] == ')') break;
      const size_t start = r.at_;
      if (!r.item()) return std::nullopt;
      items.emplace_back(text.substr(start, r.at_ - start));
      if (r.more() && !is_space(r.s_[r.at_]) && r.s_[r.at_] != ')') return std::nullopt;
    }
    ++r.at_;
    r.skip_spaces();
    if (r.more()) return std::nullopt;
    return items;
  }

 private:
  explicit Reader(std::string_view s) : s_(s) {}

  bool more() const { return at_ < s_.size(); }
  void skip_spaces() {
    while (more() && is_space(s_[at_])) ++at_;
  }
  bool item() {
    if (s_[at_] == '"') return string();
    if (s_[at_] == '(') return group();
    return word();
  }
  bool word() {
    const size_t start = at_;
    while (more() && !is_space(s_[at_]) && s_[at_] != '(' && s_[at_] != ')' && s_[at_] != '"' &&
           s_[at_] != '\x04') {
      ++at_;
    }
    return at_ > start;
  }
  bool string() {
    for (++at_; more(); ++at_) {
      if (s_[at_] == '\\') {
        ++at_;
        if (!more()) return false;
      } else if (s_[at_] == '"') {
        ++at_;
        return true;
      }
    }
    return false;
  }
  bool group() {
    size_t depth = 0;
    while (more()) {
      const char c = s_[at_];
      if (c == '"') {
        if (!string()) return false;
        continue;
      }
      ++at_;
      if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        return true;
      }
    }
    return false;
  }

  std::string_view s_;
  size_t at_ = 0;
};

// The parse of any text: white space read as blanks; the first '(' group
// (strings passed over; a string that never ends hides nothing) turned into
// blanks; then entities: strings (stored closed), groups (the character
// after one skipped), and words ended by a blank or 0x04. Nothing when the
// parse fails.
inline std::optional<std::vector<std::string>> entities(std::string s) {
  constexpr size_t npos = std::string::npos;
  const size_t n = s.size();
  const auto string_end = [&](size_t open) {
    for (size_t i = open + 1; i < n; ++i) {
      if (s[i] == '\\') {
        ++i;
      } else if (s[i] == '"') {
        return i;
      }
    }
    return npos;
  };
  const auto group_end = [&](size_t open) {
    size_t depth = 0;
    bool strings = true;
    for (size_t i = open; i < n; ++i) {
      if (s[i] == '"' && strings) {
        const size_t end = string_end(i);
        if (end == npos) {
          strings = false;
        } else {
          i = end;
        }
      } else if (s[i] == '(') {
        ++depth;
      } else if (s[i] == ')' && --depth == 0) {
        return i;
      }
    }
    return npos;
  };
  for (char& c : s) c = is_space(c) ? ' ' : c;
  const size_t open = s.find('(');
  if (open == npos) return std::nullopt;
  const size_t close = group_end(open);
  if (close == npos) return std::nullopt;
  s[open] = s[close] = ' ';
  std::vector<std::string> out;
  for (size_t i = 0; i < n;) {
    if (s[i] == ' ') {
      ++i;
    } else if (s[i] == '"') {
      const size_t end = string_end(i);
      out.push_back(end == npos ? s.substr(i) + '"' : s.substr(i, end + 1 - i));
      i = end == npos ? n : end + 1;
    } else if (s[i] == '(') {
      const size_t end = group_end(i);
      out.push_back(s.substr(i, end == npos ? npos : end + 1 - i));
      i = end == npos ? n : end + 2;
    } else {
      size_t end = i;
      while (end < n && s[end] != ' ' && s[end] != '\x04') ++end;
      out.push_back(s.substr(i, end - i));
      i = end + 1;
    }
  }
  if (out.empty()) return std::nullopt;
  return out;
}

inline bool is_keyword(const std::string& entity) { return !entity.empty() && entity[0] == ':'; }

// A token: an entity, and the entity after it when the first is a keyword
// and the second is not.
struct Token {
  std::string entity;
  std::optional<std::string> value;
  bool operator==(const Token&) const = default;
};

inline std::vector<Token> tokens(const std::vector<std::string>& entities) {
  std::vector<Token> out;
  for (size_t i = 0; i < entities.size(); ++i) {
    if (is_keyword(entities[i]) && i + 1 < entities.size() && !is_keyword(entities[i + 1])) {
      out.push_back({entities[i], entities[i + 1]});
      ++i;
    } else {
      out.push_back({entities[i], std::nullopt});
    }
  }
  return out;
}

inline std::string ascii_upper(std::string text) {
  for (char& c : text) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return text;
}

// The token that find_token(name) stops at: the first whose entity, from
// its second character on, is the name or the name in upper case.
inline const Token* find_token(const std::vector<Token>& tokens, const std::string& name) {
  const std::string upper = ascii_upper(name);
  for (const Token& token : tokens) {
    if (token.entity.size() < 2) continue;
    const std::string key = token.entity.substr(1);
    if (key == name || key == upper) return &token;
  }
  return nullptr;
}

// What find_token(name) answers: the value of that token; nothing when
// there is no such token or it has no value.
inline std::optional<std::string> find(const std::vector<Token>& tokens, const std::string& name) {
  const Token* token = find_token(tokens, name);
  return token != nullptr ? token->value : std::nullopt;
}

// What find_performative answers: the first token that is no keyword.
inline std::optional<std::string> performative(const std::vector<Token>& tokens) {
  for (const Token& token : tokens) {
    if (!is_keyword(token.entity)) return token.entity;
  }
  return std::nullopt;
}

}  // namespace plain_kqml
