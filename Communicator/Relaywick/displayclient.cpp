/*
 * Connects the agent to a display agent by sending it text commands (create, destroy, drawn
 * communications, domain definitions) through the communicator, addressed to the module's own
 * name. parse_args chooses the display agent before start. change_state either places the agent
 * into the primary domain or leaves the work to the client base. process_message turns each
 * outgoing message into a communication drawn to its receiver. The access-denied flag is the state
 * these paths share: every path that finds the module unusable sets it, and change_state and
 * process_message stop while it is set. The visualization client and state classes only check that
 * a text parses as a message.
 */
#include "Relaywick/displayclient.h"

#include <cstring>
#include <string>
#include <string_view>

#include "Lexwick/parser.h"
#include "Relaywick/agentname.h"
#include "Relaywick/communicator.h"
#include "Relaywick/displayconfig.h"
#include "Talkwick/kqmlstring.h"
#include "Toolwick/format.h"

namespace {

constexpr const char* kOntology = "default-ontology";
constexpr const char* kDomainOntology = "Quorvel";

// Both from_string methods use this: null reads as 0, and only a parse result of exactly 1 counts,
// so any other value the parser returns becomes 0; the parsed message is not kept.
int parses_as_message(const char* text) {
  if (text == nullptr) return 0;
  CParser parser;
  return parser.parse_message(text) == 1 ? 1 : 0;
}

}  // namespace

int CVisualizationClient::from_string(char* text) { return parses_as_message(text); }

int CVisualizationState::from_string(char* text) { return parses_as_message(text); }

CSB::CSB(const char* name, CBeliefDB* db, CCommunicator* communicator, unsigned kind)
    : CClientBase(name, db, communicator, kind) {
  // Without a name the module carries kPlaceholder, which parse_args later takes to mean that no
  // display agent was chosen, and so it shows the configuration dialog.
  set_name(name != nullptr ? name : kPlaceholder);
  set_create_string("CREATE :mode agent :info planning-agent :to showboard :message create");
  set_destroy_string("DESTROY :mode agent :info planning-agent :to showboard :message destroy");
  set_type(LOGTYPE_DISPLAY);
}

CSB::~CSB() = default;

bool CSB::send(const char* ontology, const char* text) {
  CCommunicator* comm = get_communicator();
  if (comm == nullptr) return false;
  // The module's own name is the receiver here, so renaming the module with -sbp sends every later
  // text to a different display agent.
  const char* error = comm->comm_sendmessage_internal("tell", get_name(), ontology,
                                                      "default-language", "cricket", nullptr,
                                                      nullptr, text, nullptr);
  if (error == nullptr) return true;
  // Once access is denied, change_state returns 0 and process_message sends nothing more; no path
  // in this file clears the flag again.
  set_access_denied(1);
  return false;
}

bool CSB::ask_for_display_agent() {
  CDisplayConfig dialog(this);
  dialog.DoModal();
  return dialog.is_disable_checked();
}

void CSB::parse_args(int argc, char** argv) {
  // Each argument is tried as an option with the next argument as its value, so for "-sbp board"
  // the pair is read once, and "board" is then also read as an option that matches nothing.
  for (int i = 0; argv != nullptr && i < argc; ++i) {
    const char* option = argv[i];
    // An option given as the last argument has no value.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (option == nullptr || value == nullptr) continue;
    if (std::strcmp(option, "-sbp") == 0) {
      set_name(value);
    } else if (std::strcmp(option, "-sbn") == 0 && std::strcmp(value, "disabled") == 0) {
      set_access_denied(1);
    }
  }
  // Example: with no options the name is still kPlaceholder from the constructor, so placeholder
  // is true and the dialog appears; after "-sbp board" neither holds and no dialog shows.
  const bool unnamed = get_name() == nullptr && get_access_denied() == 0;
  const bool placeholder = get_name() != nullptr && std::strcmp(get_name(), kPlaceholder) == 0;
  if ((unnamed || placeholder) && ask_for_display_agent()) set_access_denied(1);
}

int CSB::change_state(unsigned state) {
  debug("<CSB> change_state ()");
  // Each refusal below also sets access denied, so a module that fails once stays off for every
  // later state change.
  if (get_access_denied() == 1) return 0;
  CCommunicator* comm = get_communicator();
  if (comm == nullptr) {
    set_access_denied(1);
    debug("<CSB> Communicator is NULL, access to resource disabled");
    return 0;
  }
  if (get_name() == nullptr) {
    set_access_denied(1);
    debug("<CSB> No agent name specified, access to resource disabled");
    return 0;
  }
  if (state == AGENTSTATE_REGISTERED) {
    if (primary_domain_.is_set()) {
      debug("<CSB> starting up in 'domain' mode");
      process_create();
      // In domain mode the registered state skips the base class, and the result is that of
      // placing the communicator's agent into the primary domain; every other state still goes to
      // the base class.
      return agent_create(comm->get_name(), primary_domain_.get());
    }
    debug("<CSB> No primary domain specified, starting up in classic mode ...");
  }
  return CClientBase::change_state(state);
}

void CSB::process_message(const char* text, int direction) {
  // A missing name belief denies access before the direction is checked, so an incoming message
  // can switch the module off too.
  if (find_name_belief(get_beliefdb()) == nullptr) {
    set_access_denied(1);
    return;
  }
  if (direction != DIRECTION_OUTGOING || text == nullptr || *text == '\0' ||
      get_access_denied() == 1 || get_communicator() == nullptr) {
    return;
  }
  const std::string receiver = receiver_of(text);
  if (receiver.empty()) return;
  // Example: the outgoing text "(tell :receiver bob :content x)" yields "bob" and sends "CREATE
  // :mode communication :to bob" in kOntology.
  send(kOntology, str_format("CREATE :mode communication :to %s", receiver.c_str()).c_str());
}

std::string CSB::receiver_of(const char* text) {
  constexpr std::string_view kKey = ":receiver";
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  const std::string_view t(text);
  // The keyword stands as a word of its own and outside strings ("...", a
  // backslash taking the next character in): a name such as x:receiver or
  // a string that holds the keyword names no receiver. A string that never
  // closes hides nothing, as in the KQML parser.
  bool strings = true;
  for (size_t at = 0; at < t.size(); ++at) {
    // A quote starts a string only while strings are recognised; the inner scan skips two
    // characters at a backslash, so an escaped quote does not end the string.
    if (t[at] == '"' && strings) {
      size_t end = at + 1;
      while (end < t.size() && t[end] != '"') end += t[end] == '\\' ? 2 : 1;
      if (end < t.size()) {
        at = end;
      } else {
        // An unclosed quote turns string handling off for the rest of the text, and scanning
        // resumes just after that quote, so a keyword after it is still found.
        strings = false;
      }
      continue;
    }
    const size_t after = at + kKey.size();
    // A match needs the text start, a blank or '(' before it, and the text end or a blank after
    // it; "x:receiver" and ":receivers" are passed over.
    if (t.compare(at, kKey.size(), kKey) != 0 ||
        (at > 0 && !is_space(t[at - 1]) && t[at - 1] != '(') ||
        (after < t.size() && !is_space(t[after]))) {
      continue;
    }
    // The receiver follows the keyword and one blank, up to the next blank
    // or the end; a text that ends before the blank names nobody. Tabs and
    // line ends are blanks, as KQML reads them.
    if (after >= t.size()) return "";
    // Exactly one blank is skipped. With two blanks after the keyword the rest starts with a
    // blank, find_first_of returns 0 and the result is empty, with no further search.
    const std::string_view rest = t.substr(after + 1);
    return std::string(rest.substr(0, rest.find_first_of(" \t\r\n")));
  }
  return "";
}

void CSB::agent_create(const char* agent) {
  if (agent == nullptr) return;
  send(kOntology, str_format("CREATE :mode agent :to showboard :message create :name %s", agent)
                      .c_str());
}

void CSB::agent_remove(const char* agent) {
  if (agent == nullptr) return;
  send(kOntology,
       str_format("DESTROY :mode agent :to showboard :message destroy :name %s", agent).c_str());
}

void CSB::agemt_comm(const char* from, const char* to) {
  if (from == nullptr || to == nullptr) return;
  send(kOntology, str_format("CREATE :mode communication :from %s :to %s", from, to).c_str());
}

std::string CSB::comm_text(const char* sender, const char* sender_domain, const char* receiver,
                           const char* receiver_domain) {
  // A domain prefixes the name as "domain|agent"; for example, sender "a" in domain "d" becomes
  // "d|a" before quoting.
  const std::string from = sender_domain != nullptr
                               ? str_format("%s|%s", sender_domain, sender)
                               : std::string(sender);
  const std::string to = receiver_domain != nullptr
                             ? str_format("%s|%s", receiver_domain, receiver)
                             : std::string(receiver);
  return "COMM :sender " + kqml_string(from) + " :receiver " + kqml_string(to);
}

std::string CSB::define_domain_text(const char* domain) {
  return "DEFINEDOMAIN :name " + kqml_string(domain);
}

std::string CSB::agent_domains_text(const char* agent, const char* domain) {
  return "AGENTDOMAINS :agent " + kqml_string(agent) + " :domain " + kqml_string(domain) +
         " :role \"default\")";
}

void CSB::agemt_comm(const char* sender, const char* sender_domain, const char* receiver,
                     const char* receiver_domain) {
  if (sender == nullptr || receiver == nullptr) return;
  send(kDomainOntology, comm_text(sender, sender_domain, receiver, receiver_domain).c_str());
}

void CSB::agemt_comm(const char* sender, const char* sender_domain, const char* receiver,
                     const char* receiver_domain, const char* /*data*/) {
  agemt_comm(sender, sender_domain, receiver, receiver_domain);
}

int CSB::agent_create(const char* agent, const char* domain) {
  // An agent already in visual_entities_ is refused before anything is sent; this method adds no
  // entry to that list.
  if (agent == nullptr || domain == nullptr || visual_entities_.find_element(agent) != nullptr) {
    return 0;
  }
  // The definition is sent only for a domain that no visual entity holds; if that send fails, the
  // agent is not placed and the method returns 0.
  if (domain_exists(domain) == 0 && !send(kDomainOntology, define_domain_text(domain).c_str())) {
    return 0;
  }
  return send(kDomainOntology, agent_domains_text(agent, domain).c_str()) ? 1 : 0;
}

int CSB::domain_exists(const char* domain) const {
  if (domain == nullptr) return 0;
  for (CListElement* e = visual_entities_.get_element(0); e != nullptr; e = e->get_next()) {
    // Elements that are not CVisualEntity are passed over, as are entities without a domain.
    const auto* entity = dynamic_cast<const CVisualEntity*>(e);
    const char* held = entity != nullptr ? entity->get_domain() : nullptr;
    if (held != nullptr && std::strcmp(held, domain) == 0) return 1;
  }
  return 0;
}

void CSB::set_primary_domain(const char* domain) {
  if (domain == nullptr) return;
  primary_domain_.set(domain);
  debug("<CSB> Assigned primary domain name to: [%s]", primary_domain_.get());
}

void CSB::add_viz_client(CVisualizationClient* client) {
  if (client != nullptr) viz_clients_.add_element(client);
}

void CSB::remove_viz_client(CVisualizationClient* client) {
  // The parent check stops an element of another list from being deleted through this one.
  if (client != nullptr && client->get_parent() == &viz_clients_) {
    viz_clients_.delete_element(client);
  }
}

void CSB::remove_viz_client(const char* name) {
  if (CListElement* client = viz_clients_.find_element(name)) viz_clients_.delete_element(client);
}
