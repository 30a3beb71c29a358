// CANSTextReader: the one text that a connection to the name server carries
// each way (a request to the server, the reply to the client), read from
// the bytes as they come: the text up to the first 0x04 (to its first NUL,
// as CMessageFramer cuts it), or, when the peer ends its stream without a
// 0x04, the text it sent. A text longer than the reader's bound is refused
// however the bytes were cut, so that a peer cannot make it hold more.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Talkwick/messageframer.h"

class CANSTextReader {
 public:
  enum class State {
    kReading,  // no whole text yet
    kDone,     // text() holds it
    kTooLong,  // more than the bound
    kNothing,  // the peer ended its stream having sent no text
  };

  // Texts of at most `most` bytes.
  explicit CANSTextReader(size_t most) : most_(most) {}

  // Takes the next bytes received; once the text is done, what follows it
  // is not looked at.
  State feed(std::string_view bytes);
  // The peer ended its stream.
  State end();
  // The text, once kDone, without its 0x04.
  const std::string& text() const { return text_; }

 private:
  State take(std::string_view text);

  size_t most_;
  CMessageFramer framer_;
  std::string text_;
};
