// Loads the input as an XML text and walks what comes out: every node's name,
// value and attributes, the element lists, and a deep copy that must have the
// same shape. A text that does not load must fail with code 103 only.
//
// The oracle judges the document against the text read plainly, below, a
// byte at a time, from the markup the pull parser's header gives: the same
// texts fail, and the others give the same elements, attributes (in order)
// and texts, white space kept, entities decoded (the five predefined ones
// in any case, character references to bytes 1 to 255, anything else left
// as it is). A table of known documents is checked on the first run.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MarkDOM/domdocument.h"
#include "MarkDOM/domexception.h"
#include "oracle.h"

namespace {

// A document as one text, in document order: "E" and the name for an
// element, "A" with name and value for each of its attributes, its
// children, then ")"; "T" and the value for a text. Each name and value
// is written with its length first, so that no text can pass for a mark.
class Shape {
 public:
  void element(std::string_view name) { text_ += "E" + piece(name); }
  void attribute(std::string_view name, std::string_view value) {
    text_ += "A" + piece(name) + piece(value);
  }
  void text(std::string_view value) { text_ += "T" + piece(value); }
  void end() { text_ += ")"; }
  const std::string& str() const { return text_; }

 private:
  static std::string piece(std::string_view s) {
    return std::to_string(s.size()) + ":" + std::string(s);
  }
  std::string text_;
};

bool is_white(char c) { return c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == ' '; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_char(char c) {
  return is_letter(c) || is_digit(c) || c == '-' || c == '_' || c == '.' || c == ':';
}
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `run` with its entities decoded.
std::string decoded(std::string_view run) {
  static constexpr struct {
    std::string_view text;
    char byte;
  } kNamed[] = {{"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&amp;", '&'}};
  std::string out;
  size_t i = 0;
  while (i < run.size()) {
    if (run[i] != '&') {
      out += run[i++];
      continue;
    }
    const std::string_view rest = run.substr(i);
    size_t length = 0;
    char byte = 0;
    for (const auto& named : kNamed) {
      if (rest.size() < named.text.size()) continue;
      bool same = true;
      for (size_t k = 0; k < named.text.size(); ++k) same = same && lower(rest[k]) == named.text[k];
      if (same) {
        length = named.text.size();
        byte = named.byte;
        break;
      }
    }
    if (length == 0 && rest.starts_with("&#")) {
      const bool hex = rest.starts_with("&#x");
      size_t k = hex ? 3 : 2;
      uint64_t value = 0;
      for (; k < rest.size() && (hex ? is_hex(rest[k]) : is_digit(rest[k])); ++k) {
        const char c = rest[k];
        const unsigned digit = is_digit(c) ? unsigned(c - '0') : unsigned(lower(c) - 'a' + 10);
        value = std::min<uint64_t>(value * (hex ? 16 : 10) + digit, 1000);
      }
      if (k > (hex ? 3u : 2u) && k < rest.size() && rest[k] == ';' && value >= 1 && value <= 255) {
        length = k + 1;
        byte = static_cast<char>(value);
      }
    }
    if (length == 0) {
      out += '&';
      ++i;
    } else {
      out += byte;
      i += length;
    }
  }
  return out;
}

// The shape of the document that `text` (a C text) is; nothing when the
// text is not well formed.
std::optional<std::string> read_plainly(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  if (text.empty()) return std::nullopt;
  Shape shape;
  std::vector<std::string> open;  // the elements begun and not ended
  size_t at = 0;
  const auto peek = [&](size_t i) { return i < text.size() ? text[i] : '\0'; };
  const auto name = [&]() -> std::optional<std::string> {
    if (!is_letter(peek(at))) return std::nullopt;
    const size_t from = at;
    while (is_name_char(peek(at))) ++at;
    return std::string(text.substr(from, at - from));
  };
  const auto skip_white = [&] {
    while (is_white(peek(at))) ++at;
  };
  while (at < text.size()) {
    if (text[at] != '<') {
      const size_t end = std::min(text.find('<', at), text.size());
      shape.text(decoded(text.substr(at, end - at)));
      at = end;
      continue;
    }
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("<!--") || rest.starts_with("<?")) {
      const std::string_view close = rest[1] == '!' ? "-->" : "?>";
      const size_t found = text.find(close, at + (rest[1] == '!' ? 4 : 2));
      if (found == std::string_view::npos) return std::nullopt;
      at = found + close.size();
      continue;
    }
    if (rest.starts_with("<!")) {
      size_t depth = 0;
      for (at += 2;; ++at) {
        if (at >= text.size()) return std::nullopt;
        if (text[at] == '[') {
          ++depth;
        } else if (text[at] == ']' && depth > 0) {
          --depth;
        } else if (text[at] == '>' && depth == 0) {
          break;
        }
      }
      ++at;
      continue;
    }
    if (rest.starts_with("</")) {
      at += 2;
      const auto closed = name();
      skip_white();
      if (!closed || peek(at) != '>' || open.empty() || open.back() != *closed) return std::nullopt;
      ++at;
      open.pop_back();
      shape.end();
      continue;
    }
    ++at;
    const auto element = name();
    if (!element) return std::nullopt;
    shape.element(*element);
    open.push_back(*element);
    for (;;) {  // inside the start tag
      skip_white();
      if (peek(at) == '>') {
        ++at;
        break;
      }
      if (peek(at) == '/' && peek(at + 1) == '>') {
        at += 2;
        open.pop_back();
        shape.end();
        break;
      }
      const auto attribute = name();
      skip_white();
      if (!attribute || peek(at) != '=') return std::nullopt;
      ++at;
      skip_white();
      const char quote = peek(at);
      if (quote == '"' || quote == '\'') {
        const size_t end = text.find(quote, at + 1);
        if (end == std::string_view::npos) return std::nullopt;
        shape.attribute(*attribute, decoded(text.substr(at + 1, end - at - 1)));
        at = end + 1;
      } else {
        const size_t from = at;
        while ((is_name_char(peek(at)) || peek(at) == '/') &&
               !(peek(at) == '/' && peek(at + 1) == '>')) {
          ++at;
        }
        if (at == from) return std::nullopt;
        shape.attribute(*attribute, text.substr(from, at - from));
      }
    }
  }
  for (size_t i = 0; i < open.size(); ++i) shape.end();  // left open, as they are
  return shape.str();
}

// The shape of a loaded document, walked in document order without recursion.
std::string shape_of(const DOMNode& document) {
  Shape shape;
  DOMNode x = document.getFirstChild();
  while (!x.isNull()) {
    if (x.getNodeType() == TEXT_NODE) {
      fuzz_check(x.getNodeName() == "#text", "a text node is not named #text");
      shape.text(x.getNodeValue().value_or("(unset)"));
    } else {
      fuzz_check(x.getNodeType() == ELEMENT_NODE, "a node is neither element nor text");
      fuzz_check(!x.getNodeValue(), "an element has a value");
      shape.element(x.getNodeName().value_or("(unset)"));
      const DOMNamedNodeMap attributes = x.getAttributes();
      for (int a = 0; a < attributes.getLength(); ++a) {
        shape.attribute(attributes.item(a).getNodeName().value_or("(unset)"),
                        attributes.item(a).getNodeValue().value_or("(unset)"));
      }
      if (!x.getFirstChild().isNull()) {
        x = x.getFirstChild();
        continue;
      }
      shape.end();
    }
    // Up past the elements that end here.
    while (x.getNextSibling().isNull()) {
      x = x.getParentNode();
      if (x == document) return shape.str();
      shape.end();
    }
    x = x.getNextSibling();
  }
  return shape.str();
}

// Walks `a` and `b` side by side in document order, without recursion, and
// checks that they have the same shape; returns the number of nodes.
size_t walk_alike(const DOMNode& a, const DOMNode& b) {
  size_t count = 0;
  DOMNode x = a;
  DOMNode y = b;
  while (!x.isNull()) {
    fuzz_check(!y.isNull(), "the copy has fewer nodes");
    ++count;
    fuzz_check(x.getNodeType() == y.getNodeType() && x.getNodeName() == y.getNodeName() &&
                   x.getNodeValue() == y.getNodeValue(),
               "a node of the copy differs");
    const DOMNamedNodeMap ax = x.getAttributes();
    const DOMNamedNodeMap ay = y.getAttributes();
    fuzz_check(ax.getLength() == ay.getLength(), "an element of the copy has other attributes");
    for (int i = 0; i < ax.getLength(); ++i) {
      fuzz_check(ax.item(i).getNodeValue() == ay.item(i).getNodeValue(),
                 "an attribute of the copy differs");
      const std::optional<std::string> name = ax.item(i).getNodeName();
      fuzz_check(ax.findNamedItem(name->c_str()) <= i, "an attribute is not found by its name");
    }
    if (!x.getFirstChild().isNull()) {
      fuzz_check(x.getFirstChild().getParentNode() == x, "a child's parent is another node");
      x = x.getFirstChild();
      y = y.getFirstChild();
      continue;
    }
    fuzz_check(y.getFirstChild().isNull(), "the copy has more nodes");
    while (!(x == a) && x.getNextSibling().isNull()) {
      fuzz_check(y.getNextSibling().isNull(), "the copy has more nodes");
      x = x.getParentNode();
      y = y.getParentNode();
    }
    if (x == a) break;
    x = x.getNextSibling();
    y = y.getNextSibling();
  }
  return count;
}

// The shape of the document loaded from `text`; nothing when it fails to
// load (with code 103, and only that).
std::optional<std::string> load(const std::string& text) {
  try {
    const DOMDocument doc = DOMDocument::load(text.c_str(), false);
    const DOMNode copy = doc.cloneNode(true);
    const size_t nodes = walk_alike(doc, copy);
    const DOMNodeList elements = doc.getElementsByTagName("*");
    fuzz_check(static_cast<size_t>(elements.getLength()) < nodes,
               "more elements than nodes are listed");
    if (elements.getLength() > 0) {
      const std::optional<std::string> root = elements.item(0).getNodeName();
      fuzz_check(doc.getElementsByTagName(root->c_str()).item(0) == elements.item(0),
                 "the first element is not the first of its name");
    }
    return shape_of(doc);
  } catch (const DOMException& e) {
    fuzz_check(e.getCode() == DOM_PARSE_ERR, "a text fails to load with a code other than 103");
    return std::nullopt;
  }
}

// Documents and the shapes they load to, as the markup gives them.
void check_known() {
  Shape entities;
  entities.element("a");
  entities.text("& < > \" ' &&amp &#; &#0; &#256; &#X41; AAA");
  entities.end();
  Shape white;
  white.element("p");
  white.attribute("x", " 1 ");
  white.attribute("y", "v/w");
  white.text(" \t two  words \n");
  white.end();
  white.text(" ");
  Shape nested;
  nested.element("r");
  nested.element("s");
  nested.end();
  nested.element("t");
  nested.text("x");
  nested.end();
  nested.end();
  const struct {
    const char* text;
    std::optional<std::string> shape;
  } known[] = {
      {"<a>&amp; &LT; &gT; &quot; &Apos; &&amp &#; &#0; &#256; &#X41; &#65;&#x41;&#x0041;</a>",
       entities.str()},
      {"<p x=' 1 ' y=v/w> \t two  words \n</p> ", white.str()},
      {"<?xml version='1.0'?><!DOCTYPE r [<!ELEMENT r ANY>]><!-- c --><r><s/><t>x</t></r>",
       nested.str()},
      {"<a></b>", std::nullopt},
      {"<a x='1></a>", std::nullopt},
      {"</a>", std::nullopt},
      {"<a x></a>", std::nullopt},
      {"<1a/>", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& k : known) {
    fuzz_check(load(k.text) == k.shape, "a known document loads otherwise");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool known_checked = (check_known(), true);
  (void)known_checked;
  // A C text: the input ends at its first NUL byte.
  const std::string text(reinterpret_cast<const char*>(data), size);
  fuzz_check(load(text) == read_plainly(text), "the document is not the text read plainly");
  return 0;
}
