/*
 * Tests CCommandLine. It checks the defaults, how options pair with the following argument,
 * lookups with and without a dash, duplicate and value-less options, null entries, reparsing, and
 * that values survive changes to the vector. The options helper flattens the list into name and
 * value pairs for comparison.
 */
#include "Toolwick/commandline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Toolwick/parameter.h"
#include "testsupport/argv.h"

namespace {

using Args = testsupport::Argv;

struct Option {
  std::string name;
  std::string value;  // "(none)" when the option has no value
  bool operator==(const Option&) const = default;
};

// Walks the list with the first/next pair and flags as a failure any element that is not a
// CParameter.
std::vector<Option> options(CCommandLine& line) {
  std::vector<Option> out;
  for (CListElement* e = line.get_first_element(); e != nullptr; e = line.get_next_element()) {
    auto* p = dynamic_cast<CParameter*>(e);
    EXPECT_NE(p, nullptr);
    if (p == nullptr) continue;
    // An option without a value shows as "(none)".
    out.push_back({p->get_name(), p->get_value() != nullptr ? p->get_value() : "(none)"});
  }
  return out;
}

TEST(CommandLine, Defaults) {
  CCommandLine line;
  EXPECT_STREQ(line.get_name(), "command_line");
  EXPECT_EQ(line.get_btype(), BTYPE_LIST);
  EXPECT_EQ(line.get_argc(), 0);
  EXPECT_EQ(line.get_argv(), nullptr);
  EXPECT_STREQ(CCommandLine("other").get_name(), "other");
}

TEST(CommandLine, OptionsTakeTheFollowingArgument) {
  Args args{"station", "-name", "A", "-port", "6678", "file", nullptr};
  CCommandLine line;
  // argc - 1 leaves out the trailing null, so argc alone bounds the parse.
  line.parse_commandline(args.argc() - 1, args.argv());
  EXPECT_EQ(line.get_argc(), args.argc() - 1);
  EXPECT_EQ(line.get_argv(), args.argv());
  // "station" and "file" have no dash; "file" follows a value that is already taken, so it belongs
  // to nothing.
  EXPECT_EQ(options(line), (std::vector<Option>{{"name", "A"}, {"port", "6678"}}));
  EXPECT_STREQ(line.find_token("port"), "6678");
  EXPECT_STREQ(line.find_token("-port"), "6678");
  EXPECT_STREQ(line.find_token("name"), "A");
  // "--port" loses one dash and looks for "-port"; names also match case-sensitively, so "Port"
  // finds nothing.
  EXPECT_EQ(line.find_token("--port"), nullptr);
  EXPECT_EQ(line.find_token("Port"), nullptr);
  EXPECT_EQ(line.find_token("file"), nullptr);
  EXPECT_EQ(line.find_token(nullptr), nullptr);
}

TEST(CommandLine, ValueIsTakenWhateverItIs) {
  Args args{"-a", "-b", "x"};
  CCommandLine line;
  line.parse_commandline(args.argc(), args.argv());
  // "-b" is the value of "a" and is also an option of its own.
  EXPECT_EQ(options(line), (std::vector<Option>{{"a", "-b"}, {"b", "x"}}));
}

TEST(CommandLine, FirstOfTwoEqualOptionsIsFound) {
  Args args{"-v", "1", "-v", "2"};
  CCommandLine line;
  line.parse_commandline(args.argc(), args.argv());
  // The first "-v" in the vector is the one found.
  EXPECT_STREQ(line.find_token("v"), "1");
}

TEST(CommandLine, LastOptionHasNoValue) {
  // No null entry after the last argument: argc bounds the reading.
  Args args{"prog", "-debug"};
  CCommandLine line;
  line.parse_commandline(args.argc(), args.argv());
  EXPECT_EQ(options(line), (std::vector<Option>{{"debug", "(none)"}}));
  EXPECT_EQ(line.find_token("debug"), nullptr);
}

TEST(CommandLine, AnOptionLacksAValueOnlyWhenItsFirstIsTheLastArgument) {
  // The first "-a" has "1", so "a" has a value even though the second "-a" is followed by "-d".
  // "-b" takes "-c", "-c" takes "x", and "-d" is the last argument.
  Args args{"prog", "-a", "1", "-b", "-c", "x", "-a", "-d"};
  CCommandLine line;
  line.parse_commandline(args.argc(), args.argv());
  EXPECT_FALSE(line.lacks_value("a"));
  EXPECT_FALSE(line.lacks_value("b"));  // its value is "-c"
  EXPECT_FALSE(line.lacks_value("-c"));
  EXPECT_TRUE(line.lacks_value("d"));
  EXPECT_TRUE(line.lacks_value("-d"));
  EXPECT_FALSE(line.lacks_value("e"));  // not given at all
  EXPECT_FALSE(line.lacks_value(nullptr));
}

TEST(CommandLine, NullEntriesArePassedOver) {
  // The null after "-a" leaves it without a value; the trailing null within argc is skipped.
  Args args{"-a", nullptr, "-b", "y", nullptr};
  CCommandLine line;
  line.parse_commandline(args.argc(), args.argv());
  EXPECT_EQ(options(line), (std::vector<Option>{{"a", "(none)"}, {"b", "y"}}));
}

TEST(CommandLine, ParseReplacesTheOptions) {
  Args first{"-a", "1"};
  Args second{"-b", "2"};
  CCommandLine line;
  line.parse_commandline(first.argc(), first.argv());
  line.parse_commandline(second.argc(), second.argv());
  EXPECT_EQ(options(line), (std::vector<Option>{{"b", "2"}}));
  EXPECT_EQ(line.find_token("a"), nullptr);

  // A null vector empties the list and keeps no vector.
  line.parse_commandline(3, nullptr);
  EXPECT_EQ(line.get_nr_elements(), 0);
  EXPECT_EQ(line.get_argc(), 0);
  EXPECT_EQ(line.get_argv(), nullptr);
}

TEST(CommandLine, ValuesAreCopies) {
  Args args{"-name", "A"};
  CCommandLine line;
  line.parse_commandline(args.argc(), args.argv());
  // Changing the vector after parsing leaves the value as it was, so the option holds its own
  // copy.
  args.argv()[1][0] = 'Z';
  EXPECT_STREQ(line.find_token("name"), "A");
}

}  // namespace
