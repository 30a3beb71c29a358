// CANSRequest: one request to the name server that does not hold the
// loop. The connect, the request and the reply go on while the loop serves
// other peers, and the request ends once, through its `done` handler: with
// the reply's text, or with why there is none (the connect or the send
// failed, the server closed without a reply, the reply was too long, or no
// reply came within CAsyncSocket::kBlockingTimeoutMs of the start).
//
// The owner keeps the request until `done` has run and deletes it after
// that, never from inside `done` (platform::delete_later does). Deleted
// earlier, the request ends without calling `done`.
#pragma once

#include <functional>
#include <string>

#include "Namewick/anstextreader.h"
#include "Platform/asyncsocket.h"
#include "Platform/eventloop.h"

class CANSRequest : public CAsyncSocket {
 public:
  // `answered`: `text` is the reply; otherwise it says why there is none.
  using Done = std::function<void(bool answered, const std::string& text)>;

  // `server` names the server in the error texts ("name server at ...").
  CANSRequest(std::string server, Done done);
  ~CANSRequest() override;

  // Connects to `host` and `port` and sends `request` (framed). False when
  // that failed at once: error() tells why and `done` is never called.
  bool start(const char* host, unsigned port, const std::string& request);
  const std::string& error() const { return error_; }

 protected:
  void OnReceive(int code) override;
  void OnClose(int code) override;
  void OnSend(int code) override;

 private:
  // Ends the request as the reader's state says, unless it reads on.
  void take(CANSTextReader::State state);
  // Calls `done` once; touches nothing afterwards.
  void finish(bool answered, const std::string& text);

  std::string server_;
  Done done_;
  CANSTextReader reader_;
  std::string error_;
  platform::EventLoop::Id deadline_ = 0;
  bool finished_ = false;
};
