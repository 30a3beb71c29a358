/*
 * Runs one name-server exchange on the event loop. start connects, sends the framed request and
 * arms a single deadline timer. The socket callbacks then feed the received bytes to a
 * CANSTextReader bounded by ansprotocol::kMaxReply. Every ending (reply, error, close or timeout)
 * goes through finish, which runs done at most once.
 */
#include "Namewick/ansrequest.h"

#include <utility>

#include "Namewick/ansprotocol.h"
#include "Platform/socketerror.h"

using ansprotocol::Failure;
using ansprotocol::exchange_failure;

CANSRequest::CANSRequest(std::string server, Done done)
    : server_(std::move(server)), done_(std::move(done)), reader_(ansprotocol::kMaxReply) {}

CANSRequest::~CANSRequest() {
  if (deadline_ != 0) platform::current_loop().stop_timer(deadline_);
}

bool CANSRequest::start(const char* host, unsigned port, const std::string& request) {
  if (!Create()) {
    error_ = "Unable to create a socket: " + platform::socket_error_text(GetLastError());
    return false;
  }
  if (!BeginConnect(host, port)) {
    error_ = exchange_failure(Failure::kConnect, server_, GetLastError());
    return false;
  }
  if (SendBuffered(request.data(), static_cast<int>(request.size())) == -1) {
    error_ = exchange_failure(Failure::kSend, server_, GetLastError());
    return false;
  }
  // The whole exchange shares one limit, as a blocking request does.
  deadline_ = platform::current_loop().start_timer(kBlockingTimeoutMs, false, [this] {
    deadline_ = 0;
    finish(false, exchange_failure(Failure::kNoReply, server_, platform::WSAETIMEDOUT));
  });
  return true;
}

void CANSRequest::OnReceive(int /*code*/) {
  char buffer[2048];
  const int got = Receive(buffer, sizeof buffer);
  if (got < 0) {
    // WSAEWOULDBLOCK only means no data yet; any other error ends the request as a close with that
    // code.
    if (GetLastError() != platform::WSAEWOULDBLOCK) OnClose(GetLastError());
  } else if (got == 0) {
    // A zero-byte read is the peer's orderly close, so the reader's end() can still accept a text
    // sent without a 0x04.
    OnClose(0);
  } else {
    take(reader_.feed({buffer, static_cast<size_t>(got)}));
  }
}

void CANSRequest::OnClose(int code) {
  if (code != 0) {
    finish(false, exchange_failure(Failure::kNoReply, server_, code));
  } else {
    take(reader_.end());
  }
}

void CANSRequest::OnSend(int code) {
  if (code == 0) return;  // the request went out
  // A failure reported on send may come from the connect; ConnectFailed decides which failure text
  // is written.
  finish(false, exchange_failure(ConnectFailed() ? Failure::kConnect : Failure::kSend, server_,
                                 code));
}

void CANSRequest::take(CANSTextReader::State state) {
  switch (state) {
    case CANSTextReader::State::kDone:
      finish(true, reader_.text());
      return;
    case CANSTextReader::State::kTooLong:
      finish(false, exchange_failure(Failure::kTooLong, server_));
      return;
    case CANSTextReader::State::kNothing:
      finish(false, exchange_failure(Failure::kClosed, server_));
      return;
    case CANSTextReader::State::kReading:
      return;
  }
}

void CANSRequest::finish(bool answered, const std::string& text) {
  // Guards against a second ending, such as a close arriving after the timeout already finished
  // the request.
  if (finished_) return;
  finished_ = true;
  if (deadline_ != 0) platform::current_loop().stop_timer(deadline_);
  deadline_ = 0;
  Close();
  done_(answered, text);
}
