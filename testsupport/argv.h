// Test helper: an argument vector of exactly the given entries on the heap,
// as a program's main gets it, so that a read past its end shows up under
// the address sanitizer. A null pointer among the entries stands for a null
// entry. The vector owns its texts.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class Argv {
 public:
  Argv(std::initializer_list<const char*> args)
      : texts_(args.size()), vector_(new char*[args.size()]) {
    size_t i = 0;
    for (const char* a : args) {
      if (a != nullptr) texts_[i] = a;
      vector_[i] = a != nullptr ? texts_[i].data() : nullptr;
      ++i;
    }
  }
  explicit Argv(const std::vector<std::string>& args)
      : texts_(args), vector_(new char*[args.size()]) {
    for (size_t i = 0; i < texts_.size(); ++i) vector_[i] = texts_[i].data();
  }
  // `program` and then `args`, as a program is started.
  Argv(const char* program, const std::vector<std::string>& args) : Argv(with(program, args)) {}
  Argv(const Argv&) = delete;
  Argv& operator=(const Argv&) = delete;

  int argc() const { return static_cast<int>(texts_.size()); }
  char** argv() const { return vector_.get(); }

 private:
  static std::vector<std::string> with(const char* program, std::vector<std::string> args) {
    args.insert(args.begin(), program);
    return args;
  }

  std::vector<std::string> texts_;
  std::unique_ptr<char*[]> vector_;
};

}  // namespace testsupport
