/*
 * Reads an agent's four placement options from a parsed command line in two steps: the first
 * overload checks each option and fills an AgentOptions, reporting the first bad one on `said`.
 * The second runs it with stdout and then copies only the given options into the communicator, so
 * a refusal sets nothing.
 */
#include "Agentwick/agentoptions.h"

#include <utility>

#include "Relaywick/communicator.h"
#include "Toolwick/commandline.h"
#include "Toolwick/numbers.h"

bool read_agent_options(const CCommandLine& command_line, AgentOptions* options, std::FILE* said) {
  // Prints the refusal and returns false, so each check ends the read in one statement.
  const auto refuse = [said](const char* option, const char* value) {
    std::fprintf(said, "invalid -%s: %s\n", option, *value != '\0' ? value : "empty");
    return false;
  };
  // Checked before any value is read, so a bare "-port" is refused first.
  for (const char* option : {"name", "port", "ans", "ansport"}) {
    if (command_line.lacks_value(option)) return refuse(option, "no value");
  }
  options->name = command_line.find_token("name");
  if (options->name != nullptr && *options->name == '\0') return refuse("name", options->name);
  options->ans = command_line.find_token("ans");
  for (const auto& [option, port] : {std::pair{"port", &options->port},
                                     std::pair{"ansport", &options->ans_port}}) {
    const char* value = command_line.find_token(option);
    if (value == nullptr) continue;
    unsigned read = 0;
    if (!read_port_number(value, &read)) return refuse(option, value);
    *port = read;
  }
  return true;
}

bool read_agent_options(const CCommandLine& command_line, CCommunicator* communicator) {
  AgentOptions options;
  if (!read_agent_options(command_line, &options, stdout)) return false;
  if (options.name != nullptr) communicator->set_name(options.name);
  // Presence of the optional is tested, not its value, so "-port 0" still reaches set_port.
  if (options.port) communicator->set_port(*options.port);
  if (options.ans != nullptr) communicator->set_ansname(options.ans);
  if (options.ans_port) communicator->set_ansport(*options.ans_port);
  return true;
}
