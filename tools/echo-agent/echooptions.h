// EchoOptions: the options of the echo-agent program (main.cpp tells them)
// that it reads before its agent starts; the agent's own -name, -port, -ans
// and -ansport are read as it starts (Agentwick/agentoptions.h). The texts
// belong to the command line.
#pragma once

#include "Toolwick/commandline.h"

struct EchoOptions {
  // The agent to send `text` to, both or neither; null: serve until stopped.
  const char* target = nullptr;
  const char* text = nullptr;
  int timeout_s = 10;  // for the reply to `text`
  int idle_s = 0;      // the bound of an idle connection; 0: the server's own
};

// False for a usage error: one of the four given without its value, -send
// without -text or the other way round, or a -timeout or -idle that is not
// a whole number of seconds (digits alone) from 1 on.
bool read_echo_options(const CCommandLine& command_line, EchoOptions* options);
