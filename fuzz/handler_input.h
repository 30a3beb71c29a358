// What the fuzz targets that feed message handlers make of their input: the
// input read a byte at a time, and KQML messages written from the choices
// those bytes make, so that a target knows every field it wrote and judges
// the handler by what the field means.
//
// A message is its performative and keyword/value pairs in parentheses,
// parted by a blank, a tab, a line end or a long run of blanks; keywords in
// lower or upper case (a field is found by either); values as given: a
// word, a "string" or a (list).
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace handlerinput {

// The input, a byte at a time; 0 once it is used up.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Style {
  std::string space = " ";
  bool upper = false;  // keywords in upper case
};

// The style that `choice` picks; its long run of blanks is `long_run` long.
inline Style style_of(uint8_t choice, size_t long_run) {
  static const char* const kSpaces[] = {" ", "\t", "\r\n ", nullptr};
  const char* space = kSpaces[choice % 4];
  return Style{space != nullptr ? space : std::string(long_run, ' '), (choice & 4) != 0};
}

inline std::string message(const std::string& performative, const Fields& fields,
                           const Style& style) {
  std::string text = "(" + performative;
  for (const auto& [key, value] : fields) {
    std::string keyword = key;
    if (style.upper) {
      std::transform(keyword.begin(), keyword.end(), keyword.begin(),
                     [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    }
    text += style.space + ":" + keyword + style.space + value;
  }
  return text + ")";
}

// The fields given, each whose value is not null, the first two swapped
// when `swapped`.
inline Fields fields_of(std::initializer_list<std::pair<const char*, const char*>> given,
                        bool swapped) {
  Fields fields;
  for (const auto& [key, value] : given) {
    if (value != nullptr) fields.emplace_back(key, value);
  }
  if (swapped && fields.size() >= 2) std::swap(fields[0], fields[1]);
  return fields;
}

// How a message carries its content, of the input's choice: a message (two
// choices of four), none, or a word that is no message.
enum class Content { kMessage, kNone, kWord };

inline Content content_of(uint8_t choice) {
  switch (choice % 4) {
    case 1:
      return Content::kNone;
    case 2:
      return Content::kWord;
    default:
      return Content::kMessage;
  }
}

// A "tell" from `sender` to `receiver` in `ontology` (null ones left out),
// its header keywords in lower case, whose content is `message`, `word` or
// none, as `content` says.
inline std::string tell(const char* sender, const char* receiver, const char* ontology,
                        Content content, const std::string& message_text, const char* word,
                        const Style& style) {
  Fields header =
      fields_of({{"sender", sender}, {"receiver", receiver}, {"ontology", ontology}}, false);
  if (content == Content::kWord) header.emplace_back("content", word);
  if (content == Content::kMessage) header.emplace_back("content", message_text);
  return message("tell", header, {style.space, false});
}

}  // namespace handlerinput
