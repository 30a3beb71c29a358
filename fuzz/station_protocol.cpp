// Fuzz target for the station's protocol: the input is a run of messages,
// one a line ("SENDER CONTENT", the content a KQML text), each handed to
// CStationProtocol through the station agent's hook as a teammate or the
// simulation agent would send it, on a station with the test stand-ins
// around it (tests/stationrecorder.h) and a loaded exercise: a 40 x 40 map,
// a team, radars, interceptors, incursions and a weather balloon. Scenario
// lists come in the same way; a line "LIST TEXT" with LIST one of terrain,
// radar, interceptors, incursions hands TEXT to the document's reader of
// that list. Every "http://" of the input is read as "file://": the target
// reaches no network. The exercise's map lies in a folder of its own under
// TMPDIR (else /tmp), removed at exit.
//
// Judged, after every line whose text is plain (keyword_text.h), against
// that text read plainly: each field comes from its own keyword, and a
// number read is the number written (atof, atol) when the station takes it
// -- a coordinate within the map's bounds widened by their span on either
// side, a range within three times the larger span, a cost from 0 to
// 10^12, other quantities within their bounds -- and is taken as missing
// otherwise:
//  - a scenario list adds, from its highest entry down, a unit for every
//    entry whose id no unit has yet, up to its kind's limit, with the name,
//    start, range, speed, heading and scope of the entry; a terrain list
//    replaces the terrain types with those of its entries;
//  - clock_sync sets the clock and tells the team and the simulation agent
//    the station's own costs, each under its own keyword; mission_cost of a
//    teammate records its total and shows its four costs; start_sim adds
//    the clients of its team and places the station; update_inc_heading,
//    a teammate's deploy, weather_data and playback_deploy_balloon give
//    their unit the course, destination, report or balloon they carry;
//    subject_communication shows its line, update_go_nogo_status sets the
//    sender's side;
// and after every line the station must hold: no unit id used twice,
// every unit's position finite, every cost finite and not negative, and
// the whole map view drawn. Known costs, units and fields are checked once
// a process. Anything else -- or a crash, or a sanitizer report -- aborts.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/messagesink.h"
#include "Platform/recordingdc.h"
#include "TesselMapsLib/impactlines.h"
#include "TesselMapsLib/latlng.h"
#include "TesselMapsLib/terrain.h"
#include "TesselMapsLib/trajectory.h"
#include "TesselStationCore/incursion.h"
#include "TesselStationCore/interceptor.h"
#include "TesselStationCore/mainframemodel.h"
#include "TesselStationCore/mapviewmodel.h"
#include "TesselStationCore/radarstation.h"
#include "TesselStationCore/stationprotocol.h"
#include "TesselStationCore/teammember.h"
#include "TesselStationCore/weatherballoons.h"
#include "keyword_text.h"
#include "oracle.h"
#include "scratch_folder.h"
#include "stationrecorder.h"

namespace {

// The map file of the exercise, written once, in a folder removed at exit.
const std::string& map_url() {
  static const ScratchFolder folder("station-fuzz-");
  static const std::string url = [] {
    const std::string path = folder.file("exercise.map");
    std::string text = "#Druvik MapData(1.2) - fuzz\n40\n0:950\n40\n95:655\nv\n";
    for (int row = 0; row < 40; ++row) text += std::string(40, row < 10 ? '~' : '.') + "\x01\n";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return "file://" + path;
  }();
  return url;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// --- What the station takes of a number

using Quantity = CTesselStationDoc::Quantity;

// The values the station takes for each quantity, as the map's bounds set
// them: a coordinate within the bounds widened by their span on either
// side, a range up to three times the larger span (without a map that has
// bounds, both within 10^6), a cost from 0 to 10^12, the rest within their
// bounds.
struct Reach {
  explicit Reach(const CWorldMap* map) {
    const double lat_span = map != nullptr ? std::fabs(map->GetMaxLat() - map->GetMinLat()) : 0;
    const double lng_span = map != nullptr ? std::fabs(map->GetMaxLng() - map->GetMinLng()) : 0;
    if (lat_span == 0 || lng_span == 0 || !std::isfinite(lat_span) || !std::isfinite(lng_span)) {
      lat = lng = {-1e6, 1e6};
      range = 1e6;
      return;
    }
    lat = {std::min(map->GetMinLat(), map->GetMaxLat()) - lat_span,
           std::max(map->GetMinLat(), map->GetMaxLat()) + lat_span};
    lng = {std::min(map->GetMinLng(), map->GetMaxLng()) - lng_span,
           std::max(map->GetMinLng(), map->GetMaxLng()) + lng_span};
    range = 3 * std::max(lat_span, lng_span);
  }
  std::pair<double, double> bounds(Quantity q) const {
    switch (q) {
      case Quantity::kLatitude:
        return lat;
      case Quantity::kLongitude:
        return lng;
      case Quantity::kRange:
        return {-range, range};
      case Quantity::kCost:
        return {0, 1e12};
      default:
        return {-1e6, 1e6};
    }
  }
  std::pair<double, double> lat, lng;
  double range;
};

// A number as the station takes it: the value atof reads when it is within
// reach; nothing for a missing or refused one. *known turns false where the
// plain reading has no answer.
std::optional<double> taken(const std::string* value, const Reach& reach, Quantity q,
                            bool* known) {
  if (value == nullptr) return std::nullopt;
  const std::optional<double> read = plain::leading_real(*value);
  if (!read) {
    *known = false;
    return std::nullopt;
  }
  const auto [low, high] = reach.bounds(q);
  if (!(*read >= low && *read <= high)) return std::nullopt;
  return read;
}

// A keyword's value as a list or entry of its own: a group read plainly. A
// word is no list (nothing); a string, or a group that is no plain text,
// has no plain answer (*known false).
std::optional<plain::KeywordText> list_of(const std::string* value, bool* known) {
  if (value == nullptr) return std::nullopt;
  if ((*value)[0] == '(') {
    auto list = plain::KeywordText::read(*value);
    if (!list) *known = false;
    return list;
  }
  if ((*value)[0] == '"' || plain::read_as_http_request(*value)) *known = false;
  return std::nullopt;
}

// The indices below `count` of the keywords ":<prefix><index>" (the index
// as "%d" writes it), highest first, each once.
std::vector<int64_t> entry_indices(const plain::KeywordText& list, const std::string& prefix,
                                   int64_t count) {
  std::set<int64_t, std::greater<>> indices;
  for (const plain::Token& token : list.tokens()) {
    if (token.entity.compare(0, prefix.size() + 1, ":" + prefix) != 0) continue;
    const std::string digits = token.entity.substr(prefix.size() + 1);
    if (digits.empty() || digits.size() > 10 || (digits[0] == '0' && digits.size() > 1) ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    const int64_t index = std::stoll(digits);
    if (index < count && index <= INT32_MAX) indices.insert(index);
  }
  return {indices.begin(), indices.end()};
}

// A unit's name as the station keeps it: a string's text, else the value
// without a quote at either end.
std::string stored_name(const std::string& value) {
  if (value[0] == '"') return plain::value_text(value);
  std::string name = value;
  if (!name.empty() && name.back() == '"') name.pop_back();
  if (!name.empty() && name.front() == '"') name.erase(0, 1);
  return name;
}

bool same_point(const CLatLng& p, double lat, double lng) {
  return p.latitude == lat && p.longitude == lng;
}

const char* const kOwnName = "Alpha-1";

struct Station {
  stationtest::RecordingStationUi ui;
  stationtest::RecordingFrame frame;
  stationtest::RecordingAgent agent;
  CTesselStationDoc doc{ui};
  CMainFrameModel frameModel{doc};
  platform::RecordingDC window;
  CMapViewModel view{doc, frameModel, window};

  Station() {
    ui.pane.SetDocument(&doc);
    ui.chat.SetDocument(&doc);
    doc.SetAgent(&agent);
    doc.SetMainFrame(&frame);
    doc.OnNewDocument();
    agent.SetDispatcher(std::make_unique<CStationProtocol>(doc));
    doc.SetOwnName(kOwnName);
    Hand("Sim",
         "tell :command init_sim :scenario (tell :map " + map_url() +
             " :terrain (tell :number 1 :0 (tell :code 46 :style Solid :name Plains :r 1 :g 2 "
             ":b 3)) :radar (tell :number 1 :0 (tell :id R1 :name North :lat 300 :lon 500 "
             ":range 160)) :interceptors (tell :number 2 :0 (tell :name Hawk :id I1 :lat 420 "
             ":lon 200 :maxspeed 120 :scope land) :1 (tell :name Kite :id I2 :lat 600 :lon 300 "
             ":maxspeed 520 :scope air)) :incursions (tell :number 1 :0 (tell :id X1 :name "
             "Raider :heading 160 :speed 40 :lat 250 :lon 600)) :impactlines (tell :nline (tell "
             ":count 2 :0 (tell :lat 0 :lng 420) :1 (tell :lat 950 :lng 430)) :sline (tell "
             ":count 2 :0 (tell :lat 0 :lng 260) :1 (tell :lat 950 :lng 270))))");
    Hand("Sim",
         "tell :command start_sim :team (tell :number 2 :client0 Alpha-1 :client1 Bravo-2) "
         ":stationlocation (tell :lat 480 :lon 180)");
    auto balloon = std::make_unique<CWeatherBalloon>();
    balloon->SetId("B1");
    balloon->SetMap(doc.GetWorldMap());
    balloon->SetDocument(&doc);
    doc.AddBalloon(std::move(balloon));
  }
  ~Station() {
    agent.SetDispatcher(nullptr);
    ui.pane.SetDocument(nullptr);
    ui.chat.SetDocument(nullptr);
    doc.SetAgent(nullptr);
    doc.SetMainFrame(nullptr);
  }

  void Hand(const std::string& sender, const std::string& content) {
    std::string text = Message(sender, content);
    agent.process_message(text.data());
  }
  static std::string Message(const std::string& sender, const std::string& content) {
    return "(tell :sender " + sender + " :receiver " + kOwnName + " :content (" + content + "))";
  }

  // One line of the input.
  void Take(const std::string& line) {
    const size_t blank = line.find(' ');
    const std::string head = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    const auto list = plain::KeywordText::read(rest);
    if (head == "terrain") {
      const auto judge = ExpectTerrain(list);
      doc.ParseTerrain(rest.c_str());
      if (judge) judge();
    } else if (head == "radar" || head == "interceptors" || head == "incursions") {
      const auto judge = ExpectUnits(head, list);
      if (head == "radar") doc.ParseRadars(rest.c_str());
      if (head == "interceptors") doc.ParseInterceptors(rest.c_str());
      if (head == "incursions") doc.ParseIncursions(rest.c_str());
      if (judge) judge();
    } else {
      const std::string sender = head.empty() ? "Sim" : head;
      const auto judge = ExpectMessage(sender, rest);
      Hand(sender, rest);
      if (judge) judge();
    }
    Judge();
  }

  // --- Scenario lists

  // Every id in use, of any kind.
  std::set<std::string> Ids() const {
    std::set<std::string> ids;
    for (const auto& [id, unit] : doc.GetRadars()) ids.insert(id);
    for (const auto& [id, unit] : doc.GetInterceptors()) ids.insert(id);
    for (const auto& [id, unit] : doc.GetIncursions()) ids.insert(id);
    for (const auto& balloon : doc.GetBalloons()) ids.insert(balloon->GetId());
    return ids;
  }

  // A unit of a scenario list as its entry gives it.
  struct Unit {
    std::string id, name;
    CLatLng start;
    double range = 0, speed = 0, heading = 0;
    int scope = CInterceptor::SCOPE_NONE;
  };

  // What a radar, interceptor or incursion list adds to the station; null
  // where the plain reading has no answer.
  std::function<void()> ExpectUnits(const std::string& kind,
                                    const std::optional<plain::KeywordText>& list) {
    if (!list) return nullptr;
    const Reach reach(doc.GetWorldMap());
    bool known = true;
    std::set<std::string> ids = Ids();
    const size_t limits[] = {CTesselStationDoc::kMaxRadars, CTesselStationDoc::kMaxInterceptors,
                             CTesselStationDoc::kMaxIncursions};
    const size_t held[] = {doc.GetRadars().size(), doc.GetInterceptors().size(),
                           doc.GetIncursions().size()};
    const int k = kind == "radar" ? 0 : kind == "interceptors" ? 1 : 2;
    std::vector<Unit> added;
    const std::string* number = list->find("number");
    const int32_t count = number != nullptr ? plain::leading_int(*number) : 0;
    for (const int64_t index : entry_indices(*list, "", count)) {
      const auto entry = list_of(list->find(std::to_string(index)), &known);
      if (!entry) continue;
      Unit unit;
      if (const std::string* id = entry->find("id")) unit.id = *id;
      if (const std::string* name = entry->find("name")) unit.name = stored_name(*name);
      const auto lat = taken(entry->find("lat"), reach, Quantity::kLatitude, &known);
      const auto lon = taken(entry->find("lon"), reach, Quantity::kLongitude, &known);
      if (lat && lon) unit.start.SetLatLng(*lat, *lon);
      const char* speed = k == 1 ? "maxspeed" : "speed";
      unit.speed = taken(entry->find(speed), reach, Quantity::kSpeed, &known).value_or(0);
      unit.heading = taken(entry->find("heading"), reach, Quantity::kHeading, &known).value_or(0);
      unit.range = taken(entry->find("range"), reach, Quantity::kRange, &known).value_or(0);
      if (const std::string* scope = entry->find("scope")) {
        const char* const scopes[] = {"land", "sea", "air"};
        for (int s = 0; s < 3; ++s) {
          if (*scope == scopes[s]) unit.scope = CInterceptor::SCOPE_LAND + s;
        }
      }
      if (held[k] + added.size() >= limits[k] || !ids.insert(unit.id).second) continue;
      added.push_back(unit);
    }
    if (!known) return nullptr;
    const std::set<std::string> before = Ids();
    return [this, k, added, before] {
      std::set<std::string> now = Ids();
      for (const std::string& id : before) now.erase(id);
      FUZZ_CHECK(now.size() == added.size());
      for (const Unit& unit : added) {
        const char* id = unit.id.c_str();
        const CResourceUnit* made = k == 0 ? static_cast<const CResourceUnit*>(doc.FindRadar(id))
                                    : k == 1 ? static_cast<const CResourceUnit*>(doc.FindInterceptor(id))
                                             : static_cast<const CResourceUnit*>(doc.FindIncursion(id));
        FUZZ_CHECK(made != nullptr && made->GetName() == unit.name);
        FUZZ_CHECK(same_point(made->GetStart(), unit.start.latitude, unit.start.longitude));
        if (k == 0) {
          FUZZ_CHECK(doc.FindRadar(unit.id.c_str())->GetRange() == unit.range);
          continue;
        }
        FUZZ_CHECK(made->GetSpeed() == unit.speed);
        FUZZ_CHECK(same_point(made->GetInitial(), unit.start.latitude, unit.start.longitude));
        if (k == 1) FUZZ_CHECK(doc.FindInterceptor(unit.id.c_str())->GetScope() == unit.scope);
        if (k == 2) {
          FUZZ_CHECK(made->GetHeading() == unit.heading && made->GetInitialHeading() == unit.heading);
        }
      }
    };
  }

  // What a terrain list makes of the terrain types; null where the plain
  // reading has no answer.
  std::function<void()> ExpectTerrain(const std::optional<plain::KeywordText>& list) {
    if (!list) return nullptr;
    struct Terrain {
      std::string name;
      COLORREF colour;
    };
    std::map<unsigned char, Terrain> expected;
    bool known = true;
    const std::string* number = list->find("number");
    const int32_t count = number != nullptr ? plain::leading_int(*number) : 0;
    const CTerrain blank;
    for (const int64_t index : entry_indices(*list, "", count)) {
      const auto entry = list_of(list->find(std::to_string(index)), &known);
      if (!entry) continue;
      const std::string* code = entry->find("code");
      const std::string* name = entry->find("name");
      const std::string* r = entry->find("r");
      const std::string* g = entry->find("g");
      const std::string* b = entry->find("b");
      const auto low_byte = [](const std::string* value) {
        return static_cast<COLORREF>(plain::leading_int(*value) & 0xFF);
      };
      const COLORREF colour = r != nullptr && g != nullptr && b != nullptr
                                  ? low_byte(r) | low_byte(g) << 8 | low_byte(b) << 16
                                  : blank.colour();
      const auto at = code != nullptr ? static_cast<unsigned char>(plain::leading_int(*code) & 0xFF)
                                      : blank.code();
      expected[at] = {name != nullptr ? *name : std::string(blank.name()), colour};
    }
    if (!known) return nullptr;
    return [this, expected] {
      const TerrainTable& types = doc.GetTerrainTypes();
      FUZZ_CHECK(types.size() == expected.size());
      for (const auto& [code, terrain] : expected) {
        const auto found = types.find(code);
        FUZZ_CHECK(found != types.end() && found->second->code() == code);
        FUZZ_CHECK(found->second->name() == terrain.name &&
                   found->second->colour() == terrain.colour);
      }
    };
  }

  // --- Messages

  // What a message does to the station, for the commands judged; null for
  // the others and where the plain reading has no answer.
  std::function<void()> ExpectMessage(const std::string& sender, const std::string& rest) {
    const auto message = plain::KeywordText::read(Message(sender, rest));
    const std::string enclosed = "(" + rest + ")";
    if (!message || message->find("sender") == nullptr || *message->find("sender") != sender ||
        message->find("content") == nullptr || *message->find("content") != enclosed) {
      return nullptr;
    }
    const auto content = plain::KeywordText::read(enclosed);
    const std::string* command = content ? content->find("command") : nullptr;
    if (command == nullptr) return nullptr;
    const std::string simulation = doc.GetSimulationAgent();
    const bool driver = !simulation.empty() && sender == simulation;
    const std::map<std::string, std::function<std::function<void()>(const plain::KeywordText&)>>
        commands = {
            {"clock_sync", [&](const auto& c) { return driver ? ExpectClock(c) : nullptr; }},
            {"mission_cost", [&](const auto& c) { return ExpectTeamCost(sender, c); }},
            {"start_sim", [&](const auto& c) { return driver ? ExpectStart(c) : nullptr; }},
            {"start_playback", [&](const auto& c) { return driver ? ExpectStart(c) : nullptr; }},
            {"update_inc_heading", [&](const auto& c) { return ExpectCourse(c); }},
            {"deploy", [&](const auto& c) { return ExpectDeploy(sender, c); }},
            {"weather_data", [&](const auto& c) { return ExpectWeather(c); }},
            {"playback_deploy_balloon",
             [&](const auto& c) { return driver ? ExpectBalloon(c) : nullptr; }},
            {"subject_communication", [&](const auto& c) { return ExpectChat(c); }},
            {"update_go_nogo_status", [&](const auto& c) { return ExpectSide(sender, c); }},
        };
    const auto found = commands.find(*command);
    return found != commands.end() ? found->second(*content) : nullptr;
  }

  std::function<void()> ExpectClock(const plain::KeywordText& content) {
    const std::string* clock = content.find("clock");
    const int expected = clock != nullptr ? plain::leading_int(*clock) : frame.clock;
    // The station's own costs go to every teammate, in name order, then to
    // the simulation agent.
    std::vector<std::string> receivers;
    for (const auto& [name, member] : doc.GetTeamMembers()) receivers.push_back(name);
    receivers.push_back(doc.GetSimulationAgent());
    const size_t sent = agent.sent.size();
    return [this, expected, receivers, sent] {
      FUZZ_CHECK(frame.clock == expected);
      double balloons = 0, radars = 0, interceptors = 0;
      doc.ComputeOwnCosts(&balloons, &radars, &interceptors);
      FUZZ_CHECK(agent.sent.size() == sent + receivers.size());
      for (size_t i = 0; i < receivers.size(); ++i) {
        const stationtest::Sent& message = agent.sent[sent + i];
        FUZZ_CHECK(message.receiver == receivers[i] && message.performative == "tell");
        const auto costs = plain::KeywordText::read("(" + message.content + ")");
        FUZZ_CHECK(costs && costs->find("command") && *costs->find("command") == "mission_cost");
        const auto carries = [&](const char* keyword, double cost) {
          const std::string* value = costs->find(keyword);
          const std::optional<double> read = value ? plain::leading_real(*value) : std::nullopt;
          FUZZ_CHECK(read && std::fabs(*read - cost) <= 0.5 + 1e-9 * std::fabs(cost));
        };
        carries("totalCost", balloons + radars + interceptors);
        carries("radarCost", radars);
        carries("intCost", interceptors);
        carries("balloonCost", balloons);
      }
    };
  }

  std::function<void()> ExpectTeamCost(const std::string& sender,
                                       const plain::KeywordText& content) {
    const bool counts = sender == doc.GetSimulationAgent() ||
                        doc.FindTeamMember(sender.c_str()) != nullptr;
    if (!counts) {
      const auto before = doc.GetTeamCosts();
      return [this, before] { FUZZ_CHECK(doc.GetTeamCosts() == before); };
    }
    const Reach reach(doc.GetWorldMap());
    bool known = true;
    const auto text = [&](const char* keyword) {
      const std::string* value = content.find(keyword);
      return taken(value, reach, Quantity::kCost, &known) ? *value : std::string();
    };
    const std::string total = text("totalCost");
    const std::string shown = "UpdateMemberCost(" + sender + ", " + text("radarCost") + ", " +
                              text("intCost") + ", " + text("balloonCost") + ", " + total + ")";
    const double recorded =
        total.empty() ? 0.0 : *taken(content.find("totalCost"), reach, Quantity::kCost, &known);
    if (!known) return nullptr;
    return [this, sender, shown, recorded] {
      FUZZ_CHECK(doc.GetTeamCosts().at(sender) == recorded);
      FUZZ_CHECK(!ui.calls.empty() && ui.calls.back() == shown);
    };
  }

  std::function<void()> ExpectStart(const plain::KeywordText& content) {
    bool known = true;
    std::set<std::string> members;
    for (const auto& [name, member] : doc.GetTeamMembers()) members.insert(name);
    if (const auto team = list_of(content.find("team"), &known)) {
      const std::string* number = team->find("number");
      const int32_t count = number != nullptr ? plain::leading_int(*number) : 0;
      for (const int64_t index : entry_indices(*team, "client", count)) {
        const std::string* name = team->find("client" + std::to_string(index));
        if (name != nullptr && *name != kOwnName) members.insert(*name);
      }
    }
    const CLatLng* location = doc.GetStationLocation();
    std::optional<CLatLng> place;
    if (location != nullptr) place = *location;
    if (const auto point = list_of(content.find("stationlocation"), &known)) {
      const Reach reach(doc.GetWorldMap());
      const auto lat = taken(point->find("lat"), reach, Quantity::kLatitude, &known);
      const auto lon = taken(point->find("lon"), reach, Quantity::kLongitude, &known);
      if (lat && lon) place = CLatLng(*lat, *lon);
    }
    if (!known) return nullptr;
    return [this, members, place] {
      std::set<std::string> now;
      for (const auto& [name, member] : doc.GetTeamMembers()) now.insert(name);
      FUZZ_CHECK(now == members);
      const CLatLng* location = doc.GetStationLocation();
      FUZZ_CHECK((location != nullptr) == place.has_value());
      if (place) FUZZ_CHECK(same_point(*location, place->latitude, place->longitude));
    };
  }

  std::function<void()> ExpectCourse(const plain::KeywordText& content) {
    const std::string* id = content.find("id");
    const CIncursion* incursion = id != nullptr ? doc.FindIncursion(id->c_str()) : nullptr;
    if (incursion == nullptr) return nullptr;
    const Reach reach(doc.GetWorldMap());
    bool known = true;
    const auto heading = taken(content.find("heading"), reach, Quantity::kHeading, &known);
    const auto lat = taken(content.find("lat"), reach, Quantity::kLatitude, &known);
    const auto lng = taken(content.find("lng"), reach, Quantity::kLongitude, &known);
    if (!known) return nullptr;
    const bool moves = heading && lat && lng;
    const double to_heading = moves ? *heading : incursion->GetHeading();
    const CLatLng to = moves ? CLatLng(*lat, *lng) : incursion->GetStart();
    const int minute = moves ? frame.clock : incursion->GetStartTime();
    return [this, key = *id, to_heading, to, minute] {
      const CIncursion* incursion = doc.FindIncursion(key.c_str());
      FUZZ_CHECK(incursion->GetHeading() == to_heading && incursion->GetStartTime() == minute);
      FUZZ_CHECK(same_point(incursion->GetStart(), to.latitude, to.longitude));
    };
  }

  std::function<void()> ExpectDeploy(const std::string& sender, const plain::KeywordText& content) {
    const std::string* resource = content.find("resource");
    const std::string* id = content.find("id");
    if (doc.FindTeamMember(sender.c_str()) == nullptr || resource == nullptr ||
        *resource != "Interceptor" || id == nullptr || doc.FindInterceptor(id->c_str()) == nullptr) {
      return nullptr;
    }
    const Reach reach(doc.GetWorldMap());
    bool known = true;
    const double lat = taken(content.find("destLat"), reach, Quantity::kLatitude, &known).value_or(0);
    const double lng = taken(content.find("destLng"), reach, Quantity::kLongitude, &known).value_or(0);
    if (!known) return nullptr;
    return [this, key = *id, lat, lng] {
      const CInterceptor* interceptor = doc.FindInterceptor(key.c_str());
      FUZZ_CHECK(same_point(interceptor->GetDestination(), lat, lng));
      FUZZ_CHECK(interceptor->GetState() == CInterceptor::STATE_DEPLOYING);
    };
  }

  std::function<void()> ExpectWeather(const plain::KeywordText& content) {
    const std::string* id = content.find("balloonID");
    const CWeatherBalloon* balloon = id != nullptr ? doc.FindBalloon(id->c_str()) : nullptr;
    if (balloon == nullptr || content.find("error") != nullptr) return nullptr;
    const Reach reach(doc.GetWorldMap());
    bool known = true;
    const bool placed = taken(content.find("lat"), reach, Quantity::kLatitude, &known) &&
                        taken(content.find("lng"), reach, Quantity::kLongitude, &known);
    const char* const keywords[] = {"temperature", "pressure", "humidity", "windspeed", "winddir"};
    std::vector<double> readings = {balloon->GetTemperature(), balloon->GetPressure(),
                                    balloon->GetHumidity(), balloon->GetWindSpeed(),
                                    balloon->GetWindDirection()};
    std::vector<double> reported;
    for (const char* keyword : keywords) {
      if (const auto read = taken(content.find(keyword), reach, Quantity::kReading, &known)) {
        reported.push_back(*read);
      }
    }
    if (!known) return nullptr;
    if (placed && reported.size() == readings.size()) readings = reported;
    return [this, key = *id, readings] {
      const CWeatherBalloon* balloon = doc.FindBalloon(key.c_str());
      FUZZ_CHECK((std::vector<double>{balloon->GetTemperature(), balloon->GetPressure(),
                                      balloon->GetHumidity(), balloon->GetWindSpeed(),
                                      balloon->GetWindDirection()}) == readings);
    };
  }

  std::function<void()> ExpectBalloon(const plain::KeywordText& content) {
    const Reach reach(doc.GetWorldMap());
    bool known = true;
    const bool lat = taken(content.find("lat"), reach, Quantity::kLatitude, &known).has_value();
    const bool lng = taken(content.find("lng"), reach, Quantity::kLongitude, &known).has_value();
    if (!known) return nullptr;
    const bool deploys = lat && lng && doc.GetStationLocation() != nullptr &&
                         doc.GetBalloons().size() < CTesselStationDoc::kMaxBalloons;
    const size_t count = doc.GetBalloons().size();
    // Whole numbers, as the recording has them.
    const double to_lat = deploys ? plain::leading_int(*content.find("lat")) : 0;
    const double to_lng = deploys ? plain::leading_int(*content.find("lng")) : 0;
    return [this, deploys, count, to_lat, to_lng] {
      FUZZ_CHECK(doc.GetBalloons().size() == count + (deploys ? 1 : 0));
      if (deploys) FUZZ_CHECK(same_point(doc.GetBalloons().back()->GetDestination(), to_lat, to_lng));
    };
  }

  std::function<void()> ExpectChat(const plain::KeywordText& content) {
    const std::string* from = content.find("from");
    const CTeamMember* author =
        from != nullptr && !from->empty() ? doc.FindTeamMember(from->c_str()) : nullptr;
    std::string line = "MessageBox(Error: Teammember cannot be determined for this Chat Message)";
    if (author != nullptr) {
      const std::string* message = content.find("message");
      std::string text = message != nullptr ? *message : "";
      if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
        text = text.substr(1, text.size() - 2);
      }
      line = "AddChatLine(" + std::string(author->GetName()) + ": " + text + ")";
    }
    return [this, line] { FUZZ_CHECK(!ui.calls.empty() && ui.calls.back() == line); };
  }

  std::function<void()> ExpectSide(const std::string& sender, const plain::KeywordText& content) {
    const std::string* status = content.find("status");
    const bool go = status != nullptr && *status == "go";
    bool sides[3] = {doc.GoAlpha(), doc.GoBravo(), doc.GoCharlie()};
    const char* const names[] = {"alpha", "bravo", "charlie"};
    for (int s = 0; s < 3; ++s) {
      if (sender.find(names[s]) != std::string::npos) {
        sides[s] = go;
        break;
      }
    }
    return [this, a = sides[0], b = sides[1], c = sides[2]] {
      FUZZ_CHECK(doc.GoAlpha() == a && doc.GoBravo() == b && doc.GoCharlie() == c);
    };
  }

  // --- What holds after every line

  void Judge() {
    if (doc.GetWorldMap() == nullptr) return;  // between a reset's clear and its new exercise
    std::set<std::string> ids;
    const int now = doc.MissionClock();
    const auto unit = [&](const CResourceUnit& u) {
      FUZZ_CHECK(ids.insert(u.GetId()).second);
      const std::unique_ptr<CLatLng> at = u.PositionAt(now);
      FUZZ_CHECK(std::isfinite(at->latitude) && std::isfinite(at->longitude));
    };
    for (const auto& [id, radar] : doc.GetRadars()) unit(*radar);
    for (const auto& [id, interceptor] : doc.GetInterceptors()) unit(*interceptor);
    for (const auto& [id, incursion] : doc.GetIncursions()) unit(*incursion);
    for (const auto& balloon : doc.GetBalloons()) unit(*balloon);
    double balloons = 0, radars = 0, interceptors = 0;
    doc.ComputeOwnCosts(&balloons, &radars, &interceptors);
    for (const double cost : {balloons, radars, interceptors}) {
      FUZZ_CHECK(std::isfinite(cost) && cost >= 0);
    }
    for (const auto& [name, cost] : doc.GetTeamCosts()) FUZZ_CHECK(std::isfinite(cost) && cost >= 0);
    platform::RecordingDC screen;
    view.OnDraw(&screen, CRect(0, 0, 400, 400));
  }
};

// The exercise as the scenario set it up, and costs known from their rules.
void check_known_exercise() {
  Station station;
  CTesselStationDoc& doc = station.doc;
  const CWorldMap* map = doc.GetWorldMap();
  FUZZ_CHECK(map->getWidth() == 40 && map->getHeight() == 40 && map->GetMaxLat() == 950 &&
             map->GetMinLng() == 95);
  const CRadarStation* radar = doc.FindRadar("R1");
  FUZZ_CHECK(radar != nullptr && radar->GetName() == std::string("North") &&
             same_point(radar->GetStart(), 300, 500) && radar->GetRange() == 160);
  const CInterceptor* hawk = doc.FindInterceptor("I1");
  FUZZ_CHECK(hawk != nullptr && hawk->GetName() == std::string("Hawk") &&
             same_point(hawk->GetStart(), 420, 200) && hawk->GetSpeed() == 120 &&
             hawk->GetScope() == CInterceptor::SCOPE_LAND);
  FUZZ_CHECK(doc.FindInterceptor("I2")->GetScope() == CInterceptor::SCOPE_AIR);
  const CIncursion* raider = doc.FindIncursion("X1");
  FUZZ_CHECK(raider != nullptr && raider->GetHeading() == 160 && raider->GetSpeed() == 40 &&
             same_point(raider->GetStart(), 250, 600));
  FUZZ_CHECK(same_point(*doc.GetStationLocation(), 480, 180));
  FUZZ_CHECK(doc.FindTeamMember("Bravo-2") != nullptr && doc.GetTeamMembers().size() == 1);
  FUZZ_CHECK(doc.GetImpactLines()->GetNLineCt() == 2 && doc.GetImpactLines()->GetSLineCt() == 2);
  FUZZ_CHECK(doc.GetTerrainTypes().size() == 1 &&
             doc.GetTerrainTypes().at(46)->name() == std::string("Plains"));

  // A radar active twice for 10 minutes, range 50: 50 x 20 + 2.
  CRadarStation* north = doc.FindRadar("R1");
  north->SetRange("50");
  const auto clock = [&](int minute) {
    station.Hand("Sim", "tell :command clock_sync :clock " + std::to_string(minute));
  };
  clock(100);
  north->Activate();
  clock(110);
  north->Deactivate();
  clock(120);
  north->Activate();
  clock(130);
  FUZZ_CHECK(north->GetCost() == 1002);
  // A balloon sent at minute 100 and reported at 130: 32 from then on.
  clock(100);
  const CWeatherBalloon* balloon = doc.DeployBalloon(600, 300);
  FUZZ_CHECK(balloon != nullptr);
  const std::string id = balloon->GetId();
  clock(130);
  station.Hand("Sim", "tell :command weather_data :balloonID " + id +
                          " :lat 600 :lng 300 :temperature 71.5 :pressure 1013 :humidity 40 "
                          ":windspeed 12 :winddir 270");
  clock(500);
  FUZZ_CHECK(balloon->GetCost() == 32 && balloon->GetTemperature() == 71.5 &&
             balloon->GetWindDirection() == 270 && balloon->GetHumidity() == 40);
  // The costs told to the team, each under its own keyword, judged as a line
  // of the input is; so is a side's status.
  station.Take("Sim tell :command clock_sync :clock 510");
  station.Take("charlie-9 tell :command update_go_nogo_status :status gone");
  station.Take("bravo-8 tell :command update_go_nogo_status :status go");
  FUZZ_CHECK(!doc.GoCharlie() && doc.GoBravo());
  // A teammate's reported total counts for the mission.
  station.Hand("Bravo-2", "tell :command mission_cost :totalCost 12.5 :radarCost 10");
  FUZZ_CHECK(doc.GetTeamCosts().at("Bravo-2") == 12.5);
  FUZZ_CHECK(station.ui.calls.back() == "UpdateMemberCost(Bravo-2, 10, , , 12.5)");
  doc.SetOwnCosts(1, 2, 3);
  FUZZ_CHECK(doc.ComputeMissionCost() == 18.5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::MessageRecorder messages;  // boxes go to the recorder, not to stderr
  static const bool known = (check_known_exercise(), true);
  (void)known;
  const std::string input =
      replaced(std::string(reinterpret_cast<const char*>(data), size), "http://", "file://");
  Station station;
  station.Judge();
  std::istringstream lines(input);
  for (std::string line; std::getline(lines, line);) station.Take(line);
  return 0;
}
