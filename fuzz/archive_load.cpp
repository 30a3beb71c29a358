// Fuzzes the archive reader: the input as a file loaded whole, as a stream
// of values each led by a byte that says its kind, and as the archive form
// of a trajectory, an impact area and a terrain type. The oracle: loading
// gives the file's bytes; the values and the shapes read are those that the
// bytes give read plainly, below, by the archive's form (little-endian
// values; texts led by a length of one byte, else 0xFF and 16 bits, else
// 0xFF 0xFFFF and 32 bits, 0xFF 0xFFFE being a wide text that is not read;
// a value cut short by the end is not read, nor anything after it); the
// values read, stored and loaded again are the same values (bit for bit);
// each shape stored and loaded into a new one stores the same bytes again.
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "Platform/archive.h"
#include "TesselMapsLib/impactlines.h"
#include "TesselMapsLib/terrain.h"
#include "TesselMapsLib/trajectory.h"
#include "oracle.h"

namespace {

// The value kinds of the stream; raw bytes come as a count, then the bytes.
using Value = std::variant<uint64_t, int32_t, uint32_t, int16_t, uint16_t, uint8_t, std::string,
                           std::vector<unsigned char>>;
constexpr int kKinds = 8;

template <typename T>
bool take(CArchive& ar, std::vector<Value>* values) {
  T value{};
  ar >> value;
  if (ar.IsFailed()) return false;
  values->emplace_back(value);
  return true;
}

// Doubles as their bits, so that every NaN compares as itself.
bool take_double(CArchive& ar, std::vector<Value>* values) {
  double value = 0;
  ar >> value;
  if (ar.IsFailed()) return false;
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  values->emplace_back(bits);
  return true;
}

// Raw bytes: what there is of them counts, even when fewer came.
bool take_bytes(CArchive& ar, std::vector<Value>* values) {
  uint8_t count = 0;
  ar >> count;
  if (ar.IsFailed()) return false;
  std::vector<unsigned char> bytes(count);
  const size_t got = ar.Read(bytes.data(), bytes.size());
  FUZZ_CHECK(got <= bytes.size() && (got == bytes.size()) == !ar.IsFailed());
  bytes.resize(got);
  values->emplace_back(bytes);
  return !ar.IsFailed();
}

std::vector<Value> read_values(CArchive& ar) {
  std::vector<Value> values;
  for (;;) {
    uint8_t kind = 0;
    ar >> kind;
    if (ar.IsFailed()) break;
    bool whole = false;
    switch (kind % kKinds) {
      case 0: whole = take_double(ar, &values); break;
      case 1: whole = take<int32_t>(ar, &values); break;
      case 2: whole = take<uint32_t>(ar, &values); break;
      case 3: whole = take<int16_t>(ar, &values); break;
      case 4: whole = take<uint16_t>(ar, &values); break;
      case 5: whole = take<uint8_t>(ar, &values); break;
      case 6: whole = take<std::string>(ar, &values); break;
      default: whole = take_bytes(ar, &values); break;
    }
    if (!whole) break;
  }
  return values;
}

void store_values(CArchive& ar, const std::vector<Value>& values) {
  for (const Value& value : values) {
    ar << uint8_t(value.index());
    switch (value.index()) {
      case 0: {
        double v;
        std::memcpy(&v, &std::get<0>(value), sizeof v);
        ar << v;
        break;
      }
      case 1: ar << std::get<1>(value); break;
      case 2: ar << std::get<2>(value); break;
      case 3: ar << std::get<3>(value); break;
      case 4: ar << std::get<4>(value); break;
      case 5: ar << std::get<5>(value); break;
      case 6: ar << std::get<6>(value); break;
      default: {
        const std::vector<unsigned char>& bytes = std::get<7>(value);
        ar << uint8_t(bytes.size());
        ar.Write(bytes.data(), bytes.size());
        break;
      }
    }
  }
}

// The bytes of the input read plainly, a value at a time.
class Plain {
 public:
  explicit Plain(const std::string& bytes) : bytes_(bytes) {}

  bool failed() const { return failed_; }
  // A little-endian number of `size` bytes; 0, and failed, when fewer are left.
  uint64_t number(size_t size) {
    if (failed_ || bytes_.size() - at_ < size) {
      failed_ = true;
      return 0;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) value += uint64_t(uint8_t(bytes_[at_ + i])) << (8 * i);
    at_ += size;
    return value;
  }
  std::string text() {
    uint64_t length = number(1);
    if (length == 0xFF) {
      length = number(2);
      if (length == 0xFFFE) failed_ = true;
      if (length == 0xFFFF) length = number(4);
    }
    if (failed_ || length > bytes_.size() - at_) {
      failed_ = true;
      return "";
    }
    at_ += length;
    return bytes_.substr(at_ - length, length);
  }
  // Up to `count` bytes, as many as there are.
  std::vector<unsigned char> raw(size_t count) {
    const size_t got = std::min(count, bytes_.size() - at_);
    std::vector<unsigned char> out(bytes_.begin() + long(at_), bytes_.begin() + long(at_ + got));
    at_ += got;
    failed_ = failed_ || got < count;
    return out;
  }

 private:
  const std::string& bytes_;
  size_t at_ = 0;
  bool failed_ = false;
};

std::vector<Value> values_plainly(const std::string& bytes) {
  Plain in(bytes);
  std::vector<Value> values;
  for (;;) {
    const uint8_t kind = uint8_t(in.number(1));
    if (in.failed()) break;
    Value value;
    switch (kind % kKinds) {
      case 0: value = in.number(8); break;
      case 1: value = int32_t(uint32_t(in.number(4))); break;
      case 2: value = uint32_t(in.number(4)); break;
      case 3: value = int16_t(uint16_t(in.number(2))); break;
      case 4: value = uint16_t(in.number(2)); break;
      case 5: value = uint8_t(in.number(1)); break;
      case 6: value = in.text(); break;
      default: {
        const size_t count = size_t(in.number(1));
        if (in.failed()) break;
        values.emplace_back(in.raw(count));  // what there is of them counts
        break;
      }
    }
    if (in.failed()) break;
    if (kind % kKinds != 7) values.push_back(value);
  }
  return values;
}

// A point as the bits of its two doubles.
using Point = std::pair<uint64_t, uint64_t>;

std::vector<Point> points_of(const maps::Points& line) {
  std::vector<Point> out;
  for (const auto& p : line) {
    out.emplace_back(std::bit_cast<uint64_t>(p->latitude), std::bit_cast<uint64_t>(p->longitude));
  }
  return out;
}

// Up to `count` points, as many as come whole.
std::vector<Point> points_plainly(Plain& in, int32_t count) {
  std::vector<Point> points;
  for (int32_t i = 0; i < count && !in.failed(); ++i) {
    const uint64_t lat = in.number(8);
    const uint64_t lng = in.number(8);
    if (!in.failed()) points.emplace_back(lat, lng);
  }
  return points;
}

void check_shapes_read(const std::string& bytes) {
  {
    CArchive ar(bytes.data(), bytes.size());
    CTrajectory trajectory;
    trajectory.Serialize(ar);
    Plain in(bytes);
    const int32_t count = int32_t(uint32_t(in.number(4)));
    FUZZ_CHECK(points_of(trajectory.GetTrajectory()) == points_plainly(in, count));
  }
  {
    CArchive ar(bytes.data(), bytes.size());
    CImpactLines lines;
    lines.Serialize(ar);
    Plain in(bytes);
    const int32_t north = int32_t(uint32_t(in.number(4)));
    const int32_t south = int32_t(uint32_t(in.number(4)));
    FUZZ_CHECK(points_of(lines.GetNLine()) == points_plainly(in, north));
    FUZZ_CHECK(points_of(lines.GetSLine()) == points_plainly(in, south));
  }
  {
    CArchive ar(bytes.data(), bytes.size());
    CTerrain terrain;
    terrain.Serialize(ar);
    Plain in(bytes);
    const std::string name = in.text();
    const int32_t style = int32_t(uint32_t(in.number(4)));
    const uint8_t code = uint8_t(in.number(1));
    const uint32_t colour = uint32_t(in.number(4));
    // name() gives a C text.
    FUZZ_CHECK(terrain.name() == name.substr(0, name.find('\0')) && terrain.style() == style &&
               terrain.code() == code && terrain.colour() == colour);
  }
}

// A shape loaded from `bytes`, stored, loaded into a new one and stored
// again: the two stored forms agree.
template <typename Shape>
void check_shape(const std::string& bytes) {
  CArchive in(bytes.data(), bytes.size());
  Shape shape;
  shape.Serialize(in);
  CArchive out;
  shape.Serialize(out);
  FUZZ_CHECK(!out.IsFailed());
  CArchive again_in(out.GetBytes().data(), out.GetBytes().size());
  Shape again;
  again.Serialize(again_in);
  FUZZ_CHECK(!again_in.IsFailed() && again_in.Remaining() == 0);
  CArchive again_out;
  again.Serialize(again_out);
  FUZZ_CHECK(again_out.GetBytes() == out.GetBytes());
}

// One scratch file for the run, rewritten for each input.
const std::string& scratch_file() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("archive-fuzz-" + std::to_string(getpid())))
          .string();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  std::ofstream(scratch_file(), std::ios::binary | std::ios::trunc) << bytes;
  const std::unique_ptr<CArchive> file = CArchive::LoadFile(scratch_file().c_str());
  FUZZ_CHECK(file != nullptr && file->IsLoading());
  FUZZ_CHECK(std::string(file->GetBytes().begin(), file->GetBytes().end()) == bytes);
  std::filesystem::remove(scratch_file());

  const std::vector<Value> values = read_values(*file);
  FUZZ_CHECK(values == values_plainly(bytes));
  CArchive stored;
  store_values(stored, values);
  FUZZ_CHECK(!stored.IsFailed());
  CArchive reloaded(stored.GetBytes().data(), stored.GetBytes().size());
  FUZZ_CHECK(read_values(reloaded) == values);
  FUZZ_CHECK(reloaded.Remaining() == 0);

  check_shapes_read(bytes);
  check_shape<CTrajectory>(bytes);
  check_shape<CImpactLines>(bytes);
  check_shape<CTerrain>(bytes);
  return 0;
}
