#include "requestreader.h"

RequestReader::Status RequestReader::feed(std::string_view bytes) {
  const CMessageFramer::Result& cut = framer_.feed(bytes);
  if (!cut.messages.empty()) return read(cut.messages.front().text);
  // A text already too long cannot become a request; holding on would only
  // take memory until the deadline.
  return framer_.held_size() > kMaxRequest ? Status::kTooLong : Status::kMore;
}

RequestReader::Status RequestReader::end() {
  // A peer that closes after its text without a 0x04 still asked.
  const std::string_view held = framer_.held();
  if (held.empty()) return Status::kNothing;
  return read(held);
}

RequestReader::Status RequestReader::read(std::string_view text) {
  if (text.size() > kMaxRequest) return Status::kTooLong;
  request_.assign(text);
  return Status::kRead;
}
