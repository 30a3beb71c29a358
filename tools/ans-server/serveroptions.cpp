/*
 * Reads command-line arguments into ServerOptions in order, each option that takes a value
 * consuming the next argument.
 */
#include "serveroptions.h"

#include <climits>

#include "Toolwick/numbers.h"

bool read_server_options(int argc, char** argv, ServerOptions* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    unsigned long delay = 0;
    // A --port or --delay whose value does not read matches no later branch and reaches the final
    // else, a usage error.
    if (arg == "--port" && read_port_number(value, &options->port)) {
      ++i;
    } else if (arg == "--host" && value != nullptr) {
      options->host = value;
      ++i;
    } else if (arg == "--delay" && read_whole(value, INT_MAX, &delay)) {
      // read_whole caps the value at INT_MAX, so the cast to int cannot overflow.
      options->server.delay_ms = static_cast<int>(delay);
      ++i;
    } else if (arg == "--sorry") {
      options->server.always_sorry = true;
    } else if (arg == "--close") {
      options->server.close_silently = true;
    } else {
      return false;
    }
  }
  return true;
}
