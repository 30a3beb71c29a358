/*
 * Keeps, for each agent, the messages waiting on a lookup and the losses not yet reported, within
 * fixed bounds. hold and take move texts in and out, and bytes_ tracks their total. note_lost and
 * take_loss keep losses_ in report order, with loss_of_ pointing into it.
 */
#include "Relaywick/outbox.h"

#include <algorithm>
#include <utility>

bool COutbox::hold(const std::string& agent, std::string text, int attempt,
                   Clock::time_point now) {
  // The total bound is checked first. A new agent must also fit the agent count, and its text must
  // fit kMaxBytes, so the checks below never refuse right after an entry is created and no empty
  // entry is left behind.
  if (bytes_ + text.size() > kMaxTotalBytes) return false;
  auto found = waiting_.find(agent);
  if (found == waiting_.end()) {
    if (waiting_.size() >= kMaxAgents || text.size() > kMaxBytes) return false;
    found = waiting_.emplace(agent, Waiting{}).first;
    // since is set only when the entry is created, so waiting_since measures from the first held
    // message.
    found->second.since = now;
  }
  Waiting& waiting = found->second;
  if (waiting.texts.size() >= kMaxMessages || waiting.bytes + text.size() > kMaxBytes) {
    return false;
  }
  waiting.bytes += text.size();
  bytes_ += text.size();
  waiting.texts.push_back(std::move(text));
  // Example: texts held in attempt 2 and then attempt 1 leave the entry at attempt 2.
  waiting.attempt = std::max(waiting.attempt, attempt);
  return true;
}

COutbox::Waiting COutbox::take(const std::string& agent) {
  const auto found = waiting_.find(agent);
  if (found == waiting_.end()) return {};
  Waiting taken = std::move(found->second);
  waiting_.erase(found);
  bytes_ -= taken.bytes;
  return taken;
}

std::vector<std::string> COutbox::waiting_since(Clock::time_point deadline) const {
  std::vector<std::string> agents;
  for (const auto& [agent, waiting] : waiting_) {
    if (waiting.since < deadline) agents.push_back(agent);
  }
  return agents;
}

void COutbox::note_lost(const std::string& agent, size_t count, const std::string& reason) {
  if (count == 0) return;
  const auto found = loss_of_.find(agent);
  if (found != loss_of_.end()) {
    // Reported together, and as recent as its latest part.
    Loss loss = std::move(found->second->second);
    losses_.erase(found->second);
    loss.messages += count;
    loss.reason = reason;
    // The merged loss is reinserted at the back, so it becomes the newest report, with the counts
    // summed and only the latest reason kept; iterators to other list nodes stay valid.
    found->second = losses_.insert(losses_.end(), {agent, std::move(loss)});
    return;
  }
  if (losses_.size() >= kMaxReports) {
    // The oldest report leaves both containers together, so loss_of_ never holds an iterator to an
    // erased node.
    loss_of_.erase(losses_.front().first);
    losses_.pop_front();
  }
  loss_of_[agent] = losses_.insert(losses_.end(), {agent, Loss{count, reason}});
}

COutbox::Loss COutbox::take_loss(const std::string& agent) {
  const auto found = loss_of_.find(agent);
  if (found == loss_of_.end()) return {};
  Loss loss = std::move(found->second->second);
  losses_.erase(found->second);
  loss_of_.erase(found);
  return loss;
}
