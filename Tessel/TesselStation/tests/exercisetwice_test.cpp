// The demo exercise played twice against one tesselstation on loopback,
// the second time by a simulation agent started anew (a new port, its
// names registered again), as a user plays one exercise after another:
// both runs go through, and the station's statistics are the same.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "stationprocess.h"
#include "testsupport/childprocess.h"
#include "testsupport/strictkqml.h"
#include "testsupport/tempdir.h"

namespace {

using testsupport::KQMLExpr;
using testsupport::TempDir;

// The contents the station sent with `command`, in order, as it wrote them.
std::vector<std::string> Contents(const std::string& stream, const std::string& command) {
  std::vector<std::string> contents;
  for (size_t at = 0, end; (end = stream.find('\x04', at)) != std::string::npos; at = end + 1) {
    std::string error;
    const auto message = testsupport::read_strict_message(stream.substr(at, end - at), &error);
    EXPECT_TRUE(message.has_value()) << error;
    if (!message) continue;
    const KQMLExpr* content = message->field("content");
    const KQMLExpr* said = content != nullptr ? content->field("command") : nullptr;
    if (said != nullptr && said->text == command) contents.push_back(content->text);
  }
  return contents;
}

TEST(ExerciseTwice, TheSecondRunOfTheDemoGivesTheStatisticsOfTheFirst) {
  TempDir dir;
  stationtest::StationExercise run;
  ASSERT_TRUE(run.StartStation()) << run.first;
  std::vector<std::string> frames;
  for (const char* name : {"first", "second"}) {
    run.sim.stop();  // what is left of the run before
    ASSERT_TRUE(run.StartSim(std::string(TESSEL_SIM_SCENARIOS) + "/demo.script",
                             {"-frames", dir.file(name)}));
    const std::string exchanged = run.sim.read_all(300000);
    ASSERT_EQ(run.sim.wait_exit(10000), 0) << name << "\n" << exchanged;
    EXPECT_NE(exchanged.find("script complete"), std::string::npos) << exchanged;
    frames.push_back(TempDir::read(dir.file(name)));
  }
  kill(run.station.pid(), SIGTERM);
  EXPECT_EQ(run.station.wait_exit(60000), 0) << run.station.read_all(5000);

  for (const char* command : {"mission_stats", "mission_cost"}) {
    const std::vector<std::string> first = Contents(frames[0], command);
    EXPECT_FALSE(first.empty()) << command;
    EXPECT_EQ(Contents(frames[1], command), first) << command;
  }
}

}  // namespace
