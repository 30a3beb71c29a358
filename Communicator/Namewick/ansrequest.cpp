#include "Namewick/ansrequest.h"

#include <utility>

#include "Platform/socketerror.h"
#include "Toolwick/format.h"

namespace {

// "WSAETIMEDOUT (10060)"
std::string error_text(int code) {
  const char* name = platform::socket_error_name(code);
  return str_format("%s (%d)", name != nullptr ? name : "socket error", code);
}

}  // namespace

CANSRequest::CANSRequest(std::string server, Done done)
    : server_(std::move(server)), done_(std::move(done)) {}

CANSRequest::~CANSRequest() {
  if (deadline_ != 0) platform::current_loop().stop_timer(deadline_);
}

bool CANSRequest::start(const char* host, unsigned port, const std::string& request) {
  if (!Create()) {
    error_ = "Unable to create a socket: " + error_text(GetLastError());
    return false;
  }
  if (!BeginConnect(host, port)) {
    error_ = "Unable to connect to " + server_ + ": " + error_text(GetLastError());
    return false;
  }
  if (SendBuffered(request.data(), static_cast<int>(request.size())) == -1) {
    error_ = "Unable to send the request to " + server_ + ": " + error_text(GetLastError());
    return false;
  }
  // The whole exchange shares one limit, as a blocking request does.
  deadline_ = platform::current_loop().start_timer(kBlockingTimeoutMs, false, [this] {
    deadline_ = 0;
    fail("No reply from " + server_, platform::WSAETIMEDOUT);
  });
  return true;
}

void CANSRequest::OnReceive(int /*code*/) {
  char buffer[2048];
  const int got = Receive(buffer, sizeof buffer);
  if (got < 0) {
    if (GetLastError() != platform::WSAEWOULDBLOCK) fail("No reply from " + server_, GetLastError());
    return;
  }
  if (got == 0) {
    OnClose(0);
    return;
  }
  switch (reader_.feed({buffer, static_cast<size_t>(got)})) {
    case CANSReplyReader::State::kDone:
      finish(true, reader_.reply());
      return;
    case CANSReplyReader::State::kTooLong:
      finish(false, "Reply from " + server_ + " is too long");
      return;
    case CANSReplyReader::State::kReading:
    case CANSReplyReader::State::kNothing:
      return;
  }
}

void CANSRequest::OnClose(int code) {
  if (code != 0) {
    fail("No reply from " + server_, code);
  } else if (reader_.end() == CANSReplyReader::State::kDone) {
    finish(true, reader_.reply());
  } else {
    finish(false, "The " + server_ + " closed the connection without a reply");
  }
}

void CANSRequest::OnSend(int code) {
  if (code == 0) return;  // the request went out
  fail(ConnectFailed() ? "Unable to connect to " + server_
                       : "Unable to send the request to " + server_,
       code);
}

void CANSRequest::fail(const std::string& what, int code) {
  finish(false, what + ": " + error_text(code));
}

void CANSRequest::finish(bool answered, const std::string& text) {
  if (finished_) return;
  finished_ = true;
  if (deadline_ != 0) platform::current_loop().stop_timer(deadline_);
  deadline_ = 0;
  Close();
  done_(answered, text);
}
