// Fuzz target for the map data file as the station reads it: the input is
// written as a file and loaded by the station's own loader
// (CTesselStationDoc::OpenMapURL and its CMapSource, line ends, limits and
// messages included), then judged:
//   - against the file read plainly (below, from the format): a map loads
//     exactly when the plain reading gives one, with its size, every cell,
//     its bounds as atof reads them and its velocity text; a map that does
//     not load leaves the document's map as it was;
//   - written out (CWorldMap::save) and loaded again, it gives the same
//     cells, and written out once more the same file.
// The input is also read as the keyword text of a trajectory and of an
// impact area, each holding a point before: the points, their count and
// the result must be those of the text read plainly (keyword_text.h): a
// line replaced by the points of the indices below its count that have a
// lat and a lng within reach, or left alone when its count is missing,
// negative or larger than the keywords present. Known files, texts and
// shapes are checked once a process. A broken rule aborts, which the fuzzer
// reports. The files lie in a folder of their own under TMPDIR (else
// /tmp), removed at exit.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Platform/messagesink.h"
#include "TesselMapsLib/impactlines.h"
#include "TesselMapsLib/pointline.h"
#include "TesselMapsLib/trajectory.h"
#include "TesselMapsLib/worldmap.h"
#include "TesselStationCore/tesselstationdoc.h"
#include "keyword_text.h"
#include "oracle.h"
#include "scratch_folder.h"
#include "stationrecorder.h"

namespace {

// The folder of the files, made once and removed at exit.
const ScratchFolder& scratch() {
  static const ScratchFolder folder("maps-fuzz-");
  return folder;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

std::string read_file(const std::string& path) {
  std::string bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) std::abort();
  char chunk[4096];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, got);
  std::fclose(file);
  return bytes;
}

// A document with the station's stand-ins around it.
struct Station {
  stationtest::RecordingStationUi ui;
  CTesselStationDoc doc{ui};
  Station() { doc.OnNewDocument(); }

  // The station's loader on `url`; whether a map was read.
  bool Load(const std::string& url) {
    bool read = false;
    bool told = false;
    doc.OpenMapURL(url.c_str(), [&](bool result) {
      told = true;
      read = result;
    });
    FUZZ_CHECK(told);  // a file is read before the call returns
    return read;
  }
};

// --- The map data file read plainly

struct PlainMap {
  int32_t width = 0, height = 0;
  std::vector<unsigned char> cells;  // row y at y * width
  double min_lat = 0, max_lat = 0, min_lng = 0, max_lng = 0;
  std::string velocity;
};

constexpr unsigned char kFill = 33;
constexpr const char* kMagic11 = "#Druvik MapData(1.1) -";
constexpr const char* kMagic12 = "#Druvik MapData(1.2) -";

// Lines end at LF, and a CR before it goes with it.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// "first:second", each within the station's reach; nothing when the plain
// reading has no answer, and *ok false for a line the station refuses.
bool bounds_of(const std::string& line, double* first, double* second, bool* known) {
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return false;
  const std::optional<double> a = plain::leading_real(line.substr(0, colon));
  const std::optional<double> b = plain::leading_real(line.substr(colon + 1));
  if (!a || !b) {
    *known = false;
    return false;
  }
  constexpr double kReach = CTesselStationDoc::kMaxCoordinate;
  *first = *a;
  *second = *b;
  return std::fabs(*a) <= kReach && std::fabs(*b) <= kReach;
}

// The grid section: 0x21 to 0x7F are cells, 0x01 ends a row, every other
// byte is passed over; the first row is the top one. Cells beyond the grid
// are dropped.
void fill_grid(const std::string& grid, PlainMap* map) {
  map->cells.assign(size_t(map->width) * size_t(map->height), kFill);
  int64_t row = 0, column = 0;
  for (const char byte : grid) {
    const auto code = static_cast<unsigned char>(byte);
    if (code == 0x01) {
      ++row;
      column = 0;
    } else if (code >= 0x21 && code <= 0x7F) {
      const int64_t y = map->height - 1 - row;
      if (column < map->width && y >= 0) map->cells[size_t(y * map->width + column)] = code;
      ++column;
    }
  }
}

bool fits(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width * height <= CTesselStationDoc::kMaxMapCells;
}

// The map that the station makes of `text`; nothing when it makes none.
// *known is false where the plain reading has no answer.
std::optional<PlainMap> read_plain_map(const std::string& text, bool* known) {
  *known = true;
  const std::vector<std::string> lines = lines_of(text);
  if (lines.empty()) return std::nullopt;
  const bool v11 = lines[0].compare(0, 22, kMagic11) == 0;
  if (!v11 && lines[0].compare(0, 22, kMagic12) != 0) return std::nullopt;
  const size_t header = v11 ? 1 : 6;
  if (lines.size() < header) return std::nullopt;
  std::string grid;
  for (size_t i = header; i < lines.size(); ++i) grid += lines[i];

  PlainMap map;
  if (v11) {
    // The size from the grid itself: its rows, and the cells of its last row.
    int64_t rows = 0, column = 0, last = 0;
    for (const char byte : grid) {
      const auto code = static_cast<unsigned char>(byte);
      if (code == 0x01) {
        last = column;
        column = 0;
        ++rows;
      } else if (code >= 0x21 && code <= 0x7F) {
        ++column;
      }
    }
    if (!fits(last, rows)) return std::nullopt;
    map.width = int32_t(last);
    map.height = int32_t(rows);
    map.max_lat = map.width;
    map.max_lng = map.height;
  } else {
    map.width = plain::leading_int(lines[1]);
    map.height = plain::leading_int(lines[3]);
    if (map.width <= 0 || map.height <= 0) return std::nullopt;
    if (!bounds_of(lines[2], &map.min_lat, &map.max_lat, known) ||
        !bounds_of(lines[4], &map.min_lng, &map.max_lng, known) || !fits(map.width, map.height)) {
      return std::nullopt;
    }
    map.velocity = lines[5].c_str();  // a text: it ends at a NUL
  }
  fill_grid(grid, &map);
  return map;
}

void judge_map(const PlainMap& expected, const CWorldMap& map) {
  FUZZ_CHECK(map.getWidth() == expected.width && map.getHeight() == expected.height);
  for (int32_t y = 0; y < map.getHeight(); ++y) {
    for (int32_t x = 0; x < map.getWidth(); ++x) {
      FUZZ_CHECK(map.point(x, y) == expected.cells[size_t(y) * size_t(map.getWidth()) + size_t(x)]);
    }
  }
  FUZZ_CHECK(map.GetMinLat() == expected.min_lat && map.GetMaxLat() == expected.max_lat &&
             map.GetMinLng() == expected.min_lng && map.GetMaxLng() == expected.max_lng);
}

void read_map(const std::string& text) {
  const std::string input = scratch().file("input.map");
  write_file(input, text);
  Station first;
  const bool read = first.Load("file://" + input);
  bool known = true;
  const std::optional<PlainMap> expected = read_plain_map(text, &known);
  if (known) FUZZ_CHECK(read == expected.has_value());
  if (!read) {
    const CWorldMap* map = first.doc.GetWorldMap();
    FUZZ_CHECK(map->getWidth() == 0 && map->getHeight() == 0);
    return;
  }
  const CWorldMap& map = *first.doc.GetWorldMap();
  if (expected) {
    judge_map(*expected, map);
    const std::string saved = scratch().file("velocity.map");
    FUZZ_CHECK(map.save(saved.c_str()));
    FUZZ_CHECK(lines_of(read_file(saved))[5] == expected->velocity);
  }

  const std::string saved = scratch().file("saved.map");
  FUZZ_CHECK(map.save(saved.c_str()));
  Station second;
  FUZZ_CHECK(second.Load("file://" + saved));
  const CWorldMap& back = *second.doc.GetWorldMap();
  FUZZ_CHECK(back.getWidth() == map.getWidth() && back.getHeight() == map.getHeight());
  for (int32_t y = 0; y < map.getHeight(); ++y) {
    for (int32_t x = 0; x < map.getWidth(); ++x) FUZZ_CHECK(back.point(x, y) == map.point(x, y));
  }
  const std::string again = scratch().file("again.map");
  FUZZ_CHECK(back.save(again.c_str()));
  FUZZ_CHECK(read_file(again) == read_file(saved));
}

// --- Shapes read plainly

using Points = std::vector<CLatLng>;

std::vector<CLatLng> points_of(const maps::Points& points) {
  std::vector<CLatLng> out;
  for (const auto& p : points) out.push_back(*p);
  return out;
}

bool same(const Points& a, const Points& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].latitude != b[i].latitude || a[i].longitude != b[i].longitude) return false;
  }
  return true;
}

// One line of a shape read plainly from its keyword text.
struct Line {
  enum { kMissingCount, kBadCount, kComplete, kIncomplete, kUnknown } load;
  Points points;  // those read, when the line was replaced
};

// The index that `entity` names (as "%d" writes one: no sign, no leading
// zero, from its second character on), when below `limit`; else -1.
int64_t index_of(const std::string& entity, int64_t limit) {
  const std::string digits = entity.substr(1);
  if (digits.empty() || (digits[0] == '0' && digits.size() > 1)) return -1;
  int64_t index = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    index = index * 10 + (c - '0');
    if (index >= limit) return -1;
  }
  return index;
}

// A coordinate of a point: atof of its value, when that is finite and
// within reach; nothing otherwise, or where the plain reading has none.
std::optional<double> coordinate(const std::string* value, bool* known) {
  if (value == nullptr) return std::nullopt;
  const std::optional<double> read = plain::leading_real(*value);
  if (!read) *known = false;
  if (!read || std::fabs(*read) > maps::PointLine::kMaxCoordinate) return std::nullopt;
  return read;
}

Line read_line(const plain::KeywordText& text) {
  const std::string* count = text.find("count");
  if (count == nullptr) return {Line::kMissingCount, {}};
  const int32_t wanted = plain::leading_int(*count);
  if (wanted < 0 || size_t(wanted) > text.tokens().size()) return {Line::kBadCount, {}};
  // The first keyword of an index counts, with a value or without.
  std::vector<std::optional<const std::string*>> values(static_cast<size_t>(wanted));
  for (const plain::Token& token : text.tokens()) {
    const int64_t index = index_of(token.entity, wanted);
    if (index < 0 || values[size_t(index)]) continue;
    values[size_t(index)] = token.value ? &*token.value : nullptr;
  }
  Line line{Line::kComplete, {}};
  bool known = true;
  for (const auto& value : values) {
    if (!value || *value == nullptr) continue;  // no such index, or no value
    const std::string& point_text = **value;
    if (point_text[0] == '"') return {Line::kUnknown, {}};  // a string may hide a message
    if (point_text[0] != '(') continue;                      // a word is no message
    const auto point = plain::KeywordText::read(point_text);
    if (!point) return {Line::kUnknown, {}};
    const std::optional<double> lat = coordinate(point->find("lat"), &known);
    const std::optional<double> lng = coordinate(point->find("lng"), &known);
    if (lat && lng) line.points.emplace_back(*lat, *lng);
  }
  if (!known) return {Line::kUnknown, {}};
  if (line.points.size() < size_t(wanted)) line.load = Line::kIncomplete;
  return line;
}

// A line given as the value of a keyword: a group read as a keyword text;
// a word, which is no message, has no count.
Line read_line_value(const std::string* value) {
  if (value == nullptr) return {Line::kMissingCount, {}};
  if ((*value)[0] != '(') {
    return (*value)[0] == '"' ? Line{Line::kUnknown, {}} : Line{Line::kMissingCount, {}};
  }
  const auto text = plain::KeywordText::read(*value);
  return text ? read_line(*text) : Line{Line::kUnknown, {}};
}

const CLatLng kBefore(7.25, -8.5);

// A line holding kBefore, after the reading `line`.
Points after(const Line& line) {
  const bool replaced = line.load == Line::kComplete || line.load == Line::kIncomplete;
  return replaced ? line.points : Points{kBefore};
}

void read_shapes(const char* text) {
  const auto plain_text = plain::KeywordText::read(text);

  CTrajectory trajectory;
  trajectory.AddTrajectoryPoint(kBefore.latitude, kBefore.longitude);
  const int trajectory_read = trajectory.ParseKQML(text);
  if (plain_text) {
    const Line line = read_line(*plain_text);
    if (line.load != Line::kUnknown) {
      FUZZ_CHECK(trajectory_read == (line.load == Line::kComplete ? 1 : 0));
      FUZZ_CHECK(same(points_of(trajectory.GetTrajectory()), after(line)));
      FUZZ_CHECK(trajectory.GetTrajectoryCt() == int(after(line).size()));
    }
  }
  trajectory.ToKQML();

  CImpactLines area;
  area.AddNLinePoint(kBefore.latitude, kBefore.longitude);
  area.AddSLinePoint(kBefore.latitude, kBefore.longitude);
  const int area_read = area.ParseKQML(text);
  if (plain_text) {
    const Line north = read_line_value(plain_text->find("nline"));
    const Line south = read_line_value(plain_text->find("sline"));
    const Points north_after = after(north);
    if (north.load != Line::kUnknown && north.load != Line::kComplete) {
      FUZZ_CHECK(area_read == 0);
      FUZZ_CHECK(same(points_of(area.GetNLine()), north_after));
      FUZZ_CHECK(same(points_of(area.GetSLine()), Points{kBefore}));
    } else if (north.load == Line::kComplete && south.load != Line::kUnknown) {
      // Without a southern count the northern one is to be met, with none read.
      const bool read = south.load == Line::kComplete ||
                        (south.load == Line::kMissingCount && north_after.empty());
      FUZZ_CHECK(area_read == (read ? 1 : 0));
      FUZZ_CHECK(same(points_of(area.GetNLine()), north_after));
      FUZZ_CHECK(same(points_of(area.GetSLine()), after(south)));
      FUZZ_CHECK(area.GetNLineCt() == int(north_after.size()) &&
                 area.GetSLineCt() == int(after(south).size()));
    }
  }
  area.ToKQML();
  area.Inside(1.0, 1.0);
  double lat = 0.0;
  double lng = 0.0;
  area.GetExitPoint(&lat, &lng, 1.0, 1.0);
}

// --- Known files, texts and shapes

// The map of `text` as the station loads it; null when it loads none.
void check_map(const char* text, const PlainMap* expected, const char* velocity = "") {
  const std::string path = scratch().file("known.map");
  write_file(path, text);
  Station station;
  FUZZ_CHECK(station.Load("file://" + path) == (expected != nullptr));
  if (expected == nullptr) return;
  judge_map(*expected, *station.doc.GetWorldMap());
  const std::string saved = scratch().file("known-saved.map");
  FUZZ_CHECK(station.doc.GetWorldMap()->save(saved.c_str()));
  FUZZ_CHECK(lines_of(read_file(saved))[5] == velocity);
}

void check_known_forms() {
  // Rows from the top, line ends and other bytes passed over.
  PlainMap two{2, 2, {'c', 'd', 'a', 'b'}, 0, 2, 0, 2, ""};
  check_map("#Druvik MapData(1.1) -\nab\x01\ncd\x01\n", &two);
  check_map("#Druvik MapData(1.1) - more\r\na \x80\nb\x01" "c\td\x01", &two);
  PlainMap wide{3, 2, {'d', 'e', '!', 'a', 'b', 'c'}, 12.5, 80, -3, 4, "v m"};
  check_map("#Druvik MapData(1.2) - x\r\n3\r\n12.5:80\r\n2\n-3:4e0\r\nv m\r\nabc \x01\nde\x01", &wide,
            "v m");
  check_map("#Druvik MapData(1.2) -\r\n3\r\n12.5 80\r\n2\n0:1\r\n\r\nabc\x01", nullptr);
  check_map("#Druvik MapData(1.2) -\r\n0\r\n0:1\r\n2\n0:1\r\n\r\nabc\x01", nullptr);
  check_map("#Druvik MapData(1.2) -\r\n401\r\n0:1\r\n400\n0:1\r\n\r\nabc\x01", nullptr);
  // The width of a version 1.1 map is that of its last row; 0x7F is a cell.
  PlainMap last{2, 2, {'a', 'b', 0x7F, '!'}, 0, 2, 0, 2, ""};
  check_map("#Druvik MapData(1.1) -\n\x7f\x01" "ab\x01", &last);
  check_map("#Druvik MapData(1.1) -\nabc", nullptr);
  check_map("#Druvik MapData(1.3) -\nab\x01", nullptr);
  // A location is taken with white space before it, its scheme in lower case.
  const std::string path = scratch().file("known.map");
  write_file(path, "#Druvik MapData(1.1) -\nab\x01");
  FUZZ_CHECK(Station().Load(" \tfile://" + path));
  FUZZ_CHECK(!Station().Load("FILE://" + path));

  CTrajectory trajectory;
  FUZZ_CHECK(trajectory.ParseKQML("(tell :count 2 :0 (tell :lat 1.5 :lng -2))") == 0);
  FUZZ_CHECK(same(points_of(trajectory.GetTrajectory()), Points{CLatLng(1.5, -2)}));
  FUZZ_CHECK(trajectory.ParseKQML("(tell :count 2 :1 (tell :lng 4 :lat 3) :0 (tell :lat 1 :lng 2))") ==
             1);
  FUZZ_CHECK(same(points_of(trajectory.GetTrajectory()), Points{CLatLng(1, 2), CLatLng(3, 4)}));
  trajectory.DeleteTrajectoryPoint(std::nextafter(1.0, 2.0), 2);
  FUZZ_CHECK(trajectory.GetTrajectoryCt() == 2);
  // A count beyond the keywords present leaves the trajectory alone.
  FUZZ_CHECK(trajectory.ParseKQML("(tell :count 4 :0 (tell :lat 5 :lng 6))") == 0);
  FUZZ_CHECK(trajectory.GetTrajectoryCt() == 2);

  CImpactLines square;
  FUZZ_CHECK(square.ParseKQML("(tell :nline (tell :count 2 :0 (tell :lat 0 :lng 0) :1 (tell :lat 0 "
                              ":lng 10)) :sline (tell :count 2 :0 (tell :lat 10 :lng 0) :1 (tell "
                              ":lat 10 :lng 10)))") == 1);
  FUZZ_CHECK(square.Inside(5, 5) && !square.Inside(15, 5));
  double lat = -1, lng = -1;
  square.GetExitPoint(&lat, &lng, 5, 4);
  FUZZ_CHECK(lat == 5 && lng == 0);
  double fx = 0, fy = 0;
  FUZZ_CHECK(CImpactLines::ShortDist(&fx, &fy, 0, 0, 0, 10, 3, 4) == 3.0 && fx == 0 && fy == 4);
  FUZZ_CHECK(CImpactLines::ShortDist(&fx, &fy, 0, 0, 0, 10, 3, -4) == 5.0 && fx == 0 && fy == 0);
  FUZZ_CHECK(std::fabs(CImpactLines::VectAngle(1, 0, -1, 0.000001) - 3.1415917) < 1e-6);
  FUZZ_CHECK(std::fabs(CImpactLines::VectAngle(1, 0, -1, -0.000001) + 3.1415917) < 1e-6);
  CImpactLines half;
  FUZZ_CHECK(half.ParseKQML("(tell :nline (tell :count 0))") == 1);
  FUZZ_CHECK(half.ParseKQML("(tell :nline (tell :count 1 :0 (tell :lat 1 :lng 1)))") == 0);
  lat = lng = -1;
  half.GetExitPoint(&lat, &lng, 1, 1);
  FUZZ_CHECK(lat == -1 && lng == -1 && !half.Inside(1, 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::MessageRecorder messages;  // keeps the load errors off stderr
  static const bool known = (check_known_forms(), true);
  (void)known;
  const std::string text(reinterpret_cast<const char*>(data), size);
  read_map(text);
  read_shapes(text.c_str());
  return 0;
}
