// Fuzzes how the name-server client gathers a reply from the bytes of its
// connection (CANSTextReader with the reply's bound), as both its waiting
// and its non-waiting requests receive them: segment by segment, then the
// server's close.
//
// Input: segments, each a length byte and that many bytes; a length byte of
// 0xFF stands for a run of 20,000 'x' bytes, so that the bound on a reply is
// reached. The oracle reads the whole stream plainly: the reply is the text
// before the first 0x04 up to its first NUL, done at the segment that holds
// that 0x04; refused as too long at the first segment after which more than
// kMaxReply bytes of text have come, with or without a 0x04; without a 0x04
// the close gives the text that came (up to a NUL), or nothing.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Namewick/ansprotocol.h"
#include "Namewick/anstextreader.h"
#include "oracle.h"

namespace {

using State = CANSTextReader::State;
constexpr size_t kMost = ansprotocol::kMaxReply;

std::vector<std::string> segments_of(const uint8_t* data, size_t size) {
  std::vector<std::string> segments;
  size_t at = 0;
  while (at < size) {
    const uint8_t length = data[at++];
    if (length == 0xFF) {
      segments.emplace_back(20000, 'x');
      continue;
    }
    const size_t taken = std::min<size_t>(length, size - at);
    segments.emplace_back(reinterpret_cast<const char*>(data + at), taken);
    at += taken;
  }
  return segments;
}

// The text of `stream` up to its first NUL.
std::string c_text(const std::string& stream) { return stream.substr(0, stream.find('\0')); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CANSTextReader reader(kMost);
  std::string stream;  // what came so far
  for (const std::string& segment : segments_of(data, size)) {
    stream += segment;
    const State state = reader.feed(segment);
    const size_t end = stream.find('\x04');
    const std::string text = c_text(stream.substr(0, end));
    if (text.size() > kMost) {
      FUZZ_CHECK(state == State::kTooLong);
      return 0;
    }
    if (end != std::string::npos) {
      FUZZ_CHECK(state == State::kDone);
      FUZZ_CHECK(reader.text() == text);
      return 0;
    }
    FUZZ_CHECK(state == State::kReading);
  }
  const State closed = reader.end();
  if (c_text(stream).empty()) {
    FUZZ_CHECK(closed == State::kNothing);
  } else {
    FUZZ_CHECK(closed == State::kDone);
    FUZZ_CHECK(reader.text() == c_text(stream));
  }
  return 0;
}
