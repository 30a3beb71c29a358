// The text of a name-server connection (the server's request, the client's
// reply), read from its bytes however they are cut into segments.
#include "Namewick/anstextreader.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "Namewick/ansprotocol.h"

namespace {

using Status = CANSTextReader::State;

struct ReaderCase {
  const char* name;
  std::string bytes;  // what the peer sends
  bool ends;          // and then it ends its stream
  Status status;      // what the reader comes to
  std::string text;
};

// Names the case in test listings in place of a byte dump.
void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.name; }

const std::string kAsk = "(ask-all :sender T :content (listall))";
const size_t kMax = ansprotocol::kMaxRequest;

class Reader : public testing::TestWithParam<ReaderCase> {};

// What a reader fed `bytes` in two segments cut at `cut` comes to.
Status read_cut(const ReaderCase& c, size_t cut, std::string* text) {
  CANSTextReader reader(kMax);
  Status status = Status::kReading;
  for (const std::string& part : {c.bytes.substr(0, cut), c.bytes.substr(cut)}) {
    if (part.empty()) continue;
    status = reader.feed(part);
    if (status != Status::kReading) break;
  }
  if (status == Status::kReading && c.ends) status = reader.end();
  *text = reader.text();
  return status;
}

TEST_P(Reader, ComesToTheSameWhereverTheBytesAreCut) {
  const ReaderCase& c = GetParam();
  for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
    std::string text;
    ASSERT_EQ(read_cut(c, cut, &text), c.status) << "cut at " << cut;
    if (c.status == Status::kDone) {
      ASSERT_EQ(text, c.text) << "cut at " << cut;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Reader,
    testing::Values(
        ReaderCase{"Framed", kAsk + '\x04', false, Status::kDone, kAsk},
        ReaderCase{"WhatFollowsIsIgnored", kAsk + '\x04' + "(more)\x04" + std::string(kMax, 'x'),
                   false, Status::kDone, kAsk},
        ReaderCase{"EndedWithoutTerminator", kAsk, true, Status::kDone, kAsk},
        ReaderCase{"NotYetWhole", kAsk, false, Status::kReading, ""},
        ReaderCase{"EndedHavingSentNothing", "", true, Status::kNothing, ""},
        ReaderCase{"EndedAfterANul", std::string("\0(x)", 4), true, Status::kNothing, ""},
        ReaderCase{"TextEndsAtItsNul", kAsk + std::string("\0junk\x04", 6), false, Status::kDone,
                   kAsk},
        ReaderCase{"AsLongAsMayBe", std::string(kMax, 'a') + '\x04', false, Status::kDone,
                   std::string(kMax, 'a')},
        ReaderCase{"AsLongAsMayBeEnded", std::string(kMax, 'a'), true, Status::kDone,
                   std::string(kMax, 'a')},
        ReaderCase{"OneByteTooLong", std::string(kMax + 1, 'a') + '\x04', false, Status::kTooLong,
                   ""},
        ReaderCase{"OneByteTooLongEnded", std::string(kMax + 1, 'a'), true, Status::kTooLong, ""}),
    [](const testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

}  // namespace
