/*
 * Reads the program's own options from the parsed command line into SimOptions and refuses any
 * usage error before the agent starts. The texts it stores are pointers into the command line.
 */
#include "simoptions.h"

#include <cstdio>
#include <cstring>

#include "Toolwick/numbers.h"
#include "simagent.h"
#include "simscript.h"

bool read_sim_options(const CCommandLine& command_line, SimOptions* options) {
  // An option given without its value is refused first, before any value is read.
  for (const char* option : {"script", "station", "stationhost", "stationport", "name", "frames"}) {
    if (command_line.lacks_value(option)) return false;
  }
  options->script = command_line.find_token("script");
  options->station = command_line.find_token("station");
  options->station_host = command_line.find_token("stationhost");
  const char* station_port = command_line.find_token("stationport");
  options->own_name = command_line.find_token("name");
  if (options->own_name == nullptr) options->own_name = CSimAgent::kDefaultName;
  options->frames = command_line.find_token("frames");
  // The != between the two null tests requires host and port together or not at all.
  if (options->script == nullptr || options->station == nullptr ||
      (options->station_host == nullptr) != (station_port == nullptr) ||
      !is_agent_name(options->station) || !is_agent_name(options->own_name) ||
      std::strcmp(options->station, options->own_name) == 0) {
    return false;
  }
  // A port is read only when one is given; without one, station_port stays 0.
  if (station_port != nullptr && !read_port_number(station_port, &options->station_port)) {
    std::printf("invalid -stationport: %s\n", station_port);
    return false;
  }
  return true;
}
