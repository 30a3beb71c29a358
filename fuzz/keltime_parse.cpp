// Fuzzes reading a date: the input as a keyword text and as the inside of a
// date's keyword form, over fixed fields; then the getters and both written
// forms. The oracle judges the reading against the text read plainly (the
// front end of plain_front_end.h, numbers as plain_number.h reads them):
//  - each field whose keyword (day, month, year, hour, minute, second) the
//    text holds takes that keyword's number, never another's; the others
//    keep their values; the calendar time becomes 0 and the result is 1;
//  - a text without any of the six changes nothing and gives 0;
// both written forms are the fields in the format's order, and the keyword
// form reads back to the same fields. A known date is checked on the first
// run.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Relaywick/keltime.h"
#include "oracle.h"
#include "plain_front_end.h"
#include "plain_number.h"

namespace {

struct Fields {
  int32_t day, month, year, hour, minute, second;
  long unix_time;
  bool operator==(const Fields&) const = default;
};

Fields fields_of(const CKelTime& time) {
  return {time.get_day(),    time.get_month(),  time.get_year(),     time.get_hour(),
          time.get_minute(), time.get_second(), time.get_unix_time()};
}

// A time of fixed fields, so that a run does not hang on the clock.
constexpr Fields kFixed = {1, 2, 2003, 4, 5, 6, 7};

void set(CKelTime& time, const Fields& f) {
  time.set_day(f.day);
  time.set_month(f.month);
  time.set_year(f.year);
  time.set_hour(f.hour);
  time.set_minute(f.minute);
  time.set_second(f.second);
  time.set_unix_time(f.unix_time);
}

// What reading `text` makes of `before`, and the result.
std::pair<Fields, int> read_plainly(const std::string& text, Fields before) {
  plain_front_end::FrontEnd parser;
  parser.parse(text);
  const struct {
    const char* keyword;
    int32_t Fields::*field;
  } keywords[] = {{"day", &Fields::day},       {"month", &Fields::month},
                  {"year", &Fields::year},     {"hour", &Fields::hour},
                  {"minute", &Fields::minute}, {"second", &Fields::second}};
  bool any = false;
  for (const auto& k : keywords) {
    if (const auto value = parser.find_token(k.keyword)) {
      before.*k.field = plain_number::decimal(*value);
      any = true;
    }
  }
  if (!any) return {before, 0};
  before.unix_time = 0;
  return {before, 1};
}

std::string written(const Fields& f) {
  const auto n = [](int32_t v) { return std::to_string(v); };
  return ":date (tell :day " + n(f.day) + " :month " + n(f.month) + " :year " + n(f.year) +
         " :hour " + n(f.hour) + " :minute " + n(f.minute) + " :second " + n(f.second) + ")";
}

std::string compact(const Fields& f) {
  const auto n = [](int32_t v) { return std::to_string(v); };
  return n(f.day) + "-" + n(f.month) + "-" + n(f.year) + "-" + n(f.hour) + "-" + n(f.minute) +
         "-" + n(f.second);
}

// Reads `text` into `time` and judges the result; the written forms too.
void check_read(CKelTime& time, const std::string& text) {
  const auto [expected, result] = read_plainly(text, fields_of(time));
  std::string copy = text;
  fuzz_check(time.from_string(copy.data()) == result, "the result is not whether a keyword came");
  fuzz_check(fields_of(time) == expected, "a field is not its own keyword's number");
  fuzz_check(std::string(time.to_string()) == written(expected),
             "the keyword form is not the fields in order");
  fuzz_check(std::string(time.create_string().get()) == compact(expected),
             "the compact form is not the fields in order");
}

void check_known() {
  CKelTime time;
  set(time, {8, 12, 2026, 9, 5, 3, 1796634303});
  fuzz_check(std::string(time.to_string()) ==
                 ":date (tell :day 8 :month 12 :year 2026 :hour 9 :minute 5 :second 3)",
             "the known date's keyword form is wrong");
  fuzz_check(std::string(time.create_string().get()) == "8-12-2026-9-5-3",
             "the known date's compact form is wrong");
  std::string text = "(tell :second 75 :minute -1 :hour 23x :year 1999)";
  fuzz_check(time.from_string(text.data()) == 1, "a known text is not read");
  fuzz_check(fields_of(time) == Fields{8, 12, 1999, 23, -1, 75, 0}, "a known text reads otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool known_checked = (check_known(), true);
  (void)known_checked;
  const std::string text(reinterpret_cast<const char*>(data), size);
  CKelTime time;
  set(time, kFixed);
  check_read(time, text);
  check_read(time, ":date (tell " + std::string(text.c_str()) + ")");

  // The keyword form reads back to the same fields.
  CKelTime back;
  set(back, kFixed);
  back.set_day(time.get_day() == 1 ? 2 : 1);  // so that reading must set it
  std::string copy = time.to_string();
  fuzz_check(back.from_string(copy.data()) == 1, "the keyword form is not read");
  Fields expected = fields_of(time);
  expected.unix_time = 0;
  fuzz_check(fields_of(back) == expected, "the keyword form reads back to other fields");
  return 0;
}
