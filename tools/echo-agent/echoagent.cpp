/*
 * An agent that echoes each plain message back to its sender and can also send one text of its own
 * and watch for the reply to it. process_message sorts what arrives. A message with an in-reply-to
 * counts only if it equals the reply-with tag that send_text stored in awaited_, and then it sets
 * replied_. Any other message with a sender is answered with a "tell" carrying the same content.
 * send_text has to run before anyone waits on replied_, because awaited_ stays empty until then
 * and no reply is accepted while it is.
 */
#include "echoagent.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Agentwick/agentoptions.h"
#include "Lexwick/parser.h"

namespace {

// The content without the parentheses and blanks around it.
std::string inner_text(const char* content) {
  // A null content reads as empty. For example, "( hello there )" loses its parentheses and then
  // its outer blanks to give "hello there", and "(  )" gives "".
  std::string text = content != nullptr ? content : "";
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
    text = text.substr(1, text.size() - 2);
  }
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  // last - first + 1 is the length from the first to the last non-blank character, both included.
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

CEchoAgent::CEchoAgent() : CBasicAgent("echo-agent") { set_lookup_config(LOOKUP_CONFIG_ANS); }

int CEchoAgent::handle_parse_args(CCommandLine* command_line) {
  // Returns 1 when the agent's options were read and 0 on a usage error.
  return read_agent_options(*command_line, get_communicator()) ? 1 : 0;
}

bool CEchoAgent::locate(const char* name) {
  char host[CCommunicator::kHostSize] = {};
  unsigned port = 0;
  // comm_lookup returns null on success. host and port receive the location but are not used here:
  // the call only proves the name can be found before anything is sent.
  if (get_communicator()->comm_lookup(name, host, &port) == nullptr) return true;
  const char* why = get_communicator()->comm_ans_error();
  std::printf("cannot locate %s: %s\n", name, why != nullptr ? why : "unknown agent");
  return false;
}

int CEchoAgent::process_message(char* text) {
  CParser message;
  if (message.parse_message(text) != 1) {
    std::printf("unreadable message: %s\n", text);
    return 1;
  }
  const char* sender = message.find_sender();
  const std::string content = inner_text(message.find_content());
  const char* in_reply_to = message.find_in_reply_to();
  if (sender == nullptr) {
    std::printf("message without sender: %s\n", text);
    return 1;
  }
  if (in_reply_to != nullptr) {
    // While no send_text has run, awaited_ is empty, so every reply is ignored, even one whose
    // in-reply-to is empty.
    if (!awaited_.empty() && awaited_ == in_reply_to) {
      std::printf("reply from %s: %s\n", sender, content.c_str());
      replied_ = true;
    } else {
      std::printf("ignoring reply from %s\n", sender);
    }
    // Replies are never echoed; echoing them would let two echo agents answer each other without
    // end.
    return 1;
  }

  std::printf("received from %s: %s\n", sender, content.c_str());
  // Not looked up first: a reply whose receiver's place is asked for waits
  // for the answer in the communicator, while the agent serves others.
  // The parser's texts stay valid: sending does not parse with it.
  const char* error = get_communicator()->comm_sendmessage(
      "tell", sender, "default-ontology", "default-language", nullptr, message.find_reply_with(),
      nullptr, content.c_str(), nullptr);
  if (error != nullptr) {
    std::printf("reply to %s failed: %s\n", sender, error);
  } else {
    std::printf("replied to %s\n", sender);
  }
  return 1;
}

bool CEchoAgent::send_text(const char* receiver, const char* text) {
  // An empty text, or one holding '(', ')' or the byte 0x04, is refused before any lookup or send.
  if (text[0] == '\0' || std::strpbrk(text, "()\x04") != nullptr) {
    std::printf("invalid -text: it must be words without parentheses\n");
    return false;
  }
  if (!locate(receiver)) return false;
  // The new reply-with tag is kept in awaited_, and process_message compares each reply's
  // in-reply-to against it.
  awaited_ = get_communicator()->create_reply_with();
  std::printf("sending to %s: %s\n", receiver, text);
  const char* error =
      get_communicator()->comm_sendmessage("tell", receiver, "default-ontology", "default-language",
                                           awaited_.c_str(), nullptr, nullptr, text, nullptr);
  if (error != nullptr) {
    std::printf("send to %s failed: %s\n", receiver, error);
    return false;
  }
  return true;
}
