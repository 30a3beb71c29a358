// The simulation agent program's options, read before its agent starts.
#include "simoptions.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "testsupport/argv.h"

namespace {

// One table row: the arguments after the program name and the options expected, as one string.
struct OptionsCase {
  const char* name;
  std::vector<std::string> args;  // after the program's name
  std::string read;  // "SCRIPT STATION HOST:PORT NAME FRAMES" ("-" for none), or "usage"
};

// Lets gtest name a failing row instead of printing its bytes.
void PrintTo(const OptionsCase& c, std::ostream* out) { *out << c.name; }

class SimOptionsTable : public testing::TestWithParam<OptionsCase> {};

// Null options show as "-", so a run with no station host reads as "-:0", the port keeping its
// default 0.
std::string or_none(const char* text) { return text != nullptr ? text : "-"; }

// Builds argv with the program name first and parses it. It then compares the options read, or
// "usage" when read_sim_options refuses them.
TEST_P(SimOptionsTable, ReadOrAUsageError) {
  testsupport::Argv argv("sim-agent", GetParam().args);
  CCommandLine command_line;
  command_line.parse_commandline(argv.argc(), argv.argv());
  SimOptions options;
  // Stays "usage" unless the options are read; the "invalid -stationport" line printed to stdout
  // is not checked.
  std::string read = "usage";
  if (read_sim_options(command_line, &options)) {
    read = or_none(options.script) + " " + or_none(options.station) + " " +
           or_none(options.station_host) + ":" + std::to_string(options.station_port) + " " +
           or_none(options.own_name) + " " + or_none(options.frames);
  }
  EXPECT_EQ(read, GetParam().read);
}

// The rows cover the smallest and the fullest accepted runs; in the fullest, -ans and -ansport
// pass through without being read here. Then comes one refusal per rule: a missing script or
// station, a host or a port alone, port 65536, names with parentheses or a blank, the own name
// equal to the station's, and -name or -frames without its value.
INSTANTIATE_TEST_SUITE_P(
    Table, SimOptionsTable,
    testing::Values(
        OptionsCase{"ScriptAndStation", {"-script", "a.script", "-station", "AlphaStation"},
                    "a.script AlphaStation -:0 sim-agent -"},
        OptionsCase{"Every",
                    {"-script", "a.script", "-station", "AlphaStation", "-stationhost",
                     "127.0.0.1", "-stationport", "65535", "-name", "sim", "-frames", "f.bin",
                     "-ans", "127.0.0.1", "-ansport", "6677"},
                    "a.script AlphaStation 127.0.0.1:65535 sim f.bin"},
        OptionsCase{"NoScript", {"-station", "AlphaStation"}, "usage"},
        OptionsCase{"NoStation", {"-script", "a.script"}, "usage"},
        OptionsCase{"HostWithoutPort",
                    {"-script", "a", "-station", "S", "-stationhost", "127.0.0.1"}, "usage"},
        OptionsCase{"PortWithoutHost", {"-script", "a", "-station", "S", "-stationport", "1"},
                    "usage"},
        OptionsCase{"PortAboveTheRange",
                    {"-script", "a", "-station", "S", "-stationhost", "h", "-stationport",
                     "65536"},
                    "usage"},
        OptionsCase{"StationNameThatBreaksAMessage", {"-script", "a", "-station", "S(1)"},
                    "usage"},
        OptionsCase{"OwnNameWithABlank", {"-script", "a", "-station", "S", "-name", "s 1"},
                    "usage"},
        OptionsCase{"TheStationsNameForItsOwn", {"-script", "a", "-station", "S", "-name", "S"},
                    "usage"},
        OptionsCase{"NameWithoutItsValue", {"-script", "a", "-station", "S", "-name"}, "usage"},
        OptionsCase{"FramesWithoutItsValue", {"-script", "a", "-station", "S", "-frames"},
                    "usage"}),
    [](const testing::TestParamInfo<OptionsCase>& info) { return std::string(info.param.name); });

}  // namespace
