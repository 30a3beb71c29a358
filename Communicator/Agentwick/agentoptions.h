// The options through which an agent program places its agent: -name N,
// -port P, -ans HOST and -ansport P, read from the command line before the
// agent starts.
#pragma once

#include <cstdio>
#include <optional>

class CCommandLine;
class CCommunicator;

// The options given; null or empty for one not given. The texts belong to
// the command line.
struct AgentOptions {
  const char* name = nullptr;
  std::optional<unsigned> port;
  const char* ans = nullptr;
  std::optional<unsigned> ans_port;
};

// Reads the four options. False, with "invalid -OPTION: VALUE" on `said`,
// for one given without a value ("no value"), an empty name or a port that
// is not 0 to 65535 in digits alone.
bool read_agent_options(const CCommandLine& command_line, AgentOptions* options, std::FILE* said);
// Reads them (said on stdout) into the communicator, which keeps what is
// not given; on false it is left as it was. For a container's
// handle_parse_args.
bool read_agent_options(const CCommandLine& command_line, CCommunicator* communicator);
