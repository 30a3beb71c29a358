// Fuzzes reading rule files: the input is the rule text of a keyword-rule
// engine and the word-rule text of a word-rule engine, read from memory;
// each engine then answers a few sentences and the input itself. An input
// that names an include file ("include::fuzz.txt") finds itself there too:
// only such inputs are written to a file, in a framework home made once.
// The engines write their state files into the working directory (run.sh
// runs the fuzzer in a scratch directory).
//
// Judged: every answer -- the query, the rule picked and its template, the
// word rule that fires -- against a second engine below, written plainly
// from the rule language (lines, directives opening their line and cutting
// it, concepts from include files, scores of 2 a word or concept present,
// the first best sentence, the last rule that refers to a sentence of that
// score, the longest word of a concept filling its placeholder); and known
// rule files against their known answers (a table, checked once a process).
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Sidewick/nlp.h"
#include "Toolwick/filebuffer.h"
#include "keyword_text.h"
#include "oracle.h"
#include "scratch_folder.h"

namespace {

// A framework home of its own, with the folder of the include files.
class ScratchHome {
 public:
  ScratchHome() {
    std::filesystem::create_directories(folder_.file("system/nlp"));
    setenv("VERANTA", folder_.path().c_str(), 1);
  }
  void write_include(const std::string& bytes) const {
    std::ofstream(folder_.file("system/nlp/fuzz.txt"), std::ios::binary | std::ios::trunc) << bytes;
  }

 private:
  ScratchFolder folder_{"nlp-fuzz-"};
};

const char* const kSentences[] = {"Where is the interceptor?", "show the radars near the gate",
                                  "(\"What is the price?\")", "", "a b c"};

using Text = std::optional<std::string>;

std::string upper(std::string text) {
  for (char& c : text) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return text;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool enclosed(const std::string& name, char open, char close) {
  return name.size() >= 2 && name.front() == open && name.back() == close;
}

std::string inside(const std::string& name) { return name.substr(1, name.size() - 2); }

// The lines of a text as a loaded file gives them: CR LF pairs read as LF,
// the text ends at a NUL, a line at LF or CR; a text ending in a line end
// has a last empty line.
std::vector<std::string> lines_of(const std::string& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  text = text.c_str();
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t end; (end = text.find_first_of("\r\n", from)) != std::string::npos; from = end + 1) {
    lines.push_back(text.substr(from, end - from));
  }
  lines.push_back(text.substr(from));
  return lines;
}

// The keyword-rule engine, written plainly.
class PlainEngine {
 public:
  void read_rules(const std::string& bytes) {
    const char* const directives[] = {"include::",   "INCLUDE::",  "concept::", "CONCEPT::",
                                      "sentence::",  "SENTENCE::", "rule::",    "RULE::"};
    for (std::string line : lines_of(bytes)) {
      if (contains(line, "# ")) continue;
      for (int d = 0; d < 8; ++d) {
        // A handler cuts the line at the colon after the name: later
        // directives are looked for in what is left.
        const std::string left = line.c_str();
        const std::string directive = directives[d];
        if (!contains(left, directive)) continue;
        const std::string argument = left.substr(directive.size());
        if (d < 2) {
          include(argument);
          continue;
        }
        const size_t colon = argument.find(':');
        if (colon == std::string::npos) continue;
        line[directive.size() + colon] = '\0';
        const std::string name = argument.substr(0, colon);
        const std::string rest = argument.substr(colon + 1);
        if (d < 4) add_concept(name, rest);
        if (d == 4 || d == 5) add_sentence(name, rest);
        if (d >= 6) add_rule(name, rest);
      }
    }
  }

  // The query for `input`; the rule picked and its template stay for
  // target() and query_template().
  Text parse(const std::string& input) {
    for (Sentence& s : sentences_) s.weight = 0;
    const std::string text = prepared(input);
    if (text.find_first_not_of(' ') == std::string::npos) return std::nullopt;
    for (Sentence& s : sentences_) {
      for (const Element& e : s.elements) {
        const bool present = e.concept_at < 0 ? contains(text, e.name) : any_word_in(e.concept_at, text);
        if (present) s.weight += 2;
      }
    }
    best_weight_ = 0;
    int best = -1;
    for (size_t i = 0; i < sentences_.size(); ++i) {
      if (sentences_[i].weight > best_weight_) {
        best_weight_ = sentences_[i].weight;
        best = static_cast<int>(i);
      }
    }
    target_ = -1;
    for (size_t r = 0; r < rules_.size(); ++r) {
      for (const Element& e : rules_[r].elements) {
        if (e.sentence >= 0 && sentences_[e.sentence].weight == best_weight_) {
          target_ = static_cast<int>(r);
        }
      }
    }
    if (best_weight_ <= 0 || target_ < 0) return std::nullopt;
    return fill(rules_[target_].query_template, text, sentences_[best]);
  }

  Text target() const { return target_ >= 0 ? Text(rules_[target_].name) : std::nullopt; }
  Text query_template() const {
    return target_ >= 0 ? rules_[target_].query_template : std::nullopt;
  }

  // What the engine makes of an input before scoring it: the text inside
  // its outer parentheses and quotes, punctuation but '/', '=' and '|' as
  // blanks, in upper case.
  static std::string prepared(std::string text) {
    const size_t close = text.rfind(')');
    if (close != std::string::npos) text.resize(close);
    const size_t open = text.find('(');
    if (open != std::string::npos) text.erase(0, open + 1);
    if (!text.empty() && text.back() == '"') text.pop_back();
    if (!text.empty() && text.front() == '"') text.erase(0, 1);
    for (char& c : text) {
      const bool kept = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                        (c >= 'a' && c <= 'z') || c == '/' || c == '=' || c == '|';
      if (!kept && c > ' ' && c < 0x7F) c = ' ';
    }
    return upper(text);
  }

 private:
  struct Concept {
    std::string name;
    std::vector<std::string> words;
  };
  // A literal word, or a reference to a concept (of a sentence) or to a
  // sentence (of a rule).
  struct Element {
    std::string name;
    int concept_at = -1;
    int sentence = -1;
  };
  struct Sentence {
    std::string name;
    std::vector<Element> elements;
    int weight = 0;
  };
  struct Rule {
    std::string name;
    std::vector<Element> elements;
    Text query_template;
  };

  void include(const std::string& name) {
    const char* home = getenv("VERANTA");
    const std::string path = std::string(home != nullptr ? home : "") + "/system/nlp/" + name;
    std::error_code error;
    if (home == nullptr || !std::filesystem::is_regular_file(path, error)) return;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int current = -1;
    for (const std::string& line : lines_of(bytes)) {
      const size_t define = line.find("#define::");
      if (define != std::string::npos) {
        current = -1;
        const std::string rest = line.substr(define);
        if (rest.size() <= 18) continue;  // no name after "#define::concept::"
        concepts_.push_back({upper(rest.substr(18)), {}});
        current = static_cast<int>(concepts_.size()) - 1;
        continue;
      }
      const size_t first = line.find("::");
      const size_t second = first != std::string::npos ? line.find("::", first + 2) : first;
      if (second != std::string::npos && current >= 0) {
        concepts_[current].words.push_back(upper(line.substr(second + 2)));
      }
    }
  }

  void add_concept(const std::string& name, const std::string& words) {
    Concept c{upper(name), {}};
    for (const std::string& word : plain::pieces(words, ',')) c.words.push_back(upper(word));
    concepts_.push_back(c);
  }

  void add_sentence(const std::string& name, const std::string& elements) {
    Sentence s{upper(name), {}, 0};
    for (const std::string& piece : plain::pieces(elements, '+')) {
      Element e{upper(piece)};
      if (enclosed(e.name, '<', '>')) e.concept_at = find(concepts_, inside(e.name));
      s.elements.push_back(e);
    }
    sentences_.push_back(s);
  }

  void add_rule(const std::string& name, const std::string& elements) {
    Rule r{name, {}, std::nullopt};
    for (const std::string& piece : plain::pieces(elements, ',')) {
      if (enclosed(piece, '[', ']')) {
        r.query_template = template_of(inside(piece));
        continue;
      }
      Element e{piece};
      if (enclosed(piece, '<', '>')) e.sentence = find(sentences_, upper(inside(piece)));
      r.elements.push_back(e);
    }
    rules_.push_back(r);
  }

  // The first of `list` named `name`, or -1.
  template <typename Named>
  static int find(const std::vector<Named>& list, const std::string& name) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].name == name) return static_cast<int>(i);
    }
    return -1;
  }

  // The names between '<' and the next '>' in upper case.
  static std::string template_of(std::string text) {
    for (size_t open = text.find('<'); open != std::string::npos;) {
      const size_t close = text.find('>', open + 1);
      if (close == std::string::npos) break;
      for (size_t i = open + 1; i < close; ++i) text[i] = upper(std::string(1, text[i]))[0];
      open = text.find('<', close + 1);
    }
    return text;
  }

  bool any_word_in(int concept_at, const std::string& text) const {
    for (const std::string& word : concepts_[concept_at].words) {
      if (contains(text, word)) return true;
    }
    return false;
  }

  // The template with each placeholder of a concept that `sentence` refers
  // to replaced, at its first place, by the longest of its words in `text`.
  Text fill(const Text& query_template, const std::string& text, const Sentence& sentence) const {
    if (!query_template) return std::nullopt;
    std::string query = *query_template;
    const std::string& scan = *query_template;
    for (size_t open = scan.find('<'); open != std::string::npos; open = scan.find('<', open)) {
      const size_t close = scan.find('>', open + 1);
      if (close == std::string::npos) break;
      const std::string name = upper(scan.substr(open + 1, close - open - 1));
      open = close + 1;
      int concept_at = -1;
      for (const Element& e : sentence.elements) {
        if (e.concept_at >= 0 && concepts_[e.concept_at].name == name) {
          concept_at = e.concept_at;
          break;
        }
      }
      if (concept_at < 0) continue;
      const std::string* longest = nullptr;
      for (const std::string& word : concepts_[concept_at].words) {
        if (contains(text, word) && (longest == nullptr || word.size() > longest->size())) {
          longest = &word;
        }
      }
      const std::string placeholder = "<" + name + ">";
      const size_t at = query.find(placeholder);
      if (longest != nullptr && at != std::string::npos) query.replace(at, placeholder.size(), *longest);
    }
    return query;
  }

  std::vector<Concept> concepts_;
  std::vector<Sentence> sentences_;
  std::vector<Rule> rules_;
  int best_weight_ = 0;
  int target_ = -1;
};

// The word-rule engine, written plainly: the name of the first rule whose
// words all occur in the text.
class PlainWordRules {
 public:
  void read_rules(const std::string& bytes) {
    for (const std::string& line : lines_of(bytes)) {
      const size_t equals = line.find('=');
      if (equals == std::string::npos) continue;
      Rule r{line.substr(equals + 1), {}};
      for (const std::string& word : plain::pieces(line.substr(0, equals), '+')) {
        r.words.push_back(upper(word));
      }
      rules_.push_back(r);
    }
  }
  Text parse(const std::string& text) const {
    for (const Rule& r : rules_) {
      bool fires = true;
      for (const std::string& word : r.words) fires = fires && contains(text, word);
      if (fires) return r.name;
    }
    return std::nullopt;
  }

 private:
  struct Rule {
    std::string name;
    std::vector<std::string> words;
  };
  std::vector<Rule> rules_;
};

Text text_of(const char* text) { return text != nullptr ? Text(text) : std::nullopt; }
Text text_of(const HeapText& text) { return text_of(text.get()); }

// Both engines on one rule text and the inputs, against the plain ones.
void judge(const std::string& rule_text, const std::vector<std::string>& inputs) {
  CFileBuffer rules;
  CNLP nlp;
  PlainEngine expected;
  rules.load_text(rule_text.data(), rule_text.size());
  nlp.read_rules(rules);
  expected.read_rules(rule_text);
  for (const std::string& input : inputs) {
    FUZZ_CHECK(text_of(nlp.parse_data(input.c_str())) == expected.parse(input));
    FUZZ_CHECK(text_of(nlp.get_target()) == expected.target());
    FUZZ_CHECK(text_of(nlp.get_query_template()) == expected.query_template());
  }

  CNLPBase words;
  PlainWordRules expected_words;
  rules.load_text(rule_text.data(), rule_text.size());
  words.read_word_rules(rules);
  expected_words.read_rules(rule_text);
  for (const std::string& input : inputs) {
    FUZZ_CHECK(text_of(words.parse_data(input.c_str())) == expected_words.parse(input));
  }
}

// Rule files and inputs with known answers.
void check_known_answers() {
  CNLP prepare;
  std::string input = "Where's the car?";
  FUZZ_CHECK(std::string(prepare.pre_parse_data(input.data())) == "WHERE S THE CAR ");
  input = "(\"a/b=c|d, e-f\")";
  FUZZ_CHECK(std::string(prepare.pre_parse_data(input.data())) == "A/B=C|D  E F");

  const std::string rules =
      "concept::ANIMAL:cat,catalog,dog\n"
      "concept::EMPTY:x,,y\n"
      "# concept::HIDDEN:where\n"
      "sentence::FIND:where+<ANIMAL>\n"
      "sentence::LIST:show+<ANIMAL>\n"
      "sentence::ANY:<EMPTY>\n"
      "rule::locate:<FIND>,[find <animal> or <Animal>]\n"
      "RULE::Listing:[list <ANIMAL>],<LIST>\r\n"
      "rule::fallback:<ANY>,[anything]\n"
      "concept::PAIR:ab,cd\n"
      "sentence::P:pair+<PAIR>\n"
      "rule::pair:<P>,[<PAIR>]\n";
  CFileBuffer file;
  file.load_text(rules.data(), rules.size());
  CNLP nlp;
  nlp.read_rules(file);
  const struct {
    const char* input;
    Text query, target;
  } answers[] = {
      // The longest word present fills each placeholder of the concept;
      // the concept word CAT also lies inside CATALOG.
      {"Where is the catalog?", "find CATALOG or CATALOG", "locate"},
      // FIND and LIST score 4 alike: FIND, the first, fills the query of
      // Listing, the last rule that refers to a sentence of that score.
      {"show where the dog is", "list DOG", "Listing"},
      // Only the empty word, present everywhere: ANY alone scores.
      {"nothing here", "anything", "fallback"},
      // Of two words as long, the one listed first.
      {"pair: cd, ab", "AB", "pair"},
  };
  for (const auto& a : answers) {
    FUZZ_CHECK(text_of(nlp.parse_data(a.input)) == a.query);
    FUZZ_CHECK(text_of(nlp.get_target()) == a.target);
  }

  const std::string word_rules = "RED+CAR+FAST=fast-red-car\nCAR=car\n";
  file.load_text(word_rules.data(), word_rules.size());
  CNLPBase words;
  words.read_word_rules(file);
  FUZZ_CHECK(text_of(words.parse_data("A FAST CAR, RED")) == Text("fast-red-car"));
  FUZZ_CHECK(text_of(words.parse_data("A RED CAR")) == Text("car"));
  FUZZ_CHECK(!words.parse_data("a red car").is_set());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchHome home;
  static const bool known = (check_known_answers(), true);
  (void)known;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find("include::") != std::string::npos || text.find("INCLUDE::") != std::string::npos) {
    home.write_include(text);
  }
  std::vector<std::string> inputs(std::begin(kSentences), std::end(kSentences));
  inputs.push_back(text.c_str());
  judge(text, inputs);
  return 0;
}
