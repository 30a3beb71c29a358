// Fuzz target for the interface module's message handler
// (CInterfaceModule::process_message) and the updates it sends: messages
// written from the input (senders, ontologies, contents that are requests,
// words or missing, request and lineage fields, keywords in either case,
// blanks, tabs or line ends, incoming or not) mixed with stream and
// control-panel updates and state changes, on a module whose sends are
// recorded rather than sent, some of them failing.
//
// Judged by what the handler is documented to do with each: an incoming
// message of ontology "interface" (or "INTERFACE") from a sender, whose
// content is an "ask" with :request register, adds the sender to the
// interface agents once and sends it the stream's activation, then the
// control panel to every agent registered; :request unregister takes the
// sender out; a "request" with :lineage is answered with the lineage to the
// sender, when the module has one; anything else sends nothing. Updates go
// to every registered agent in order, and state 4 tells each that the
// stream ends. A failed send changes nothing else.
//
// Input: byte 0 says whether the module knows its lineage; then steps,
// each a byte that picks a message or an update and the bytes it takes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Relaywick/communicator.h"
#include "Relaywick/interfacemodule.h"
#include "Relaywick/logfacility.h"
#include "Toolwick/namespace.h"
#include "handler_input.h"
#include "oracle.h"

namespace {

using handlerinput::Bytes;

constexpr unsigned kPort = 7200;
constexpr const char* kStream = "interface.stream";
constexpr const char* kControls = "interface.controls";

struct Sent {
  std::string performative, agent, ontology, content;
  bool operator==(const Sent&) const = default;
};

// The module with its sends recorded; those the input marks fail.
class WatchedModule : public CInterfaceModule {
 public:
  using CInterfaceModule::CInterfaceModule;
  std::vector<Sent> sent;
  uint8_t failing = 0;  // bit i: the sends numbered i modulo 8 fail

 protected:
  const char* send_to(const char* performative, const char* agent, const char* ontology,
                      const char* content) override {
    FUZZ_CHECK(performative && agent && ontology && content);
    const bool fails = (failing >> (sent.size() % 8)) & 1;
    sent.push_back({performative, agent, ontology, content});
    return fails ? "<CCommunicator> Error looking up the agent" : nullptr;
  }
};

// The communicator whose name, address and port the control panel shows:
// made once, it opens no socket.
CCommunicator& communicator() {
  static CCommunicator* made = [] {
    setenv("VERANTA_HOST_IP", "127.0.0.1", 1);
    setenv("VERANTA_MULTICAST_IF", "127.0.0.1", 1);
    auto* comm = new CCommunicator;
    comm->set_name("station");
    comm->set_port(kPort);
    return comm;
  }();
  return *made;
}

// What the module should have done, kept plainly.
struct Expected {
  std::vector<std::string> agents;  // registered, in order
  std::vector<Sent> sent;

  void to_all(const char* ontology, const std::string& content) {
    for (const std::string& agent : agents) sent.push_back({"tell", agent, ontology, content});
  }
};

const char* const kSenders[] = {"ui1", "ui2", "\"ui 3\"", "ui1", nullptr};
const char* const kOntologies[] = {"interface", "INTERFACE", "Interface", "device", nullptr};
const char* const kPerformatives[] = {"ask", "request", "tell", "ASK"};
const char* const kRequests[] = {"register", "unregister", "REGISTER", "ping", nullptr, "register"};
const char* const kLineages[] = {nullptr, "all", "(x y)"};
const char* const kData[] = {"(x 1)", "hello", "\"a b\"", nullptr};

// One message from the input, and what it should do.
void message(Bytes& in, WatchedModule& module, Expected& expected, bool has_lineage) {
  const uint8_t who = in.next();
  const uint8_t what = in.next();
  const uint8_t fields = in.next();
  const char* sender = kSenders[who % 5];
  const char* ontology = kOntologies[(who >> 3) % 5];
  const handlerinput::Content content = handlerinput::content_of(what);
  const char* asked = kPerformatives[(what >> 2) % 4];
  const bool incoming = (what >> 4) % 4 != 3;
  const char* request = kRequests[fields % 6];
  const char* lineage = kLineages[(fields >> 3) % 3];
  const handlerinput::Style style = handlerinput::style_of(static_cast<uint8_t>(fields >> 5), 40);

  const std::string request_text = handlerinput::message(
      asked,
      handlerinput::fields_of({{"request", request}, {"lineage", lineage}}, (what & 0x40) != 0),
      style);
  const std::string text =
      handlerinput::tell(sender, "station", ontology, content, request_text, "register", style);
  module.process_message(text.c_str(), incoming ? DIRECTION_INCOMING : DIRECTION_OUTGOING);

  const std::string onto = ontology != nullptr ? ontology : "";
  if (sender == nullptr || content != handlerinput::Content::kMessage || !incoming ||
      (onto != "interface" && onto != "INTERFACE")) {
    return;
  }
  const std::string from = sender;
  if (lineage != nullptr && std::string(asked) == "request" && has_lineage) {
    expected.sent.push_back({"reply", from, "interface", "reply :lineage (agent:station)"});
  }
  if (request == nullptr || std::string(asked) != "ask") return;
  const std::string wanted = request;
  if (wanted == "register") {
    for (const std::string& agent : expected.agents) {
      if (agent == from) return;
    }
    expected.agents.push_back(from);
    expected.sent.push_back({"tell", from, kStream, "tell :action activate :content datastream"});
    expected.to_all(kControls,
                    "tell :action update :content controlpanels :data tell :name station "
                    ":location 127.0.0.1 :port " +
                        std::to_string(kPort));
  } else if (wanted == "unregister") {
    std::erase(expected.agents, from);
  }
}

void judge(WatchedModule& module, const Expected& expected) {
  FUZZ_CHECK(module.sent == expected.sent);
  std::vector<std::string> agents;
  CLList* list = module.get_interfaces();
  for (CListElement* e = list->get_element(0); e != nullptr; e = e->get_next()) {
    agents.emplace_back(e->get_name());
  }
  FUZZ_CHECK(agents == expected.agents);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CCommunicator& comm = communicator();
  FUZZ_CHECK(std::string(comm.comm_get_ip()) == "127.0.0.1");
  Bytes in(data, size);
  const bool has_lineage = (in.next() & 1) != 0;
  CNameSpace lineage;
  lineage.add_name("agent");
  lineage.add_name("station");
  WatchedModule module("interface", comm.get_beliefdb(), &comm, 0);
  if (has_lineage) module.set_lineage(&lineage);
  Expected expected;

  while (in.more()) {
    const uint8_t step = in.next();
    module.failing = in.next();
    const char* text = kData[(step >> 3) % 4];
    switch (step % 8) {
      case 4:
      case 5:
      case 6: {
        // An update, the ontology it goes in and what comes before its data.
        struct Update {
          void (CInterfaceModule::*send)(const char*);
          const char* ontology;
          const char* before;
        };
        static constexpr Update kUpdates[] = {
            {&CInterfaceModule::update_datastream, kStream,
             "tell :action update :content datastream :data "},
            {&CInterfaceModule::update_controlpanel, kControls,
             "tell :action update :content controlpanels :data "},
            {&CInterfaceModule::send_message, kStream, ""},
        };
        const Update& update = kUpdates[step % 8 - 4];
        (module.*update.send)(text);
        if (text != nullptr) expected.to_all(update.ontology, std::string(update.before) + text);
        break;
      }
      case 7: {
        const unsigned state = (step >> 3) % 6;
        FUZZ_CHECK(module.change_state(state) == 1);
        if (state == AGENTSTATE_UNREGISTERED) {
          expected.to_all(kStream, "tell :action deactivate :content datastream");
        }
        break;
      }
      default:
        message(in, module, expected, has_lineage);
        break;
    }
    judge(module, expected);
  }
  return 0;
}
