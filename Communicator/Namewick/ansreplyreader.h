// CANSReplyReader: the name server's reply, gathered from the bytes of its
// connection as they come: the text up to the first 0x04, or, when the
// server closes without one, all that it sent. A reply longer than
// kMaxReply is refused, so that a server cannot make the client hold more.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Talkwick/messageframer.h"

class CANSReplyReader {
 public:
  static constexpr size_t kMaxReply = 64 * 1024;

  enum class State {
    kReading,  // no whole reply yet
    kDone,     // reply() holds it
    kTooLong,  // more than kMaxReply bytes and no end
    kNothing,  // closed before any text
  };

  // Takes the next bytes received.
  State feed(std::string_view bytes);
  // The server closed the connection.
  State end();
  // The reply, once kDone.
  const std::string& reply() const { return reply_; }

 private:
  CMessageFramer framer_;
  std::string reply_;
};
