// Fuzzes reading appointments: the input is read into a meeting whose
// fields and attendees are set already, read once more (attendees add up)
// and written with a start read from the input too. Judged:
//  - a known appointment gives its known fields, and a known meeting its
//    text (a table, checked once a process);
//  - an input that is a plain keyword text (keyword_text.h), or one once
//    put in parentheses, is read when its command is "appointment" and no
//    value holds a quote that could pair with one in a later value; then
//    each text comes from its own keyword (a string's text, else the value
//    without its parentheses, white space kept), the duration is atol of
//    its value, the required and then the optional attendees split at
//    commas follow those there before, and a field without its keyword
//    stays; otherwise the meeting stays as it was;
//  - the written text reads back into a new meeting with the same fields
//    and attendees, and that meeting writes the same text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Sidewick/meeting.h"
#include "keyword_text.h"
#include "oracle.h"

namespace {

struct Fields {
  std::string profile, subject, body, location;
  int duration;
  std::vector<std::string> attendees;
  bool operator==(const Fields&) const = default;
};

std::string text_of(const char* text) { return text != nullptr ? text : ""; }

Fields fields_of(CMeeting& meeting) {
  Fields f{text_of(meeting.get_profile()), text_of(meeting.get_subject()),
           text_of(meeting.get_body()), text_of(meeting.get_location()), meeting.get_duration(),
           {}};
  for (CListElement* e = meeting.get_element(0); e != nullptr; e = e->get_next()) {
    f.attendees.push_back(text_of(e->get_name()));
  }
  return f;
}

// A meeting with every field set, each to its own text.
const Fields kBefore{"profile before", "subject before", "body before", "location before", 77,
                     {"early"}};
void fill(CMeeting* meeting) {
  meeting->set_profile(kBefore.profile.c_str());
  meeting->set_subject(kBefore.subject.c_str());
  meeting->set_body(kBefore.body.c_str());
  meeting->set_location(kBefore.location.c_str());
  meeting->set_duration(kBefore.duration);
  meeting->add_element(new CParticipant(kBefore.attendees[0].c_str()));
}

// The meeting read from a text against the plain reading of that text;
// nothing for a text that no plain reading covers.
void judge(const std::string& text, int read, CMeeting& meeting) {
  const size_t start = text.find_first_not_of(" \t\r\n");
  const bool enclosed = start != std::string::npos && text[start] == '(';
  const auto plain_text = plain::KeywordText::read(enclosed ? text : "(" + text + ")");
  if (!plain_text) return;
  const std::string* command = plain_text->find("command");
  if (command == nullptr || *command != "appointment") {
    FUZZ_CHECK(read == 0 && fields_of(meeting) == kBefore);
    return;
  }
  const char* const keywords[] = {"profile", "subject",           "body",
                                  "location", "duration",          "requiredAttendees",
                                  "optionalAttendees"};
  for (const char* keyword : keywords) {
    const std::string* value = plain_text->find(keyword);
    // Quotes in a group may pair up with those of a later value.
    if (value != nullptr && (*value)[0] == '(' && value->find('"') != std::string::npos) return;
  }
  FUZZ_CHECK(read == 1);
  Fields expected = kBefore;
  const struct {
    const char* keyword;
    std::string Fields::*field;
  } texts[] = {{"profile", &Fields::profile},
               {"subject", &Fields::subject},
               {"body", &Fields::body},
               {"location", &Fields::location}};
  for (const auto& t : texts) {
    if (const std::string* value = plain_text->find(t.keyword)) {
      expected.*t.field = plain::value_text(*value);
    }
  }
  if (const std::string* value = plain_text->find("duration")) {
    expected.duration = plain::leading_int(plain::unwrapped(*value));
  }
  for (const char* keyword : {"requiredAttendees", "optionalAttendees"}) {
    if (const std::string* value = plain_text->find(keyword)) {
      for (const std::string& name : plain::pieces(plain::value_text(*value), ',')) {
        expected.attendees.push_back(name);
      }
    }
  }
  FUZZ_CHECK(fields_of(meeting) == expected);
}

// A start of fixed fields, then those the input holds.
CKelTime* start_from(const std::string& text) {
  auto* time = new CKelTime;
  time->set_day(1);
  time->set_month(2);
  time->set_year(2003);
  time->set_hour(4);
  time->set_minute(5);
  time->set_second(6);
  std::string copy = text;
  time->from_string(copy.data());
  return time;
}

CKelTime* copy_of(const CKelTime& time) {
  auto* copy = new CKelTime;
  copy->set_day(time.get_day());
  copy->set_month(time.get_month());
  copy->set_year(time.get_year());
  copy->set_hour(time.get_hour());
  copy->set_minute(time.get_minute());
  copy->set_second(time.get_second());
  return copy;
}

int read_into(CMeeting* meeting, std::string text) { return meeting->from_string(text.data()); }

// Texts and fields known from the form.
void check_known_forms() {
  CMeeting meeting;
  FUZZ_CHECK(meeting.get_duration() == 1 && meeting.get_time() == nullptr);
  FUZZ_CHECK(read_into(&meeting,
                       "(tell :command appointment :subject (Review) :duration (30) :body "
                       "\"a \\\"b\\\" ( c\" :requiredAttendees (alpha,beta) :optionalAttendees "
                       "(gamma))") == 1);
  FUZZ_CHECK(fields_of(meeting) ==
             (Fields{"", "Review", "a \"b\" ( c", "", 30, {"alpha", "beta", "gamma"}}));
  FUZZ_CHECK(read_into(&meeting, "tell :command appointment :location ( Room  4 ) :duration 2x") ==
             1);
  FUZZ_CHECK(meeting.get_location() == std::string(" Room  4 ") && meeting.get_duration() == 2);
  FUZZ_CHECK(read_into(&meeting, "(tell :command cancel :subject (Other))") == 0);
  FUZZ_CHECK(meeting.get_subject() == std::string("Review"));

  CMeeting written;
  written.set_profile("weekly");
  written.set_subject("Plans");
  written.set_duration(45);
  written.add_element(new CParticipant("ann"));
  written.add_element(new CParticipant("bo"));
  CKelTime* time = new CKelTime;
  time->set_day(3);
  time->set_month(4);
  time->set_year(2030);
  time->set_hour(9);
  time->set_minute(30);
  time->set_second(0);
  written.set_time(time);
  FUZZ_CHECK(text_of(written.to_string()) ==
             "tell :command appointment :profile (weekly) :start (3-4-2030-9-30-0) :duration "
             "(45) :subject (Plans) :body () :location () :requiredAttendees (ann,bo) "
             ":optionalAttendees ()");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool known = (check_known_forms(), true);
  (void)known;
  const std::string text(reinterpret_cast<const char*>(data), size);
  CMeeting meeting;
  fill(&meeting);
  judge(text, read_into(&meeting, text), meeting);
  read_into(&meeting, text);
  meeting.set_time(start_from(text));
  const std::string written = meeting.to_string();

  // The start is not read back: the new meeting is given the same one.
  CMeeting back;
  back.set_time(copy_of(*meeting.get_time()));
  FUZZ_CHECK(read_into(&back, written) == 1);
  FUZZ_CHECK(fields_of(back) == fields_of(meeting));
  FUZZ_CHECK(back.to_string() == written);
  return 0;
}
