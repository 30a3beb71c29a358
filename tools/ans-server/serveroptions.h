// ServerOptions: the options of the ans-server program (main.cpp tells
// them), each written "--name" and, where it takes one, its value in the
// next argument.
#pragma once

#include <string>

#include "nameserver.h"

struct ServerOptions {
  unsigned port = 6677;  // 0: any free port
  std::string host = "127.0.0.1";
  NameServer::Options server;
};

// Reads argv[1] to argv[argc - 1]; false for a usage error: an argument
// that is no option, an option without its value, a port that is not 0 to
// 65535 or a delay that is no whole number of milliseconds (digits alone).
bool read_server_options(int argc, char** argv, ServerOptions* options);
