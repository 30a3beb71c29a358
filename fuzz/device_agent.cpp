// Fuzz target for the device agent's message handler
// (CDeviceBase::process_message): a started device agent, on loopback, fed
// messages written from the input (senders, ontologies, contents that are
// messages, words or missing, actions and parents of every kind, keywords
// in either case, blanks, tabs or line ends), and restarted where the input
// says, with the stored parent link the input writes or the one the device
// stored itself.
//
// Judged by what the handler is documented to do: a message of ontology
// "device" from a sender whose content carries an :action is taken (1),
// anything else is not (0) and changes nothing; "on"/"ON" switch the device
// on, "off"/"OFF" off; "parentlink" with a :parent links to it (a link to
// the parent linked already keeps its module), makes the link the one
// module of its name among the communicator's, and stores the name;
// "parentunlink" with a :parent drops the link and leaves the stored name;
// other actions, and links without a parent, change nothing. A restart
// links to the stored name, trimmed of blanks and line ends, unless it is
// empty or missing.
//
// Input: steps, each a byte that picks a message (and takes the bytes it
// needs) or a restart (and the stored text to start with).
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/wnd.h"
#include "Sidewick/devicebase.h"
#include "Toolwick/commandline.h"
#include "handler_input.h"
#include "oracle.h"

namespace {

using handlerinput::Bytes;

constexpr const char* kStored = "parentlink.txt";

// A device on a port of the system's choice that notes how it is switched.
class Device : public CDeviceBase {
 public:
  Device() : CDeviceBase("Lamp") {}
  std::vector<int> switched;

  int process_create() override {
    get_communicator()->set_port(0);
    return CDeviceBase::process_create();
  }

 protected:
  void activate(int state) override { switched.push_back(state); }
};

// The device's working directory while a run lasts, where it stores its
// link and its identifiers keep their state: one of its own, made once and
// removed at exit. The fuzzer's own directory comes back after each run,
// since libFuzzer writes there between runs.
class OwnDirectory {
 public:
  OwnDirectory() : back_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    FUZZ_CHECK(back_ >= 0 && chdir(path().c_str()) == 0);
  }
  ~OwnDirectory() {
    FUZZ_CHECK(fchdir(back_) == 0);
    close(back_);
  }
  OwnDirectory(const OwnDirectory&) = delete;
  OwnDirectory& operator=(const OwnDirectory&) = delete;

 private:
  // Never destroyed: the removal at exit still reads it.
  static const std::string& path() {
    static const std::string* made = [] {
      setenv("VERANTA_HOST_IP", "127.0.0.1", 1);
      setenv("VERANTA_MULTICAST_IF", "127.0.0.1", 1);
      const char* tmp = std::getenv("TMPDIR");
      auto* dir =
          new std::string(std::string(tmp != nullptr ? tmp : "/tmp") + "/device_agent-XXXXXX");
      FUZZ_CHECK(mkdtemp(dir->data()) != nullptr);
      std::atexit([] { std::filesystem::remove_all(path()); });
      return dir;
    }();
    return *made;
  }

  int back_;
};

std::optional<std::string> stored() {
  std::ifstream in(kStored, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
}

const char* const kSenders[] = {"Boss", "\"a b\"", nullptr, "Boss"};
const char* const kOntologies[] = {"device", "Device", "lights", nullptr};
const char* const kActions[] = {"on",         "ON",           "On",    "off",   "OFF",
                                "parentlink", "parentunlink", "blink", nullptr, "\"on\""};
const char* const kParents[] = {"Boss", "Chief", "\"Big Boss\"", nullptr, "(x y)", "Boss"};
const char* const kStoredTexts[] = {"", "Chief", "  Boss \t\r\n", " \r\n", "Big Boss\n"};

// What the device should be, kept plainly.
struct Expected {
  int active = 0;
  std::vector<int> switched;
  std::optional<std::string> parent;
  const CMiddleAgentClient* link = nullptr;  // the module of the parent, once seen
  std::optional<std::string> file;
};

class Run {
 public:
  Run() { start(); }
  ~Run() { device_.stop_agent(); }

  void message(Bytes& in) {
    const uint8_t who = in.next();
    const uint8_t what = in.next();
    const uint8_t parent_choice = in.next();
    const char* sender = kSenders[who % 4];
    const char* ontology = kOntologies[(who >> 2) % 4];
    const handlerinput::Content content = handlerinput::content_of(static_cast<uint8_t>(who >> 4));
    const char* action = kActions[what % 10];
    const char* parent = kParents[(parent_choice & 0x7f) % 6];
    const handlerinput::Style style = handlerinput::style_of(static_cast<uint8_t>(what >> 4), 40);

    const std::string device_text =
        handlerinput::message("device",
                              handlerinput::fields_of({{"action", action}, {"parent", parent}},
                                                      (parent_choice & 0x80) != 0),
                              style);
    std::string text =
        handlerinput::tell(sender, "Lamp", ontology, content, device_text, "on", style);
    const int taken = device_.process_message(text.data());

    const bool takes = sender != nullptr && ontology != nullptr &&
                       std::string(ontology) == "device" &&
                       content == handlerinput::Content::kMessage && action != nullptr;
    FUZZ_CHECK(taken == (takes ? 1 : 0));
    if (!takes) return;
    const std::string act = action;
    if (act == "on" || act == "ON" || act == "off" || act == "OFF") {
      expected_.active = act == "on" || act == "ON" ? 1 : 0;
      expected_.switched.push_back(expected_.active);
    } else if (act == "parentlink" && parent != nullptr) {
      if (expected_.parent != parent) expected_.link = nullptr;  // a new module
      expected_.parent = parent;
      expected_.file = parent;
    } else if (act == "parentunlink" && parent != nullptr) {
      expected_.parent.reset();
      expected_.link = nullptr;
    }
  }

  // Stops the device and starts it again, with the stored text the input
  // picks or (from the top bit) the one the device stored.
  void restart(uint8_t choice) {
    device_.stop_agent();
    if ((choice & 0x80) == 0) {
      const std::string text = kStoredTexts[choice % 5];
      std::ofstream(kStored, std::ios::binary) << text;
      expected_.file = text;
    }
    start();
  }

  void judge() {
    FUZZ_CHECK(device_.get_active() == expected_.active);
    FUZZ_CHECK(device_.switched == expected_.switched);
    FUZZ_CHECK(stored() == expected_.file);
    const CMiddleAgentClient* link = device_.get_parent_link();
    FUZZ_CHECK((link != nullptr) == expected_.parent.has_value());
    // Among the communicator's modules, the link alone is named after the
    // parent, and none is added beside it.
    int named = 0;
    int modules = 0;
    CLList* list = device_.get_communicator()->get_modules();
    for (CListElement* e = list->get_element(0); e != nullptr; e = e->get_next(), ++modules) {
      if (link != nullptr && e->get_name() != nullptr && *expected_.parent == e->get_name()) {
        FUZZ_CHECK(e == link);
        ++named;
      }
    }
    FUZZ_CHECK(modules == base_modules_ + (link != nullptr ? 1 : 0));
    if (link == nullptr) return;
    FUZZ_CHECK(named == 1);
    FUZZ_CHECK(link->get_name() != nullptr && *expected_.parent == link->get_name());
    if (expected_.link != nullptr) FUZZ_CHECK(link == expected_.link);
    expected_.link = link;
  }

 private:
  void start() {
    FUZZ_CHECK(device_.start_agent(&command_line_, &window_) == 1);
    const std::string name = expected_.file ? trimmed(*expected_.file) : "";
    expected_.parent.reset();
    if (!name.empty()) expected_.parent = name;
    expected_.link = nullptr;
    base_modules_ =
        device_.get_communicator()->get_modules()->get_nr_elements() - (expected_.parent ? 1 : 0);
  }

  CWnd window_;
  CCommandLine command_line_;
  Device device_;
  Expected expected_;
  int base_modules_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const OwnDirectory directory;
  std::remove(kStored);
  Bytes in(data, size);
  Run run;
  run.judge();
  while (in.more()) {
    const uint8_t step = in.next();
    if (step % 8 == 7) {
      run.restart(in.next());
    } else {
      run.message(in);
    }
    run.judge();
  }
  return 0;
}
