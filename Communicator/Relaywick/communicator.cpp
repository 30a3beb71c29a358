/*
 * Binds an agent's identity and location data to beliefs in a belief database, runs the listening
 * server socket, and sends messages to other agents by name. A send composes a message, finds the
 * receiver's place through the service table and the lookup modules, then writes over a cached or
 * new client connection. While a lookup's answer is pending, messages wait in an outbox.
 * Connections that fail before delivering come back through the undelivered handler and are
 * rerouted or counted as lost, and the next send to that agent reports the loss. `Create` must
 * succeed before anything is sent, since every send path needs `server_`, and `check_integrity` is
 * meant to run periodically to expire table entries and stale waits.
 */
#include "Relaywick/communicator.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <charconv>
#include <cstring>
#include <ctime>
#include <typeinfo>

#include "Platform/hostaddress.h"
#include "Platform/messagesink.h"
#include "Platform/socketerror.h"
#include "Relaywick/ipenum.h"
#include "Relaywick/message.h"
#include "Talkwick/messageframer.h"
#include "Toolwick/format.h"

namespace {

// Returned by `comm_lookup` on every failure; success there is a null return, not a text.
constexpr const char* kSorry = "sorry";
// Used both as a debug line and as the send result whenever `server_` is null.
constexpr const char* kNoServerText =
    "<CCommunicator> Server socket is NULL, you can't send messages to agents";

// One row of the socket error table that `ErrorToAsc` searches linearly by `code`.
struct ErrorText {
  unsigned code;
  const char* name;
  const char* description;
};

// Codes that are not listed here get the fixed unknown-error text from `ErrorToAsc`.
constexpr ErrorText kErrorTexts[] = {
    {10013, "WSAEACCES",
     "The requested address is a broadcast address, but the appropriate flag was not set."},
    {10014, "WSAEFAULT",
     "The lpBuf or lpSockAddr parameters are not part of the user address space, or the "
     "lpSockAddr argument is  too small (less than the size of a SOCKADDR structure)."},
    {10035, "WSAEWOULDBLOCK",
     "The socket is marked as nonblocking and the requested operation would block."},
    {10036, "WSAEINPROGRESS", "A blocking Windows Sockets operation is in progress."},
    {10038, "WSAENOTSOCK", "The descriptor is not a socket."},
    {10039, "WSAEDESTADDRREQ", "A destination address is required."},
    {10040, "WSAEMSGSIZE",
     "The socket is of type SOCK_DGRAM, and the datagram is larger than the maximum supported by "
     "the Windows Sockets implementation."},
    {10045, "WSAEOPNOTSUPP", "MSG_OOB was specified, but the socket is not of type SOCK_STREAM."},
    {10047, "WSAEAFNOSUPPORT", "Addresses in the specified family cannot be used with this socket."},
    {10049, "WSAEADDRNOTAVAIL", "The specified address is not available from the local machine."},
    {10050, "WSAENETDOWN",
     "The Windows Sockets implementation detected that the network subsystem failed."},
    {10051, "WSAENETUNREACH", "The network cannot be reached from this host at this time."},
    {10052, "WSAENETRESET",
     "The connection must be reset because the Windows Sockets implementation dropped it."},
    {10053, "WSAECONNABORTED", "The virtual circuit was aborted due to timeout or other failure."},
    {10054, "WSAECONNRESET", "The virtual circuit was reset by the remote side."},
    {10055, "WSAENOBUFS", "The Windows Sockets implementation reports a buffer deadlock."},
    {10057, "WSAENOTCONN", "The socket is not connected (SOCK_STREAM only)."},
    {10058, "WSAESHUTDOWN",
     "The socket has been shut down; it is not possible to call SendTo on a socket after ShutDown "
     "has been invoked with nHow set to 1 or 2."},
    {10093, "WSANOTINITIALISED", "A successful AfxSocketInit must occur before using this API."},
};

// Calls `visit` on every element of `list`; the element may leave the list
// (or be deleted) meanwhile.
template <typename Element, typename Visit>
void for_each_element(CLList& list, Visit visit) {
  // Starts at the list head, index 0; an empty list visits nothing.
  CListElement* e = list.get_element(0);
  while (e != nullptr) {
    // The successor is read before `visit` runs, so the visited element may be unlinked or
    // deleted. Elements of other types are stepped over without a call.
    CListElement* following = e->get_next();
    if (auto* element = dynamic_cast<Element*>(e)) visit(element);
    e = following;
  }
}

// The service table's entry `element`; null for anything else that the
// table was given. Looked at on every send: the exact type is tried before
// a walk of the class tree.
CServiceInfo* as_service_info(CListElement* element) {
  // `typeid` on the dereferenced element gives its dynamic type, so an exact `CServiceInfo` is
  // found without the cost of `dynamic_cast`. Subclasses still match through the cast below.
  if (element != nullptr && typeid(*element) == typeid(CServiceInfo)) {
    return static_cast<CServiceInfo*>(element);
  }
  return dynamic_cast<CServiceInfo*>(element);
}

}  // namespace

// --- Construction

CCommunicator::CCommunicator() : CCommunicator(nullptr) {}

// `record_` is created before either branch because `compose_and_send` always formats its header
// through it.
CCommunicator::CCommunicator(CBeliefDB* db) : db_(db), record_(std::make_unique<CMessage>()) {
  // Without a database the communicator owns one and fills it with defaults. Given a database, it
  // looks up beliefs that already exist; any missing or wrongly typed belief stays null, and the
  // accessors then return null or 0.
  if (db_ == nullptr) {
    owned_db_ = std::make_unique<CBeliefDB>();
    db_ = owned_db_.get();
    add_default_beliefs();
  } else {
    name_ = find_belief<CStringBelief>("name");
    port_ = find_belief<CIntBelief>("port");
    ans_name_ = find_belief<CStringBelief>("ans");
    ans_port_ = find_belief<CIntBelief>("ansport");
    // The hostname belief is created fresh in both branches rather than looked up, so it always
    // reflects this machine.
    add_hostname_belief();
    lookup_ = find_belief<CListBelief>("lookup");
  }
  // With a supplied database that has no "lookup" list, `service_table` returns null and every
  // lookup and send reports the receiver as unknown.
  if (lookup_ == nullptr) debug("<CCommunicator> Location lookup table not found in beliefdb");
}

template <typename Belief>
Belief* CCommunicator::find_belief(const char* name) const {
  // Null both when no element has this name and when the element found is of a different belief
  // type.
  return dynamic_cast<Belief*>(db_->find_element(name));
}

// Fills an owned database with defaults. Later `set_*` calls and `comm_setinfo` change these
// beliefs in place.
void CCommunicator::add_default_beliefs() {
  name_ = new CStringBelief("name");
  name_->set_value("Win32Agent");
  db_->add_element(name_);
  port_ = new CIntBelief("port");
  port_->set_value(6678);
  db_->add_element(port_);
  ans_name_ = new CStringBelief("ans");
  ans_name_->set_value(kUnknownAnsHost);
  db_->add_element(ans_name_);
  ans_port_ = new CIntBelief("ansport");
  ans_port_->set_value(6677);
  db_->add_element(ans_port_);
  add_hostname_belief();
  lookup_ = new CListBelief("lookup");
  lookup_->set_value(new CLList);
  db_->add_element(lookup_);
}

void CCommunicator::add_hostname_belief() {
  CIPEnum ipenum;
  char error[CIPEnum::kErrorSize] = {};
  // A null address, meaning enumeration found none, falls back to "localhost" below.
  const char* address = ipenum.enumerate_short(error);
  hostname_ = new CStringBelief("hostname");
  hostname_->set_value(address != nullptr ? address : "localhost");
  db_->add_element(hostname_);
}

CCommunicator::~CCommunicator() {
  debug("<CCommunicator> Shutting down");
  debug("<CCommunicator> Deleting event modules...");
  // The logger may be one of them: nothing is told to it from here on.
  logger_ = nullptr;
  if (server_ != nullptr) server_->set_logger(nullptr);
  modules_.delete_list();
  debug("<CCommunicator> Stopping lookup modules ...");
  stop_lookup_modules();
  debug("<CCommunicator> Removing lookup modules ...");
  // Nulled before the modules are deleted, so nothing can reach them through these pointers
  // afterwards.
  ans_ = nullptr;
  discovery_ = nullptr;
  lookup_modules_.delete_list();
  debug("<CCommunicator> Stopping server ...");
  // A pending flush timer holds a lambda capturing `this`; stopping it keeps it from running after
  // destruction.
  if (flush_timer_ != 0) platform::current_loop().stop_timer(flush_timer_);
  // What goes with the connections now goes with the agent.
  if (server_ != nullptr) server_->set_undelivered_handler({});
  comm_endserver();
  debug("<CCommunicator> Cleaning up pointers ..");
}

// --- Set-up and accessors

void CCommunicator::set_logger(CLogFacility* logger) {
  // A null logger is ignored, and the previous logger stays in place.
  if (logger == nullptr) return;
  logger_ = logger;
  // The communicator's own debug output then goes to the logger's file.
  set_file(logger->get_file_pointer());
  if (server_ != nullptr) server_->set_logger(logger);
}

char* CCommunicator::get_name() const { return name_ != nullptr ? name_->get_value() : nullptr; }

void CCommunicator::set_name(const char* name) {
  if (name_ != nullptr) name_->set_value(name);
}

unsigned CCommunicator::get_port() const {
  return port_ != nullptr ? static_cast<unsigned>(port_->get_value()) : 0;
}

void CCommunicator::set_port(unsigned port) {
  if (port_ != nullptr) port_->set_value(static_cast<int>(port));
}

char* CCommunicator::get_ansname() const {
  return ans_name_ != nullptr ? ans_name_->get_value() : nullptr;
}

void CCommunicator::set_ansname(const char* name) {
  if (ans_name_ != nullptr) ans_name_->set_value(name);
}

unsigned CCommunicator::get_ansport() const {
  return ans_port_ != nullptr ? static_cast<unsigned>(ans_port_->get_value()) : 0;
}

void CCommunicator::set_ansport(unsigned port) {
  if (ans_port_ != nullptr) ans_port_->set_value(static_cast<int>(port));
}

int CCommunicator::comm_setinfo(const char* name, unsigned port) {
  // Fails with 0 only when the beliefs are absent. The discovery module is given the hostname
  // belief's value and the new port, so it advertises the new identity.
  if (name_ == nullptr || port_ == nullptr) return 0;
  set_name(name);
  set_port(port);
  if (discovery_ != nullptr) discovery_->set_param(comm_get_info(), port);
  return 1;
}

int CCommunicator::comm_setansinfo(const char* host, unsigned port) {
  if (ans_name_ != nullptr && ans_port_ != nullptr) {
    set_ansname(host);
    set_ansport(port);
  }
  // Returns 1 even when the name-server beliefs are missing and nothing was stored.
  return 1;
}

char* CCommunicator::comm_get_info() const {
  return hostname_ != nullptr ? hostname_->get_value() : nullptr;
}

CLList* CCommunicator::service_table() {
  // The list is owned by the `lookup` belief; the name index is built on first use and kept while
  // the list stays the same.
  CLList* table = lookup_ != nullptr ? lookup_->get_value() : nullptr;
  // Searched by name on every send: indexed, whatever list the belief
  // comes to hold.
  if (table != nullptr && !table->has_name_index()) table->index_names();
  return table;
}

void CCommunicator::add_display(CLogFacility* module) {
  // A module links into one list once: added again it would cut the list
  // short behind it and lose the modules after it.
  if (module != nullptr && module->get_parent() != &modules_) modules_.add_element(module);
}

void CCommunicator::remove_display(CLogFacility* module) {
  if (module == nullptr) return;
  // Any registered communicator sets the module to unregistered before the search, whether or not
  // the module is in `modules_`.
  if (registered_ != 0) module->change_state(AGENTSTATE_UNREGISTERED);
  // Matches by pointer, so only that exact module is removed.
  for_each_element<CLogFacility>(modules_, [&](CLogFacility* m) {
    if (m != module) return;
    // References to the module are dropped before deletion, so no logger pointer is left dangling.
    detach_logger(m);
    modules_.delete_element(m);
  });
}

void CCommunicator::detach_logger(const CLogFacility* module) {
  // The communicator's own lines keep going to the file it shares with the
  // module; nothing else may reach the module once it is deleted.
  if (module == logger_) {
    logger_ = nullptr;
    if (server_ != nullptr) server_->set_logger(nullptr);
  }
  // Every module, the one being removed included, is asked to forget it.
  for_each_element<CLogFacility>(modules_, [&](CLogFacility* m) { m->forget_logger(module); });
}

void CCommunicator::add_lookup_module(CLookupModule* module) {
  if (module == nullptr || module->get_parent() == &lookup_modules_) return;  // see add_display
  // A later module of the same lookup type replaces the stored pointer; the earlier one stays in
  // the list.
  if (module->get_lookup_type() == LOOKUP_TYPE_ANS) {
    ans_ = module;
  } else if (module->get_lookup_type() == LOOKUP_TYPE_DISCOVERY) {
    if (auto* discovery = dynamic_cast<CDiscovery*>(module)) discovery_ = discovery;
  }
  // The current service type is also handed to modules added after `set_service_type` ran.
  module->set_service_type(service_type_);
  module->set_file(get_file_pointer());
  // Lookup completions come back through `lookup_ended`, which sends or drops the messages waiting
  // for that agent.
  module->set_lookup_listener(
      [this](const char* name, const char* error) { lookup_ended(name, error); });
  lookup_modules_.add_element(module);
}

void CCommunicator::set_service_type(int type) {
  service_type_ = type;
  for_each_element<CLookupModule>(lookup_modules_,
                                  [&](CLookupModule* m) { m->set_service_type(type); });
}

void CCommunicator::add_requirement(const char* name) {
  // Names are kept once; a duplicate request is ignored.
  if (name != nullptr && required_.find_element(name) == nullptr) {
    required_.add_element(new CListElement(name));
  }
}

// Returns 1 only if every required name matches a lookup module's name. With no requirements, the
// result is 1.
int CCommunicator::check_requirements() {
  for (CListElement* e = required_.get_element(0); e != nullptr; e = e->get_next()) {
    // Compares element names only, not module types or whether a module is enabled.
    if (lookup_modules_.find_element(e->get_name()) == nullptr) return 0;
  }
  return 1;
}

namespace {

CCommunicator::DialogPresenter& dialog_presenter() {
  // Function-local static, shared by every communicator in the process. An empty presenter means
  // the dialogs cannot be shown.
  static CCommunicator::DialogPresenter installed;
  return installed;
}

}  // namespace

CCommunicator::DialogPresenter CCommunicator::set_dialog_presenter(DialogPresenter presenter) {
  // Returns the replaced presenter, so a caller can reinstall it afterwards.
  DialogPresenter previous = std::move(dialog_presenter());
  dialog_presenter() = std::move(presenter);
  return previous;
}

void CCommunicator::comm_ans() {
  if (ans_ == nullptr) {
    debug("<CCommunicator> Pointer to ANS module is invalid");
    return;
  }
  // The presenter is tested for emptiness before being called, so an empty one is never invoked.
  if (!dialog_presenter()) {
    debug("<CCommunicator> Name server dialog is not available in this build");
    return;
  }
  dialog_presenter()(Dialog::kNameServer, this);
}

// Requires an ANS module, like `comm_ans`, even though this opens a different dialog.
void CCommunicator::comm_info() {
  if (ans_ == nullptr) {
    debug("<CCommunicator> Pointer to ANS module is invalid");
    return;
  }
  if (!dialog_presenter()) {
    debug("<CCommunicator> Communicator information dialog is not available in this build");
    return;
  }
  dialog_presenter()(Dialog::kInfo, this);
}

void CCommunicator::comm_disable_ans() {
  platform::message_box(
      "<CCommunicator> comm_disable_ans () is a deprecated method, please use <CBasicAgent> "
      "set_lookup_config ()");
}

void CCommunicator::comm_enable_ans() {
  platform::message_box(
      "<CCommunicator> comm_enable_ans () is a deprecated method, please use <CBasicAgent> "
      "set_lookup_config ()");
}

void CCommunicator::comm_connections() { platform::message_box("Deprecated function"); }

void CCommunicator::comm_console() { platform::message_box("Deprecated function"); }

void CCommunicator::comm_viewmessage() { platform::message_box("Deprecated function"); }

CClientSocket* CCommunicator::create_connection() {
  debug("<CCommunicator> Deprecated method, this should not be called");
  return nullptr;
}

// With no ANS module, the name server counts as enabled (1).
int CCommunicator::comm_is_ans_enabled() const { return ans_ != nullptr ? ans_->is_enabled() : 1; }

char* CCommunicator::comm_ans_error() const {
  return ans_ != nullptr ? ans_->get_last_error() : nullptr;
}

char* CCommunicator::create_reply_with() {
  // Stored in `reply_with_`, so the returned pointer stays valid until the next call. A clock
  // reading of 1000 gives "Dur32O1000".
  reply_with_ = str_format("Dur32O%ld", static_cast<long>(std::time(nullptr)));
  return reply_with_.data();
}

// The returned pointer refers to `error_text_`, which the next call overwrites.
const char* CCommunicator::ErrorToAsc(unsigned code) {
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.code != code) continue;
    // The description starts in column 20 (19 after WSAENETDOWN), behind
    // no-break spaces and blanks.
    const bool netdown = code == platform::WSAENETDOWN;
    const size_t column = netdown ? 19 : 20;
    error_text_ = entry.name;
    // Two separator bytes for WSAENETDOWN, three for the others. Spaces then pad the name to the
    // column. "WSAEACCES" (9 chars) plus 3 is 12, so 8 spaces follow and the description starts at
    // 20. "WSAENETDOWN" (11) plus 2 is 13, padded by 6 to 19.
    error_text_.append(netdown ? 2 : 3, '\xA0');
    // A long name needs no padding: "WSANOTINITIALISED" (17) plus 3 already reaches 20.
    if (error_text_.size() < column) error_text_.append(column - error_text_.size(), ' ');
    error_text_ += entry.description;
    return error_text_.c_str();
  }
  return "<CCommunicator> The network returned an unknown error";
}

// --- Start and stop

int CCommunicator::Create() {
  debug("<CCommunicator> Creating communicator ...");
  // Returns 0 if there is no message handler or the socket cannot be created, bound or put into
  // listening.
  if (comm_startserver() == 0) {
    debug("<CCommunicator> Unable to start server, Aborting ... !!");
    return 0;
  }
  debug("<CCommunicator> Communicator running");
  return 1;
}

int CCommunicator::comm_startserver() {
  debug("<CCommunicator> Starting server socket...");
  // The handler is required: both the server socket and every client socket created in `send_data`
  // are built with it.
  CWnd* handler = get_handler();
  if (handler == nullptr) {
    debug("<CCommunicator> Message handler is NULL");
    return 0;
  }
  server_ = std::make_unique<CServerSocket>(handler);
  server_->set_logger(logger_);
  // The lambda captures `this`; the destructor clears it before the server ends.
  server_->set_undelivered_handler(
      [this](const CServerSocket::Undelivered& undelivered) { undelivered_by(undelivered); });
  debug("<CCommunicator> Configuring server socket...");
  const unsigned port = get_port();
  // With VERANTA_HOST_IP set, the agent is reached at that address alone.
  in_addr listen_on{};
  char address[platform::kAddressTextSize] = {};
  // Any one of the three failing aborts the start. Binds to the address `listen_interface`
  // chooses, formatted as dotted text for `Create`.
  if (!platform::listen_interface(&listen_on) ||
      inet_ntop(AF_INET, &listen_on, address, sizeof address) == nullptr ||
      !server_->Create(port, SOCK_STREAM, address)) {
    debug("<CCommunicator> Unable to create server socket on [%u]", port);
    return 0;
  }
  // Port 0 lets the system choose a port. The chosen port is read back and stored in the port
  // belief, so `get_port` and lookups advertise the real port.
  if (port == 0) {
    unsigned chosen = 0;
    server_->GetSockName(nullptr, 0, &chosen);
    set_port(chosen);
    debug("<CCommunicator> Set listening port to [%u]", chosen);
  }
  // A burst of peers connecting at once waits in the system's queue, not
  // for retransmitted handshakes.
  if (!server_->Listen(SOMAXCONN)) {
    debug("<CCommunicator> Unable to start listening on port [%u]", get_port());
    return 0;
  }
  return 1;
}

void CCommunicator::start_modules() {
  debug("<CCommunicator> Starting event modules");
  for_each_element<CLogFacility>(modules_, [&](CLogFacility* m) {
    debug("<CCommunicator> Starting event module: [%s]", shown_text(m->get_name()));
    // Both this and `shutdown_modules` reset `set_registered` to 0; only the state passed to
    // `change_state` differs.
    m->change_state(AGENTSTATE_REGISTERED);
    m->set_registered(0);
    debug("<CCommunicator> Module: [%s] now running", shown_text(m->get_name()));
  });
}

void CCommunicator::shutdown_modules() {
  debug("<CCommunicator> shutting down event modules");
  for_each_element<CLogFacility>(modules_, [&](CLogFacility* m) {
    debug("<CCommunicator> Shutting down event module: [%s]", shown_text(m->get_name()));
    m->change_state(AGENTSTATE_UNREGISTERED);
    m->set_registered(0);
    debug("<CCommunicator> Module: [%s] stopped", shown_text(m->get_name()));
  });
}

void CCommunicator::start_lookup_modules() {
  // With no lookup modules, only a debug line is written, and lookups will find nothing.
  if (lookup_modules_.get_nr_elements() == 0) {
    debug("<CCommunicator> There are no lookup modules available, agent lookup will not be "
          "possible");
    return;
  }
  for_each_element<CLookupModule>(lookup_modules_, [](CLookupModule* m) { m->enable(1); });
}

void CCommunicator::stop_lookup_modules() {
  if (lookup_modules_.get_nr_elements() == 0) {
    debug("<CCommunicator> There are no lookup modules available, can't stop modules ");
    return;
  }
  for_each_element<CLookupModule>(lookup_modules_, [](CLookupModule* m) { m->enable(0); });
}

// --- Lookup

void CCommunicator::comm_activate_lookup(const char* name) {
  // Only modules whose `is_enabled` returns exactly 1 are asked; others are skipped with a debug
  // line.
  for_each_element<CLookupModule>(lookup_modules_, [&](CLookupModule* m) {
    if (m->is_enabled() != 1) {
      debug("<CCommunicator> Module is disabled, skipping");
      return;
    }
    m->lookup_agent(name);
  });
}

// Returns 0 only for a null name. Otherwise it returns 1, even if no module was enabled to
// register the agent.
int CCommunicator::comm_register_agent(const char* name) {
  if (name == nullptr) return 0;
  for_each_element<CLookupModule>(lookup_modules_, [&](CLookupModule* m) {
    if (m->is_enabled() != 1) {
      debug("<CCommunicator> Module is disabled, skipping");
      return;
    }
    m->register_agent(name);
  });
  return 1;
}

int CCommunicator::comm_unregister_agent(const char* name) {
  if (name == nullptr) return 0;
  for_each_element<CLookupModule>(lookup_modules_, [&](CLookupModule* m) {
    if (m->is_enabled() != 1) {
      debug("<CCommunicator> Module is disabled, skipping");
      return;
    }
    m->unregister_agent(name);
  });
  return 1;
}

void CCommunicator::listall_agents() {
  for_each_element<CLookupModule>(lookup_modules_, [](CLookupModule* m) {
    if (m->is_enabled() == 1) m->listall_agents();
  });
}

// Each use returns the ANS module's result only when the module exists and the agent is
// registered. Otherwise it logs which condition failed and returns `otherwise`. It must be the
// whole body of a function returning that type.
#define TW_WHILE_REGISTERED(call, otherwise)                                 \
  do {                                                                       \
    if (ans_ != nullptr && registered_ != 0) return ans_->call;              \
    debug(ans_ != nullptr ? "<CCommunicator> You are not registered yet with an ANS!" \
                          : "<CCommunicator> Pointer to ANS module is invalid");       \
    return otherwise;                                                        \
  } while (0)

int CCommunicator::comm_listall() { TW_WHILE_REGISTERED(ans_list_all(), 0); }

int CCommunicator::comm_listall_combo(CComboBox* combo) {
  TW_WHILE_REGISTERED(listall_combo(combo), 0);
}

int CCommunicator::comm_listall_listbox(CListBox* listbox) {
  TW_WHILE_REGISTERED(listall_listbox(listbox), 0);
}

char* CCommunicator::comm_listall_getfirst() { TW_WHILE_REGISTERED(listall_getfirst(), nullptr); }

char* CCommunicator::comm_listall_getnext() { TW_WHILE_REGISTERED(listall_getnext(), nullptr); }

#undef TW_WHILE_REGISTERED

// Returns null on success, filling `host` and `port`, and `kSorry` otherwise. Any lookup runs
// synchronously, so the table is read again right after it.
const char* CCommunicator::comm_lookup(const char* name, char* host, unsigned* port) {
  debug("<CCommunicator> Activating 'comm_lookup ()'");
  CLList* table = service_table();
  if (table == nullptr) {
    debug("<CCommunicator> Lookup table is NULL, unable to process request");
    return kSorry;
  }
  if (name == nullptr) return kSorry;
  CServiceInfo* entry = find_entry(name);
  if (entry == nullptr) {
    debug("<CCommunicator> Agent not known, sending out search request for agent location: [%s]",
          name);
    comm_activate_lookup(name);  // the name-server module answers within the call
    entry = find_entry(name);
    if (entry == nullptr) debug("<CCommunicator> Still not able to lookup agent");
  }
  // An entry can exist without a location. One more lookup is started before giving up.
  if (entry != nullptr && entry->get_location() == nullptr) {
    debug("<CCommunicator> Agent name known but no location information present, sending out "
          "search request for agent location: [%s]",
          name);
    comm_activate_lookup(name);
    entry = find_entry(name);
  }
  if (entry == nullptr) return kSorry;
  return read_location(entry, name, host, port) ? nullptr : kSorry;
}

CServiceInfo* CCommunicator::find_entry(const char* name) {
  CLList* table = service_table();
  // Null for a missing table, a null name, an unknown name, or an element that is not a service
  // entry.
  return table != nullptr && name != nullptr ? as_service_info(table->find_element(name))
                                             : nullptr;
}

bool CCommunicator::read_location(const CServiceInfo* entry, const char* name, char* host,
                                  unsigned* port) {
  debug("<CCommunicator> Agent found, obtaining location information ...");
  const CURL* location = entry->get_location();
  if (location == nullptr) {
    debug("<CCommunicator> Could not obtain location for agent: [%s]", name);
    return false;
  }
  const char* found = location->get_host();
  // A host that does not fit the caller's buffer cannot be used.
  if (found == nullptr || std::strlen(found) >= kHostSize) {
    debug("<CCommunicator> Could not obtain host and port information for agent: [%s]", name);
    return false;
  }
  const unsigned found_port = static_cast<unsigned>(location->get_port());
  // Copies the terminating NUL too. Both `host` and `port` may be null when only the check is
  // wanted.
  if (host != nullptr) std::memcpy(host, found, std::strlen(found) + 1);
  if (port != nullptr) *port = found_port;
  debug("<CCommunicator> Obtained host [%s] and port [%u] information for agent: [%s]", found,
        found_port, name);
  return true;
}

// Unlike `comm_lookup`, this may answer `kWaiting`, so the caller can queue the message instead of
// failing.
CCommunicator::Place CCommunicator::find_place(const char* name, char* host, unsigned* port) {
  debug("<CCommunicator> Activating 'comm_lookup ()'");
  if (service_table() == nullptr) {
    debug("<CCommunicator> Lookup table is NULL, unable to process request");
    return Place::kUnknown;
  }
  if (name == nullptr) return Place::kUnknown;
  // Behind the messages that wait already, whose lookup is under way.
  if (outbox_.is_waiting(name)) return Place::kWaiting;
  const CServiceInfo* entry = find_entry(name);
  if (entry == nullptr || entry->get_location() == nullptr) {
    debug("<CCommunicator> Agent location not known, sending out search request for agent "
          "location: [%s]",
          name);
    // Uses `begin_lookup`, which may answer later. The table is re-read because a module can also
    // fill it within the call.
    const bool answer_to_come = begin_lookups(name);
    entry = find_entry(name);
    if (entry == nullptr || entry->get_location() == nullptr) {
      // The caller can queue the message only because some enabled module promised a later answer.
      if (answer_to_come) return Place::kWaiting;
      debug("<CCommunicator> Still not able to lookup agent");
      return Place::kUnknown;
    }
  }
  return read_location(entry, name, host, port) ? Place::kKnown : Place::kUnknown;
}

// True if at least one enabled module reported that an answer will come; disabled modules are
// skipped.
bool CCommunicator::begin_lookups(const char* name) {
  bool answer_to_come = false;
  for_each_element<CLookupModule>(lookup_modules_, [&](CLookupModule* m) {
    if (m->is_enabled() != 1) {
      debug("<CCommunicator> Module is disabled, skipping");
      return;
    }
    if (m->begin_lookup(name)) answer_to_come = true;
  });
  return answer_to_come;
}

// --- Sending

int CCommunicator::comm_senddata(const char* name, const char* host, unsigned port, char* text) {
  int sent = -1;
  if (report_loss(name)) {
    // A dropped earlier message fails this send. The socket error is set so the caller sees it
    // like any other connection failure.
    platform::set_last_socket_error(platform::WSAECONNABORTED);
    return -1;
  }
  // Route attempt 0 keeps `undelivered_by` from rerouting this text; only sends with an attempt
  // above 0 are retried elsewhere.
  send_data(cached_connection(name), name, host, port, text, &sent, false, 0);
  return sent;
}

CClientSocket* CCommunicator::comm_senddata_socket(const char* name, const char* host,
                                                   unsigned port, char* text) {
  int sent = -1;
  if (report_loss(name)) {
    platform::set_last_socket_error(platform::WSAECONNABORTED);
    return nullptr;
  }
  return send_data(cached_connection(name), name, host, port, text, &sent, true, 0);
}

// Null when no client connection carries this name, or when the one found is closed or ended by
// its peer; `send_data` then opens a new one.
CClientSocket* CCommunicator::cached_connection(const char* name) const {
  CClientSocket* cached = named_connection(name);
  // A peer that ended its stream may have closed the connection and read
  // nothing more from it (what comes is answered with a reset, and lost):
  // what goes to it goes over a new connection, to where it is found. The
  // end is looked for also where it waits behind the message being
  // answered, which a peer that asks and closes sends with it.
  return cached != nullptr && !cached->is_peer_closed() && !cached->PeerEnded() ? cached
                                                                                : nullptr;
}

CClientSocket* CCommunicator::named_connection(const char* name) const {
  if (name == nullptr || server_ == nullptr) return nullptr;
  CClientSocket* named = server_->find_client(name);
  // Only connections of client socket type are returned; the server also holds others under agent
  // names.
  return named != nullptr && named->get_sockettype() == SOCKETTYPE_CLIENT ? named : nullptr;
}

CClientSocket* CCommunicator::send_data(CClientSocket* cached, const char* name,
                                        const char* host, unsigned port, char* text, int* sent,
                                        bool log_failed_reconnect, int route_attempt) {
  // `*sent` is 0 only here; callers read that 0 as "no server socket", distinct from -1.
  if (server_ == nullptr) {
    debug("%s", kNoServerText);
    *sent = 0;
    return nullptr;
  }
  if (cached != nullptr) {
    *sent = cached->mfc_send(text);
    if (*sent != -1) {
      server_->note_used(cached);
      return cached;
    }
    // mfc_send left it dirty: never found again, the server removes it.
    if (platform::last_socket_error() == platform::WSAENOBUFS) {
      // The agent leaves what was sent to it unread; a new connection
      // would only fill up in turn.
      debug("<CCommunicator> Agent [%s] is not reading, message not sent", name);
      return nullptr;
    }
  }
  const bool reconnecting = cached != nullptr;
  *sent = -1;
  // When the server cannot make room for another outgoing connection, the caller sees WSAEMFILE as
  // the last socket error.
  if (!server_->make_room_for_outgoing()) {
    platform::set_last_socket_error(platform::WSAEMFILE);
    return nullptr;
  }
  auto socket = std::make_unique<CClientSocket>(server_.get(), get_handler());
  if (!socket->Create(0, SOCK_STREAM)) {
    debug("<CCommunicator> Communicator returned: Error creating socket");
    return nullptr;
  }
  socket->set_agentname(name);
  socket->set_route_attempt(route_attempt);
  // Not waiting for the peer's answer: the text waits in the connection
  // until it is made.
  if (!socket->BeginConnect(host, port)) return nullptr;
  *sent = socket->mfc_send(text);
  if (*sent == -1) {
    // The log line depends on both flags: the cached connection failed and the caller asked for
    // failed reconnects to be logged.
    if (reconnecting && log_failed_reconnect) debug("<CCommunicator> sending message");
    return nullptr;
  }
  // A connection without an agent name could never be found again: it goes
  // once the text is out.
  if (name == nullptr) {
    // The socket goes to the server only if `close_when_sent` accepts it; either way the caller
    // gets null.
    if (socket->close_when_sent()) server_->new_connection(std::move(socket));
    return nullptr;
  }
  // The peer's address, until the connection made tells it.
  socket->set_hostname(host);
  socket->set_port(port);
  // The raw pointer is taken before ownership moves to the server, which owns the connection from
  // then on.
  CClientSocket* kept = socket.get();
  server_->new_connection(std::move(socket));
  return kept;
}

// --- Messages that wait for a place, and messages lost

namespace {

// A connect that tells that nobody is at the place any more (or never
// answers there): the agent may have moved.
bool place_failed(int code) {
  // Only these codes lead to a reroute; any other failure leaves the messages lost.
  return code == platform::WSAECONNREFUSED || code == platform::WSAECONNRESET ||
         code == platform::WSAETIMEDOUT || code == platform::WSAEHOSTUNREACH ||
         code == platform::WSAENETUNREACH;
}

// "WSAECONNREFUSED (10061) at [host][port]"
std::string failure_at(int code, const char* host, unsigned port) {
  return str_format("%s at [%s][%u]", platform::socket_error_text(code).c_str(),
                    shown_text(host), port);
}

// The framed messages of `bytes`, each with its terminator (0x04, or the
// NUL of a text sent without one).
std::deque<std::string> framed_messages(std::string_view bytes) {
  std::deque<std::string> messages;
  size_t start = 0;
  for (size_t at = 0; at < bytes.size(); ++at) {
    // Splits at each terminator. Bytes after the last terminator form no message: "a\x04b\x04c"
    // gives "a\x04" and "b\x04", and "c" is left out.
    if (bytes[at] != CMessageFramer::kTerminator && bytes[at] != '\0') continue;
    messages.emplace_back(bytes.substr(start, at + 1 - start));
    start = at + 1;
  }
  return messages;
}

}  // namespace

bool CCommunicator::report_loss(const char* agent) {
  // `has_losses` is checked first, so the per-agent lookup runs only when something was lost.
  if (agent == nullptr || !outbox_.has_losses()) return false;
  // `take_loss` consumes the record, so only the first send after a loss fails; the next one goes
  // through.
  const COutbox::Loss loss = outbox_.take_loss(agent);
  if (loss.messages == 0) return false;
  // Left in `result_` for the text sends to return as their error.
  result_ = str_format(
      "<CCommunicator> Error: [%zu] earlier message(s) to Agent [%s] were dropped (%s); this "
      "message was not sent",
      loss.messages, agent, loss.reason.c_str());
  debug("%s", result_.c_str());
  return true;
}

void CCommunicator::lose(const std::string& agent, size_t count, const std::string& reason) {
  const std::string line = str_format("<CCommunicator> Dropped [%zu] message(s) to Agent [%s]: %s",
                                      count, agent.c_str(), reason.c_str());
  debug("%s", line.c_str());
  // The logger also receives the line; `note_lost` makes the agent's next send fail through
  // `report_loss`.
  if (logger_ != nullptr) logger_->process_message(line.c_str(), DIRECTION_INTERNAL);
  outbox_.note_lost(agent, count, reason);
}

void CCommunicator::undelivered_by(const CServerSocket::Undelivered& undelivered) {
  std::deque<std::string> texts = framed_messages(undelivered.unsent);
  // Without a complete framed message there is nothing to deliver or report.
  if (texts.empty()) return;
  CClientSocket& connection = undelivered.connection;
  const std::string agent = connection.get_agentname();
  const std::string reason =
      failure_at(undelivered.code, connection.get_hostname(), connection.get_port());
  // Messages without a known agent name cannot be rerouted or reported on a later send; they are
  // only logged.
  if (agent == kUnknownAgent) {
    debug("<CCommunicator> Dropped [%zu] message(s): %s", texts.size(), reason.c_str());
    return;
  }
  // Nothing of them reached anybody: they may go where the agent is now.
  if (undelivered.never_connected && connection.get_route_attempt() > 0 &&
      place_failed(undelivered.code) &&
      reroute(agent, texts, connection.get_route_attempt(), reason)) {
    return;
  }
  // Reached whenever the connection had connected, the text was sent without a route attempt, the
  // failure was not a place failure, or `reroute` refused.
  lose(agent, texts.size(), reason);
}

// True means the messages were taken over, waiting or counted as lost. False leaves them to the
// caller.
bool CCommunicator::reroute(const std::string& agent, std::deque<std::string>& texts, int attempt,
                            const std::string& reason) {
  // Each reroute raises the attempt by one. An agent not reached from kPlaceAttempts places in a
  // row is given up on.
  if (attempt >= kPlaceAttempts) return false;
  // Only a place that was learnt is forgotten; one set for good stays.
  CServiceInfo* entry = find_entry(agent.c_str());
  if (entry == nullptr || entry->get_expiration() == -1) return false;
  debug("<CCommunicator> Agent [%s] not reached (%s), asking for its place again", agent.c_str(),
        reason.c_str());
  db_->set_modified(1);
  // The stale entry is removed, so the next lookup must learn the agent's current place.
  service_table()->delete_element(entry);
  const auto now = COutbox::Clock::now();
  // Messages are held in their original order with attempt + 1. `hold` can refuse once the outbox
  // is full, and everything from that message on is lost.
  while (!texts.empty() && outbox_.hold(agent, std::move(texts.front()), attempt + 1, now)) {
    texts.pop_front();
  }
  if (!texts.empty()) lose(agent, texts.size(), "too many messages wait for the agent's place");
  // With no module promising an answer, the flush still runs from the loop. It sends if a module
  // filled the table within the call; otherwise it drops the messages as not found.
  if (!begin_lookups(agent.c_str())) flush_soon(agent);
  return true;
}

void CCommunicator::lookup_ended(const char* name, const char* error) {
  // Lookups for agents with nothing waiting need no action here. `error` is the module's reason,
  // reported if the place is still unknown.
  if (name != nullptr && outbox_.is_waiting(name)) deliver_waiting(name, error);
}

void CCommunicator::flush_soon(const std::string& agent) {
  to_flush_.push_back(agent);
  // One timer serves every agent queued before it fires. An agent queued twice is harmless,
  // because the second `deliver_waiting` finds nothing left to take.
  if (flush_timer_ != 0) return;
  // From the loop, not from inside the send or the notification that
  // made the messages wait.
  flush_timer_ = platform::current_loop().start_timer(0, false, [this] {
    // Cleared first, so a `deliver_waiting` that reroutes can start a new timer.
    flush_timer_ = 0;
    std::vector<std::string> agents;
    // Swapped out, so agents queued during this round wait for the next timer instead of changing
    // the list being walked.
    agents.swap(to_flush_);
    for (const std::string& agent : agents) deliver_waiting(agent, nullptr);
  });
}

void CCommunicator::deliver_waiting(const std::string& agent, const char* error) {
  // `take` removes every waiting text for the agent, so a failure below must either reroute or
  // lose the remainder.
  COutbox::Waiting waiting = outbox_.take(agent);
  if (waiting.texts.empty()) return;
  char host[kHostSize] = {};
  unsigned port = 0;
  const CServiceInfo* entry = find_entry(agent.c_str());
  // The lookup module's `error`, when given, explains the loss better than the default text.
  if (entry == nullptr || !read_location(entry, agent.c_str(), host, &port)) {
    lose(agent, waiting.texts.size(),
         error != nullptr ? error : "the agent's place was not found");
    return;
  }
  debug("<CCommunicator> Sending [%zu] message(s) that waited for the place of Agent [%s]",
        waiting.texts.size(), agent.c_str());
  while (!waiting.texts.empty()) {
    int sent = -1;
    // The stored attempt goes with each connection, so a later undelivered callback continues the
    // count of places tried.
    send_data(cached_connection(agent.c_str()), agent.c_str(), host, port,
              waiting.texts.front().data(), &sent, false, waiting.attempt);
    // Each text sent is popped, so a failure leaves only the unsent texts, the failed one at the
    // front.
    if (sent > 0) {
      waiting.texts.pop_front();
      continue;
    }
    // `send_data` returns 0 only without a server; WSAENOTSOCK then stands for that case in the
    // reason.
    const int code = server_ != nullptr ? platform::last_socket_error() : platform::WSAENOTSOCK;
    const std::string reason = failure_at(code, host, port);
    if (place_failed(code) && reroute(agent, waiting.texts, waiting.attempt, reason)) return;
    lose(agent, waiting.texts.size(), reason);
    return;
  }
}

void CCommunicator::drop_stale_waiting() {
  // Agents whose messages have waited longer than kMaxPlaceWait are dropped and reported as lost.
  const auto deadline = COutbox::Clock::now() - kMaxPlaceWait;
  for (const std::string& agent : outbox_.waiting_since(deadline)) {
    lose(agent, outbox_.take(agent).texts.size(), "no lookup module found the agent's place in time");
  }
}

CSocketBase* CCommunicator::find_connection(const char* name, const char* host, unsigned port) {
  if (name == nullptr || server_ == nullptr) return nullptr;
  return server_->find_connection(name, host, port);
}

CSocketBase* CCommunicator::get_connection(long descriptor) {
  return server_ != nullptr ? server_->get_connection(descriptor) : nullptr;
}

std::unique_ptr<CClientSocket> CCommunicator::get_socket(const char* name) {
  char host[kHostSize] = {};
  unsigned port = 0;
  // `comm_lookup` returns null on success, so any text means failure.
  if (comm_lookup(name, host, &port) != nullptr) {
    debug("<CCommunicator> Error looking up [%s] with ANS", shown_text(name));
    return nullptr;
  }
  // Built without a message handler and never handed to the server. The caller owns it, and
  // `Connect` here waits for the connection.
  auto socket = std::make_unique<CClientSocket>(server_.get(), nullptr);
  if (!socket->Create(0, SOCK_STREAM)) {
    debug("<CCommunicator> Communicator returned: Error creating socket");
    return nullptr;
  }
  socket->set_agentname(name);
  if (!socket->Connect(host, port)) return nullptr;
  return socket;
}

// `result_` is rebuilt on each call. For example, an error text E, receiver b, host h and port 7
// give "<CCommunicator> Error [E] sending (internal) request to Agent [b] at [h][7]".
void CCommunicator::set_send_result(const char* error, const char* receiver, const char* host,
                                    unsigned port) {
  // "...Error [%s] sending..." or "...Success sending...", then " (internal)
  // request to Agent [%s] at [%s][%u]", put together without a format.
  result_ = "<CCommunicator> ";
  if (error != nullptr) {
    result_.append("Error [").append(error).append("] sending");
  } else {
    result_.append("Success sending");
  }
  result_.append(" (internal) request to Agent [").append(shown_text(receiver)).append("] at [");
  result_.append(host).append("][");
  char number[16];
  // `to_chars` writes the decimal digits of `port` and returns the end pointer, so exactly those
  // digits are appended.
  result_.append(number, std::to_chars(number, number + sizeof number, port).ptr);
  result_ += ']';
}

// The returned error is null on success. For text sends a failure is `result_`'s text; for socket
// sends it is always null, and a null socket marks the failure.
CCommunicator::Sent CCommunicator::compose_and_send(SendKind kind, const char* performative,
                                                    const char* receiver, const char* sender,
                                                    const char* ontology, const char* language,
                                                    const char* reply_with,
                                                    const char* in_reply_to,
                                                    const char* forward_to, va_list tokens) {
  const bool via_socket = kind == SendKind::kSocket || kind == SendKind::kSocketInternal;
  // Reset for each send, so the text kinds never return an earlier send's message.
  result_ = " ";
  if (via_socket) debug("<CCommunicator> comm_sendmessage_socket ()");
  // Messages to the receiver that were accepted and then lost are told
  // first, as a socket tells an earlier failure: this one is not sent.
  if (report_loss(receiver)) return {via_socket ? nullptr : result_.data(), nullptr};
  char host[kHostSize] = {};
  unsigned port = 0;
  // A lookup that cannot answer at once does not hold the agent: the
  // message waits for its answer. The socket sends need the connection now.
  const Place place = find_place(receiver, host, &port);
  // Only `kKnown` allows an immediate send. `kWaiting` queues text sends, and `kUnknown` fails
  // below.
  const bool located = place == Place::kKnown;
  if (!located && via_socket) {
    debug("<CCommunicator> Error looking up [%s] in network belief DB", shown_text(receiver));
  }

  // Found once, for the in-reply-to and for the send.
  CClientSocket* named = named_connection(receiver);
  // Every kind except internal takes the in-reply-to from the receiver's live connection.
  // `kSocket` always overrides the caller's value; the others do so only when the caller gave
  // none.
  if (kind != SendKind::kInternal && named != nullptr &&
      (kind == SendKind::kSocket || in_reply_to == nullptr)) {
    in_reply_to = named->get_reply_with();
  }

  const char* header = record_->compose_message(performative, receiver, sender, ontology,
                                                language, reply_with, in_reply_to, forward_to, 0);
  if (header == nullptr) {
    debug("<CCommunicator> Error formatting ACL string !!");
    if (via_socket) return {nullptr, nullptr};
    result_ = "<CCommunicator> Error formatting ACL string !!";
    return {result_.data(), nullptr};
  }
  // This send's own text: kept apart from a send that runs inside it.
  if (composing_ == texts_.size()) texts_.emplace_back();
  std::string& text = texts_[composing_];
  // The guard lowers `composing_` on every return below, so the slot is free again once this send
  // ends.
  struct Composing {
    size_t& depth;
    ~Composing() { --depth; }
  } composing{++composing_};
  text = header;
  // The variadic tokens end at the first null. Empty tokens are skipped, and each other token is
  // preceded by one space.
  for (const char* token = va_arg(tokens, const char*); token != nullptr;
       token = va_arg(tokens, const char*)) {
    if (*token == '\0') continue;
    text += ' ';
    text += token;
  }
  text += " ))";
  // The string keeps its NUL behind the terminator.
  if (!CMessageFramer::frame(&text)) {
    // A token holding 0x04 would cut the message short at the peer.
    result_ = str_format("<CCommunicator> Message to [%s] holds the byte 0x04, not sent",
                         shown_text(receiver));
    debug("%s", result_.c_str());
    return {via_socket ? nullptr : result_.data(), nullptr};
  }

  CClientSocket* used = nullptr;
  // Socket sends never wait: a `kWaiting` place leaves `located` false, and they fail in the
  // branch below.
  if (place == Place::kWaiting && !via_socket) {
    // A first hold uses attempt 1, so failures after delivery starts can still be rerouted.
    if (!outbox_.hold(receiver, text, 1, COutbox::Clock::now())) {
      result_ = str_format("<CCommunicator> Too many messages wait for the place of Agent [%s], "
                           "not sent",
                           receiver);
      debug("%s", result_.c_str());
      return {result_.data(), nullptr};
    }
    debug("<CCommunicator> Message to Agent [%s] waits for its place", receiver);
  } else {
    // Nothing sent is a failure: the text operations say why rather than
    // answer null, which their callers take for a message that went.
    if (!located) {
      result_ = str_format("<CCommunicator> Error looking up [%s] in network belief DB",
                           shown_text(receiver));
      // What the name server said, when it was asked.
      const char* why = ans_ != nullptr ? ans_->get_last_error() : nullptr;
      if (why != nullptr) result_.append(": ").append(why);
      return {via_socket ? nullptr : result_.data(), nullptr};
    }
    int sent = -1;
    // Route attempt 1 lets the undelivered handler reroute this text if its connection never
    // connects.
    used = send_data(cached_connection(receiver), receiver, host, port, text.data(), &sent,
                     via_socket, 1);
    // 0: no server socket to send from.
    const bool failed = via_socket ? used == nullptr : sent <= 0;
    // A failed send is not reported when `send_failed` rerouted the message; the send then counts
    // as accepted.
    if (failed && !send_failed(via_socket, receiver, host, port, text)) {
      return {via_socket ? nullptr : result_.data(), nullptr};
    }
  }
  // The success text reaches only the logger, and only from the socket
  // sends: put together for it alone.
  if (via_socket && logger_ != nullptr) set_send_result(nullptr, receiver, host, port);
  // Message and sender kinds reach display modules only. `kSocket` reaches the logger and then
  // every module through `comm_log_output`. `kSocketInternal` reaches the logger only, and
  // `kInternal` reaches no one.
  switch (kind) {
    case SendKind::kMessage:
    case SendKind::kSender:
      for_each_element<CLogFacility>(modules_, [&](CLogFacility* m) {
        if (m->get_name() != nullptr && m->get_type() == LOGTYPE_DISPLAY) {
          m->process_message(text.c_str(), DIRECTION_OUTGOING);
        }
      });
      break;
    case SendKind::kSocket:
      if (logger_ != nullptr) logger_->process_message(result_.c_str(), DIRECTION_INTERNAL);
      comm_log_output(text.c_str());
      break;
    case SendKind::kSocketInternal:
      if (logger_ != nullptr) logger_->process_message(result_.c_str(), DIRECTION_INTERNAL);
      break;
    case SendKind::kInternal:
      break;
  }
  return {nullptr, used};
}

// Returns true only when the text was rerouted to wait for a new place; otherwise `result_` holds
// the error for the caller.
bool CCommunicator::send_failed(bool via_socket, const char* receiver, const char* host,
                                unsigned port, const std::string& text) {
  if (server_ == nullptr) {
    result_ = kNoServerText;
    return false;
  }
  const int code = platform::last_socket_error();
  // Nobody at the place the agent was learnt at: the message waits for
  // where it is now.
  if (!via_socket && place_failed(code)) {
    std::deque<std::string> texts{text};
    if (reroute(receiver, texts, 1, failure_at(code, host, port))) return true;
  }
  // The code is turned into the table text, for example 10054 gives the WSAECONNRESET line, and
  // that text is embedded in the send result.
  set_send_result(ErrorToAsc(static_cast<unsigned>(code)), receiver, host, port);
  // What waited on the connection went with it: said in the same answer.
  const COutbox::Loss lost = outbox_.take_loss(receiver);
  if (lost.messages > 0) {
    result_ += str_format(", and [%zu] message(s) before it were dropped", lost.messages);
  }
  return false;
}

// `va_start` is anchored on `forward_to`, the last named parameter of every function that uses it.
// `result` picks which half of `Sent` the function returns.
#define TW_COMPOSE(kind, sender, result)                                                        \
  va_list tokens;                                                                              \
  va_start(tokens, forward_to);                                                                \
  const Sent sent = compose_and_send(kind, performative, receiver, sender, ontology, language, \
                                     reply_with, in_reply_to, forward_to, tokens);             \
  va_end(tokens);                                                                              \
  return sent.result

char* CCommunicator::comm_sendmessage(const char* performative, const char* receiver,
                                      const char* ontology, const char* language,
                                      const char* reply_with, const char* in_reply_to,
                                      const char* forward_to, ...) {
  TW_COMPOSE(SendKind::kMessage, get_name(), error);
}

char* CCommunicator::comm_sendmessage_sender(const char* performative, const char* receiver,
                                             const char* sender, const char* ontology,
                                             const char* language, const char* reply_with,
                                             const char* in_reply_to, const char* forward_to,
                                             ...) {
  TW_COMPOSE(SendKind::kSender, sender, error);
}

char* CCommunicator::comm_sendmessage_internal(const char* performative, const char* receiver,
                                               const char* ontology, const char* language,
                                               const char* reply_with, const char* in_reply_to,
                                               const char* forward_to, ...) {
  TW_COMPOSE(SendKind::kInternal, get_name(), error);
}

CClientSocket* CCommunicator::comm_sendmessage_socket(const char* performative,
                                                      const char* receiver, const char* ontology,
                                                      const char* language,
                                                      const char* reply_with,
                                                      const char* in_reply_to,
                                                      const char* forward_to, ...) {
  TW_COMPOSE(SendKind::kSocket, get_name(), socket);
}

CClientSocket* CCommunicator::comm_sendmessage_socket_internal(
    const char* performative, const char* receiver, const char* ontology, const char* language,
    const char* reply_with, const char* in_reply_to, const char* forward_to, ...) {
  TW_COMPOSE(SendKind::kSocketInternal, get_name(), socket);
}

#undef TW_COMPOSE

// The logger comes first, then every module of any type, unlike the message kinds that only reach
// display modules.
void CCommunicator::comm_log_output(const char* text) {
  if (logger_ != nullptr) logger_->process_message(text, DIRECTION_OUTGOING);
  for_each_element<CLogFacility>(
      modules_, [&](CLogFacility* m) { m->process_message(text, DIRECTION_OUTGOING); });
}

// --- Processing

int CCommunicator::process_discovery(unsigned which) {
  // Without a discovery module the result is 4; otherwise it is whatever the module returns.
  if (discovery_ == nullptr) {
    debug("<CCommunicator> Discovery module is NULL, unable to process message");
    return 4;
  }
  debug("<CCommunicator> Handing message to discovery module for examination");
  return discovery_->process_discovery(which);
}

void CCommunicator::check_integrity() {
  // Sweeping connections first lets their undelivered callbacks queue or lose messages before
  // stale waits are dropped.
  if (server_ != nullptr) server_->sweep_connections();
  drop_stale_waiting();
  CLList* table = service_table();
  if (table == nullptr) {
    debug("<CCommunicator> lookup table is NULL whilst checking location lookup table");
    return;
  }
  // Each entry is counted down once per pass, also when another expires.
  for_each_element<CServiceInfo>(*table, [&](CServiceInfo* entry) {
    const int expiration = entry->get_expiration();
    // -1 marks an entry that never expires.
    if (expiration == -1) return;
    // An entry at 1 is removed on this pass; one at 3 becomes 2, then 1, and is removed on the
    // third pass.
    if (expiration == 1) {
      db_->set_modified(1);
      table->delete_element(entry);
      return;
    }
    entry->set_expiration(expiration - 1);
  });
  alive();
  check_stored_messages();
}

void CCommunicator::alive() {
  // Runs the lookup modules' `alive` once every kAlivePeriod + 1 calls: with kAlivePeriod at 3,
  // calls 1 to 3 return early and call 4 runs and resets the count.
  if (++integrity_ <= kAlivePeriod) return;
  integrity_ = 0;
  debug("<CCommunicator> Activating 'alive' method in lookup modules...");
  for_each_element<CLookupModule>(lookup_modules_, [](CLookupModule* m) {
    if (m->is_enabled() == 1) m->alive();
  });
}
