// Fuzzes the message-parser front end: a parse and every query, then the
// name-space walks in both forms, one of them fed its own last result. The
// first line of the input doubles as the path. Runs on a fresh front end
// (HTTP first) and on one whose KQML member is already current.
//
// The oracle judges every answer against the front end written plainly
// (plain_front_end.h, over plain HTTP and KQML readers): which member reads
// the text (HTTP first on a fresh front end, KQML from then on), the
// result, the parser type, the fields and tokens it answers, and what each
// walk of the path finds, names not present passed over. A table of known
// messages and paths is checked on the first run.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Lexwick/parser.h"
#include "Toolwick/namespace.h"
#include "oracle.h"
#include "plain_front_end.h"

namespace {

using plain_front_end::FrontEnd;
using plain_front_end::Text;

Text kept(const char* text) { return text != nullptr ? Text(text) : std::nullopt; }

// `front` answers as `plain`.
void check_reading(CParser& front, const FrontEnd& plain) {
  fuzz_check(front.get_parser_type() == (plain.kqml_current() ? PARSER_KQML : PARSER_HTTP),
             "the current member is not the one that read the text");
  fuzz_check(kept(front.find_performative()) == plain.performative(),
             "the performative is not the first token that is no keyword");
  fuzz_check(kept(front.find_sender()) == plain.sender(), "the sender is not :sender's");
  fuzz_check(kept(front.find_reply_with()) == plain.reply_with(),
             "the reply-with is not :reply-with's");
  fuzz_check(kept(front.find_receiver()) == plain.find_token("receiver"),
             "the receiver is not :receiver's");
  fuzz_check(kept(front.find_content()) == plain.find_token("content"),
             "the content is not :content's");
  std::vector<std::string> walked;
  for (char* t = front.listall_getfirst_token(); t != nullptr; t = front.listall_getnext_token()) {
    walked.emplace_back(t);
  }
  std::vector<std::string> expected;
  for (const plain_kqml::Token& token : plain.tokens()) expected.push_back(token.entity);
  fuzz_check(walked == expected, "the tokens walked are not the tokens read");
  size_t looked_up = 0;
  for (const plain_kqml::Token& token : plain.tokens()) {
    if (!plain_kqml::is_keyword(token.entity) || token.entity.size() < 2) continue;
    if (++looked_up > 32) break;
    const std::string name = token.entity.substr(1);
    fuzz_check(kept(front.find_token(name.c_str())) == plain.find_token(name),
               "find_token does not answer the first token of the name");
  }
}

void check_parse(CParser& front, FrontEnd& plain, const std::string& text) {
  fuzz_check(front.parse_message(text.c_str()) == plain.parse(text),
             "the front end's result is not the plain one's");
  check_reading(front, plain);
}

// The walks of `path` over `text`, in every form.
void check_walks(CParser& front, FrontEnd& plain, const std::string& path,
                 const std::string& text) {
  fuzz_check(kept(front.find_namespace("(content)", text.c_str())) ==
                 plain.find_namespace("(content)", text),
             "find_namespace of (content) is not the content");
  fuzz_check(kept(front.find_namespace(path.c_str(), text.c_str())) ==
                 plain.find_namespace(path, text),
             "the walk of the path over the text finds otherwise");

  CNameSpace names;
  std::string path_copy(path);
  names.from_string(path_copy.data());
  const char* result = front.find_namespace(&names, text.c_str());
  const Text expected = plain.find_namespace(path, text);
  fuzz_check(kept(result) == expected, "the walk of the parsed path finds otherwise");
  if (expected) {
    // Its own last result as the text.
    fuzz_check(kept(front.find_namespace(&names, result)) == plain.find_namespace(path, *expected),
               "the walk over its own result finds otherwise");
  }
  fuzz_check(kept(front.find_namespace(path.c_str())) == plain.find_namespace(path),
             "the walk over the message held finds otherwise");
  check_reading(front, plain);
}

struct Known {
  std::vector<const char*> texts;  // parsed in turn by one front end
  int32_t type;                    // its parser type after the last
  const char* path;
  const char* found;  // by the walk of the path over the last text
};

// Messages and paths with what the front end makes of them.
void check_known() {
  const char* move = "(tell :sender A :content (move :command (go :to x)))";
  const Known known[] = {
      {{"GET / HTTP/1.0\r\nHost: a\r\n"}, PARSER_HTTP, "(content)", nullptr},
      {{"(tell :sender A)"}, PARSER_KQML, "(sender)", "A"},
      {{"(tell :sender A)", "GET / HTTP/1.0"}, PARSER_KQML, "(sender)", nullptr},
      {{move}, PARSER_KQML, "(content:command:to)", "x"},
      {{move}, PARSER_KQML, "(content:nothing:command:to)", "x"},
      {{move}, PARSER_KQML, "(content:command)", "(go :to x)"},
      {{move}, PARSER_KQML, "(command)", nullptr},
      {{"(tell :content word :x y)"}, PARSER_KQML, "(content:x)", nullptr},
      {{"(tell :content (a :b c))"}, PARSER_KQML, "(content:x)", "(a :b c)"},
  };
  for (const Known& k : known) {
    CParser front;
    for (const char* text : k.texts) front.parse_message(text);
    fuzz_check(front.get_parser_type() == k.type, "a known text is read by the wrong member");
    fuzz_check(kept(front.find_namespace(k.path, k.texts.back())) == kept(k.found),
               "a known path finds the wrong value");
  }
  CParser unused;
  fuzz_check(unused.find_namespace("(content)") == nullptr,
             "a walk before any parse finds something");
}

void query_everything(CParser& parser) {
  parser.find_token("");
  parser.find_ontology();
  parser.find_language();
  parser.find_in_reply_to();
  parser.find_contents();
  parser.find_forward();
  for (unsigned which : {0u, 1u}) {
    for (char* t = parser.listall_getfirst(which); t != nullptr; t = parser.listall_getnext(which)) {
    }
  }
  for (char* t = parser.listall_getfirst_contents(); t != nullptr;
       t = parser.listall_getnext_contents()) {
  }
  parser.get_tokens();
  parser.get_entities();
  const std::string sender = parser.find_sender() != nullptr ? parser.find_sender() : "";
  // A reply-with is always given: an empty one would make a GUID, which
  // writes its state files into the working directory.
  parser.compose_message(parser.find_performative(), parser.find_receiver(), sender.c_str(),
                         parser.find_ontology(), parser.find_language(), "r", nullptr, nullptr, 1);
  parser.create_message("tell", "B", sender.c_str(), "o", "l", "r", "", "", sender.c_str());
  parser.compose_token("x", sender.c_str());
  parser.compose_token("x", 3);
  parser.compose_token("x", 0.5f);
}

// One front end, fresh or with KQML current, over the input.
void run(CParser& front, FrontEnd& plain, const std::string& path, const std::string& text) {
  check_parse(front, plain, text);
  query_everything(front);
  // A text the member parser itself handed out.
  if (front.find_content() != nullptr) {
    const std::string content = front.find_content();
    fuzz_check(front.parse_message(front.find_content()) == plain.parse(content),
               "the member's own content is read otherwise");
    check_reading(front, plain);
  }
  check_walks(front, plain, path, text);
  query_everything(front);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool known_checked = (check_known(), true);
  (void)known_checked;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string message(text.c_str());  // up to the first NUL
  const std::string path = message.substr(0, message.find('\n'));

  CParser fresh;
  FrontEnd plain_fresh;
  run(fresh, plain_fresh, path, message);

  CParser current;
  FrontEnd plain_current;
  check_parse(current, plain_current, "(tell :sender A :content (ok))");
  run(current, plain_current, path, message);
  return 0;
}
