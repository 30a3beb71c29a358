/*
 * Turns an argument vector into a list of CParameter options. Each argument that begins with a
 * dash becomes an option, named without the dash and valued by the argument after it. Lookups
 * strip one leading dash and search the list by name, so the first match wins.
 */
#include "Toolwick/commandline.h"

#include "Toolwick/parameter.h"

CCommandLine::CCommandLine() : CLList("command_line") {}

CCommandLine::CCommandLine(const char* name) : CLList(name) {}

void CCommandLine::parse_commandline(int argc, char** argv) {
  // Earlier options go first, so the list only ever reflects the latest vector.
  delete_list();
  if (argv == nullptr) {
    argc_ = 0;
    argv_ = nullptr;
    return;
  }
  argc_ = argc;
  argv_ = argv;
  for (int i = 0; i < argc; ++i) {
    if (argv[i] == nullptr || argv[i][0] != '-') continue;
    // The name skips the dash, so a lone "-" gives an empty name.
    auto* option = new CParameter(argv[i] + 1);
    // Bounded by argc: the vector need not end with a null entry.
    if (i + 1 < argc && argv[i + 1] != nullptr) option->set_content(argv[i + 1]);
    add_element(option);
  }
}

CParameter* CCommandLine::find_option(const char* name) const {
  if (name == nullptr) return nullptr;
  // Only one dash is stripped: "--port" looks for "-port".
  if (name[0] == '-') ++name;
  // The cast gives null for any list element that is not a CParameter.
  return dynamic_cast<CParameter*>(find_element(name));
}

char* CCommandLine::find_token(const char* name) const {
  const CParameter* option = find_option(name);
  return option != nullptr ? option->get_value() : nullptr;
}

bool CCommandLine::lacks_value(const char* name) const {
  const CParameter* option = find_option(name);
  return option != nullptr && option->get_value() == nullptr;
}
