// Fuzzes reading positions: the input is read as the text of a GPS fix and
// of a Cartesian point, each into a record whose fields all differ, then
// every getter and written form is taken. Judged:
//  - known texts give their known fields, and known fields their texts
//    (a table, checked once a process);
//  - an input that is a plain keyword text (keyword_text.h) gives each
//    field from its own keyword -- numbers as atof and atol read them, a
//    float beyond its range an infinity, the speed also from the head of
//    the fix's own form -- and leaves a field alone when its keyword is
//    missing;
//  - each written text reads back into a fresh record that writes the same
//    text (for the point: the same coordinates).
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "Sidewick/cartesian.h"
#include "Sidewick/kellatlong.h"
#include "keyword_text.h"
#include "oracle.h"

namespace {

// The fix's fields as its text carries them, with their accessors.
struct FloatField {
  const char* keyword;
  float (CKelLatLong::*get)() const;
  void (CKelLatLong::*set)(float);
};
const FloatField kFloats[] = {
    {"speed", &CKelLatLong::get_speed, &CKelLatLong::set_speed},
    {"bearing", &CKelLatLong::get_bearing, &CKelLatLong::set_bearing},
    {"altitude", &CKelLatLong::get_altitude, &CKelLatLong::set_altitude},
    {"x_velocity", &CKelLatLong::get_x_velocity, &CKelLatLong::set_x_velocity},
    {"y_velocity", &CKelLatLong::get_y_velocity, &CKelLatLong::set_y_velocity},
    {"z_velocity", &CKelLatLong::get_z_velocity, &CKelLatLong::set_z_velocity},
    {"x_linear", &CKelLatLong::get_x_linear, &CKelLatLong::set_x_linear},
    {"y_linear", &CKelLatLong::get_y_linear, &CKelLatLong::set_y_linear},
    {"z_linear", &CKelLatLong::get_z_linear, &CKelLatLong::set_z_linear},
    {"latminutes", &CKelLatLong::get_latmin, &CKelLatLong::set_latmin},
    {"longminutes", &CKelLatLong::get_longmin, &CKelLatLong::set_longmin},
    {"psi", &CKelLatLong::get_psi, &CKelLatLong::set_psi},
    {"theta", &CKelLatLong::get_theta, &CKelLatLong::set_theta},
    {"phi", &CKelLatLong::get_phi, &CKelLatLong::set_phi},
};
struct IntField {
  const char* keyword;
  int (CKelLatLong::*get)() const;
  void (CKelLatLong::*set)(int);
};
const IntField kInts[] = {{"latdegrees", &CKelLatLong::get_latdegr, &CKelLatLong::set_latdegr},
                          {"longdegrees", &CKelLatLong::get_longdegr, &CKelLatLong::set_longdegr}};

constexpr long kTimeBefore = 424242;
const char* const kNameBefore = "before";

// A fix whose every field differs from the others and from 0.
void fill(CKelLatLong* fix) {
  float value = 1.5f;
  for (const FloatField& f : kFloats) (fix->*f.set)(value += 1.0f);
  int degrees = 70;
  for (const IntField& f : kInts) (fix->*f.set)(++degrees);
  fix->set_time(kTimeBefore);
  fix->set_name(kNameBefore);
}

// A float field as atof reads its value, beyond the range of float an
// infinity of its sign; nothing where the plain reading has no answer.
std::optional<float> float_of(const std::string& value) {
  const std::optional<double> read = plain::leading_real(plain::unwrapped(value));
  if (!read) return std::nullopt;
  if (*read > FLT_MAX) return INFINITY;
  if (*read < -FLT_MAX) return -INFINITY;
  return static_cast<float>(*read);
}

// The fix read from a plain text against the plain reading of that text.
void judge_fix(const plain::KeywordText& text, CKelLatLong& fix) {
  CKelLatLong before;
  fill(&before);
  for (const FloatField& f : kFloats) {
    std::optional<float> expected = (before.*f.get)();
    if (const std::string* value = text.find(f.keyword)) expected = float_of(*value);
    // The fix's own form writes the speed at its head: "(speed (12.5) :time ...".
    const auto& tokens = text.tokens();
    if (std::strcmp(f.keyword, "speed") == 0 && tokens.size() > 1 && tokens[0].entity == "speed" &&
        tokens[1].entity[0] != ':') {
      expected = float_of(tokens[1].entity);
    }
    if (expected) FUZZ_CHECK((fix.*f.get)() == *expected);
  }
  for (const IntField& f : kInts) {
    const std::string* value = text.find(f.keyword);
    FUZZ_CHECK((fix.*f.get)() ==
               (value != nullptr ? plain::leading_int(plain::unwrapped(*value)) : (before.*f.get)()));
  }
  const std::string* time = text.find("time");
  FUZZ_CHECK(fix.get_time() == (time != nullptr ? plain::leading_long(plain::unwrapped(*time))
                                                 : kTimeBefore));
  const std::string* gpsid = text.find("gpsid");
  FUZZ_CHECK(std::string(fix.get_name()) ==
             (gpsid != nullptr ? plain::unwrapped(*gpsid) : std::string(kNameBefore)));
}

constexpr int kBefore[3] = {-101, 202, -303};

// The point read from a plain text against the plain reading of that text.
void judge_point(const plain::KeywordText& text, const CCartesian& point) {
  const int read[3] = {point.get_x(), point.get_y(), point.get_z()};
  const char* const keywords[3] = {"x", "y", "z"};
  for (int i = 0; i < 3; ++i) {
    const std::string* value = text.find(keywords[i]);
    FUZZ_CHECK(read[i] == (value != nullptr ? plain::leading_int(plain::unwrapped(*value)) : kBefore[i]));
  }
}

std::string text_of(const char* text) { return text != nullptr ? text : ""; }

// Texts and fields known from the forms.
void check_known_forms() {
  CCartesian point;
  std::string text = "(cartesian :x (1) :y (-2) :z (30)";
  FUZZ_CHECK(point.from_string(text.data()) == 1);
  FUZZ_CHECK(point.get_x() == 1 && point.get_y() == -2 && point.get_z() == 30);
  FUZZ_CHECK(text_of(point.to_string()) == "(cartesian :x (1) :y (-2) :z (30)");
  text = "(cartesian :z 7)";
  FUZZ_CHECK(point.from_string(text.data()) == 1);
  FUZZ_CHECK(point.get_x() == 1 && point.get_y() == -2 && point.get_z() == 7);

  CKelLatLong fix;
  FUZZ_CHECK(text_of(fix.to_string()) ==
             "(speed (0.000000) :time (0) :bearing (0.000000) :altitude (0.000000) :x_velocity "
             "(0.000000) :y_velocity (0.000000) :z_velocity (0.000000) :x_linear (0.000000) "
             ":y_linear (0.000000) :z_linear (0.000000) :longdegrees (0) :longminutes (0.000000) "
             ":latdegrees (0) :latminutes (0.000000) :psi (0.000000) :theta (0.000000) :phi "
             "(0.000000))");
  FUZZ_CHECK(text_of(fix.get_name()) == "WIN32GPSDDATA");
  text = "(fix :altitude (120.5))";
  FUZZ_CHECK(fix.from_string(text.data()) == 1);
  FUZZ_CHECK(fix.get_altitude() == 120.5f && fix.get_speed() == 0.0f && fix.get_time() == 0);
  text = "(speed (12.5) :time (7) :latdegrees (-40) :longminutes 57.25 :gpsid (GPS-7))";
  FUZZ_CHECK(fix.from_string(text.data()) == 1);
  FUZZ_CHECK(fix.get_speed() == 12.5f && fix.get_time() == 7 && fix.get_latdegr() == -40 &&
             fix.get_longmin() == 57.25f && text_of(fix.get_name()) == "GPS-7");

  CKelLatLong degrees;
  degrees.set_latdegr(40);
  degrees.set_latmin(26.5f);
  degrees.set_latsign('N');
  degrees.set_longdegr(79);
  degrees.set_longmin(57.0f);
  degrees.set_longsign('W');
  FUZZ_CHECK(text_of(degrees.get_latstring()) == "40.4417");
  FUZZ_CHECK(text_of(degrees.get_longstring()) == "-79.9500");
  degrees.set_latsign('E');
  degrees.set_longsign('S');
  FUZZ_CHECK(text_of(degrees.get_latstring()) == "-40.4417");
  FUZZ_CHECK(text_of(degrees.get_longstring()) == "79.9500");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool known = (check_known_forms(), true);
  (void)known;
  const std::string text(reinterpret_cast<const char*>(data), size);

  CKelLatLong fix;
  fill(&fix);
  std::string copy = text;
  const int fix_read = fix.from_string(copy.data());
  if (const auto plain_text = plain::KeywordText::read(text)) {
    FUZZ_CHECK(fix_read == 1);
    judge_fix(*plain_text, fix);
  }
  fix.get_latstring();
  fix.get_longstring();
  const std::string written = fix.to_string();
  CKelLatLong back;
  copy = written;
  FUZZ_CHECK(back.from_string(copy.data()) == 1);
  FUZZ_CHECK(back.get_time() == fix.get_time() && back.get_latdegr() == fix.get_latdegr() &&
             back.get_longdegr() == fix.get_longdegr());
  FUZZ_CHECK(back.to_string() == written);

  CCartesian point;
  point.set_xyz(kBefore[0], kBefore[1], kBefore[2]);
  copy = text;
  const int point_read = point.from_string(copy.data());
  // The point's own form leaves its first parenthesis open.
  std::optional<plain::KeywordText> plain_point = plain::KeywordText::read(text);
  if (!plain_point && text.find('(') != std::string::npos) {
    plain_point = plain::KeywordText::read(text + ")");
  }
  if (plain_point) {
    FUZZ_CHECK(point_read == 1);
    judge_point(*plain_point, point);
  }
  const std::string point_text = point.to_string();
  CCartesian point_back;
  // Other coordinates than the point's, so that reading must set them.
  const auto other = [](int value) { return value == 1 ? 2 : 1; };
  point_back.set_xyz(other(point.get_x()), other(point.get_y()), other(point.get_z()));
  copy = point_text;
  FUZZ_CHECK(point_back.from_string(copy.data()) == 1);
  FUZZ_CHECK(point_back.get_x() == point.get_x() && point_back.get_y() == point.get_y() &&
             point_back.get_z() == point.get_z());
  FUZZ_CHECK(point_back.to_string() == point_text);
  return 0;
}
