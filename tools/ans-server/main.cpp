// ans-server: the agent name server peer for tests and the demo.
//
//   ans-server [--port P] [--host ADDRESS] [--sorry] [--delay MS] [--close]
//
// Listens on 127.0.0.1:6677 by default (port 0: any free port; a port is 0
// to 65535, a delay a whole number, else the usage is shown) and prints
// "ans-server listening on PORT" once ready. One request per connection;
// connections are served side by side.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "nameserver.h"
#include "serverloop.h"
#include "serveroptions.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: ans-server [--port P] [--host ADDRESS] [--sorry] [--delay MS] [--close]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  ServerOptions options;
  if (!read_server_options(argc, argv, &options)) return usage();

  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(options.port));
  if (inet_pton(AF_INET, options.host.c_str(), &address.sin_addr) != 1 ||
      bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, SOMAXCONN) != 0) {
    std::fprintf(stderr, "ans-server: cannot listen on %s:%u: %s\n", options.host.c_str(),
                 options.port, std::strerror(errno));
    return 1;
  }
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::printf("ans-server listening on %u\n", ntohs(address.sin_port));
  std::fflush(stdout);

  NameServer server(options.server);
  NameServerLoop(listener, &server).run();
}
