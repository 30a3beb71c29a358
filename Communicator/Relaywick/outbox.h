// COutbox: what the communicator keeps of messages it has accepted but
// cannot hand to a connection yet, and of accepted messages that were lost.
//
//  - Messages for an agent whose place a lookup is still finding wait here,
//    in the order they were sent, until the place is known (then they go)
//    or the lookup ends without it (then they are lost, as below).
//  - Messages that were accepted and then lost (the place not found, a
//    connect that failed, a peer that takes nothing, a connection closed
//    by a limit) are counted per agent with the last reason: the next send
//    to that agent reports them, as a socket reports an earlier failure on
//    its next call.
//
// Bounds, so that no agent's messages take what the others need: per agent
// kMaxMessages messages and kMaxBytes bytes wait (room for what one paint
// of the largest scenario sends to one agent), at most kMaxAgents agents
// have messages waiting, kMaxTotalBytes in all, and at most kMaxReports
// agents have a loss not yet reported (beyond that, the oldest report goes).
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class COutbox {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr size_t kMaxMessages = 8192;
  static constexpr size_t kMaxBytes = size_t{4} << 20;
  static constexpr size_t kMaxAgents = 256;
  static constexpr size_t kMaxTotalBytes = size_t{32} << 20;
  static constexpr size_t kMaxReports = 1024;

  // The messages that wait for one agent: framed texts, oldest first, and
  // the attempt at finding the agent they are in (1 for the first lookup).
  struct Waiting {
    std::deque<std::string> texts;
    size_t bytes = 0;
    int attempt = 1;
    Clock::time_point since{};
  };

  // Keeps `text` for `agent` behind what waits for it already, in the
  // attempt `attempt` (the later attempt of those given wins); false, and
  // nothing kept, when that would pass a bound.
  bool hold(const std::string& agent, std::string text, int attempt, Clock::time_point now);
  bool is_waiting(std::string_view agent) const {
    return !waiting_.empty() && waiting_.count(std::string(agent)) != 0;
  }
  size_t waiting_count(const std::string& agent) const {
    const auto found = waiting_.find(agent);
    return found != waiting_.end() ? found->second.texts.size() : 0;
  }
  // Takes out what waits for `agent`; empty when nothing does.
  Waiting take(const std::string& agent);
  // The agents whose messages have waited since before `deadline`.
  std::vector<std::string> waiting_since(Clock::time_point deadline) const;

  // Counts `count` messages to `agent` as lost, for `reason`.
  void note_lost(const std::string& agent, size_t count, const std::string& reason);
  // The loss not yet reported for `agent`, taken out: how many messages and
  // why; 0 messages when none was lost.
  struct Loss {
    size_t messages = 0;
    std::string reason;
  };
  Loss take_loss(const std::string& agent);
  bool has_losses() const { return !losses_.empty(); }

 private:
  std::unordered_map<std::string, Waiting> waiting_;
  size_t bytes_ = 0;  // of all messages waiting
  // The losses not yet reported, oldest first, and where each is.
  std::list<std::pair<std::string, Loss>> losses_;
  std::unordered_map<std::string, std::list<std::pair<std::string, Loss>>::iterator> loss_of_;
};
