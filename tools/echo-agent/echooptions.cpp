#include "echooptions.h"

#include <cstdlib>

bool read_echo_options(const CCommandLine& command_line, EchoOptions* options) {
  options->target = command_line.find_token("send");
  options->text = command_line.find_token("text");
  const char* timeout = command_line.find_token("timeout");
  if (timeout != nullptr) options->timeout_s = std::atoi(timeout);
  const char* idle = command_line.find_token("idle");
  if (idle != nullptr) options->idle_s = std::atoi(idle);
  return (options->target == nullptr) == (options->text == nullptr) && options->timeout_s > 0 &&
         (idle == nullptr || options->idle_s > 0);
}
