/*
 * Tests COutbox, a per-agent holding area for outgoing texts. hold appends a text to an agent's
 * queue, and take hands back the whole queue with its byte count and attempt number. Limits on
 * messages and bytes per agent, on the number of agents and on the total bytes make hold refuse.
 * note_lost adds lost-message counts up per agent, take_loss reports them once, and a bounded
 * table of reports drops its oldest entry.
 */
#include "Relaywick/outbox.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A default time point; the tests only compare times against it.
const COutbox::Clock::time_point kNow{};

TEST(Outbox, KeepsEachAgentsMessagesInOrderWithTheLatestAttempt) {
  COutbox outbox;
  EXPECT_TRUE(outbox.hold("a", "one", 1, kNow));
  EXPECT_TRUE(outbox.hold("b", "other", 1, kNow));
  EXPECT_TRUE(outbox.hold("a", "two", 2, kNow + std::chrono::seconds(5)));
  EXPECT_TRUE(outbox.hold("a", "three", 1, kNow));
  // Every hold for "a" is counted, whatever attempt number it carries.
  EXPECT_EQ(outbox.waiting_count("a"), 3u);
  // Waiting since its first message.
  EXPECT_EQ(outbox.waiting_since(kNow + std::chrono::seconds(1)).size(), 2u);
  // take returns the texts in the order they were held.
  const COutbox::Waiting a = outbox.take("a");
  EXPECT_EQ(a.texts, (std::deque<std::string>{"one", "two", "three"}));
  // 3 + 3 + 5 bytes of "one", "two" and "three".
  EXPECT_EQ(a.bytes, 11u);
  // The last hold gave attempt 1, yet 2 comes back: the highest attempt seen is kept, not the
  // last.
  EXPECT_EQ(a.attempt, 2);
  EXPECT_FALSE(outbox.is_waiting("a"));
  // Taking an agent that waits for nothing gives an empty queue.
  EXPECT_TRUE(outbox.take("a").texts.empty());
  EXPECT_TRUE(outbox.is_waiting("b"));
}

TEST(Outbox, NoAgentTakesMoreThanItsShare) {
  struct Case {
    const char* name;
    size_t messages;  // of `size` bytes, all kept
    size_t size;
  };
  // Each case fills exactly one limit: kMaxMessages one-byte messages, or four messages of a
  // quarter of kMaxBytes each.
  for (const Case& c : {Case{"messages", COutbox::kMaxMessages, 1},
                        Case{"bytes", 4, COutbox::kMaxBytes / 4}}) {
    SCOPED_TRACE(c.name);
    COutbox outbox;
    for (size_t i = 0; i < c.messages; ++i) {
      ASSERT_TRUE(outbox.hold("flood", std::string(c.size, 'x'), 1, kNow));
    }
    // At the limit the next hold is refused, the queue keeps its count, and other agents are still
    // accepted.
    EXPECT_FALSE(outbox.hold("flood", std::string(c.size, 'x'), 1, kNow));
    EXPECT_EQ(outbox.waiting_count("flood"), c.messages);
    EXPECT_TRUE(outbox.hold("other", "fine", 1, kNow));
  }
  COutbox outbox;
  for (size_t i = 0; i < COutbox::kMaxAgents; ++i) {
    ASSERT_TRUE(outbox.hold("agent" + std::to_string(i), "x", 1, kNow));
  }
  // A new agent past kMaxAgents is refused.
  EXPECT_FALSE(outbox.hold("one more", "x", 1, kNow));
  EXPECT_TRUE(outbox.hold("agent0", "x", 1, kNow));  // a known one still waits

  // All together: the agents that fill their share fill the whole first.
  COutbox full;
  const std::string share(COutbox::kMaxBytes, 's');
  // Each of these agents holds exactly its kMaxBytes share; once the total is full, only take
  // frees room for "small".
  for (size_t i = 0; i < COutbox::kMaxTotalBytes / COutbox::kMaxBytes; ++i) {
    ASSERT_TRUE(full.hold("big" + std::to_string(i), share, 1, kNow));
  }
  EXPECT_FALSE(full.hold("small", "x", 1, kNow));
  full.take("big0");
  EXPECT_TRUE(full.hold("small", "x", 1, kNow));
}

TEST(Outbox, LossesAreReportedOnceTogetherAndTheOldestGoFirst) {
  COutbox outbox;
  outbox.note_lost("a", 2, "refused");
  outbox.note_lost("b", 1, "timed out");
  outbox.note_lost("a", 3, "reset");
  const COutbox::Loss a = outbox.take_loss("a");
  // The two reports for "a" add up, 2 + 3 = 5, and the reason is the later one's.
  EXPECT_EQ(a.messages, 5u);
  EXPECT_EQ(a.reason, "reset");
  EXPECT_EQ(outbox.take_loss("a").messages, 0u);
  // A loss of zero messages leaves nothing to report.
  outbox.note_lost("none", 0, "nothing");
  EXPECT_EQ(outbox.take_loss("none").messages, 0u);

  // At the bound a new report takes the place of the oldest, "b".
  for (size_t i = 1; i < COutbox::kMaxReports; ++i) outbox.note_lost("c" + std::to_string(i), 1, "x");
  // Once "a" is taken, "b" and c1 up to c(kMaxReports-1) fill the table, so "d" pushes out "b",
  // the oldest.
  outbox.note_lost("d", 1, "x");
  EXPECT_EQ(outbox.take_loss("b").messages, 0u);
  EXPECT_EQ(outbox.take_loss("c1").messages, 1u);
  EXPECT_EQ(outbox.take_loss("d").messages, 1u);
}

}  // namespace
