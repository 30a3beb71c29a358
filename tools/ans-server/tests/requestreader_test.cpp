// The request of a name-server connection, read from its bytes however they
// are cut into segments.
#include "requestreader.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

using Status = RequestReader::Status;

struct ReaderCase {
  const char* name;
  std::string bytes;  // what the peer sends
  bool ends;          // and then it ends its stream
  Status status;      // what the reader comes to
  std::string request;
};

// Names the case in test listings in place of a byte dump.
void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.name; }

const std::string kAsk = "(ask-all :sender T :content (listall))";
const size_t kMax = RequestReader::kMaxRequest;

class Reader : public testing::TestWithParam<ReaderCase> {};

// What a reader fed `bytes` in two segments cut at `cut` comes to.
Status read_cut(const ReaderCase& c, size_t cut, std::string* request) {
  RequestReader reader;
  Status status = Status::kMore;
  for (const std::string& part : {c.bytes.substr(0, cut), c.bytes.substr(cut)}) {
    if (part.empty()) continue;
    status = reader.feed(part);
    if (status != Status::kMore) break;
  }
  if (status == Status::kMore && c.ends) status = reader.end();
  *request = reader.request();
  return status;
}

TEST_P(Reader, ComesToTheSameWhereverTheBytesAreCut) {
  const ReaderCase& c = GetParam();
  for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
    std::string request;
    ASSERT_EQ(read_cut(c, cut, &request), c.status) << "cut at " << cut;
    if (c.status == Status::kRead) {
      ASSERT_EQ(request, c.request) << "cut at " << cut;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, Reader,
    testing::Values(
        ReaderCase{"Framed", kAsk + '\x04', false, Status::kRead, kAsk},
        ReaderCase{"WhatFollowsIsIgnored", kAsk + '\x04' + "(more)\x04" + std::string(kMax, 'x'),
                   false, Status::kRead, kAsk},
        ReaderCase{"EndedWithoutTerminator", kAsk, true, Status::kRead, kAsk},
        ReaderCase{"NotYetWhole", kAsk, false, Status::kMore, ""},
        ReaderCase{"EndedHavingSentNothing", "", true, Status::kNothing, ""},
        ReaderCase{"EndedAfterANul", std::string("\0(x)", 4), true, Status::kNothing, ""},
        ReaderCase{"TextEndsAtItsNul", kAsk + std::string("\0junk\x04", 6), false, Status::kRead,
                   kAsk},
        ReaderCase{"AsLongAsMayBe", std::string(kMax, 'a') + '\x04', false, Status::kRead,
                   std::string(kMax, 'a')},
        ReaderCase{"AsLongAsMayBeEnded", std::string(kMax, 'a'), true, Status::kRead,
                   std::string(kMax, 'a')},
        ReaderCase{"OneByteTooLong", std::string(kMax + 1, 'a') + '\x04', false, Status::kTooLong,
                   ""},
        ReaderCase{"OneByteTooLongEnded", std::string(kMax + 1, 'a'), true, Status::kTooLong, ""}),
    [](const testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

}  // namespace
