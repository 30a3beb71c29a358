// The oracle of the two profile targets. What a profile reads from either
// form is judged against the forms read plainly (keyword_text.h):
//  - internal: "(" and one entry a parameter, "(kind :parameter (value
//    :name N :content C :type T) :visibility V :usage U)"; the profile is
//    read whole or not at all: an entry that is no group, or lacks a field,
//    or has a type other than 0, 1 or 2, leaves it without parameters;
//  - external: the groups public and private of the sections primary and
//    secondary, one text or list parameter a keyword that has a value;
// names and texts as the values stand for them (a string's text, else the
// value without its parentheses), numbers as atol reads them, lists from
// the names after "list;" (else "LIST;") split at commas. Known profiles
// and texts are checked once a process (check_known_forms). Besides, a
// profile written in either form reads back into a new profile holding the
// parameters that the form carries, in the order the form writes them, and
// that profile writes the same text again.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Sidewick/eperson.h"
#include "keyword_text.h"
#include "oracle.h"

namespace profile_oracle {

// A parameter as the forms carry it: integers as their decimal text when
// the form has no types.
struct Parameter {
  std::string name;
  int type;
  std::string value;
  bool listed;  // a list parameter that holds a list
  std::vector<std::string> items;
  int visibility;
  int usage;
  bool operator==(const Parameter&) const = default;
};

inline std::string text_of(const char* text) { return text != nullptr ? text : ""; }

inline Parameter view(CParameterBase* p, bool typed) {
  Parameter out{text_of(p->get_name()), p->get_type(), "", false, {}, p->get_visibility(),
                p->get_usage()};
  if (auto* i = dynamic_cast<CIntParameter*>(p)) {
    out.value = std::to_string(i->get_parameter());
    if (!typed) out.type = PARAMETER_CHAR;
  } else if (auto* c = dynamic_cast<CCharParameter*>(p)) {
    out.value = text_of(c->get_parameter());
  } else if (auto* l = dynamic_cast<CListParameter*>(p)) {
    out.listed = l->get_parameter() != nullptr;
    for (CListElement* e = out.listed ? l->get_parameter()->get_element(0) : nullptr; e != nullptr;
         e = e->get_next()) {
      out.items.push_back(text_of(e->get_name()));
    }
  }
  return out;
}

// Every parameter of `person`, in list order.
inline std::vector<Parameter> loaded(CEPerson& person) {
  std::vector<Parameter> out;
  for (CListElement* e = person.get_parameters()->get_element(0); e != nullptr; e = e->get_next()) {
    if (auto* p = dynamic_cast<CParameterBase*>(e)) out.push_back(view(p, true));
  }
  return out;
}

// --- The forms read plainly

// What a profile read from a text holds, as the form fixes it.
struct Reading {
  int result;
  std::vector<Parameter> parameters;
};

// A list parameter read from `content`: the names after its first "list;",
// else its first "LIST;"; no list without either.
inline Parameter list_parameter(const std::string& name, const std::string& content) {
  Parameter p{name, PARAMETER_LIST, "", false, {}, VISIBILITY_PUBLIC, USAGE_SECONDARY};
  size_t marker = content.find("list;");
  if (marker == std::string::npos) marker = content.find("LIST;");
  if (marker != std::string::npos) {
    p.listed = true;
    p.items = plain::pieces(content.substr(marker + 5), ',');
  }
  return p;
}

// The group value `value` read plainly; nothing for a value that is no
// group or no plain text.
inline std::optional<plain::KeywordText> group(const std::string* value) {
  if (value == nullptr || (*value)[0] != '(') return std::nullopt;
  return plain::KeywordText::read(*value);
}

// Whether the internal form `text` is laid out so that reading it a line
// at a time gives what reading it whole gives: no line end inside a string,
// which could close a line's entry early, and no entry over so many lines
// that it is not read.
inline bool read_whole_by_lines(const std::string& text) {
  bool in_string = false;
  int depth = 0;
  int lines = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (in_string) {
      if (text[i] == '\n') return false;
      if (text[i] == '\\') {
        if (++i < text.size() && text[i] == '\n') return false;
      } else if (text[i] == '"') {
        in_string = false;
      }
    } else if (text[i] == '"') {
      in_string = true;
    } else if (text[i] == '(') {
      ++depth;
    } else if (text[i] == ')' && --depth == 1) {
      lines = 0;
    } else if (text[i] == '\n' && depth > 1 && ++lines > 32) {
      return false;
    }
  }
  return true;
}

// The internal form read plainly; nothing where the plain reading has no
// answer.
inline std::optional<Reading> read_internal(const std::string& text) {
  // The entries are what lies inside the parentheses: words before them
  // are no entries.
  const size_t open = text.find_first_not_of(" \t\r\n");
  if (open == std::string::npos || text[open] != '(') return std::nullopt;
  const auto profile = plain::KeywordText::read(text);
  if (!profile || !read_whole_by_lines(text)) return std::nullopt;
  const Reading refused{0, {}};
  Reading reading{1, {}};
  for (const plain::Token& token : profile->tokens()) {
    if (token.value || token.entity[0] != '(') {
      if (token.entity[0] == '"') return std::nullopt;  // a string may hide an entry
      return refused;
    }
    const auto entry = plain::KeywordText::read(token.entity);
    if (!entry) return std::nullopt;
    const std::string* parameter = entry->find("parameter");
    const std::string* visibility = entry->find("visibility");
    const std::string* usage = entry->find("usage");
    if (parameter == nullptr || visibility == nullptr || usage == nullptr) return refused;
    if ((*parameter)[0] == '"') return std::nullopt;
    const auto fields = group(parameter);
    if (!fields) {
      if ((*parameter)[0] == '(') return std::nullopt;
      return refused;  // a word is no message
    }
    const std::string* name = fields->find("name");
    const std::string* content = fields->find("content");
    const std::string* type_text = fields->find("type");
    if (name == nullptr || content == nullptr || type_text == nullptr) return refused;
    const std::string name_text = plain::value_text(*name);
    const std::string content_text = plain::value_text(*content);
    const int type = plain::leading_int(plain::unwrapped(*type_text));
    Parameter p{name_text, type, "", false, {}, 0, 0};
    if (type == PARAMETER_INT) {
      p.value = std::to_string(plain::leading_int(content_text));
    } else if (type == PARAMETER_CHAR) {
      p.value = content_text;
    } else if (type == PARAMETER_LIST) {
      p = list_parameter(name_text, content_text);
    } else {
      return refused;
    }
    p.visibility = plain::leading_int(plain::unwrapped(*visibility));
    p.usage = plain::leading_int(plain::unwrapped(*usage));
    reading.parameters.push_back(p);
  }
  return reading;
}

// One group of the external form: a text or list parameter for every
// keyword with a value. False where the plain reading has no answer.
inline bool read_group(const std::string* value, int usage, int visibility, Reading* reading) {
  if (value == nullptr) return true;
  const auto entries = group(value);
  if (!entries) return (*value)[0] != '(' && (*value)[0] != '"';  // a word: passed over
  for (const plain::Token& token : entries->tokens()) {
    if (token.entity[0] != ':' || !token.value) continue;
    const std::string name = token.entity.substr(1);
    const std::string content = plain::value_text(*token.value);
    Parameter p = content.find("list;") != std::string::npos
                      ? list_parameter(name, content)
                      : Parameter{name, PARAMETER_CHAR, content, false, {}, 0, 0};
    p.usage = usage;
    p.visibility = visibility;
    reading->parameters.push_back(p);
  }
  return true;
}

// The external form read plainly; nothing where the plain reading has no
// answer.
inline std::optional<Reading> read_external(const std::string& text) {
  // The form may leave the parenthesis of "(tell" open.
  auto profile = plain::KeywordText::read(text);
  if (!profile && text.find('(') != std::string::npos) profile = plain::KeywordText::read(text + ")");
  if (!profile) return std::nullopt;
  Reading reading{1, {}};
  for (const auto& [keyword, usage] : {std::pair{"primary", USAGE_PRIMARY},
                                       std::pair{"secondary", USAGE_SECONDARY}}) {
    const std::string* section = profile->find(keyword);
    if (section == nullptr) continue;
    const auto parts = group(section);
    if (!parts) {
      if ((*section)[0] == '(' || (*section)[0] == '"') return std::nullopt;
      // A word read as an HTTP request is a section without groups; any
      // other word is no message, which ends the reading.
      if (plain::read_as_http_request(*section)) continue;
      reading.result = 0;
      return reading;
    }
    if (!read_group(parts->find("public"), usage, VISIBILITY_PUBLIC, &reading) ||
        !read_group(parts->find("private"), usage, VISIBILITY_PRIVATE, &reading)) {
      return std::nullopt;
    }
  }
  return reading;
}

// --- Round trips

// The parameters that the internal form of `person` carries, in list order.
inline std::vector<Parameter> internal_view(CEPerson& person) {
  std::vector<Parameter> out;
  CLList* list = person.get_parameters();
  for (CListElement* e = list->get_element(0); e != nullptr; e = e->get_next()) {
    auto* p = dynamic_cast<CParameterBase*>(e);
    std::string line(4096, '\0');
    if (p == nullptr) continue;
    // A line as long as the buffer may have been cut: try a larger one.
    for (;;) {
      const char* end = person.create_param_string(p, line.data(), line.size());
      if (end == nullptr) break;
      if (static_cast<size_t>(end - line.data()) + 1 < line.size()) {
        if (end != line.data()) out.push_back(view(p, true));
        break;
      }
      line.assign(line.size() * 2, '\0');
    }
  }
  return out;
}

// The parameters that the external form of `person` carries, group by group.
inline std::vector<Parameter> external_view(CEPerson& person) {
  std::vector<Parameter> out;
  const int groups[4][2] = {{USAGE_PRIMARY, VISIBILITY_PUBLIC},
                            {USAGE_PRIMARY, VISIBILITY_PRIVATE},
                            {USAGE_SECONDARY, VISIBILITY_PUBLIC},
                            {USAGE_SECONDARY, VISIBILITY_PRIVATE}};
  CLList* list = person.get_parameters();
  for (const auto& group : groups) {
    for (CListElement* e = list->get_element(0); e != nullptr; e = e->get_next()) {
      auto* p = dynamic_cast<CParameterBase*>(e);
      if (p == nullptr || p->get_usage() != group[0] || p->get_visibility() != group[1]) continue;
      if (person.create_param_string_external(p).is_set()) out.push_back(view(p, false));
    }
  }
  return out;
}

// Internal form: written, read back, written again.
inline void check_internal(CEPerson& person) {
  const HeapText written = person.create_string();
  if (!written.is_set()) return;  // nothing to write
  CEPerson back;
  FUZZ_CHECK(back.load_profile_string(written.get()) == 1);
  FUZZ_CHECK(internal_view(back) == internal_view(person));
  const HeapText again = back.create_string();
  FUZZ_CHECK(again.is_set() && std::string(again.get()) == written.get());
}

// External form: written, read back, written again.
inline void check_external(CEPerson& person) {
  const HeapText written = person.create_string_external();
  FUZZ_CHECK(written.is_set());
  CEPerson back;
  FUZZ_CHECK(back.create_agent_external(written.get()) == 1);
  FUZZ_CHECK(external_view(back) == external_view(person));
  const HeapText again = back.create_string_external();
  FUZZ_CHECK(again.is_set() && std::string(again.get()) == written.get());
}

// --- Known profiles and texts

inline void check_known_forms() {
  CEPerson person;
  auto* age = new CIntParameter("age");
  age->set_parameter(42);
  age->set_visibility(VISIBILITY_PRIVATE);
  age->set_usage(USAGE_PRIMARY);
  person.get_parameters()->add_element(age);
  HeapText text = person.create_string();
  FUZZ_CHECK(text.is_set() &&
             std::string(text.get()) ==
                 "(\n (int :parameter (value :name (age) :content (42) :type 0) :visibility 1 "
                 ":usage 0)\n)\n");

  person.reset_profile();
  auto* colour = new CCharParameter("colour");
  colour->set_parameter("blue");
  colour->set_usage(USAGE_PRIMARY);
  person.get_parameters()->add_element(colour);
  text = person.create_string_external();
  FUZZ_CHECK(text.is_set() && std::string(text.get()) ==
                                  " :profile (tell :primary  (pri :public (pub  :colour (blue)\n"
                                  " ) :private (priv  )) :secondary (sec :public (pub  ) :private "
                                  "(priv  )))");

  FUZZ_CHECK(person.create_id() == 1);
  const std::string id = text_of(person.get_id());
  person.create_id();
  FUZZ_CHECK(!id.empty() && id == text_of(person.get_id()));

  CListParameter list("l");
  list.set_parameter("x;a,b");
  FUZZ_CHECK(list.get_parameter() == nullptr);
  list.set_parameter("LIST;a,b");
  FUZZ_CHECK(view(&list, true).items == (std::vector<std::string>{"a", "b"}));

  FUZZ_CHECK(person.load_profile_string(
                 "(\n (int :parameter (value :name (n) :content (-7) :type 0) :visibility 0 "
                 ":usage 1)\n (char :parameter (value :name \"eye colour\" :content ( grey ) "
                 ":type 1) :visibility 1 :usage 0)\n (list :parameter (value :name (k) :content "
                 "(list;a,,b,) :type 2) :visibility 1 :usage 1)\n)\n") == 1);
  FUZZ_CHECK(loaded(person) ==
             (std::vector<Parameter>{{"n", 0, "-7", false, {}, 0, 1},
                                     {"eye colour", 1, " grey ", false, {}, 1, 0},
                                     {"k", 2, "", true, {"a", "", "b"}, 1, 1}}));
  FUZZ_CHECK(person.create_agent_external(
                 "(tell :primary (pri :private (priv :pin (1234))) :secondary (sec :public (pub "
                 ":pets (list;cat) :motto \"a (b\")))") == 1);
  FUZZ_CHECK(loaded(person) ==
             (std::vector<Parameter>{{"pin", 1, "1234", false, {}, 1, 0},
                                     {"pets", 2, "", true, {"cat"}, 0, 1},
                                     {"motto", 1, "a (b", false, {}, 0, 1}}));
}

// What `person` read from `text` with the result `result`, against the
// plain reading of the form.
inline void judge(const std::optional<Reading>& reading, int result, CEPerson& person) {
  if (!reading) return;
  FUZZ_CHECK(result == reading->result);
  FUZZ_CHECK(loaded(person) == reading->parameters);
}

}  // namespace profile_oracle
