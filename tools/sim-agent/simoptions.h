// SimOptions: the options of the sim-agent program (main.cpp tells them)
// that it reads before its agent starts; the agent's own -name, -port,
// -ans and -ansport are read as it starts (Agentwick/agentoptions.h). The
// texts belong to the command line.
#pragma once

#include "Toolwick/commandline.h"

struct SimOptions {
  const char* script = nullptr;
  const char* station = nullptr;
  // The station's place, when it is not to be found through the name
  // server: both or neither.
  const char* station_host = nullptr;
  unsigned station_port = 0;
  const char* own_name = nullptr;  // -name, else the agent's default name
  const char* frames = nullptr;    // null: received frames are not written
};

// False for a usage error: one of these options given without its value,
// no -script or -station, -stationhost without -stationport or the other
// way round, a station or own name that cannot stand in a message, the
// station's name for the agent's own, or a -stationport that is no port
// (then "invalid -stationport: P" on stdout).
bool read_sim_options(const CCommandLine& command_line, SimOptions* options);
