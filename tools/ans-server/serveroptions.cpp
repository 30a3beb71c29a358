#include "serveroptions.h"

#include <cstdlib>

bool read_server_options(int argc, char** argv, ServerOptions* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--port" && has_value) {
      options->port = static_cast<unsigned>(std::atoi(argv[++i]));
    } else if (arg == "--host" && has_value) {
      options->host = argv[++i];
    } else if (arg == "--delay" && has_value) {
      options->server.delay_ms = std::atoi(argv[++i]);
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
