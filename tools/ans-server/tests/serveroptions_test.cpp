// The name server program's options.
#include "serveroptions.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "testsupport/argv.h"

namespace {

// One row of the table, and so one named test: the arguments given and the text the test expects
// to build from them.
struct OptionsCase {
  const char* name;
  std::vector<std::string> args;  // after the program's name
  std::string read;  // "PORT HOST DELAY [sorry] [close]", or "usage"
};

// Lets gtest print a failing row by its name instead of by its raw bytes.
void PrintTo(const OptionsCase& c, std::ostream* out) { *out << c.name; }

class ServerOptionsTable : public testing::TestWithParam<OptionsCase> {};

TEST_P(ServerOptionsTable, ReadOrAUsageError) {
  testsupport::Argv argv("ans-server", GetParam().args);
  ServerOptions options;
  // Stays "usage" when read_server_options returns false, so a failed read matches only the rows
  // that expect "usage", whatever it left in options.
  std::string read = "usage";
  if (read_server_options(argv.argc(), argv.argv(), &options)) {
    read = std::to_string(options.port) + " " + options.host + " " +
           std::to_string(options.server.delay_ms) +
           (options.server.always_sorry ? " sorry" : "") +
           (options.server.close_silently ? " close" : "");
  }
  EXPECT_EQ(read, GetParam().read);
}

// The lambda names each test after its row, so every row's name must be unique and made only of
// letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerOptionsTable,
    testing::Values(
        OptionsCase{"NoneKeepTheDefaults", {}, "6677 127.0.0.1 0"},
        OptionsCase{"Every",
                    {"--port", "0", "--host", "127.0.0.2", "--delay", "250", "--sorry", "--close"},
                    "0 127.0.0.2 250 sorry close"},
        OptionsCase{"HighestPort", {"--port", "65535"}, "65535 127.0.0.1 0"},
        OptionsCase{"LaterOnesWin", {"--port", "1", "--port", "2"}, "2 127.0.0.1 0"},
        OptionsCase{"UnknownOption", {"--verbose"}, "usage"},
        OptionsCase{"SingleDash", {"-port", "5"}, "usage"},
        OptionsCase{"PortWithoutItsValue", {"--port"}, "usage"},
        OptionsCase{"DelayWithoutItsValue", {"--sorry", "--delay"}, "usage"},
        OptionsCase{"PortAboveTheRange", {"--port", "70000"}, "usage"},
        OptionsCase{"PortOfAWord", {"--port", "any"}, "usage"},
        OptionsCase{"NegativePort", {"--port", "-1"}, "usage"},
        OptionsCase{"DelayOfAWord", {"--delay", "soon"}, "usage"},
        OptionsCase{"NegativeDelay", {"--delay", "-5"}, "usage"},
        OptionsCase{"DelayBeyondAnInt", {"--delay", "99999999999"}, "usage"}),
    [](const testing::TestParamInfo<OptionsCase>& info) { return std::string(info.param.name); });

}  // namespace
