// A folder of its own for the files that a fuzz target writes, made under
// TMPDIR (else /tmp) and removed, with all it holds, when the object goes:
// at exit for a static one (a run that crashes leaves it, in run.sh's
// scratch directory).
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class ScratchFolder {
 public:
  // A new folder named `prefix` and six random characters.
  explicit ScratchFolder(const char* prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/" +
                          prefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  // The path of `name` in the folder.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};
