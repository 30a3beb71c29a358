// The echo agent program's options, read before its agent starts.
#include "echooptions.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "testsupport/argv.h"

namespace {

// One row of the table, which gtest runs as one named test.
struct OptionsCase {
  const char* name;
  std::vector<std::string> args;  // after the program's name
  // "-" stands for a null target or text, so the expected string tells an absent value apart from
  // a given one.
  std::string read;               // "TARGET TEXT TIMEOUT IDLE" ("-" for none), or "usage"
};

// gtest prints a failing row by its name.
void PrintTo(const OptionsCase& c, std::ostream* out) { *out << c.name; }

class EchoOptionsTable : public testing::TestWithParam<OptionsCase> {};

TEST_P(EchoOptionsTable, ReadOrAUsageError) {
  testsupport::Argv argv("echo-agent", GetParam().args);
  CCommandLine command_line;
  // Parsed the same way main parses before it calls read_echo_options.
  command_line.parse_commandline(argv.argc(), argv.argv());
  EchoOptions options;
  // Left as "usage" when read_echo_options fails, whatever it wrote into options.
  std::string read = "usage";
  if (read_echo_options(command_line, &options)) {
    read = std::string(options.target != nullptr ? options.target : "-") + " " +
           (options.text != nullptr ? options.text : "-") + " " +
           std::to_string(options.timeout_s) + " " + std::to_string(options.idle_s);
  }
  EXPECT_EQ(read, GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EchoOptionsTable,
    testing::Values(
        OptionsCase{"NoneServeWithTheDefaults", {"-name", "echo", "-port", "0"}, "- - 10 0"},
        OptionsCase{"SendATextAndWait",
                    {"-send", "other", "-text", "hello there", "-timeout", "3", "-idle", "30"},
                    "other hello there 3 30"},
        OptionsCase{"SendWithoutText", {"-send", "other"}, "usage"},
        OptionsCase{"TextWithoutSend", {"-text", "hello"}, "usage"},
        OptionsCase{"TimeoutOfZero", {"-send", "other", "-text", "x", "-timeout", "0"}, "usage"},
        OptionsCase{"IdleOfZero", {"-idle", "0"}, "usage"},
        OptionsCase{"IdleOfAWord", {"-idle", "long"}, "usage"},
        OptionsCase{"TimeoutWithLettersAfter", {"-send", "o", "-text", "x", "-timeout", "5x"},
                    "usage"},
        OptionsCase{"IdleBeyondAnInt", {"-idle", "99999999999"}, "usage"},
        OptionsCase{"IdleWithASign", {"-idle", "+30"}, "usage"},
        OptionsCase{"SendWithoutItsValue", {"-send"}, "usage"},
        OptionsCase{"IdleWithoutItsValue", {"-name", "echo", "-idle"}, "usage"}),
    [](const testing::TestParamInfo<OptionsCase>& info) { return std::string(info.param.name); });

}  // namespace
