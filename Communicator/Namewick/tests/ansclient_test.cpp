/*
 * Tests CANSClient against a real name server run as a child process and against an in-process
 * canned loopback server, with LoopTest providing the event loop. Agent fills a belief database
 * with the values the client is built over and turns its entries into short strings for
 * comparison. The tests cover registration, lookup, listing and withdrawal; enable and alive;
 * remembering refused names and silent servers; holding a name; the exact error texts; lookups
 * that do not wait, and their queueing; name checks; and the exact request text. One standalone
 * test checks how compose_sorry escapes its reason.
 */
#include "Namewick/ansclient.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Namewick/ansprotocol.h"
#include "testsupport/childprocess.h"
#include "Platform/combobox.h"
#include "Platform/listbox.h"
#include "Platform/tests/looptest.h"
#include "testsupport/loopback.h"
#include "testsupport/tempdir.h"

namespace {

// An agent's beliefs as the communicator makes them, and its client.
struct Agent {
  // The client is made last, over a database that already holds every belief added here; it gets
  // no second object (nullptr).
  Agent(const char* name, int port, unsigned ans_port, const char* ans_host = "127.0.0.1") {
    add_string("name", name);
    add_int("port", port);
    add_string("ans", ans_host);
    add_int("ansport", static_cast<int>(ans_port));
    add_string("hostname", "127.0.0.1");
    auto* lookup = new CListBelief("lookup");
    lookup->set_value(new CLList);
    db.add_element(lookup);
    client = std::make_unique<CANSClient>(&db, nullptr);
  }

  void add_string(const char* name, const char* value) {
    auto* belief = new CStringBelief(name);
    belief->set_value(value);
    db.add_element(belief);
  }
  void add_int(const char* name, int value) {
    auto* belief = new CIntBelief(name);
    belief->set_value(value);
    db.add_element(belief);
  }

  // "host:port" of the entry, "gone" for a withdrawn one, "no location",
  // or "" when there is no entry.
  std::string location(const char* name) const {
    // The gone flag is tested before the location, so a withdrawn entry reads "gone" whatever
    // location it kept.
    const CServiceInfo* found = entry(name);
    if (found == nullptr) return "";
    if (found->get_gone() != 0) return "gone";
    if (found->get_location() == nullptr) return "no location";
    return std::string(found->get_location()->get_host()) + ":" +
           std::to_string(found->get_location()->get_port());
  }

  CServiceInfo* entry(const char* name) const {
    // Yields nullptr both when the name is absent and when the element is not a CServiceInfo, so
    // location() then returns "".
    return dynamic_cast<CServiceInfo*>(client->get_entries()->find_element(name));
  }

  std::string error() const {
    // get_last_error is nullptr when the last call succeeded; mapping it to "" lets tests compare
    // it and stream it after <<.
    const char* text = client->get_last_error();
    return text != nullptr ? text : "";
  }

  CBeliefDB db;  // before the client, which must go first
  std::unique_ptr<CANSClient> client;
};

struct VectorListBox : CListBox {
  // The index is ignored and each text is appended, so items keep the order in which the client
  // inserted them.
  int InsertString(int /*index*/, const char* text) override {
    items.emplace_back(text);
    return static_cast<int>(items.size()) - 1;
  }
  std::vector<std::string> items;
};

struct VectorComboBox : CComboBox {
  int AddString(const char* text) override {
    items.emplace_back(text);
    return static_cast<int>(items.size()) - 1;
  }
  std::vector<std::string> items;
};

class ANSClientTest : public LoopTest {
 protected:
  testsupport::TempDir dir;  // where the clients keep their keys
  unsigned start_server(const std::vector<std::string>& switches = {}) {
    // A port of 0 means the server did not start; EXPECT rather than ASSERT lets the caller's own
    // checks report it too.
    const unsigned port = childtest::start_ans_server(&server, TESSEL_ANS_SERVER, switches);
    EXPECT_NE(port, 0u) << "ans-server did not start";
    return port;
  }

  // A name server with `switches` in `child` when `server`, else a port
  // where nothing listens.
  static unsigned server_or_none(childtest::ChildProcess* child, bool server,
                                 const std::vector<std::string>& switches) {
    // With no server, the returned port has no listener, so a connect to it is refused.
    return server ? childtest::start_ans_server(child, TESSEL_ANS_SERVER, switches)
                  : testsupport::unused_loopback_port();
  }
  // `text` with "%P" standing for `port`.
  static std::string with_port(std::string text, unsigned port) {
    // Only the first "%P" is replaced; for example "at [%P]" with port 4000 becomes "at [4000]".
    if (const size_t at = text.find("%P"); at != std::string::npos) {
      text.replace(at, 2, std::to_string(port));
    }
    return text;
  }

  childtest::ChildProcess server;
};

TEST_F(ANSClientTest, RegistrationEntersTheOwnEntryThatCreateEntryRefuses) {
  const unsigned port = start_server();
  Agent a("A", 7001, port);
  ASSERT_EQ(a.client->get_lookup_type(), LOOKUP_TYPE_ANS);
  // Since the client refuses to create its own entry here, register_agent must enter it another
  // way, which the next checks show.
  EXPECT_EQ(a.client->create_entry("A"), nullptr);  // why the client enters it itself

  EXPECT_EQ(a.client->register_agent("A"), 1) << a.error();
  EXPECT_EQ(a.client->is_registered(), 1);
  EXPECT_EQ(a.client->get_last_error(), nullptr);
  EXPECT_EQ(a.location("A"), "127.0.0.1:7001");
  EXPECT_NE(a.client->get_aliases()->find_element("A"), nullptr);
  // A successful registration marks the belief database as modified.
  EXPECT_EQ(a.db.get_modified(), 1);

  // The server's answer for the own name lands in the same entry.
  EXPECT_EQ(a.client->lookup_agent("A"), 1) << a.error();
  // Still one element: the lookup of the own name updated the existing entry rather than adding a
  // second.
  EXPECT_EQ(a.client->get_entries()->get_nr_elements(), 1);
  EXPECT_EQ(a.location("A"), "127.0.0.1:7001");
}

TEST_F(ANSClientTest, LooksUpListsAndUnregisters) {
  const unsigned port = start_server();
  Agent a("A", 7001, port);
  Agent b("B", 7002, port);
  ASSERT_EQ(a.client->register_agent("A"), 1) << a.error();
  ASSERT_EQ(b.client->register_agent("B"), 1) << b.error();

  // A stale entry is updated within the call.
  a.client->create_entry("B")->set_location("tcp://10.9.9.9:1");
  EXPECT_EQ(a.client->lookup_agent("B"), 1) << a.error();
  EXPECT_EQ(a.location("B"), "127.0.0.1:7002");
  EXPECT_EQ(a.entry("B")->get_type(), SERVICETYPE_AGENT);
  EXPECT_EQ(a.entry("B")->get_expiration(), -1);  // it was entered to stay
  EXPECT_EQ(a.entry("A")->get_expiration(), -1);

  // The names come back sorted here, A then B, and getnext returns nullptr past the end.
  EXPECT_EQ(a.client->ans_list_all(), 1);
  EXPECT_STREQ(a.client->listall_getfirst(), "A");
  EXPECT_STREQ(a.client->listall_getnext(), "B");
  EXPECT_EQ(a.client->listall_getnext(), nullptr);
  VectorListBox listbox;
  VectorComboBox combo;
  EXPECT_EQ(a.client->listall_listbox(&listbox), 1);
  EXPECT_EQ(a.client->listall_combo(&combo), 1);
  EXPECT_EQ(listbox.items, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(combo.items, (std::vector<std::string>{"A", "B"}));
  // A null list box is refused with 0 instead of being filled.
  EXPECT_EQ(a.client->listall_listbox(nullptr), 0);

  // Listing enters the names it learns, without locations.
  EXPECT_EQ(b.client->listall_agents(), 1);
  EXPECT_EQ(b.location("A"), "no location");
  // What the server tells of others is learnt and expires.
  EXPECT_EQ(b.entry("A")->get_expiration(), CLookupModule::kLearntExpiry);
  // Shortening the expiration and looking up again shows that a lookup renews it to kLearntExpiry.
  b.entry("A")->set_expiration(5);
  EXPECT_EQ(b.client->lookup_agent("A"), 1) << b.error();
  EXPECT_EQ(b.entry("A")->get_expiration(), CLookupModule::kLearntExpiry);

  EXPECT_EQ(b.client->unregister_agent("B"), 1) << b.error();
  EXPECT_EQ(b.client->is_registered(), 0);
  // The own entry stays but is marked gone, and the alias is dropped.
  EXPECT_EQ(b.location("B"), "gone");
  EXPECT_EQ(b.client->get_aliases()->find_element("B"), nullptr);
  EXPECT_EQ(a.client->lookup_agent("B"), 0);
  EXPECT_EQ(a.error(), "The name server at [127.0.0.1][" + std::to_string(port) +
                           "] said sorry: unknown agent");
  // A cannot withdraw B's name.
  EXPECT_EQ(a.client->unregister_agent("B"), 0);
}

TEST_F(ANSClientTest, EnableAliveAndDisable) {
  const unsigned port = start_server();
  Agent a("A", 7001, port);
  Agent b("B", 7002, port);

  // enable(1) registers within the call.
  a.client->enable(1);
  EXPECT_EQ(a.client->is_registered(), 1) << a.error();
  EXPECT_EQ(b.client->lookup_agent("A"), 1);

  // alive announces again what the server forgot when it restarted.
  server.stop();
  ASSERT_EQ(start_server({"--port", std::to_string(port)}), port);
  // With both spans at zero, the refusal at the next lookup is not remembered, so the lookup after
  // alive() is really sent.
  b.client->set_failure_memory(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
  EXPECT_EQ(b.client->lookup_agent("A"), 0);
  a.client->alive();
  EXPECT_EQ(b.client->lookup_agent("A"), 1) << b.error();

  a.client->enable(0);
  EXPECT_EQ(a.client->is_registered(), 0);
  EXPECT_EQ(b.client->lookup_agent("A"), 0);

  // A registration that fails on renewal counts as unregistered.
  a.client->enable(1);
  ASSERT_EQ(a.client->is_registered(), 1);
  // With the server stopped, alive's renewal is refused and the client drops its registered state.
  server.stop();
  a.client->alive();
  EXPECT_EQ(a.client->is_registered(), 0);
  EXPECT_NE(a.error().find("WSAECONNREFUSED (10061)"), std::string::npos) << a.error();
}

TEST_F(ANSClientTest, AliveRetriesAFailedRegistrationWhileEnabled) {
  // Nothing listens yet, so the first registration fails and only alive() can retry it once the
  // server is up.
  const unsigned port = testsupport::unused_loopback_port();
  Agent enabled("A", 7001, port);
  Agent disabled("C", 7003, port);
  enabled.client->enable(1);
  disabled.client->enable(1);
  // Enabled and then disabled, so its alive() must not register.
  disabled.client->enable(0);
  ASSERT_EQ(enabled.client->is_registered(), 0);  // nothing listens yet
  EXPECT_EQ(enabled.client->get_aliases()->get_nr_elements(), 0);

  ASSERT_EQ(start_server({"--port", std::to_string(port)}), port);
  enabled.client->alive();
  disabled.client->alive();
  EXPECT_EQ(enabled.client->is_registered(), 1) << enabled.error();
  EXPECT_EQ(enabled.location("A"), "127.0.0.1:7001");
  EXPECT_NE(enabled.client->get_aliases()->find_element("A"), nullptr);
  EXPECT_EQ(disabled.client->is_registered(), 0);

  Agent observer("B", 7002, port);
  EXPECT_EQ(observer.client->lookup_agent("A"), 1) << observer.error();
  // C was never registered, because its client was disabled before the server came up.
  EXPECT_EQ(observer.client->lookup_agent("C"), 0);
}

TEST_F(ANSClientTest, ARefusedNameIsNotAskedForAgainForAWhile) {
  const unsigned port = start_server();
  Agent a("A", 7001, port);
  Agent b("B", 7002, port);
  const std::string refused =
      "The name server at [127.0.0.1][" + std::to_string(port) + "] said sorry: unknown agent";
  EXPECT_EQ(a.client->lookup_agent("B"), 0);
  EXPECT_EQ(a.error(), refused);
  ASSERT_EQ(b.client->register_agent("B"), 1) << b.error();
  // B is now registered, but the refusal is remembered, so nothing is sent and the error gains the
  // suffix.
  EXPECT_EQ(a.client->lookup_agent("B"), 0);
  EXPECT_EQ(a.error(), refused + " (not asked again yet)");
  EXPECT_EQ(a.location("B"), "");

  // A name the client registers itself is known from then on.
  EXPECT_EQ(a.client->lookup_agent("Alias"), 0);
  ASSERT_EQ(a.client->register_agent("Alias"), 1) << a.error();
  EXPECT_EQ(a.client->lookup_agent("Alias"), 1) << a.error();

  // Once its time has passed, the name is asked for again.
  a.client->set_failure_memory(std::chrono::milliseconds(1), CANSClient::kServerRestTime);
  EXPECT_EQ(a.client->lookup_agent("C"), 0);
  Agent c("C", 7003, port);
  ASSERT_EQ(c.client->register_agent("C"), 1) << c.error();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(a.client->lookup_agent("C"), 1) << a.error();
}

TEST_F(ANSClientTest, TheNamesRefusedLongestAgoAreForgottenFirst) {
  const unsigned port = start_server();
  Agent a("A", 7001, port);
  Agent b("B", 7002, port);
  const auto name = [](size_t i) { return "N" + std::to_string(i); };
  // One more name than kMaxUnknownNames is refused, so the memory has to drop one of them.
  for (size_t i = 0; i <= CANSClient::kMaxUnknownNames; ++i) {
    ASSERT_EQ(a.client->lookup_agent(name(i).c_str()), 0) << i;
  }
  const std::string last = name(CANSClient::kMaxUnknownNames);
  ASSERT_EQ(b.client->register_agent(name(0).c_str()), 1) << b.error();
  ASSERT_EQ(b.client->register_agent(last.c_str()), 1) << b.error();
  // N0, refused first, was dropped and is asked again, while the last name refused is still
  // remembered.
  EXPECT_EQ(a.client->lookup_agent(name(0).c_str()), 1) << a.error();
  EXPECT_EQ(a.client->lookup_agent(last.c_str()), 0);
}

TEST_F(ANSClientTest, AServerThatDidNotAnswerRestsFromLookupsButNotFromRegistrations) {
  const unsigned port = start_server();
  Agent a("A", 7001, port);
  Agent b("B", 7002, port);
  ASSERT_EQ(b.client->register_agent("B"), 1) << b.error();
  // Stopped, the server's system still takes the connections.
  ASSERT_EQ(kill(server.pid(), SIGSTOP), 0);
  const std::string silent = "No reply from name server at [127.0.0.1][" +
                             std::to_string(port) + "]: WSAETIMEDOUT (10060)";
  EXPECT_EQ(a.client->lookup_agent("B"), 0);
  EXPECT_EQ(a.error(), silent);
  // C was never asked about, yet it is not sent either: the rest applies to the server, not to one
  // name.
  EXPECT_EQ(a.client->lookup_agent("C"), 0);
  EXPECT_EQ(a.error(), silent + " (not asked again yet)");
  ASSERT_EQ(kill(server.pid(), SIGCONT), 0);

  // An answer to any request ends the rest.
  EXPECT_EQ(a.client->register_agent("A"), 1) << a.error();
  EXPECT_EQ(a.client->lookup_agent("B"), 1) << a.error();
  EXPECT_EQ(a.location("B"), "127.0.0.1:7002");
}

TEST_F(ANSClientTest, TheKeyOfItsRegistrationProvesTheHolder) {
  const unsigned port = start_server();
  unsigned listening = 0;
  const int listener = testsupport::listen_on_loopback(&listening);  // A is alive
  Agent a("A", static_cast<int>(listening), port);
  Agent other("X", 7009, port);
  ASSERT_EQ(a.client->register_agent("A"), 1) << a.error();
  // Another client's withdrawal of A is refused with "not the holder".
  EXPECT_EQ(other.client->unregister_agent("A"), 0);
  EXPECT_EQ(other.error(), "The name server at [127.0.0.1][" + std::to_string(port) +
                               "] said sorry: not the holder");
  // Registering again keeps the key; the holder may always withdraw.
  ASSERT_EQ(a.client->register_agent("A"), 1) << a.error();
  EXPECT_EQ(a.client->unregister_agent("A"), 1) << a.error();
  EXPECT_EQ(other.client->lookup_agent("A"), 0);
  close(listener);
}

TEST_F(ANSClientTest, AnAgentStartedAgainAtItsPlaceStillHoldsItsName) {
  const unsigned port = start_server();
  unsigned listening = 0;
  const int listener = testsupport::listen_on_loopback(&listening);  // its place stays alive
  const int place = static_cast<int>(listening);
  {
    Agent before("A", place, port);
    ASSERT_EQ(before.client->register_agent("A"), 1) << before.error();
  }  // ended without withdrawing the name, as a killed agent does
  // The same name started in the same directory at another port is no holder.
  Agent elsewhere("A", 7009, port);
  // Same name, same key directory, other port: refused as "name taken", while the agent at the old
  // port below succeeds.
  EXPECT_EQ(elsewhere.client->register_agent("A"), 0);
  EXPECT_EQ(elsewhere.error(), "The name server at [127.0.0.1][" + std::to_string(port) +
                                   "] said sorry: name taken");
  Agent again("A", place, port);
  ASSERT_EQ(again.client->register_agent("A"), 1) << again.error();
  EXPECT_EQ(again.client->unregister_agent("A"), 1) << again.error();
  Agent observer("B", 7002, port);
  EXPECT_EQ(observer.client->lookup_agent("A"), 0);
  close(listener);
}

TEST_F(ANSClientTest, FailuresAreResultsWithAReadableError) {
  struct Case {
    std::vector<std::string> switches;
    const char* host;  // the "ans" belief
    bool server;       // false: nothing listens on the port
    std::string error;  // "%P" stands for the server's port
  };
  // Each case gives the server switches or no server at all; "-unknown-" as host fails name
  // resolution before any connect.
  const std::vector<Case> cases = {
      {{"--sorry"}, "127.0.0.1", true, "The name server at [127.0.0.1][%P] said sorry: refused"},
      {{"--close"}, "127.0.0.1", true,
       "The name server at [127.0.0.1][%P] closed the connection without a reply"},
      {{"--delay", "4000"}, "127.0.0.1", true,
       "No reply from name server at [127.0.0.1][%P]: WSAETIMEDOUT (10060)"},
      {{}, "127.0.0.1", false,
       "Unable to connect to name server at [127.0.0.1][%P]: WSAECONNREFUSED (10061)"},
      {{}, "-unknown-", false, "Name server host is unknown"},
  };
  for (const Case& c : cases) {
    // The trace label is the first switch, or the host when there are no switches.
    const std::string label = c.switches.empty() ? c.host : c.switches[0];
    SCOPED_TRACE(label);
    childtest::ChildProcess child;
    const unsigned port = server_or_none(&child, c.server, c.switches);
    ASSERT_NE(port, 0u);
    const std::string error = with_port(c.error, port);

    Agent a("A", 7001, port, c.host);
    // Every later call must leave the same error text, and no entry is made for either name.
    EXPECT_EQ(a.client->register_agent("A"), 0);
    EXPECT_EQ(a.client->is_registered(), 0);
    EXPECT_EQ(a.error(), error);
    EXPECT_EQ(a.location("A"), "");
    if (c.switches.empty() || c.switches[0] != "--delay") {  // each costs the timeout
      EXPECT_EQ(a.client->lookup_agent("B"), 0);
      EXPECT_EQ(a.location("B"), "");
      EXPECT_EQ(a.client->ans_list_all(), 0);
      EXPECT_EQ(a.client->listall_getfirst(), nullptr);
      EXPECT_EQ(a.client->unregister_agent("A"), 0);
      EXPECT_EQ(a.error(), error);
    }
  }
}

// The lookup that does not wait ends as the one that waits would, and
// tells its listener; one that cannot be sent ends within the call.
TEST_F(ANSClientTest, ALookupThatDoesNotWaitEndsAsOneThatWaits) {
  struct Case {
    const char* name;
    std::vector<std::string> switches;
    const char* host;     // the "ans" belief
    bool server;          // false: nothing listens on the port
    bool later;           // begin_lookup's answer
    std::string located;  // B's entry afterwards
    std::string error;    // "%P" stands for the server's port
  };
  const std::vector<Case> cases = {
      {"found", {}, "127.0.0.1", true, true, "127.0.0.1:7002", ""},
      {"unknown", {}, "127.0.0.1", true, true, "",
       "The name server at [127.0.0.1][%P] said sorry: unknown agent"},
      {"sorry", {"--sorry"}, "127.0.0.1", true, true, "",
       "The name server at [127.0.0.1][%P] said sorry: refused"},
      {"closed", {"--close"}, "127.0.0.1", true, true, "",
       "The name server at [127.0.0.1][%P] closed the connection without a reply"},
      {"silent", {"--delay", "4000"}, "127.0.0.1", true, true, "",
       "No reply from name server at [127.0.0.1][%P]: WSAETIMEDOUT (10060)"},
      {"no server", {}, "127.0.0.1", false, false, "",
       "Unable to connect to name server at [127.0.0.1][%P]: WSAECONNREFUSED (10061)"},
      {"no host", {}, "-unknown-", false, false, "", "Name server host is unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    childtest::ChildProcess child;
    const unsigned port = server_or_none(&child, c.server, c.switches);
    ASSERT_NE(port, 0u);
    const std::string error = with_port(c.error, port);
    // Only the found case registers B first; b is destroyed without withdrawing, so B stays
    // registered on the server.
    if (std::string(c.name) == "found") {
      Agent b("B", 7002, port);
      ASSERT_EQ(b.client->register_agent("B"), 1) << b.error();
    }

    Agent a("A", 7001, port, c.host);
    std::vector<std::string> told;
    // why is null on success, which the listener writes as "found".
    a.client->set_lookup_listener([&](const char* name, const char* why) {
      told.push_back(std::string(name) + ": " + (why != nullptr ? why : "found"));
    });
    // true means the request is under way and the listener will be told; false means it ended
    // within the call, with only error() set.
    ASSERT_EQ(a.client->begin_lookup("B"), c.later);
    if (c.later) {
      EXPECT_TRUE(loop.run_until([&] { return !told.empty(); }, 10000));
      EXPECT_EQ(told, std::vector<std::string>{"B: " + (error.empty() ? "found" : error)});
    } else {
      EXPECT_TRUE(told.empty());
      EXPECT_EQ(a.error(), error);
    }
    EXPECT_EQ(a.location("B"), c.located);
  }
}

TEST_F(ANSClientTest, LookupsBeyondTheirTurnWaitAndEachIsToldOnce) {
  const unsigned port = start_server();
  std::vector<std::unique_ptr<Agent>> others;
  std::vector<std::string> names;
  // Three more names than kMaxLookups, so three lookups must wait for a turn.
  for (size_t i = 0; i < CANSClient::kMaxLookups + 3; ++i) {
    names.push_back("B" + std::to_string(i));
    others.push_back(std::make_unique<Agent>(names.back().c_str(), static_cast<int>(7100 + i), port));
    ASSERT_EQ(others.back()->client->register_agent(names.back().c_str()), 1);
  }
  Agent a("A", 7001, port);
  std::vector<std::string> told;
  a.client->set_lookup_listener([&](const char* name, const char* why) {
    told.push_back(std::string(name) + (why != nullptr ? ": " + std::string(why) : ""));
  });
  for (const std::string& name : names) EXPECT_TRUE(a.client->begin_lookup(name.c_str()));
  // A second request for B0 joins the one already under way; told must still list each name once.
  EXPECT_TRUE(a.client->begin_lookup("B0"));  // the one under way answers for it
  EXPECT_TRUE(loop.run_until([&] { return told.size() >= names.size(); }, 10000));
  // Sorted because the order in which answers arrive is not fixed.
  std::sort(told.begin(), told.end());
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(told, expected);
  for (size_t i = 0; i < names.size(); ++i) {
    // Each B_i must be located at port 7100 + i, the port its own agent registered.
    EXPECT_EQ(a.location(names[i].c_str()), "127.0.0.1:" + std::to_string(7100 + i));
  }
  // Once the ended requests are gone, nothing is left to run.
  loop.process_events(20);
  EXPECT_TRUE(stays_idle());
}

TEST_F(ANSClientTest, NamesThatAreNotOneWordAreNeverSent) {
  const unsigned port = start_server();
  Agent a("A", 7001, port);
  // Names with spaces, parentheses, quotes, a leading colon, a tab, or no characters at all are
  // refused before anything is sent.
  for (const char* name : {"two words", "a(b", "x)", "\"q\"", ":key", "", "tab\there"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(a.client->register_agent(name), 0);
    EXPECT_EQ(a.error(), "Invalid agent name");
    EXPECT_EQ(a.client->lookup_agent(name), 0);
    EXPECT_EQ(a.client->unregister_agent(name), 0);
  }
  EXPECT_EQ(a.client->register_agent(nullptr), 0);
  EXPECT_EQ(a.client->lookup_agent(nullptr), 0);

  // An own name that is not a word stops every request.
  Agent bad("bad name", 7003, port);
  EXPECT_EQ(bad.client->lookup_agent("A"), 0);
  EXPECT_EQ(bad.error(), "Invalid agent name of this agent");

  // Listing still reaches the server and succeeds, but lists nothing, because every registration
  // above was refused.
  ASSERT_EQ(a.client->ans_list_all(), 1) << a.error();
  EXPECT_EQ(a.client->listall_getfirst(), nullptr);
}

// A server on loopback that takes one request and answers it with a canned
// text (sent as it stands: the caller adds the 0x04 or leaves it out).
class CannedServer {
 public:
  // Listens with a backlog of 1 and serves a single connection on its own thread.
  explicit CannedServer(std::string reply) : reply_(std::move(reply)) {
    listener_ = testsupport::listen_on_loopback(&port_, 1);
    thread_ = std::thread([this] { serve(); });
  }
  // Joins before closing, so the thread never polls or accepts on a closed descriptor.
  ~CannedServer() {
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }

  unsigned port() const { return port_; }
  // The request as it came, after the thread is done.
  const std::string& request() {
    // Joining first means request_ is read only after the thread has stopped writing it.
    if (thread_.joinable()) thread_.join();
    return request_;
  }

 private:
  void serve() {
    pollfd ready{listener_, POLLIN, 0};
    // Gives up after 5 s with no client; accept runs only once poll reports a connection.
    if (poll(&ready, 1, 5000) <= 0) return;
    const int peer = accept(listener_, nullptr, nullptr);
    char buffer[2048];
    // Reads until a 0x04 arrives, the peer closes, or 5 s pass quietly; the reply is sent in every
    // case.
    while (request_.find('\x04') == std::string::npos) {
      pollfd data{peer, POLLIN, 0};
      if (poll(&data, 1, 5000) <= 0) break;
      const ssize_t got = recv(peer, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      request_.append(buffer, static_cast<size_t>(got));
    }
    // MSG_NOSIGNAL keeps a client that has already closed from raising SIGPIPE in the test
    // process.
    send(peer, reply_.data(), reply_.size(), MSG_NOSIGNAL);
    // Closing right after the reply is what ends a reply sent without a 0x04.
    close(peer);
  }

  std::string reply_;
  int listener_ = -1;
  unsigned port_ = 0;
  std::string request_;
  std::thread thread_;
};

// A reason goes as a KQML string, quotes and backslashes escaped.
TEST(ANSProtocol, SorryWritesItsReasonAsAString) {
  // In the expected text each quote becomes \" and each backslash becomes \\.
  EXPECT_EQ(ansprotocol::compose_sorry("A", "ans1", R"(not "C:\dir\")"),
            R"((sorry :sender ANS :receiver A :in-reply-to ans1 :content (error :text )"
            R"("not \"C:\\dir\\\"")))");
}

TEST_F(ANSClientTest, RequestTextAndOddReplies) {
  struct Case {
    const char* operation;  // "register" or "lookup"
    std::string reply;
    int result;
    std::string error;  // "%S" stands for "name server at [127.0.0.1][port]"
  };
  // ans1 matches the reply-with of the first request a fresh client sends, as the request checks
  // below show.
  const std::string ok = "(tell :sender ANS :receiver A :in-reply-to ans1 :content (ok))";
  // The cases cover a reply with and without 0x04, text that is not KQML, a wrong in-reply-to,
  // wrong content for a register, a sorry with missing or empty reason, an escaped reason, an
  // out-of-range port, a reply for another name, and a good location.
  const std::vector<Case> cases = {
      {"register", ok + '\x04', 1, ""},
      {"register", ok, 1, ""},  // closed after the text without 0x04
      {"register", "no kqml\x04", 0, "Unreadable reply from %S"},
      {"register", "(tell :sender ANS :in-reply-to ans7 :content (ok))\x04", 0,
       "Unexpected reply from %S"},
      {"register", "(tell :sender ANS :in-reply-to ans1 :content (agents :names ()))\x04", 0,
       "Unexpected reply from %S"},
      {"register", "(sorry :sender ANS :in-reply-to ans1)\x04", 0,
       "The %S said sorry: no reason given"},
      {"register", "(sorry :in-reply-to ans1 :content (error :text \"\"))\x04", 0,
       "The %S said sorry: no reason given"},
      {"register", R"((sorry :in-reply-to ans1 :content (error :text "not \"C:\\dir\\\"")))" "\x04",
       0, R"(The %S said sorry: not "C:\dir\")"},
      {"lookup", "(tell :in-reply-to ans1 :content (agent :name B :host h :port 99999))\x04", 0,
       "Unexpected location of [B] in the name server's reply"},
      {"lookup", "(tell :in-reply-to ans1 :content (agent :name C :host h :port 9))\x04", 0,
       "Unexpected location of [B] in the name server's reply"},
      {"lookup", "(tell :in-reply-to ans1 :content (agent :name B :host h :port 9))\x04", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    // A new server and a new agent for each case, so every request is that client's first and
    // carries ans1.
    CannedServer canned(c.reply);
    Agent a("A", 7001, canned.port());
    const bool registering = std::string(c.operation) == "register";
    const int result = registering ? a.client->register_agent("A") : a.client->lookup_agent("B");
    EXPECT_EQ(result, c.result);
    std::string error = c.error;
    if (const size_t at = error.find("%S"); at != std::string::npos) {
      error.replace(at, 2, "name server at [127.0.0.1][" + std::to_string(canned.port()) + "]");
    }
    EXPECT_EQ(a.error(), error);
    // A lookup never registers, so is_registered stays 0 for it.
    EXPECT_EQ(a.client->is_registered(), registering ? c.result : 0);
    if (registering) {
      // The request ends with 0x04; its name and port are the values the Agent was built with.
      EXPECT_EQ(canned.request(),
                "(register :sender A :receiver ANS :reply-with ans1 :content "
                "(register :name A :host 127.0.0.1 :port 7001))\x04");
    } else {
      EXPECT_EQ(canned.request(),
                "(ask-one :sender A :receiver ANS :reply-with ans1 :content (lookup :name B))\x04");
      // A good lookup enters the reply's host and port, here "h:9"; a failed one leaves no entry.
      EXPECT_EQ(a.location("B"), c.result == 1 ? "h:9" : "");
    }
  }
}

}  // namespace
