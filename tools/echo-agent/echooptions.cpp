/*
 * Reads the echo-agent's own options from the parsed command line and refuses any of them given
 * without a value, -send without -text or the reverse, and a -timeout or -idle that is zero or not
 * a number within int range.
 */
#include "echooptions.h"

#include <climits>

#include "Toolwick/numbers.h"

namespace {

// A whole number of seconds, 1 or more, into *seconds; absent keeps it.
bool read_seconds(const char* text, int* seconds) {
  if (text == nullptr) return true;
  unsigned long value = 0;
  // The INT_MAX bound keeps the cast below from overflowing, so "99999999999" fails; zero is
  // refused as well.
  if (!read_whole(text, INT_MAX, &value) || value == 0) return false;
  *seconds = static_cast<int>(value);
  return true;
}

}  // namespace

bool read_echo_options(const CCommandLine& command_line, EchoOptions* options) {
  for (const char* option : {"send", "text", "timeout", "idle"}) {
    if (command_line.lacks_value(option)) return false;
  }
  options->target = command_line.find_token("send");
  options->text = command_line.find_token("text");
  // Both null or both set. -send given alone makes the two sides differ, and the whole read fails.
  return (options->target == nullptr) == (options->text == nullptr) &&
         read_seconds(command_line.find_token("timeout"), &options->timeout_s) &&
         read_seconds(command_line.find_token("idle"), &options->idle_s);
}
