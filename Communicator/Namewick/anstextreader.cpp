#include "Namewick/anstextreader.h"

CANSTextReader::State CANSTextReader::feed(std::string_view bytes) {
  const CMessageFramer::Result& cut = framer_.feed(bytes);
  if (!cut.messages.empty()) return take(cut.messages.front().text);
  // A text already too long cannot become one; holding on would only take
  // memory.
  return framer_.held_size() > most_ ? State::kTooLong : State::kReading;
}

CANSTextReader::State CANSTextReader::end() {
  // A peer that closes after its text without a 0x04 still sent it.
  const std::string_view held = framer_.held();
  if (held.empty()) return State::kNothing;
  return take(held);
}

CANSTextReader::State CANSTextReader::take(std::string_view text) {
  if (text.size() > most_) return State::kTooLong;
  text_.assign(text);
  return State::kDone;
}
