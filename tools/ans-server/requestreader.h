// RequestReader: the one request that a connection to the name server
// carries, read from the bytes as they come: the text up to the first 0x04
// (to its first NUL, as CMessageFramer cuts it), or, when the peer ends its
// stream without a 0x04, the text it sent. A text longer than kMaxRequest
// bytes is no request, however the bytes were cut into segments; the
// longest request of the protocol is well below it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Talkwick/messageframer.h"

class RequestReader {
 public:
  static constexpr size_t kMaxRequest = 4096;

  enum class Status {
    kMore,     // no whole request yet
    kRead,     // request() holds it
    kNothing,  // the peer ended its stream having sent no text
    kTooLong,  // past kMaxRequest
  };

  // Takes the next bytes received; once a request is read, what follows it
  // is not looked at.
  Status feed(std::string_view bytes);
  // The peer ended its stream.
  Status end();
  // The request once read, without its 0x04.
  const std::string& request() const { return request_; }

 private:
  Status read(std::string_view text);

  CMessageFramer framer_;
  std::string request_;
};
