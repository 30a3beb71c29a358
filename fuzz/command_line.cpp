// Fuzz target for command lines: CCommandLine and the option readers of the
// programs (the agents' read_agent_options, the station's
// CStationAgent::ReadOptions, the echo agent's, the simulation agent's and
// the name server's). The input, cut at every line end, is the argument
// vector, the program's name first; each argument is a C string (it ends
// at its first NUL).
//
// The oracle reads the same vector plainly: every argument that begins with
// '-' is an option named by the rest and valued by the next argument, if
// any; an option is found by its first occurrence, one leading '-' of the
// name asked for ignored. Each reader's fields must be those of a plain
// reading of its options as its program documents them, and a reader must
// refuse exactly what the program refuses: a port outside 0 to 65535 or of
// other characters than digits, a number of seconds or milliseconds that is
// no whole number, a name that cannot stand as one word, one of its options
// without a value, a missing or unpaired option.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "Agentwick/agentoptions.h"
#include "Relaywick/communicator.h"
#include "TesselStationCore/stationagent.h"
#include "Toolwick/commandline.h"
#include "echooptions.h"
#include "oracle.h"
#include "serveroptions.h"
#include "simoptions.h"

namespace {

using Value = std::optional<std::string>;  // an option's value; none for the last argument

// The arguments read plainly.
class Plain {
 public:
  explicit Plain(const std::vector<std::string>& args) : args_(args) {}

  size_t options() const {
    size_t count = 0;
    for (const std::string& arg : args_) count += !arg.empty() && arg[0] == '-' ? 1 : 0;
    return count;
  }
  // The first option named `name` (one leading '-' left out): whether it is
  // given, and its value.
  std::optional<Value> option(std::string name) const {
    if (!name.empty() && name[0] == '-') name.erase(0, 1);
    for (size_t i = 0; i < args_.size(); ++i) {
      if (args_[i].empty() || args_[i][0] != '-' || args_[i].substr(1) != name) continue;
      return i + 1 < args_.size() ? Value(args_[i + 1]) : Value();
    }
    return std::nullopt;
  }
  Value value(const std::string& name) const { return option(name).value_or(Value()); }
  bool lacks_value(const std::string& name) const {
    const std::optional<Value> given = option(name);
    return given.has_value() && !given->has_value();
  }
  bool any_lacks_value(std::initializer_list<const char*> names) const {
    for (const char* name : names) {
      if (lacks_value(name)) return true;
    }
    return false;
  }

 private:
  const std::vector<std::string>& args_;
};

// Digits alone, at most `most`.
std::optional<long long> whole(const Value& text, long long most) {
  if (!text || text->empty()) return std::nullopt;
  long long value = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > most) return std::nullopt;
  }
  return value;
}

// A port number given as an option's value, or a text that is none.
bool port_or_absent(const Value& text) { return !text || whole(text, 65535).has_value(); }

std::string text_of(const char* text) { return text != nullptr ? text : "(null)"; }
std::string text_of(const Value& text) { return text ? *text : "(null)"; }

// What `read` gives, its output sent nowhere: refusals are said on stdout
// and stderr.
template <typename Read>
bool quietly(Read read) {
  std::fflush(stdout);
  std::fflush(stderr);
  const int out = dup(1);
  const int err = dup(2);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  dup2(null, 2);
  close(null);
  const bool result = read();
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(out, 1);
  dup2(err, 2);
  close(out);
  close(err);
  return result;
}

void check_command_line(const CCommandLine& line, const Plain& plain,
                        const std::vector<std::string>& args, char** argv) {
  FUZZ_CHECK(line.get_argc() == static_cast<int>(args.size()));
  FUZZ_CHECK(line.get_argv() == argv);
  FUZZ_CHECK(line.get_nr_elements() == static_cast<int>(plain.options()));
  std::vector<std::string> asked = {"", "-", "port", "-port", "--port", "name", "x"};
  for (const std::string& arg : args) {
    if (!arg.empty() && arg[0] == '-') {
      asked.push_back(arg.substr(1));
      asked.push_back(arg);
    }
  }
  for (const std::string& name : asked) {
    const Value value = plain.value(name);
    const char* found = line.find_token(name.c_str());
    FUZZ_CHECK((found != nullptr) == value.has_value());
    FUZZ_CHECK(found == nullptr || *value == found);
    FUZZ_CHECK(line.lacks_value(name.c_str()) == plain.lacks_value(name));
  }
  FUZZ_CHECK(line.find_token(nullptr) == nullptr);
}

// -name, -port, -ans and -ansport into a communicator.
void check_agent_options(const CCommandLine& line, const Plain& plain) {
  CCommunicator communicator;
  const bool read = quietly([&] { return read_agent_options(line, &communicator); });
  const Value name = plain.value("name");
  const bool usable = !plain.any_lacks_value({"name", "port", "ans", "ansport"}) &&
                      (!name || !name->empty()) && port_or_absent(plain.value("port")) &&
                      port_or_absent(plain.value("ansport"));
  FUZZ_CHECK(read == usable);
  if (!read) return;
  FUZZ_CHECK(text_of(communicator.get_name()) == name.value_or("Win32Agent"));
  FUZZ_CHECK(communicator.get_port() == whole(plain.value("port"), 65535).value_or(6678));
  FUZZ_CHECK(text_of(communicator.get_ansname()) ==
             plain.value("ans").value_or(CCommunicator::kUnknownAnsHost));
  FUZZ_CHECK(communicator.get_ansport() == whole(plain.value("ansport"), 65535).value_or(6677));
}

// A name the station goes by: one word of printable bytes, no parenthesis
// or quote.
bool plain_station_name(const std::string& name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || c == '(' || c == ')' || c == '"') return false;
  }
  return true;
}

void check_station_options(const CCommandLine& line, const Plain& plain) {
  CStationAgent agent("TesselStation");
  const bool read = quietly([&] { return agent.ReadOptions(line); });
  const Value name = plain.value("name");
  const bool usable = !plain.any_lacks_value({"name", "port", "ans", "ansport"}) &&
                      (!name || plain_station_name(*name)) &&
                      port_or_absent(plain.value("port")) &&
                      port_or_absent(plain.value("ansport"));
  FUZZ_CHECK(read == usable);
  if (!read) return;
  FUZZ_CHECK(std::string(agent.GetAgentName()) == name.value_or("TesselStation"));
  const std::optional<long long> port = whole(plain.value("port"), 65535);
  FUZZ_CHECK(agent.GetListeningPort().has_value() == port.has_value());
  FUZZ_CHECK(!port || *agent.GetListeningPort() == *port);
  FUZZ_CHECK(agent.GetNameServerHost() == plain.value("ans").value_or("127.0.0.1"));
  FUZZ_CHECK(agent.GetNameServerPort() == whole(plain.value("ansport"), 65535).value_or(6677));
}

void check_echo_options(const CCommandLine& line, const Plain& plain) {
  EchoOptions options;
  const bool read = read_echo_options(line, &options);
  const Value target = plain.value("send");
  const Value text = plain.value("text");
  const Value timeout = plain.value("timeout");
  const Value idle = plain.value("idle");
  const auto seconds = [](const Value& value) {
    const std::optional<long long> read = whole(value, INT_MAX);
    return read.has_value() && *read > 0;
  };
  const bool usable = !plain.any_lacks_value({"send", "text", "timeout", "idle"}) &&
                      target.has_value() == text.has_value() && (!timeout || seconds(timeout)) &&
                      (!idle || seconds(idle));
  FUZZ_CHECK(read == usable);
  if (!read) return;
  FUZZ_CHECK(text_of(options.target) == text_of(target));
  FUZZ_CHECK(text_of(options.text) == text_of(text));
  FUZZ_CHECK(options.timeout_s == whole(timeout, INT_MAX).value_or(10));
  FUZZ_CHECK(options.idle_s == whole(idle, INT_MAX).value_or(0));
}

// One word that can stand as an agent's name in a message.
bool agent_name(const std::string& name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if (c == ' ' || c == '\t' || c == '(' || c == ')' || c == '"' || c == '\x04') return false;
  }
  return true;
}

void check_sim_options(const CCommandLine& line, const Plain& plain) {
  SimOptions options;
  const bool read = quietly([&] { return read_sim_options(line, &options); });
  const Value script = plain.value("script");
  const Value station = plain.value("station");
  const Value host = plain.value("stationhost");
  const Value port = plain.value("stationport");
  const std::string own = plain.value("name").value_or("sim-agent");
  const bool usable =
      !plain.any_lacks_value({"script", "station", "stationhost", "stationport", "name",
                              "frames"}) &&
      script && station && host.has_value() == port.has_value() && agent_name(*station) &&
      agent_name(own) && *station != own && port_or_absent(port);
  FUZZ_CHECK(read == usable);
  if (!read) return;
  FUZZ_CHECK(text_of(options.script) == *script);
  FUZZ_CHECK(text_of(options.station) == *station);
  FUZZ_CHECK(text_of(options.station_host) == text_of(host));
  FUZZ_CHECK(options.station_port == whole(port, 65535).value_or(0));
  FUZZ_CHECK(text_of(options.own_name) == own);
  FUZZ_CHECK(text_of(options.frames) == text_of(plain.value("frames")));
}

// The name server's options: "--port P", "--host A", "--delay MS", "--sorry"
// and "--close" in any order, a later one over an earlier one.
void check_server_options(const std::vector<std::string>& args, int argc, char** argv) {
  ServerOptions options;
  const bool read = read_server_options(argc, argv, &options);
  long long port = 6677;
  std::string host = "127.0.0.1";
  long long delay = 0;
  bool sorry = false;
  bool close = false;
  bool usable = true;
  for (size_t i = 1; i < args.size() && usable; ++i) {
    const Value next = i + 1 < args.size() ? Value(args[i + 1]) : Value();
    if (args[i] == "--sorry") {
      sorry = true;
    } else if (args[i] == "--close") {
      close = true;
    } else if (args[i] == "--host" && next) {
      host = *next;
      ++i;
    } else if (args[i] == "--port" && whole(next, 65535)) {
      port = *whole(next, 65535);
      ++i;
    } else if (args[i] == "--delay" && whole(next, INT_MAX)) {
      delay = *whole(next, INT_MAX);
      ++i;
    } else {
      usable = false;
    }
  }
  FUZZ_CHECK(read == usable);
  if (!read) return;
  FUZZ_CHECK(options.port == port && options.host == host && options.server.delay_ms == delay);
  FUZZ_CHECK(options.server.always_sorry == sorry && options.server.close_silently == close);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The communicator asks for the host's address.
  setenv("VERANTA_HOST_IP", "127.0.0.1", 1);
  setenv("VERANTA_MULTICAST_IF", "127.0.0.1", 1);
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  for (size_t start = 0;;) {
    const size_t end = input.find('\n', start);
    const std::string arg = input.substr(start, end == std::string::npos ? end : end - start);
    args.push_back(arg.substr(0, arg.find('\0')));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  const int argc = static_cast<int>(argv.size());

  CCommandLine line;
  line.parse_commandline(argc, argv.data());
  const Plain plain(args);
  check_command_line(line, plain, args, argv.data());
  check_agent_options(line, plain);
  check_station_options(line, plain);
  check_echo_options(line, plain);
  check_sim_options(line, plain);
  check_server_options(args, argc, argv.data());
  return 0;
}
