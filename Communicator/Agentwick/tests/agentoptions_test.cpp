// The options through which a program places its agent, read into the
// communicator before it starts.
#include "Agentwick/agentoptions.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "Relaywick/communicator.h"
#include "Toolwick/commandline.h"
#include "testsupport/argv.h"

namespace {

// One table row: the case name (also the test's name), the arguments with the program name first,
// and the expected outcome.
struct OptionsCase {
  const char* name;
  std::vector<std::string> args;
  std::string read;  // "NAME PORT ANS ANSPORT" as the communicator has them, or "refused"
};

// Lets gtest print a failing parameter by its case name rather than as raw bytes.
void PrintTo(const OptionsCase& c, std::ostream* out) { *out << c.name; }

class AgentOptions : public testing::TestWithParam<OptionsCase> {};

// Both outcomes become one string, the four communicator values joined by spaces or "refused", so
// a single comparison checks every row.
TEST_P(AgentOptions, GoIntoTheCommunicatorOrAreRefused) {
  testsupport::Argv argv(GetParam().args);
  CCommandLine command_line;
  command_line.parse_commandline(argv.argc(), argv.argv());
  CCommunicator communicator;
  const bool read = read_agent_options(command_line, &communicator);
  EXPECT_EQ(read ? std::string(communicator.get_name()) + " " +
                       std::to_string(communicator.get_port()) + " " +
                       communicator.get_ansname() + " " +
                       std::to_string(communicator.get_ansport())
                 : "refused",
            GetParam().read);
}

// "NoneKeepTheDefaults" gives the communicator's own values. "TheFirstOfTwo" expects the first
// -port to win. "AValueThatLooksLikeAnOption" expects "-port" to be taken as the name while "-port
// 5" still sets the port. Rows from "PortAboveTheRange" onward each expect a refusal, and the
// closing lambda names each instance after its row.
INSTANTIATE_TEST_SUITE_P(
    Table, AgentOptions,
    testing::Values(
        OptionsCase{"NoneKeepTheDefaults", {"agent"}, "Win32Agent 6678 -unknown- 6677"},
        OptionsCase{"Every",
                    {"agent", "-name", "echo", "-port", "0", "-ans", "127.0.0.1", "-ansport",
                     "65535"},
                    "echo 0 127.0.0.1 65535"},
        OptionsCase{"TheFirstOfTwo", {"agent", "-port", "1", "-port", "2"},
                    "Win32Agent 1 -unknown- 6677"},
        OptionsCase{"AValueThatLooksLikeAnOption", {"agent", "-name", "-port", "5"},
                    "-port 5 -unknown- 6677"},
        OptionsCase{"OtherOptionsPassedOver", {"agent", "-sbp", "Showboard", "-x"},
                    "Win32Agent 6678 -unknown- 6677"},
        OptionsCase{"PortAboveTheRange", {"agent", "-port", "65536"}, "refused"},
        OptionsCase{"PortWithASign", {"agent", "-ansport", "+1"}, "refused"},
        OptionsCase{"PortOfAWord", {"agent", "-port", "any"}, "refused"},
        OptionsCase{"EmptyName", {"agent", "-name", ""}, "refused"},
        OptionsCase{"PortWithoutItsValue", {"agent", "-name", "echo", "-port"}, "refused"},
        OptionsCase{"NameServerWithoutItsValue", {"agent", "-ans"}, "refused"}),
    [](const testing::TestParamInfo<OptionsCase>& info) { return std::string(info.param.name); });

}  // namespace
