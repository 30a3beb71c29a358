// The options through which an agent program places its agent: -name N,
// -port P, -ans HOST and -ansport P, read from the command line into the
// communicator before it starts (a container's handle_parse_args).
#pragma once

class CCommandLine;
class CCommunicator;

// Sets the communicator's name, listening port, name-server host and
// name-server port from the options given; the others stay as they are. A
// name is not empty and a port is 0 to 65535 in digits alone: for any other
// value it prints "invalid -OPTION: VALUE" on stdout and gives false, the
// communicator holding what was read before it; so it does ("no value"),
// changing nothing, for one of the four given without a value.
bool read_agent_options(const CCommandLine& command_line, CCommunicator* communicator);
