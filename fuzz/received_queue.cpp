// Fuzz target for the received queue (ReceivedQueue::push, room_for): two
// queues of one thread, which share its blocks given back, take pushes of
// texts whose lengths the input picks around the sizes that decide where a
// text lies (a quarter block, a block, longer), pops from either end and
// clears. After every step each queue is judged against a plain model, a
// deque of strings: its count and bytes, its first and last entries, and
// every text still as pushed, at the address it was given, with its NUL;
// numbers run on by one a push, clears included.
//
// Input: one byte a step: the queue, the operation and a length class; a
// push takes one more byte for its length within the class and its fill.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>

#include "Relaywick/receivedqueue.h"
#include "oracle.h"

namespace {

struct Kept {
  std::string text;
  const char* address;
  uint64_t number;
};

struct Model {
  ReceivedQueue queue;
  std::deque<Kept> kept;
  uint64_t numbered = 0;
};

// A length from the class and the byte: short texts, those about a quarter
// block long (the longest that share a block), those about a block long,
// and longer ones.
size_t length_of(unsigned kind, uint8_t byte) {
  switch (kind % 4) {
    case 0:
      return byte % 64;
    case 1:
      return ReceivedQueue::kLargestShared - 8 + byte % 16;
    case 2:
      return ReceivedQueue::kBlockSize - 8 + byte % 16;
    default:
      return ReceivedQueue::kBlockSize + size_t{byte} * 37;
  }
}

// Whether the kept text still reads as pushed: whole, or (`ends`) its first
// and last bytes, which a text placed over it would reach unless it lay
// wholly inside it.
bool intact(const Kept& kept, bool whole) {
  const size_t n = kept.text.size();
  const size_t ends = 64;
  const bool same =
      whole || n <= 2 * ends
          ? std::memcmp(kept.address, kept.text.data(), n) == 0
          : std::memcmp(kept.address, kept.text.data(), ends) == 0 &&
                std::memcmp(kept.address + n - ends, kept.text.data() + n - ends, ends) == 0;
  return same && kept.address[n] == '\0';
}

// Checks the queue against its model; every text whole when `whole` or
// when the texts are few, otherwise their ends.
void judge(Model& m, bool whole) {
  ReceivedQueue& queue = m.queue;
  FUZZ_CHECK(queue.size() == m.kept.size());
  FUZZ_CHECK(queue.empty() == m.kept.empty());
  size_t bytes = 0;
  for (const Kept& kept : m.kept) bytes += kept.text.size();
  FUZZ_CHECK(queue.bytes() == bytes);
  for (const Kept& kept : m.kept) FUZZ_CHECK(intact(kept, whole || bytes <= 65536));
  if (m.kept.empty()) return;
  const ReceivedQueue::Entry& front = queue.front();
  FUZZ_CHECK(front.text == m.kept.front().address);
  FUZZ_CHECK(front.length == m.kept.front().text.size());
  FUZZ_CHECK(front.number == m.kept.front().number);
  const ReceivedQueue::Entry& back = queue.back();
  FUZZ_CHECK(back.text == m.kept.back().address);
  FUZZ_CHECK(back.length == m.kept.back().text.size());
  FUZZ_CHECK(back.number == m.kept.back().number);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Model queues[2];
  // Enough steps to fill a few blocks and rings many times over.
  size = std::min<size_t>(size, 2048);
  for (size_t at = 0; at < size; ++at) {
    const unsigned step = data[at];
    Model& m = queues[step & 1];
    switch ((step >> 1) % 8) {
      case 0:
      case 1:
      case 2:
      case 3: {
        const uint8_t byte = at + 1 < size ? data[++at] : 0;
        // Every text of its own bytes, so that one written over another shows.
        std::string text(length_of(step >> 4, byte), '\0');
        for (size_t i = 0; i < text.size(); ++i) {
          text[i] = static_cast<char>(m.numbered * 7 + i * 13 + byte);
        }
        const ReceivedQueue::Entry& entry = m.queue.push(text);
        FUZZ_CHECK(entry.number == ++m.numbered);
        FUZZ_CHECK(entry.length == text.size());
        FUZZ_CHECK(!entry.examined && entry.check == ReceivedQueue::Entry::Check::kNone);
        m.kept.push_back({std::move(text), entry.text, m.numbered});
        break;
      }
      case 4:
      case 5:
        if (m.kept.empty()) break;
        m.queue.pop_front();
        m.kept.pop_front();
        break;
      case 6:
        if (m.kept.empty()) break;
        m.queue.pop_back();
        m.kept.pop_back();
        break;
      default:
        m.queue.clear();
        m.kept.clear();
        break;
    }
    judge(queues[0], false);
    judge(queues[1], false);
  }
  judge(queues[0], true);
  judge(queues[1], true);
  return 0;
}
