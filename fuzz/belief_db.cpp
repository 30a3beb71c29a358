// Fuzz target for the belief database's file operations: load_db of a
// stored file, save_db, and the text dump. The input's lines up to one
// reading "%%file" fill a database, a belief or service entry a line:
//
//   i NAME NUMBER          an integer belief (type 1)
//   s NAME TEXT...         a string belief (type 2); "n NAME": without value
//   l NAME                 a list belief (type 4) holding an empty list
//   e NAME TYPE HOST PORT  a service entry in the last list belief ("-" for
//                          HOST: no location)
//
// (other lines are passed over); the rest of the input is the stored file.
// The stored format is none of the database's: a load reads the file and
// takes nothing from it, whatever it holds. So the oracle is that table:
//   - after load_db of the file (and of no file, and of a missing one) the
//     database holds the table's beliefs, in order, with their types and
//     values, each found by its name as the first of that name; the file is
//     as it was;
//   - save_db empties the file, and a load of the saved file changes
//     nothing either;
//   - the dump is the table written plainly in the dump's format.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Bannerwick/serviceinfo.h"
#include "Credwick/beliefdb.h"
#include "oracle.h"

namespace {

struct Entry {
  std::string name;
  int type = SERVICETYPE_NONE;
  std::optional<std::string> host;  // none: no location
  int port = 0;
};

struct Belief {
  char kind;  // 'i', 's', 'n' or 'l'
  std::string name;
  int number = 0;
  std::string text;
  std::vector<Entry> entries;
};

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at <= line.size()) {
    const size_t end = std::min(line.find(' ', at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// A decimal int: an optional '-' and one to nine digits.
std::optional<int> small_int(const std::string& text) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string digits = text.substr(negative ? 1 : 0);
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

std::vector<Belief> table_of(const std::string& text) {
  std::vector<Belief> table;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const std::vector<std::string> w = words_of(line);
    if (w.size() < 2 || w[0].size() != 1 || w[1].empty() || w[1].find('\0') != std::string::npos) {
      continue;
    }
    const char kind = w[0][0];
    if (kind == 'i' && w.size() == 3 && small_int(w[2])) {
      table.push_back({kind, w[1], *small_int(w[2]), "", {}});
    } else if (kind == 's' && w.size() >= 3 && line.find('\0') == std::string::npos) {
      table.push_back({kind, w[1], 0, line.substr(w[0].size() + w[1].size() + 2), {}});
    } else if ((kind == 'n' || kind == 'l') && w.size() == 2) {
      table.push_back({kind, w[1], 0, "", {}});
    } else if (kind == 'e' && w.size() == 5 && !table.empty() && table.back().kind == 'l' &&
               small_int(w[2]) && small_int(w[4]) && !w[3].empty() &&
               w[3].find('\0') == std::string::npos) {
      std::optional<std::string> host;
      if (w[3] != "-") host = w[3];
      table.back().entries.push_back({w[1], *small_int(w[2]), host, *small_int(w[4])});
    }
  }
  return table;
}

void fill(CBeliefDB* db, const std::vector<Belief>& table) {
  for (const Belief& b : table) {
    if (b.kind == 'i') {
      auto* belief = new CIntBelief(b.name.c_str());
      belief->set_value(b.number);
      db->add_element(belief);
    } else if (b.kind == 's' || b.kind == 'n') {
      auto* belief = new CStringBelief(b.name.c_str());
      belief->set_value(b.name.c_str());
      // A null value leaves none.
      belief->set_value(b.kind == 's' ? b.text.c_str() : nullptr);
      db->add_element(belief);
    } else {
      auto* belief = new CListBelief(b.name.c_str());
      belief->set_value(new CLList);
      for (const Entry& e : b.entries) {
        auto* entry = new CServiceInfo;
        entry->set_name(e.name.c_str());
        entry->set_type(e.type);
        if (e.host) {
          auto* location = new CURL;
          location->set_host(e.host->c_str());
          location->set_port(e.port);
          entry->set_location(location);
        }
        belief->get_value()->add_element(entry);
      }
      db->add_element(belief);
    }
  }
}

// The database holds the table's beliefs, and finds each by its name.
void check_holds(CBeliefDB& db, const std::vector<Belief>& table) {
  FUZZ_CHECK(db.get_nr_elements() == static_cast<int>(table.size()));
  CListElement* e = db.get_element(0);
  for (size_t i = 0; i < table.size(); ++i, e = e->get_next()) {
    const Belief& b = table[i];
    auto* belief = dynamic_cast<CBelief*>(e);
    FUZZ_CHECK(belief != nullptr && b.name == belief->get_name());
    if (b.kind == 'i') {
      auto* number = dynamic_cast<CIntBelief*>(belief);
      FUZZ_CHECK(number != nullptr && belief->get_type() == BELIEF_TYPE_INT);
      FUZZ_CHECK(number->get_value() == b.number);
    } else if (b.kind == 's' || b.kind == 'n') {
      auto* text = dynamic_cast<CStringBelief*>(belief);
      FUZZ_CHECK(text != nullptr && belief->get_type() == BELIEF_TYPE_STRING);
      FUZZ_CHECK(b.kind == 's' ? text->get_value() != nullptr && b.text == text->get_value()
                               : text->get_value() == nullptr);
    } else {
      auto* list = dynamic_cast<CListBelief*>(belief);
      FUZZ_CHECK(list != nullptr && belief->get_type() == BELIEF_TYPE_LIST);
      FUZZ_CHECK(list->get_value() != nullptr &&
                 list->get_value()->get_nr_elements() == static_cast<int>(b.entries.size()));
    }
    size_t first = 0;
    while (table[first].name != b.name) ++first;
    FUZZ_CHECK(db.find_element(b.name.c_str()) == db.get_element(static_cast<int>(first)));
  }
}

// The dump's format, written out.
std::string dump_of(const std::vector<Belief>& table) {
  static const char* const kTypes[] = {"SERVICETYPE_AGENT",        "SERVICETYPE_MATCHMAKER",
                                       "SERVICETYPE_FERRINSERVER", "SERVICETYPE_ANS_SERVER",
                                       "SERVICETYPE_SHOWBOARD",    "SERVICETYPE_PELVAN_SERVER"};
  const std::string under = " |     |                     +- ";
  std::string dump = "BeliefDB\n";
  for (const Belief& b : table) {
    dump += " |\n";
    if (b.kind == 'i') dump += " +- (int): [" + b.name + "] [" + std::to_string(b.number) + "]\n";
    if (b.kind == 's') dump += " +- (string): [" + b.name + "] [" + b.text + "]\n";
    if (b.kind == 'n') dump += " +- (string): [" + b.name + "] [(null)]\n";
    if (b.kind != 'l' || b.name != "lookup") continue;
    dump += " +- (list): [" + b.name + "]\n";
    for (const Entry& e : b.entries) {
      dump += " |     +- (service info): [" + e.name + "]\n";
      if (e.type >= 1 && e.type <= 6) dump += under + "(type:" + kTypes[e.type - 1] + ")\n";
      if (e.host) {
        // A host given as "host:port" keeps what comes before the colon.
        dump += under + "(url:host): [" + e.host->substr(0, e.host->find(':')) + "]\n";
        dump += under + "(url:port): [" + std::to_string(e.port) + "]\n";
      } else {
        dump += under + "(url:empty)\n";
      }
    }
  }
  return dump;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(file != nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// The files' folder, made once under TMPDIR and removed at exit.
class ScratchFolder {
 public:
  ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    path_ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/belief-db-fuzz-XXXXXX";
    if (mkdtemp(path_.data()) == nullptr) std::abort();
  }
  ~ScratchFolder() {
    for (const char* file : {"/beliefs", "/dump"}) std::remove((path_ + file).c_str());
    rmdir(path_.c_str());
  }
  std::string file(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchFolder scratch;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string marker = "%%file\n";
  const size_t split = input.compare(0, marker.size(), marker) == 0 ? 0 : input.find("\n" + marker);
  const size_t stored_at =
      split == std::string::npos ? input.size() : split + (split == 0 ? 0 : 1) + marker.size();
  const std::vector<Belief> table = table_of(input.substr(0, std::min(split, input.size())));
  const std::string stored = input.substr(std::min(stored_at, input.size()));

  CBeliefDB db;
  fill(&db, table);
  const std::string path = scratch.file("beliefs");
  write_file(path, stored);
  FUZZ_CHECK(db.load_db(path.c_str()) == 0);
  check_holds(db, table);
  FUZZ_CHECK(read_file(path) == stored);
  FUZZ_CHECK(db.load_db(nullptr) == 0);
  FUZZ_CHECK(db.load_db(scratch.file("missing").c_str()) == 0);
  check_holds(db, table);

  FUZZ_CHECK(db.save_db(path.c_str()) == 0);
  FUZZ_CHECK(read_file(path).empty());
  FUZZ_CHECK(db.load_db(path.c_str()) == 0);
  check_holds(db, table);

  db.dump_beliefs(scratch.file("dump").c_str());
  FUZZ_CHECK(read_file(scratch.file("dump")) == dump_of(table));
  return 0;
}
