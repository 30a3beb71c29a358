// Fuzz target for the KQML parser: every query and walk on the parse of the
// input, re-parses of the parser's own results, and composing from them.
// Besides, it judges what the parser reads against KQML read plainly
// (plain_kqml.h):
//  - parsable agrees with parse_message, and parses answers as it does;
//  - every text gives the plain parse's entities and tokens; find_token
//    answers, for the name of every keyword in it (and that name in lower
//    case), the value of the first token that the name or its upper-case
//    form names, as the plain lookup does, whether the parser walks its
//    tokens or indexes them (16 tokens and more); find_performative is the
//    first token that is no keyword;
//  - a text that the strict reader takes for a message in KQML's own syntax
//    gives exactly that reader's items as entities: strings with
//    parentheses or escaped quotes come back whole;
//  - the message composed from the fields read from such a text re-parses
//    to the same performative, sender, receiver and content.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Talkwick/kqmlparser.h"
#include "Toolwick/token.h"
#include "oracle.h"
#include "plain_kqml.h"

namespace {

using plain_kqml::Token;

// Copies a result that the next call on `parser` would invalidate.
std::optional<std::string> keep(const char* text) {
  return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

std::vector<std::string> entities_of(CKQMLParser& parser) {
  std::vector<std::string> out;
  for (CListElement* e = parser.get_entities()->get_element(0); e != nullptr; e = e->get_next()) {
    out.emplace_back(e->get_name());
  }
  return out;
}

std::vector<Token> tokens_of(CKQMLParser& parser) {
  std::vector<Token> out;
  for (CListElement* e = parser.get_tokens()->get_element(0); e != nullptr; e = e->get_next()) {
    const auto* token = static_cast<CToken*>(e);
    const CListElement* value = token->get_token_content();
    out.push_back({token->get_token()->get_name(), keep(value ? value->get_name() : nullptr)});
  }
  return out;
}

std::string ascii_lower(std::string text) {
  for (char& c : text) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

// parsable is the parse's bracket check: they differ only on a text that
// holds nothing but its group's parentheses and whitespace.
void check_parsable(CKQMLParser& parser, const std::string& text) {
  const int parsable = parser.parsable(text.c_str());
  const int parsed = parser.parse_message(text.c_str());
  fuzz_check(CKQMLParser::parses(text.c_str()) == (parsed == 1),
             "parses does not answer as the parse");
  fuzz_check(parsed == 0 || parsable == 1, "a text that parses is not parsable");
  if (parsable == 1 && parsed == 0) {
    size_t marks = 0;
    for (const char c : text) marks += plain_kqml::is_space(c) ? 0 : 1;
    fuzz_check(marks == 2, "a parsable text with entities does not parse");
  }
}

void check_against_plain_parse(CKQMLParser& parser, const std::string& text) {
  const auto entities = plain_kqml::entities(text);
  const int parsed = parser.parse_message(text.c_str());
  fuzz_check(parsed == (entities ? 1 : 0), "the parse does not succeed as the plain one does");
  if (parsed != 1) return;
  fuzz_check(entities_of(parser) == *entities, "the entities are not the plain parse's");
  const std::vector<Token> tokens = plain_kqml::tokens(*entities);
  fuzz_check(tokens_of(parser) == tokens, "the tokens are not paired by the keyword rule");
  fuzz_check(keep(parser.find_performative()) == plain_kqml::performative(tokens),
        "the performative is not the first token that is no keyword");
  // The first keywords are enough to reach both ways of looking up, and
  // keep the plain lookup's cost linear.
  size_t looked_up = 0;
  for (const Token& token : tokens) {
    if (!plain_kqml::is_keyword(token.entity) || token.entity.size() < 2) continue;
    if (++looked_up > 64) break;
    for (const std::string& name : {token.entity.substr(1), ascii_lower(token.entity.substr(1))}) {
      fuzz_check(keep(parser.find_token(name.c_str())) == plain_kqml::find(tokens, name),
            "find_token does not answer the first token of the name");
    }
  }
}

void check_against_reader(CKQMLParser& parser, const std::string& text) {
  std::string seen = text;  // line breaks and tabs are read as blanks
  for (char& c : seen) c = plain_kqml::is_space(c) ? ' ' : c;
  const auto items = plain_kqml::Reader::message(seen);
  if (!items) return;
  const int parsed = parser.parse_message(text.c_str());
  fuzz_check(parsed == (items->empty() ? 0 : 1), "a message is not parsed as the reader reads it");
  if (parsed != 1) return;
  fuzz_check(entities_of(parser) == *items, "the entities are not the reader's items");

  const auto performative = keep(parser.find_performative());
  if (!performative) return;
  const auto sender = keep(parser.find_sender());
  const auto receiver = keep(parser.find_receiver());
  const std::string content = keep(parser.find_content()).value_or("");
  // A reply-with is always given: a new identifier would run the UUID
  // generator, which keeps its state files in the working directory.
  const char* composed =
      parser.create_message(performative->c_str(), receiver ? receiver->c_str() : nullptr,
                            sender ? sender->c_str() : nullptr, "o", "l", "r", "", "", content.c_str());
  fuzz_check(parser.parse_message(composed) == 1, "a composed message does not parse");
  // A field is looked up by every token's text from its second character
  // on: a performative such as "xsender" answers find_sender (no value).
  const std::vector<Token> alone = {{*performative, std::nullopt}};
  const auto field = [&](const char* name, std::optional<std::string> value) {
    return plain_kqml::find_token(alone, name) != nullptr ? std::nullopt : value;
  };
  fuzz_check(keep(parser.find_performative()) == performative, "the performative changed");
  fuzz_check(keep(parser.find_sender()) == field("sender", sender), "the sender changed");
  fuzz_check(keep(parser.find_receiver()) == field("receiver", receiver), "the receiver changed");
  fuzz_check(keep(parser.find_content()) == field("content", "( " + content + ")"),
        "the content changed");
}

void walk_everything(CKQMLParser& parser) {
  for (unsigned which : {0u, 1u}) {
    for (char* t = parser.listall_getfirst(which); t != nullptr; t = parser.listall_getnext(which)) {
    }
  }
  for (char* t = parser.listall_getfirst_token(); t != nullptr; t = parser.listall_getnext_token()) {
  }
  // The contents walk answers null for a token without a value, so it is
  // stepped once per token rather than until the first null.
  const int32_t count = parser.get_tokens() != nullptr ? parser.get_tokens()->get_nr_elements() : 0;
  parser.listall_getfirst_contents();
  for (int32_t i = 0; i < count; ++i) parser.listall_getnext_contents();
}

void query_everything(CKQMLParser& parser) {
  parser.find_performative();
  parser.find_sender();
  parser.find_receiver();
  parser.find_ontology();
  parser.find_language();
  parser.find_reply_with();
  parser.find_in_reply_to();
  parser.find_forward();
  parser.find_contents();
  parser.find_token("");
  parser.find_token("x");
  walk_everything(parser);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string text(input.c_str());  // up to the first NUL, as the parser reads it
  CKQMLParser parser;
  check_parsable(parser, text);
  check_against_plain_parse(parser, text);
  check_against_reader(parser, text);
  if (parser.parse_message(text.c_str()) != 1) return 0;
  query_everything(parser);

  // The first few token names, each looked up and its value re-parsed in place.
  std::vector<std::string> names;
  for (char* t = parser.listall_getfirst_token(); t != nullptr && names.size() < 4;
       t = parser.listall_getnext_token()) {
    if (t[0] != '\0') names.emplace_back(t + 1);
  }
  for (const std::string& name : names) {
    if (char* value = parser.find_token(name.c_str()); value != nullptr) {
      if (parser.parse_message(value) == 1) query_everything(parser);
    }
    parser.parse_message(text.c_str());
  }

  const std::string performative = keep(parser.find_performative()).value_or("");
  const std::string sender = keep(parser.find_sender()).value_or("");
  const std::string receiver = keep(parser.find_receiver()).value_or("");
  // Never empty: see check_against_reader.
  const std::string reply_with = "r" + keep(parser.find_reply_with()).value_or("");

  // The content parsed straight from the parser's own text.
  if (char* content = parser.find_content(); content != nullptr) {
    if (parser.parse_message(content) == 1) query_everything(parser);
  }

  parser.compose_message(performative.c_str(), receiver.c_str(), sender.c_str(), "", nullptr,
                         reply_with.c_str(), nullptr, "", static_cast<int>(size % 3));
  parser.create_message(performative.c_str(), receiver.c_str(), sender.c_str(), "o", "l",
                        reply_with.c_str(), "", "", parser.get_message());
  parser.compose_token(sender.c_str(), static_cast<int>(size));
  parser.compose_token(sender.c_str(), static_cast<float>(size) / 3.0f);
  parser.compose_token(parser.get_string(), performative.c_str());
  parser.set_message(parser.get_message());
  parser.set_string(parser.get_string());
  if (parser.parse_message(parser.get_message()) == 1) query_everything(parser);
  parser.queue_reset();
  query_everything(parser);
  parser.pre_exit();
  query_everything(parser);
  return 0;
}
