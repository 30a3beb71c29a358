// Fuzzes reading space arcs: the input is read into an arc whose fields all
// differ from a new arc's, and written. Judged:
//  - known arcs give their known texts and known texts their fields (a
//    table, checked once a process);
//  - an input that is a plain keyword text (keyword_text.h) is read when it
//    holds all six keywords and its label is one the arc takes, and then
//    gives each field from its own keyword: the label without its
//    parentheses, a flag 1 for TRUE or true alone, the arc type and the
//    location type by their exact texts (an unknown arc type virtual, an
//    unknown location type as it was); otherwise the arc stays as it was;
//  - the written text reads back into a fresh arc with every field the
//    same, and that arc writes the same text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Sidewick/spacearc.h"
#include "keyword_text.h"
#include "oracle.h"

namespace {

struct Arc {
  std::string label;
  int arctype, locationtype, human_traversable, permanent, active;
  bool operator==(const Arc&) const = default;
};

Arc fields_of(const CSpaceArc& a) {
  return {a.get_label(),           a.get_arctype(), a.get_locationtype(),
          a.get_human_traversable(), a.get_permanent(), a.get_active()};
}

// An arc unlike a new one in every field.
void fill(CSpaceArc* arc) {
  arc->set_label("before");
  arc->set_arctype(ARCTYPE_PIPE);
  arc->set_locationtype(LOCATIONTYPE_TOLEFT);
  arc->set_human_traversable(1);
  arc->set_permanent(0);
  arc->set_active(0);
}

const char* const kArcTypes[] = {"virtual", "door", "duct", "window", "pipe", "wire"};
const char* const kLocationTypes[] = {"unknown", "inside", "above",  "below", "infront",
                                      "behind",  "toleft", "toright", "on"};

// The code of `text` in `texts`, or `otherwise`.
template <size_t N>
int code_of(const char* const (&texts)[N], const std::string& text, int otherwise) {
  for (size_t i = 0; i < N; ++i) {
    if (text == texts[i]) return static_cast<int>(i);
  }
  return otherwise;
}

int flag_of(const std::string& text) { return text == "TRUE" || text == "true" ? 1 : 0; }

// The arc read from a plain text against the plain reading of that text.
void judge(const plain::KeywordText& text, int read, const CSpaceArc& arc) {
  CSpaceArc untouched;
  fill(&untouched);
  const Arc before = fields_of(untouched);
  const std::string* label = text.find("label");
  const std::string* arctype = text.find("arctype");
  const std::string* human = text.find("human_traversable");
  const std::string* permanent = text.find("permanent");
  const std::string* location = text.find("location_type");
  const std::string* active = text.find("active");
  if (label == nullptr || arctype == nullptr || human == nullptr || permanent == nullptr ||
      location == nullptr || active == nullptr) {
    FUZZ_CHECK(read == 0 && fields_of(arc) == before);
    return;
  }
  // A label with a quote may hide parentheses that do not pair up, which the
  // arc refuses; one without any is taken.
  const std::string label_text = plain::unwrapped(*label);
  if (label_text.find('"') != std::string::npos && read == 0) {
    FUZZ_CHECK(fields_of(arc) == before);
    return;
  }
  FUZZ_CHECK(read == 1);
  const Arc expected{label_text,
                     code_of(kArcTypes, *arctype, ARCTYPE_VIRTUAL),
                     code_of(kLocationTypes, *location, before.locationtype),
                     flag_of(*human),
                     flag_of(*permanent),
                     flag_of(*active)};
  FUZZ_CHECK(fields_of(arc) == expected);
}

std::string read_into(CSpaceArc* arc, std::string text, int* result) {
  *result = arc->from_string(text.data());
  return arc->to_string();
}

// Texts and fields known from the form.
void check_known_forms() {
  CSpaceArc arc;
  FUZZ_CHECK(std::string(arc.to_string()) ==
             "(arc :label (unassigned) :arctype virtual :human_traversable FALSE :permanent FALSE "
             ":location_type unknown :active TRUE)");
  arc.set_human_traversable(2);
  arc.set_permanent(1);
  arc.set_active(-1);
  arc.set_arctype(9);
  arc.set_locationtype(-1);
  FUZZ_CHECK(std::string(arc.to_string()) ==
             "(arc :label (unassigned) :arctype virtual :human_traversable FALSE :permanent TRUE "
             ":location_type unknown :active FALSE)");

  int read = 0;
  fill(&arc);
  read_into(&arc,
            "(arc :label (hall door) :arctype Door :human_traversable True :permanent true "
            ":location_type infront :active TRUE)",
            &read);
  FUZZ_CHECK(read == 1 && fields_of(arc) == (Arc{"hall door", ARCTYPE_VIRTUAL,
                                                 LOCATIONTYPE_INFRONT, 0, 1, 1}));
  read_into(&arc,
            "(arc :label x :arctype wire :human_traversable TRUE :permanent 1 :location_type "
            "Above :active false)",
            &read);
  FUZZ_CHECK(read == 1 &&
             fields_of(arc) == (Arc{"x", ARCTYPE_WIRE, LOCATIONTYPE_INFRONT, 1, 0, 0}));
  const Arc kept = fields_of(arc);
  read_into(&arc,
            "(arc :label (y) :arctype duct :human_traversable TRUE :permanent TRUE "
            ":location_type on)",
            &read);
  FUZZ_CHECK(read == 0 && fields_of(arc) == kept);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool known = (check_known_forms(), true);
  (void)known;
  const std::string text(reinterpret_cast<const char*>(data), size);
  CSpaceArc arc;
  fill(&arc);
  int read = 0;
  const std::string written = read_into(&arc, text, &read);
  if (const auto plain_text = plain::KeywordText::read(text)) judge(*plain_text, read, arc);

  CSpaceArc back;
  int read_back = 0;
  FUZZ_CHECK(read_into(&back, written, &read_back) == written);
  FUZZ_CHECK(read_back == 1 && fields_of(back) == fields_of(arc));
  return 0;
}
