#include "Namewick/ansreplyreader.h"

CANSReplyReader::State CANSReplyReader::feed(std::string_view bytes) {
  const CMessageFramer::Result& cut = framer_.feed(bytes);
  if (!cut.messages.empty()) {
    reply_.assign(cut.messages.front().text);
    return State::kDone;
  }
  return framer_.held_size() > kMaxReply ? State::kTooLong : State::kReading;
}

CANSReplyReader::State CANSReplyReader::end() {
  // A server that closes after its text without a 0x04 still answered.
  if (framer_.held().empty()) return State::kNothing;
  reply_.assign(framer_.held());
  return State::kDone;
}
