// Fuzzes reading advertisements and categories: each object reads the input,
// then every field and list it holds is described. The oracle judges the
// description against the one that the text read plainly gives (the front
// end of plain_front_end.h, the rules of the advertisement's header):
//  - every field comes from its own keyword, without its surrounding quotes,
//    '_' read as a blank in the agent name, contact, e-mail, description,
//    sample query and lineage; a missing keyword leaves the field, and a
//    missing lineage is "agent"; interface is 1 for (yes) or (YES) only,
//    the grid flag is set by Grid, GRID or grid only;
//  - each category list holds one category for every token of its value
//    but "listof", read by one front end shared by the lists;
//  - a category of performative "category" takes its name, and a data type
//    for every token of its fields and attributes (unless headed by
//    "listof"), each holding the tokens of its own text; any other
//    performative names the category by the whole text.
// Reading twice gives what reading once gives. Known advertisements are
// checked on the first run.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Bannerwick/advertisement.h"
#include "Bannerwick/category.h"
#include "Bannerwick/datatype.h"
#include "oracle.h"
#include "plain_front_end.h"

namespace {

using plain_front_end::FrontEnd;
using plain_front_end::Text;

Text kept(const char* text) { return text != nullptr ? Text(text) : std::nullopt; }

// Everything an object holds, as one text: each value in brackets, "-" for
// a null one.
class Description {
 public:
  Description& operator<<(const char* text) {
    text_ += text != nullptr ? "[" + std::string(text) + "]" : "-";
    return *this;
  }
  Description& operator<<(const Text& text) { return *this << (text ? text->c_str() : nullptr); }
  Description& operator<<(int value) { return *this << std::to_string(value).c_str(); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

void describe_names(Description& out, CLList* list) {
  if (list == nullptr) {
    out << "no list";
    return;
  }
  for (CListElement* e = list->get_first_element(); e != nullptr; e = list->get_next_element()) {
    out << e->get_name();
  }
}

void describe_category(Description& out, CCategory& category) {
  out << category.get_name();
  category.to_string();
  for (CLList* list : {category.get_fields(), category.get_attributes()}) {
    if (list == nullptr) {
      out << "no list";
      continue;
    }
    out << "list";
    for (CListElement* e = list->get_first_element(); e != nullptr; e = list->get_next_element()) {
      out << "type";
      if (auto* data_type = dynamic_cast<CDataType*>(e)) {
        describe_names(out, data_type->get_tokens());
      }
    }
  }
}

void describe_url(Description& out, const CURL* url) {
  if (url == nullptr) {
    out << "no url";
    return;
  }
  out << url->get_proto() << url->get_subproto() << url->get_host() << url->get_port()
      << url->get_webpage() << url->get_cgi();
}

std::string describe(CGINAdvertisement& ad) {
  Description out;
  out << ad.to_string() << ad.get_name() << ad.get_ad_type() << ad.get_ontology()
      << ad.get_querylanguage() << ad.get_agentname() << ad.get_contactperson() << ad.get_email()
      << ad.get_agentdescription() << ad.get_samplequery() << ad.get_lineage()
      << ad.get_interface() << ad.get_grid();
  ad.generate_query();
  describe_url(out, ad.get_url());
  for (CLList* list :
       {ad.get_requiredfieldcategories(), ad.get_optionalfieldcategories(),
        ad.get_constraintfieldcategories(), ad.get_outputonlyfieldcategories(),
        ad.get_responseincludesfieldcategories(), ad.get_postconditions()}) {
    if (list == nullptr) {
      out << "no list";
      continue;
    }
    out << "list";
    for (CListElement* e = list->get_first_element(); e != nullptr; e = list->get_next_element()) {
      if (auto* category = dynamic_cast<CCategory*>(e)) describe_category(out, *category);
    }
  }
  return out.text();
}

std::string describe(CCategory& category) {
  Description out;
  describe_category(out, category);
  return out.text();
}

// The description of `Object` after reading `text` `rounds` times, and
// the result of the last read.
template <typename Object>
std::pair<std::string, int> read(const std::string& text, int rounds) {
  Object object;
  int result = 0;
  for (int round = 0; round < rounds; ++round) {
    std::string copy = text;
    result = object.from_string(copy.data());
  }
  return {describe(object), result};
}

// A value without its surrounding quotes: a last '"' goes, then a first.
std::string unquoted(std::string value) {
  if (!value.empty() && value.back() == '"') value.pop_back();
  if (!value.empty() && value.front() == '"') value.erase(0, 1);
  return value;
}

// Written with '_' for blanks.
std::string formatted(const std::string& value) {
  std::string out = unquoted(value);
  for (char& c : out) c = c == '_' ? ' ' : c;
  return out;
}

// The tokens of the current member of `parser`, as its token walk gives them.
std::vector<std::string> walked(const FrontEnd& parser) {
  std::vector<std::string> out;
  for (const plain_kqml::Token& token : parser.tokens()) out.push_back(token.entity);
  return out;
}

// What a fresh advertisement holds after reading `text` (a C text).
std::pair<std::string, int> advertisement_plainly(const std::string& text) {
  FrontEnd parser;
  Text name, ontology, language, agent, contact, email, description, sample;
  Text lineage = "agent";
  int interface = 0, grid = 0;
  std::string url = "[no url]";
  std::vector<std::string> lists(6, "[no list]");
  const int result = parser.parse(text);
  if (result == 1) {
    const auto value = [&](const char* keyword) { return parser.find_token(keyword); };
    const auto take = [&](Text& field, const char* keyword, bool underscores) {
      if (const Text v = value(keyword)) field = underscores ? formatted(*v) : unquoted(*v);
    };
    take(name, "name", false);
    take(ontology, "ontology", false);
    take(language, "queryLanguage", false);
    take(agent, "agentName", true);
    take(contact, "contactPerson", true);
    take(email, "email", true);
    take(description, "agentDescription", true);
    take(sample, "sampleQuery", true);
    if (const Text v = value("lineage")) lineage = formatted(*v);
    if (const Text v = value("interface")) {
      interface = unquoted(*v) == "(yes)" || unquoted(*v) == "(YES)" ? 1 : 0;
    }
    if (const Text v = value("PrimaryMatchmaker")) {
      const std::string label = unquoted(*v);
      grid = label == "Grid" || label == "GRID" || label == "grid" ? 1 : 0;
    }
    const char* category_keywords[] = {"requiredFieldCategories",  "optionalFieldCategories",
                                       "constraintFieldCategories", "outputonlyFieldCategories",
                                       "responseIncludesFieldCategories", "postConditions"};
    FrontEnd categories;  // one for all the lists
    for (size_t kind = 0; kind < 6; ++kind) {
      const Text v = value(category_keywords[kind]);
      if (!v) continue;
      lists[kind] = "[list]";
      if (categories.parse(unquoted(*v)) != 1) continue;
      for (const std::string& token : walked(categories)) {
        if (token != "listof") lists[kind] += "-[no list][no list]";
      }
    }
    if (const Text v = value("url")) {
      CURL parsed;
      parsed.parse_url(unquoted(*v).c_str());
      Description out;
      describe_url(out, &parsed);
      url = out.text();
    }
  }
  Description out;
  out << text << name << AD_TYPE_GIN << ontology << language << agent << contact << email
      << description << sample << lineage << interface << grid;
  std::string described = out.text() + url;
  for (const std::string& list : lists) described += list;
  return {described, result};
}

// The data types of a list text: one for every token but "listof", each
// holding the tokens of its own text unless the first is "cfield".
std::string data_types_plainly(const std::string& value) {
  std::string out = "[list]";
  FrontEnd list;
  if (list.parse(value) != 1) return out;
  const Text head = list.performative();
  if (!head || *head == "listof") return out;
  for (const std::string& token : walked(list)) {
    if (token == "listof") continue;
    out += "[type]";
    FrontEnd type;
    if (type.parse(token) != 1) continue;
    const std::vector<std::string> tokens = walked(type);
    if (tokens.empty() || tokens.front() == "cfield") continue;
    for (const std::string& t : tokens) out += "[" + t + "]";
  }
  return out;
}

// What a fresh category holds after reading `text` (a C text).
std::pair<std::string, int> category_plainly(const std::string& text) {
  const std::string fresh = "-[no list][no list]";
  FrontEnd parser;
  if (parser.parse(text) != 1) return {fresh, 0};
  const Text head = parser.performative();
  if (!head) return {fresh, 0};
  if (*head != "category") return {"[" + text + "][no list][no list]", 0};
  const Text name = parser.find_token("name");
  const Text fields = parser.find_token("fields");
  const Text attributes = parser.find_token("attributes");
  if (!name || !fields || !attributes) return {fresh, 0};
  return {"[" + *name + "]" + data_types_plainly(*fields) + data_types_plainly(*attributes), 1};
}

void check_known() {
  const struct {
    const char* text;
    const char* agent;
    const char* lineage;
    int interface;
  } known[] = {
      {"(advertise :agentName my_agent :interface (yes))", "my agent", "agent", 1},
      {"(advertise :agentName \"my_agent\" :lineage a_b_c :interface (Yes))", "my agent", "a b c",
       0},
      {"(advertise :interface (YES) :email x)", nullptr, "agent", 1},
  };
  for (const auto& k : known) {
    CGINAdvertisement ad;
    std::string copy = k.text;
    fuzz_check(ad.from_string(copy.data()) == 1, "a known advertisement is not read");
    fuzz_check(kept(ad.get_agentname()) == kept(k.agent),
               "a known advertisement's agent name is wrong");
    fuzz_check(std::string(ad.get_lineage()) == k.lineage,
               "a known advertisement's lineage is wrong");
    fuzz_check(ad.get_interface() == k.interface, "a known advertisement's interface is wrong");
  }
  CCategory other;
  std::string text = "(tell :name n)";
  fuzz_check(other.from_string(text.data()) == 0 && other.get_name() == text,
             "a category of another performative is not named by its text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool known_checked = (check_known(), true);
  (void)known_checked;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string c_text = text.c_str();
  const auto ad = read<CGINAdvertisement>(text, 1);
  fuzz_check(ad == advertisement_plainly(c_text),
             "the advertisement does not hold what its keywords say");
  fuzz_check(read<CGINAdvertisement>(text, 2).first == ad.first,
             "an advertisement read twice holds otherwise");
  const auto category = read<CCategory>(text, 1);
  fuzz_check(category == category_plainly(c_text), "the category does not hold what its text says");
  fuzz_check(read<CCategory>(text, 2).first == category.first,
             "a category read twice holds otherwise");
  return 0;
}
