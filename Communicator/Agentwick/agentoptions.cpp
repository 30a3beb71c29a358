#include "Agentwick/agentoptions.h"

#include <cstdio>

#include "Relaywick/communicator.h"
#include "Toolwick/commandline.h"
#include "Toolwick/numbers.h"

namespace {

bool refuse(const char* option, const char* value) {
  std::printf("invalid -%s: %s\n", option, *value != '\0' ? value : "empty");
  return false;
}

}  // namespace

bool read_agent_options(const CCommandLine& command_line, CCommunicator* communicator) {
  for (const char* option : {"name", "port", "ans", "ansport"}) {
    if (command_line.lacks_value(option)) return refuse(option, "no value");
  }
  if (const char* name = command_line.find_token("name")) {
    if (*name == '\0') return refuse("name", name);
    communicator->set_name(name);
  }
  struct PortOption {
    const char* option;
    void (CCommunicator::*set)(unsigned);
  };
  for (const PortOption& o : {PortOption{"port", &CCommunicator::set_port},
                              PortOption{"ansport", &CCommunicator::set_ansport}}) {
    const char* value = command_line.find_token(o.option);
    if (value == nullptr) continue;
    unsigned port = 0;
    if (!read_port_number(value, &port)) return refuse(o.option, value);
    (communicator->*o.set)(port);
  }
  if (const char* ans = command_line.find_token("ans")) communicator->set_ansname(ans);
  return true;
}
