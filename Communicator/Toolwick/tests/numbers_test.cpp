// Numbers in texts: read like atoi/atol/atof but held to their type's range,
// and read and written with a decimal point whatever the process's locale.
#include "Toolwick/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "Toolwick/format.h"
#include "testsupport/commalocale.h"

namespace {

struct IntCase {
  const char* name;
  const char* text;
  int32_t value;
};

// Prints a case by its name in test output.
void PrintTo(const IntCase& c, std::ostream* out) { *out << c.name; }

class ReadInt : public testing::TestWithParam<IntCase> {};

TEST_P(ReadInt, ReadsTheLeadingNumberHeldToRange) {
  EXPECT_EQ(read_int(GetParam().text), GetParam().value);
}

// Reading stops at the first character that is not part of the number: "12.9" gives 12, truncated
// rather than rounded. Values outside int32_t saturate at its ends.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ReadInt,
    testing::Values(IntCase{"Null", nullptr, 0}, IntCase{"Empty", "", 0},
                    IntCase{"NoDigits", "abc", 0}, IntCase{"LeadingBlanks", " \t42", 42},
                    IntCase{"Signs", "-7x", -7}, IntCase{"PlusSign", "+3", 3},
                    IntCase{"StopsAtAPoint", "12.9", 12},
                    IntCase{"AboveTheRange", "99999999999", std::numeric_limits<int32_t>::max()},
                    IntCase{"BelowTheRange", "-99999999999", std::numeric_limits<int32_t>::min()}),
    [](const testing::TestParamInfo<IntCase>& info) { return info.param.name; });

TEST(Numbers, RealsAndFixedTexts) {
  EXPECT_EQ(read_real(nullptr), 0.0);
  // The exponent is read, 1.5 × 10 = 15, and the read stops at "x".
  EXPECT_EQ(read_real(" 1.5e1x"), 15.0);
  EXPECT_EQ(read_real("2,5"), 2.0);  // a comma ends the number
  EXPECT_EQ(fixed_text(1.5, 6), "1.500000");
  // -0.125 is exact in binary, and this tie rounds to the even digit, giving -0.12.
  EXPECT_EQ(fixed_text(-0.125, 2), "-0.12");
  EXPECT_EQ(fixed_text(123456789.0, 0), "123456789");
}

struct PortCase {
  const char* name;
  const char* text;
  bool read;
  unsigned port;  // when read
};

void PrintTo(const PortCase& c, std::ostream* out) { *out << c.name; }

class PortNumber : public testing::TestWithParam<PortCase> {};

TEST_P(PortNumber, IsDigitsAloneUpTo65535) {
  // A preset value shows that a failed read leaves *port untouched.
  unsigned port = 12345;
  EXPECT_EQ(read_port_number(GetParam().text, &port), GetParam().read);
  EXPECT_EQ(port, GetParam().read ? GetParam().port : 12345u);
}

// Leading zeros are accepted. "65536" is refused by the bound. The 23-digit text is refused by the
// per-digit check before anything can overflow. Signs, blanks and hexadecimal are all rejected.
INSTANTIATE_TEST_SUITE_P(
    Numbers, PortNumber,
    testing::Values(PortCase{"Zero", "0", true, 0}, PortCase{"Highest", "65535", true, 65535},
                    PortCase{"LeadingZeros", "006678", true, 6678},
                    PortCase{"OneTooHigh", "65536", false, 0},
                    PortCase{"BeyondEveryType", "99999999999999999999999", false, 0},
                    PortCase{"Null", nullptr, false, 0}, PortCase{"Empty", "", false, 0},
                    PortCase{"Minus", "-1", false, 0}, PortCase{"Plus", "+1", false, 0},
                    PortCase{"LeadingBlank", " 1", false, 0},
                    PortCase{"TrailingBlank", "1 ", false, 0},
                    PortCase{"Hexadecimal", "0x10", false, 0}),
    [](const testing::TestParamInfo<PortCase>& info) { return info.param.name; });

TEST(Numbers, WholeNumbersUpToTheirBound) {
  unsigned long value = 7;
  // A bound of 0 admits only "0".
  EXPECT_TRUE(read_whole("0", 0, &value));
  EXPECT_EQ(value, 0u);
  EXPECT_FALSE(read_whole("5", 0, &value));
  // After "1", read 1 > (9 - 0) / 10 = 0, so "10" is refused.
  EXPECT_FALSE(read_whole("10", 9, &value));
  // With a 64-bit unsigned long, the largest value is read exactly.
  EXPECT_TRUE(read_whole("18446744073709551615", 18446744073709551615UL, &value));
  EXPECT_EQ(value, 18446744073709551615UL);
  // At the last digit, read 1844674407370955161 is greater than (most - 6) / 10 =
  // 1844674407370955160, so the text is refused.
  EXPECT_FALSE(read_whole("18446744073709551616", 18446744073709551615UL, &value));
}

struct WithinCase {
  const char* name;
  const char* text;
  bool read;
  double value;  // when read
};

// By name: a byte dump would read the padding and the strings' spare room.
void PrintTo(const WithinCase& c, std::ostream* out) { *out << c.name; }

class RealWithin : public testing::TestWithParam<WithinCase> {};

TEST_P(RealWithin, TakesOnlyFiniteValuesInsideTheBounds) {
  // A sentinel value shows that a refused read leaves *value untouched.
  double value = -99.0;
  EXPECT_EQ(read_real_within(GetParam().text, -1000.0, 1000.0, &value), GetParam().read);
  EXPECT_EQ(value, GetParam().read ? GetParam().value : -99.0);
}

// "abc" reads 0.0, which lies within the bounds, so it is accepted. "1e999" reads as an infinity.
// "1e308" is finite but outside ±1000, and "1000.001" is just outside.
INSTANTIATE_TEST_SUITE_P(
    Numbers, RealWithin,
    testing::Values(WithinCase{"Plain", " 12.5x", true, 12.5},
                    WithinCase{"NoNumberReadsZero", "abc", true, 0.0},
                    WithinCase{"OnTheBound", "-1000", true, -1000.0},
                    WithinCase{"Null", nullptr, false, 0.0},
                    WithinCase{"NotANumber", "nan", false, 0.0},
                    WithinCase{"Infinity", "-inf", false, 0.0},
                    WithinCase{"BeyondDouble", "1e999", false, 0.0},
                    WithinCase{"LargeButFinite", "1e308", false, 0.0},
                    WithinCase{"JustOutside", "1000.001", false, 0.0}),
    [](const testing::TestParamInfo<WithinCase>& info) { return info.param.name; });

using InGerman = testsupport::CommaLocaleTest<>;

// Under the fixture's comma locale, read_real and fixed_text still use a point, and str_format is
// expected to write one as well.
TEST_F(InGerman, ReadingAndFormattingKeepTheDecimalPoint) {
  EXPECT_EQ(read_real("1.5"), 1.5);
  EXPECT_EQ(fixed_text(1.5, 1), "1.5");
  EXPECT_EQ(str_format("%f %.2f %d", 0.25, 3.5, 7), "0.250000 3.50 7");
}

}  // namespace
