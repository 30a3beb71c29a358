/*
 * Implements the name-server client. prepare builds each request from the database's "ans",
 * "ansport" and "name" beliefs. ask sends it in one blocking exchange; begin_lookup instead hands
 * it to a CANSRequest whose callback lands in lookup_answered. settle turns the outcome into an
 * Asked value and the last error. Two failure memories limit repeated traffic: a server that gave
 * no answer rests, so lookups skip it for server_rest_time_, and names the server could not locate
 * are answered from unknown_names_ until their time runs out. Located agents are written to the
 * service table by store_location, and registered names kept as aliases, which alive registers
 * again and process_disable unregisters.
 */
#include "Namewick/ansclient.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "Credwick/belief.h"
#include "Namewick/anstextreader.h"
#include "Platform/asyncsocket.h"
#include "Platform/combobox.h"
#include "Platform/eventloop.h"
#include "Platform/listbox.h"
#include "Platform/socketerror.h"
#include "Talkwick/messageframer.h"
#include "Toolwick/format.h"

namespace {

using ansprotocol::is_word;

// What a remembered failure adds to its text when it answers again.
constexpr const char* kNotAskedAgain = " (not asked again yet)";

}  // namespace

CANSClient::CANSClient(CBeliefDB* db, CWnd* handler) : CLookupModule(db, handler) {
  set_name("ANS Client");
  // get_lookup_type then answers LOOKUP_TYPE_ANS for this client.
  set_lookup_type(LOOKUP_TYPE_ANS);
}

const char* CANSClient::string_belief(const char* name) const {
  if (get_beliefdb() == nullptr) return nullptr;
  // Null when there is no database, no such belief, or a belief of another type.
  const auto* belief = dynamic_cast<const CStringBelief*>(get_beliefdb()->find_element(name));
  return belief != nullptr ? belief->get_value() : nullptr;
}

int CANSClient::int_belief(const char* name, int fallback) const {
  if (get_beliefdb() == nullptr) return fallback;
  const auto* belief = dynamic_cast<const CIntBelief*>(get_beliefdb()->find_element(name));
  // The fallback likewise covers a missing database, a missing belief or one of another type.
  return belief != nullptr ? belief->get_value() : fallback;
}

// Always answers false, so callers can return it directly; in the int methods that false becomes
// 0.
bool CANSClient::fail(std::string text) {
  debug("<CANSClient> %s", text.c_str());
  last_error_.assign(text);
  return false;
}

void CANSClient::set_failure_memory(std::chrono::milliseconds unknown_name,
                                    std::chrono::milliseconds server_rest) {
  unknown_name_time_ = unknown_name;
  server_rest_time_ = server_rest;
  // Both memories are cleared so that deadlines computed under the old times do not linger.
  unknown_names_.clear();
  resting_server_.clear();
}

bool CANSClient::prepare(const char* performative, const std::string& content, bool lookup,
                         Request* request) {
  // Reset first, so a request that succeeds leaves get_last_error null.
  last_error_.reset();
  const char* host = string_belief("ans");
  // A host equal to kUnknownHost counts as unset, like a null or empty belief.
  if (host == nullptr || host[0] == '\0' || std::strcmp(host, kUnknownHost) == 0) {
    return fail("Name server host is unknown");
  }
  if (!is_word(host)) return fail(str_format("Invalid name server host [%s]", host));
  const int port_value = int_belief("ansport", kDefaultPort);
  // Only 1 to 65535 pass: 0 or 70000 fail here.
  if (port_value <= 0 || port_value > 65535) {
    return fail(str_format("Invalid name server port [%d]", port_value));
  }
  const char* self = string_belief("name");
  if (!is_word(self)) return fail("Invalid agent name of this agent");

  request->host = host;
  request->port = static_cast<unsigned>(port_value);
  request->server = str_format("name server at [%s][%u]", host, request->port);
  // Only lookups honour the rest; registrations and listings still ask, and any answer they get
  // ends the rest in settle.
  if (lookup && request->server == resting_server_ && Clock::now() < rest_.until) {
    return fail(rest_.error + kNotAskedAgain);
  }
  // The counter rises for every prepared request, giving "ans1", "ans2" and so on; settle passes
  // the tag to read so that only the matching reply is accepted.
  request->reply_with = str_format("ans%ld", ++requests_);
  request->text = str_format("(%s :sender %s :receiver ANS :reply-with %s :content %s)",
                             performative, self, request->reply_with.c_str(), content.c_str());
  debug("<CANSClient> Request to %s: [%s]", request->server.c_str(), request->text.c_str());
  // The failure text says framing refuses a request holding byte 0x04.
  if (!CMessageFramer::frame(&request->text)) return fail("Unable to send a request holding 0x04");
  return true;
}

CANSClient::Asked CANSClient::settle(const Request& request, bool answered,
                                     const std::string& text, const char* expected,
                                     CANSReply* reply) {
  if (!answered) {
    fail(text);
    // Asked again only once it rested: each lookup on a message's way
    // would otherwise wait for it anew.
    resting_server_ = request.server;
    // The rest records its end and the error text, which prepare repeats for lookups until it
    // ends.
    rest_ = {Clock::now() + server_rest_time_, last_error_text()};
    return Asked::kFailed;
  }
  // Any answer, even a refusal or an unreadable one, lifts the rest.
  resting_server_.clear();
  debug("<CANSClient> Reply: [%s]", text.c_str());
  switch (reply->read(text.c_str(), request.reply_with, expected)) {
    case CANSReply::kTold:
      return Asked::kTold;
    case CANSReply::kSorry:
      fail(str_format("The %s said sorry: %s", request.server.c_str(), reply->reason().c_str()));
      return Asked::kSorry;
    case CANSReply::kUnreadable:
      fail("Unreadable reply from " + request.server);
      return Asked::kFailed;
    case CANSReply::kUnexpected:
      // Falls through to the shared failure below, which also covers any value not listed.
      break;
  }
  fail("Unexpected reply from " + request.server);
  return Asked::kFailed;
}

CANSClient::Asked CANSClient::ask(const char* performative, const std::string& content,
                                  const char* expected, bool lookup, CANSReply* reply) {
  Request request;
  // A failed prepare returns without settle, so a configuration error never makes the server rest.
  if (!prepare(performative, content, lookup, &request)) return Asked::kFailed;
  std::string text;
  const bool answered = exchange(request, &text);
  return settle(request, answered, text, expected, reply);
}

bool CANSClient::exchange(const Request& request, std::string* reply) {
  using ansprotocol::Failure;
  using ansprotocol::exchange_failure;
  // The whole exchange shares one timeout: a server that accepts slowly
  // leaves less time to wait for its reply.
  const auto deadline = Clock::now() + std::chrono::milliseconds(CSocket::kBlockingTimeoutMs);
  const std::string& server = request.server;
  CSocket socket;
  if (!socket.Create()) {
    *reply = "Unable to create a socket: " + platform::socket_error_text(CSocket::GetLastError());
    return false;
  }
  if (!socket.Connect(request.host.c_str(), request.port)) {
    *reply = exchange_failure(Failure::kConnect, server, CSocket::GetLastError());
    return false;
  }
  if (socket.Send(request.text.data(), static_cast<int>(request.text.size())) == -1) {
    *reply = exchange_failure(Failure::kSend, server, CSocket::GetLastError());
    return false;
  }
  // Each Receive waits at most the blocking timeout; the deadline keeps a
  // server that trickles bytes from holding the agent longer than that.
  char buffer[2048];
  // The reader refuses replies longer than ansprotocol::kMaxReply and reports kTooLong.
  CANSTextReader reader(ansprotocol::kMaxReply);
  for (;;) {
    if (Clock::now() >= deadline) {
      *reply = exchange_failure(Failure::kNoReply, server, platform::WSAETIMEDOUT);
      return false;
    }
    const int got = socket.Receive(buffer, sizeof buffer);
    if (got < 0) {
      *reply = exchange_failure(Failure::kNoReply, server, CSocket::GetLastError());
      return false;
    }
    // A Receive of 0 bytes means the peer closed; end() then decides whether what was read forms a
    // reply or nothing.
    switch (got == 0 ? reader.end() : reader.feed({buffer, static_cast<size_t>(got)})) {
      case CANSTextReader::State::kDone:
        *reply = reader.text();
        return true;
      case CANSTextReader::State::kTooLong:
        *reply = exchange_failure(Failure::kTooLong, server);
        return false;
      case CANSTextReader::State::kNothing:
        *reply = exchange_failure(Failure::kClosed, server);
        return false;
      case CANSTextReader::State::kReading:
        break;
    }
  }
}

// Answers -1 when the name is not remembered or its time ran out (the record is then erased), or 0
// with the remembered error set; callers treat 0 or more as answered from memory.
int CANSClient::answer_remembered(const char* name) {
  const auto found = unknown_names_.find(name);
  if (found == unknown_names_.end()) return -1;
  if (Clock::now() >= found->second.until) {
    unknown_names_.erase(found);
    return -1;
  }
  fail(found->second.error + kNotAskedAgain);
  return 0;
}

void CANSClient::remember_unknown(const char* name) {
  // A zero or negative time turns the memory off.
  if (unknown_name_time_.count() <= 0) return;
  const Clock::time_point now = Clock::now();
  if (unknown_names_.size() >= kMaxUnknownNames) {
    // Expired records are swept only when the map is full, keeping the map at kMaxUnknownNames at
    // most.
    std::erase_if(unknown_names_, [&](const auto& known) { return known.second.until <= now; });
  }
  if (unknown_names_.size() >= kMaxUnknownNames) {
    // Still full: the name remembered longest goes.
    unknown_names_.erase(std::min_element(
        unknown_names_.begin(), unknown_names_.end(),
        [](const auto& a, const auto& b) { return a.second.until < b.second.until; }));
  }
  // Overwrites any earlier record of the name, with a fresh deadline and the current last error.
  unknown_names_[name] = {now + unknown_name_time_, last_error_text()};
}

void CANSClient::store_location(const char* name, const char* host, unsigned port, bool own) {
  CServiceInfo* entry = nullptr;
  // The own name bypasses create_entry, which refuses it; its entry is neither trimmed nor given
  // an expiry. is_self returned 1, so the database is bound.
  if (is_self(name) == 1) {
    if (get_entries() == nullptr) return;
    entry = dynamic_cast<CServiceInfo*>(get_entries()->find_element(name));
    if (entry == nullptr) {
      entry = new CServiceInfo;
      entry->set_name(name);
      get_entries()->add_element(entry);
    }
    entry->set_gone(0);
    get_beliefdb()->set_modified(1);
  } else if (own) {
    entry = create_entry(name);
    if (entry == nullptr) return;
    // Names this agent registers stay for good (expiration -1), which learn_entry and eviction
    // then respect.
    entry->set_expiration(-1);
  } else {
    // Located peers expire after kLearntExpiry checks and count against kMaxLearnt.
    entry = learn_entry(name);
    if (entry == nullptr) return;
  }
  entry->set_location(str_format("tcp://%s:%u", host, port).c_str());
  entry->set_type(SERVICETYPE_AGENT);
  debug("<CANSClient> Location of [%s]: [%s][%u]", name, host, port);
}

CANSKeys::Holding CANSClient::holding(const char* name) const {
  const char* server = string_belief("ans");
  const char* own_host = string_belief("hostname");
  CANSKeys::Holding held;
  // A key is held for the server's "host:port", the name, the own host and the own port. A missing
  // "ans" belief gives ":" followed by the port; a "hostname" that is not a word gives
  // "localhost"; a missing "port" gives 0.
  held.server =
      str_format("%s:%d", server != nullptr ? server : "", int_belief("ansport", kDefaultPort));
  held.name = name;
  held.host = is_word(own_host) ? own_host : "localhost";
  held.port = static_cast<unsigned>(int_belief("port", 0));
  return held;
}

std::string CANSClient::shown_key(const CANSKeys::Holding& held) {
  const std::string key = keys_.find(held);
  if (!keys_.error().empty()) debug("<CANSClient> Keys: %s", keys_.error().c_str());
  // No key adds nothing; key K adds " :key K" to the request. Key store errors are only logged.
  return key.empty() ? key : " :key " + key;
}

int CANSClient::register_agent(const char* name) {
  debug("<CANSClient> register_agent ()");
  const bool self = is_self(name) == 1;
  if (!is_word(name)) {
    fail("Invalid agent name");
    // registered_ tracks only the own name, so failures for other names leave it alone.
    if (self) registered_ = 0;
    return 0;
  }
  const CANSKeys::Holding held = holding(name);
  const std::string shown = shown_key(held);
  const std::string content = str_format("(register :name %s :host %s :port %u%s)", name,
                                         held.host.c_str(), held.port, shown.c_str());
  CANSReply reply;
  // Passed as not a lookup, so a resting server is still asked to register.
  if (ask("register", content, "ok", false, &reply) != Asked::kTold) {
    if (self) registered_ = 0;
    return 0;
  }
  // A key is given to the holder; an answer without one says that the key
  // shown, if any, is not the holder's.
  bool kept = true;
  if (const char* given = reply.field("key"); is_word(given)) {
    kept = keys_.keep(held, given);
  } else if (!shown.empty()) {
    kept = keys_.forget(held);
  }
  if (!kept) {
    debug("<CANSClient> Key of [%s] kept in memory only: %s", name, keys_.error().c_str());
  }
  // A name now registered is no longer answered as unknown from memory.
  unknown_names_.erase(name);
  add_name(name);
  store_location(name, held.host.c_str(), held.port, true);
  if (self) registered_ = 1;
  debug("<CANSClient> Registered [%s]", name);
  return 1;
}

int CANSClient::unregister_agent(const char* name) {
  debug("<CANSClient> unregister_agent ()");
  // fail's false becomes 0 here.
  if (!is_word(name)) return fail("Invalid agent name");
  const CANSKeys::Holding held = holding(name);
  const std::string content = str_format("(unregister :name %s%s)", name, shown_key(held).c_str());
  CANSReply reply;
  if (ask("unregister", content, "ok", false, &reply) != Asked::kTold) return 0;
  if (!keys_.forget(held)) {
    debug("<CANSClient> Key of [%s] not forgotten: %s", name, keys_.error().c_str());
  }
  remove_name(name);
  // Marks the entry gone; it stays in the table until it expires.
  delete_entry(name);
  if (is_self(name) == 1) registered_ = 0;
  debug("<CANSClient> Unregistered [%s]", name);
  return 1;
}

int CANSClient::lookup_agent(const char* name) {
  debug("<CANSClient> lookup_agent ()");
  if (!is_word(name)) return fail("Invalid agent name");
  // A remembered failure answers 0 without asking the server.
  if (const int remembered = answer_remembered(name); remembered >= 0) return remembered;
  CANSReply reply;
  return take_location(name, ask("ask-one", lookup_content(name), "agent", true, &reply), reply);
}

bool CANSClient::begin_lookup(const char* name) {
  debug("<CANSClient> begin_lookup ()");
  if (!is_word(name)) {
    fail("Invalid agent name");
    return false;
  }
  // Its answer is that of the lookup under way or waiting.
  if (lookups_.count(name) != 0 ||
      std::find(queued_.begin(), queued_.end(), name) != queued_.end()) {
    return true;
  }
  // A remembered failure ends the lookup within the call, with its error set.
  if (answer_remembered(name) >= 0) return false;
  // Under the cap the request starts at once; a false from start_lookup means it ended within the
  // call.
  if (lookups_.size() < kMaxLookups) return start_lookup(name);
  // Each takes a descriptor: the others wait for one to end.
  if (queued_.size() >= kMaxQueuedLookups) {
    fail("Too many lookups under way");
    return false;
  }
  queued_.emplace_back(name);
  return true;
}

bool CANSClient::start_lookup(const std::string& name) {
  Request request;
  if (!prepare("ask-one", lookup_content(name.c_str()), true, &request)) return false;
  auto lookup = std::make_unique<CANSRequest>(
      request.server, [this, name, request](bool answered, const std::string& text) {
        lookup_answered(name, request, answered, text);
      });
  if (!lookup->start(request.host.c_str(), request.port, request.text)) {
    // A start failure is settled as unanswered, so the server rests; settle returns before it
    // would use the null reply.
    settle(request, false, lookup->error(), "agent", nullptr);
    return false;
  }
  // Keyed by name, so begin_lookup can find and join it.
  lookups_.emplace(name, std::move(lookup));
  return true;
}

void CANSClient::lookup_answered(const std::string& name, const Request& request, bool answered,
                                 const std::string& text) {
  // Not deleted from inside its own notification.
  const auto found = lookups_.find(name);
  // The request is released and deleted later because this runs inside its own notification; the
  // entry is assumed present.
  platform::delete_later(found->second.release());
  lookups_.erase(found);
  // settle does not clear an earlier error, so the error is reset before the answer is taken.
  last_error_.reset();
  CANSReply reply;
  const int located = take_location(name.c_str(), settle(request, answered, text, "agent", &reply),
                                    reply);
  lookup_ended(name.c_str(), located != 0 ? nullptr : get_last_error());
  // The lookups that waited for a turn; one that ends at once (the server
  // rests now, say) is told as ended.
  while (lookups_.size() < kMaxLookups && !queued_.empty()) {
    const std::string next = std::move(queued_.front());
    queued_.pop_front();
    if (answer_remembered(next.c_str()) >= 0 || !start_lookup(next)) {
      lookup_ended(next.c_str(), get_last_error());
    }
  }
}

std::string CANSClient::lookup_content(const char* name) {
  return str_format("(lookup :name %s)", name);
}

int CANSClient::take_location(const char* name, Asked asked, CANSReply& reply) {
  // An unanswered request is not remembered as unknown, since settle already made the server rest.
  if (asked == Asked::kFailed) return 0;  // a silent server rests instead
  std::string host;
  unsigned port = 0;
  // A refusal leaves host empty, and so does a told answer whose location cannot be read; both
  // names are then remembered as unknown.
  if (asked == Asked::kTold && !reply.location(name, &host, &port)) {
    fail("Unexpected location of [" + std::string(name) + "] in the name server's reply");
  }
  if (host.empty()) {
    // The server answered, but with no location: asking again at once
    // would get the same.
    remember_unknown(name);
    return 0;
  }
  store_location(name, host.c_str(), port, false);
  return 1;
}

bool CANSClient::fetch_listing() {
  // Cleared before asking, so after a failed fetch listall_getnext answers null.
  listing_.clear();
  cursor_ = 0;
  CANSReply reply;
  if (ask("ask-all", "(listall)", "agents", false, &reply) != Asked::kTold) return false;
  size_t skipped = 0;
  if (!reply.listing(&listing_, &skipped)) {
    return fail("Unexpected listing in the name server's reply");
  }
  if (skipped > 0) debug("<CANSClient> Skipped %zu listed names that are not words", skipped);
  debug("<CANSClient> Name server lists %zu agents", listing_.size());
  return true;
}

int CANSClient::ans_list_all() { return fetch_listing() ? 1 : 0; }

int CANSClient::listall_agents() {
  debug("<CANSClient> listall_agents ()");
  if (!fetch_listing()) return 0;
  for (const std::string& name : listing_) {
    // Listed names are learnt, so they expire and count against kMaxLearnt; the own name gets null
    // from create_entry and is skipped.
    if (CServiceInfo* entry = learn_entry(name.c_str())) entry->set_type(SERVICETYPE_AGENT);
  }
  return 1;
}

int CANSClient::listall_combo(CComboBox* combo) {
  if (combo == nullptr || !fetch_listing()) return 0;
  for (const std::string& name : listing_) combo->AddString(name.c_str());
  return 1;
}

int CANSClient::listall_listbox(CListBox* listbox) {
  if (listbox == nullptr || !fetch_listing()) return 0;
  for (const std::string& name : listing_) listbox->InsertString(-1, name.c_str());
  return 1;
}

char* CANSClient::listall_getfirst() {
  if (!fetch_listing() || listing_.empty()) return nullptr;
  // cursor_ 0 means no listing is being walked; 1 points past the name returned here.
  cursor_ = 1;
  return listing_[0].data();
}

char* CANSClient::listall_getnext() {
  if (cursor_ == 0 || cursor_ >= listing_.size()) return nullptr;
  // The pointer stays valid only until the next fetch clears listing_.
  return listing_[cursor_++].data();
}

char* CANSClient::get_last_error() { return last_error_.get(); }

std::string CANSClient::last_error_text() const {
  // An empty string when there is no error.
  return last_error_.get() != nullptr ? last_error_.get() : "";
}

std::vector<std::string> CANSClient::alias_names() {
  // Copies the names, because register_agent and unregister_agent change the alias list during the
  // loops that use them.
  std::vector<std::string> names;
  for (CListElement* e = get_aliases()->get_first_element(); e != nullptr;
       e = get_aliases()->get_next_element()) {
    if (e->get_name() != nullptr) names.emplace_back(e->get_name());
  }
  return names;
}

void CANSClient::alive() {
  debug("<CANSClient> alive ()");
  // A registration that failed (the server was not up yet) is tried again;
  // the own name is an alias only once a registration succeeded.
  std::string retried;
  // The own name is retried only while unregistered and enabled, and is then skipped below so that
  // it is not registered twice in one call.
  if (registered_ == 0 && is_enabled() == 1) {
    const char* self = string_belief("name");
    if (self != nullptr) retried = self;
    debug("<CANSClient> Not registered, trying again");
    register_agent(self);
  }
  for (const std::string& name : alias_names()) {
    if (name != retried) register_agent(name.c_str());
  }
}

void CANSClient::process_enable() {
  debug("<CANSClient> process_enable ()");
  // Enabling registers the own name; disabling unregisters each alias, which includes the own name
  // once it is registered.
  register_agent(string_belief("name"));
}

void CANSClient::process_disable() {
  debug("<CANSClient> process_disable ()");
  for (const std::string& name : alias_names()) unregister_agent(name.c_str());
}
