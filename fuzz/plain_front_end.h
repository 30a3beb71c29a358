// The message-parser front end CParser written plainly, over the plain HTTP
// and KQML readers, for the targets that judge it and the readers built on
// it (advertisements, dates):
//  - a fresh front end tries HTTP first: a text that names a method is an
//    HTTP request; otherwise KQML is tried, and once it read a text it
//    stays current for good, HTTP never tried again;
//  - queries go to the current member: the KQML parse's tokens, or, for
//    HTTP, nothing but the fixed sender and reply-with;
//  - a name-space path "(a:b:c)" is walked name by name: a name not in the
//    message is passed over, the value of every other one but the last is
//    parsed as the next message, and the last value found is the result.
// KQML's parse of an empty text fails and keeps the parse it had.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plain_http.h"
#include "plain_kqml.h"

namespace plain_front_end {

using Text = std::optional<std::string>;

// The names of a path as CNameSpace reads them: the text (up to its first
// NUL) is cut at its last ')', taken from after its first '(', and split at
// every ':'; a piece before a ':' counts even when empty, the last one only
// when not.
inline std::vector<std::string> path_names(std::string path) {
  path = path.substr(0, path.find('\0'));
  const size_t close = path.rfind(')');
  if (close != std::string::npos) path.resize(close);
  const size_t open = path.find('(');
  if (open != std::string::npos) path = path.substr(open + 1);
  std::vector<std::string> names;
  std::string piece;
  for (const char c : path) {
    if (c == ':') {
      names.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) names.push_back(piece);
  return names;
}

class FrontEnd {
 public:
  bool kqml_current() const { return kqml_current_; }

  // `text` is a C text (read up to its first NUL).
  int parse(std::string text) {
    text = text.substr(0, text.find('\0'));
    if (!kqml_current_ && plain_http::read(text).method != 0) {
      parsed_ = true;
      return 1;
    }
    parsed_ = parse_kqml(text);
    if (parsed_) kqml_current_ = true;
    return parsed_ ? 1 : 0;
  }

  // What the current member answers.
  const std::vector<plain_kqml::Token>& tokens() const {
    static const std::vector<plain_kqml::Token> none;
    return kqml_current_ ? tokens_ : none;
  }
  Text find_token(const std::string& name) const { return plain_kqml::find(tokens(), name); }
  Text performative() const { return plain_kqml::performative(tokens()); }
  Text sender() const { return kqml_current_ ? find_token("sender") : "HTTPCLIENT"; }
  Text reply_with() const { return kqml_current_ ? find_token("reply-with") : "HTTPREPLY"; }

  // find_namespace(path, text) and find_namespace(path).
  Text find_namespace(const std::string& path, const std::string& text) {
    if (parse(text) != 1) return std::nullopt;
    return walk(path_names(path));
  }
  Text find_namespace(const std::string& path) {
    if (!parsed_) return std::nullopt;
    return walk(path_names(path));
  }

 private:
  bool parse_kqml(const std::string& text) {
    if (text.empty()) return false;  // the parse it had stays
    const auto entities = plain_kqml::entities(text);
    tokens_ = entities ? plain_kqml::tokens(*entities) : std::vector<plain_kqml::Token>{};
    return entities.has_value();
  }

  Text walk(const std::vector<std::string>& names) {
    Text result;
    for (size_t i = 0; i < names.size(); ++i) {
      const Text value = find_token(names[i]);
      if (!value) continue;
      result = value;
      if (i + 1 < names.size() && parse(*value) != 1) return std::nullopt;
    }
    return result;
  }

  bool kqml_current_ = false;
  bool parsed_ = false;
  std::vector<plain_kqml::Token> tokens_;
};

}  // namespace plain_front_end
