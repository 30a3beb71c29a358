// Fuzzes reading a profile in its external form: the input is read as the
// text another agent sent. The oracle (profile_oracle.h): what was read
// against the form read plainly, known profiles checked once a process, and
// what the profile writes in either form reads back to the same parameters
// and the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "profile_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool known = (profile_oracle::check_known_forms(), true);
  (void)known;
  const std::string text(reinterpret_cast<const char*>(data), size);
  CEPerson person;
  const int read = person.create_agent_external(text.c_str());
  profile_oracle::judge(profile_oracle::read_external(text.c_str()), read, person);
  profile_oracle::check_external(person);
  profile_oracle::check_internal(person);
  return 0;
}
