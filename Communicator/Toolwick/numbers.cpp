/*
 * Reads and writes numbers without regard to the process locale. Reads go through strtod_l and
 * strtol_l with one shared "C" locale, and range checks sit on top of them. read_whole parses
 * digits by hand so that it can refuse overflow. fixed_text writes with std::to_chars, which does
 * not consult the locale.
 */
#include "Toolwick/numbers.h"

#include <charconv>
#include <limits>
#include <stdlib.h>

locale_t c_locale() {
  // A function-local static is initialised once, even with concurrent first calls.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return locale;
}

double read_real(const char* text) {
  if (text == nullptr) return 0.0;
  // No end pointer is asked for, so any text after the number is ignored.
  return strtod_l(text, nullptr, c_locale());
}

bool read_real_within(const char* text, double low, double high, double* value) {
  if (text == nullptr) return false;
  const double read = read_real(text);
  // NaN fails both comparisons.
  if (!(read >= low && read <= high)) return false;
  *value = read;
  return true;
}

long read_long(const char* text) {
  if (text == nullptr) return 0;
  // strtol_l saturates at the ends of the range.
  return strtol_l(text, nullptr, 10, c_locale());
}

int32_t read_int(const char* text) {
  const long value = read_long(text);
  // On a 64-bit long, "99999999999" reads whole and is then clamped to INT32_MAX.
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

bool read_whole(const char* text, unsigned long most, unsigned long* value) {
  if (text == nullptr || *text == '\0') return false;
  unsigned long read = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    const unsigned long digit = static_cast<unsigned long>(*c - '0');
    // read * 10 + digit <= most holds exactly when read <= (most - digit) / 10, so the check never
    // overflows. For example, with most 65535, read 6553 and digit 6, (65535 - 6) / 10 = 6552 <
    // 6553, so "65536" is refused. The digit > most test keeps most - digit from wrapping.
    if (digit > most || read > (most - digit) / 10) return false;
    read = read * 10 + digit;
  }
  *value = read;
  return true;
}

bool read_port_number(const char* text, unsigned* port) {
  unsigned long value = 0;
  if (!read_whole(text, 65535, &value)) return false;
  *port = static_cast<unsigned>(value);
  return true;
}

std::string fixed_text(double value, int decimals) {
  // The longest fixed form of a double has over 300 integer digits.
  char number[400];
  const auto written =
      std::to_chars(number, number + sizeof number, value, std::chars_format::fixed, decimals);
  return std::string(number, written.ptr);
}
