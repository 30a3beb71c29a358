// The map data file named by a scenario: the check of its location, the
// reading of file and http locations, and the messages of each failure.
// Files live in a temporary folder; http locations are served by a small
// server on loopback.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/eventloop.h"
#include "TesselStationCore/mapsource.h"
#include "stationtest.h"
#include "testsupport/loopback.h"
#include "testsupport/tempdir.h"

namespace stationtest {
namespace {

// A version 1.2 map data file of 3 x 2 cells.
std::string map12(const std::string& width = "3", const std::string& lat = "12.5:80",
                  const std::string& height = "2") {
  // Preamble lines mix CR LF and LF ends so both are exercised; the grid rows "abc" and "def" each
  // end with \x01, as the version 1.1 files below do.
  return "#Druvik MapData(1.2) - test map\r\n" + width + "\r\n" + lat + "\r\n" + height +
         "\n100:160\r\nvelocity 7\r\nabc \x01\ndef \x01\n";
}

// The file:// URL of a path, with blanks and percent signs escaped.
std::string file_url(const std::string& path) {
  std::string url = "file://";
  for (const char c : path) {
    if (c == ' ') {
      url += "%20";
    } else if (c == '%') {
      url += "%25";
    } else {
      url += c;
    }
  }
  return url;
}

// Answers every request on loopback with one fixed text, from a thread of
// its own, and notes the first line of each request.
class LoopbackHttpServer {
 public:
  explicit LoopbackHttpServer(std::string answer) : answer_(std::move(answer)) {
    // The listener is bound before the thread starts, so url() has its port from construction on.
    listener_ = testsupport::listen_on_loopback(&port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackHttpServer() {
    // Serve polls every 20 ms, so it sees stop_ within about that long and join returns.
    stop_ = true;
    thread_.join();
    close(listener_);
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  Lines requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd ready{listener_, POLLIN, 0};
      // Polling with a timeout instead of a blocking accept lets the loop check stop_ between
      // waits.
      if (poll(&ready, 1, 20) <= 0) continue;
      const int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      std::string request;
      char buffer[1024];
      // Reads only up to the blank line ending the headers; a client that stalls for 3 s or closes
      // still gets the answer, with whatever part of the request arrived noted.
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd data{fd, POLLIN, 0};
        if (poll(&data, 1, 3000) <= 0) break;
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request.substr(0, request.find("\r\n")));
      }
      // MSG_NOSIGNAL keeps a client that has already gone from raising SIGPIPE in the test
      // process; the close that follows is what ends the fetch on the client side.
      send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
      close(fd);
    }
  }

  const std::string answer_;
  unsigned port_ = 0;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  Lines requests_;
  std::thread thread_;  // last: it starts once the rest exists
};

class MapLoading : public StationTest {
 protected:
  // A file of the temporary folder with these bytes; its file:// URL.
  std::string write(const std::string& name, const std::string& bytes) {
    testsupport::TempDir::write(dir.file(name), bytes);
    return file_url(dir.file(name));
  }
  CWorldMap* map() { return doc.GetWorldMap(); }

  testsupport::TempDir dir;
};

TEST_F(MapLoading, AVersion12FileBuildsTheMapAndTheViewsRenderIt) {
  const std::string url = write("map.txt", map12());
  EXPECT_TRUE(OpenMap(doc, url.c_str()));
  EXPECT_STREQ(doc.GetMapURL(), url.c_str());
  // For a good file the check and the read together show nothing but the one LoadMap call.
  EXPECT_EQ(ui.calls, Lines{"LoadMap"});
  EXPECT_EQ(map()->getWidth(), 3);
  EXPECT_EQ(map()->getHeight(), 2);
  // Rows run from the top down the file but y counts from the bottom: with height 2, the first row
  // "abc" is y=1, so (0,1) is 'a' and (2,0) is 'f'.
  EXPECT_EQ(map()->point(0, 1), 'a');
  EXPECT_EQ(map()->point(2, 0), 'f');
  EXPECT_EQ(map()->GetMinLat(), 12.5);
  EXPECT_EQ(map()->GetMaxLat(), 80.0);
  EXPECT_EQ(map()->GetMinLng(), 100.0);
  EXPECT_EQ(map()->GetMaxLng(), 160.0);
  EXPECT_EQ(map()->getScalefactor(), 2);  // emptying the map set it back
  EXPECT_TRUE(map()->getGridlinesOn());
  EXPECT_EQ(map()->getGridlineCount(), 40u);
}

TEST_F(MapLoading, AVersion11FileTakesItsSizeFromTheGridAndShowsIt) {
  const std::string url = write("old.txt", "#Druvik MapData(1.1) -\nab\x01\ncd\x01\n");
  EXPECT_TRUE(OpenMap(doc, url.c_str()));
  // A version 1.1 file states no size, so it comes from the grid, two rows of two cells, and is
  // shown in a box before the map loads.
  EXPECT_EQ(ui.calls, (Lines{"MessageBox(Map is 2 pixels wide by 2 pixels high)", "LoadMap"}));
  EXPECT_EQ(map()->point(0, 1), 'a');
  EXPECT_EQ(map()->point(1, 0), 'd');
}

TEST_F(MapLoading, ANulByteInTheGridIsPassedOverAsAnyByteThatIsNoCell) {
  // The length 9 keeps the embedded NUL bytes a C string would stop at: the eight written bytes
  // plus the literal's closing NUL; the literal is split so that \x01 does not take the "c" into
  // its escape.
  const std::string grid("ab\x01" "c\0d\x01\0", 9);
  const std::string url = write("nul.txt", "#Druvik MapData(1.1) -\n" + grid + "\n");
  EXPECT_TRUE(OpenMap(doc, url.c_str()));
  EXPECT_EQ(map()->getWidth(), 2);
  EXPECT_EQ(map()->getHeight(), 2);
  // With the NUL dropped the second row reads "cd", which is y=0.
  EXPECT_EQ(map()->point(0, 0), 'c');
  EXPECT_EQ(map()->point(1, 0), 'd');
}

// A map file's bytes.
struct FileCase {
  const char* name;
  std::string bytes;
};

// Gives gtest the case name in failure messages instead of a dump of the bytes.
void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

// A file whose header the location check accepts but whose map cannot be
// built: the box of the failure, no map for the views, and a refused
// location, so that a scenario goes no further with it.
class UnreadableMap : public MapLoading, public testing::WithParamInterface<FileCase> {};

TEST_P(UnreadableMap, IsRefusedWithTheInternalErrorAndTheMapStays) {
  const std::string url = write("bad.txt", GetParam().bytes);
  EXPECT_FALSE(OpenMap(doc, url.c_str()));
  EXPECT_EQ(ui.calls, Lines{"MessageBox(Internal Error: CTesselStationView::GetMapFromURL())"});
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableMap,
    testing::Values(FileCase{"WidthZero", map12("0")},
                    FileCase{"HeightNotANumber", map12("3", "12.5:80", "high")},
                    FileCase{"BoundsWithoutColon", map12("3", "12.5 80")},
                    FileCase{"BoundNotANumber", map12("3", "nan:80")},
                    FileCase{"BoundBeyondReach", map12("3", "0:1e300")},
                    FileCase{"PreambleCutShort", "#Druvik MapData(1.2) -\n3\n0:1\n2\n"},
                    FileCase{"Version11EndingNoRow", "#Druvik MapData(1.1) -\nabcd\n"},
                    FileCase{"GridTooLarge", map12("100000", "0:1", "100000")},
                    // The station's own limit, 400 x 400 cells.
                    FileCase{"BeyondTheStationsLimit", map12("401", "0:1", "400")},
                    FileCase{"Version11BeyondTheStationsLimit",
                             "#Druvik MapData(1.1) -\n" + std::string(160001, 'a') + "\x01\n"}),
    [](const testing::TestParamInfo<FileCase>& info) { return info.param.name; });

TEST_F(MapLoading, AFailureInThePreambleLeavesTheMapAsItWas) {
  doc.SetMapURL(write("bad.txt", map12("0")).c_str());
  // Reads the location set just above directly, so the failure is seen against the fixture's map.
  EXPECT_FALSE(ReadMap(doc));
  // Still the fixture's map from before the read: the failed preamble changed neither its width
  // nor its scale factor.
  EXPECT_EQ(map()->getWidth(), 40);
  EXPECT_EQ(map()->getScalefactor(), 3);  // prepared, not emptied
}

class InvalidHeader : public MapLoading, public testing::WithParamInterface<FileCase> {};

TEST_P(InvalidHeader, ShowsTheFormatAndTheInternalErrorAndKeepsTheMap) {
  const std::string url = write("bad.txt", GetParam().bytes);
  // A bad header is refused by the check without any box; only a direct ReadMap shows the format
  // box and then the internal error.
  EXPECT_FALSE(OpenMap(doc, url.c_str()));  // the check shows nothing
  EXPECT_EQ(ui.calls, Lines{});
  doc.SetMapURL(url.c_str());
  EXPECT_FALSE(ReadMap(doc));
  EXPECT_EQ(ui.calls, (Lines{"MessageBox(Invalid File Format " + url + ", stop)",
                             "MessageBox(Internal Error: CTesselStationView::GetMapFromURL())"}));
  EXPECT_EQ(map()->getWidth(), 40);
}

INSTANTIATE_TEST_SUITE_P(
    Files, InvalidHeader,
    testing::Values(FileCase{"Empty", ""}, FileCase{"HashAlone", "#\n"},
                    FileCase{"OtherVersion", "#Druvik MapData(1.3) -\n3\n0:1\n"}),
    [](const testing::TestParamInfo<FileCase>& info) { return info.param.name; });

TEST_F(MapLoading, AFileThatCannotBeOpenedShowsOnlyTheRetrievalError) {
  const std::string url = file_url(dir.file("missing.txt"));
  EXPECT_FALSE(OpenMap(doc, url.c_str()));
  EXPECT_EQ(ui.calls, Lines{});
  doc.SetMapURL(url.c_str());
  EXPECT_FALSE(ReadMap(doc));
  // A missing file fails at retrieval, before any header is seen, so the format box never appears.
  EXPECT_EQ(ui.calls, Lines{"MessageBox(Error in retriving " + url + ", stop)"});
  EXPECT_EQ(map()->getWidth(), 40);
}

TEST_F(MapLoading, APercentEncodedPathIsDecoded) {
  // A folder name holding both a blank and a percent sign checks that "%2050%25" decodes back to "
  // 50%".
  std::filesystem::create_directory(dir.file("maps 50%"));
  const std::string url = write("maps 50%/my map.txt", map12());
  EXPECT_NE(url.find("maps%2050%25/my%20map.txt"), std::string::npos);
  EXPECT_TRUE(OpenMap(doc, url.c_str()));
  EXPECT_EQ(map()->getWidth(), 3);
}

TEST_F(MapLoading, LeadingBlanksAreDroppedFromTheLocation) {
  const std::string url = write("map.txt", map12());
  // The blank and the tab before the scheme are dropped before the location is stored.
  EXPECT_TRUE(OpenMap(doc, ("  \t" + url).c_str()));
  EXPECT_STREQ(doc.GetMapURL(), url.c_str());
}

// Locations refused before anything is read: nothing shown, the map and
// the map URL unchanged.
struct LocationCase {
  const char* name;
  const char* url;  // "@" stands for the folder of a good map file
};

void PrintTo(const LocationCase& c, std::ostream* out) { *out << c.name; }

class RefusedLocation : public MapLoading, public testing::WithParamInterface<LocationCase> {};

TEST_P(RefusedLocation, ReadsNothingAndShowsNothing) {
  write("map.txt", map12());
  std::string url = GetParam().url;
  if (const size_t at = url.find('@'); at != std::string::npos) url.replace(at, 1, dir.path());
  doc.SetMapURL("before");
  EXPECT_FALSE(OpenMap(doc, url.c_str()));
  EXPECT_EQ(ui.calls, Lines{});
  EXPECT_STREQ(doc.GetMapURL(), "before");
  EXPECT_EQ(map()->getWidth(), 40);
}

// Each fails before a file is read: the scheme match is case-sensitive, "file:" needs both
// slashes, "%2." is a bad escape, "%00" would make a NUL byte, a folder is no regular file, and
// https is neither scheme.
INSTANTIATE_TEST_SUITE_P(Locations, RefusedLocation,
                         testing::Values(LocationCase{"Empty", ""},
                                         LocationCase{"SchemeInCapitals", "FILE://@/map.txt"},
                                         LocationCase{"OtherScheme", "ftp://127.0.0.1/map.txt"},
                                         LocationCase{"NoScheme", "@/map.txt"},
                                         LocationCase{"FileWithoutSlashes", "file:@/map.txt"},
                                         LocationCase{"BadEscape", "file://@/map%2.txt"},
                                         LocationCase{"EscapedNulByte", "file://@/map.txt%00.png"},
                                         LocationCase{"AFolder", "file://@"},
                                         LocationCase{"HttpWithoutHost", "http:///map.txt"},
                                         LocationCase{"SecureHttp", "https://127.0.0.1/map.txt"}),
                         [](const testing::TestParamInfo<LocationCase>& info) {
                           return info.param.name;
                         });

TEST_F(MapLoading, ANullLocationIsRefused) {
  bool read = true;
  // A null location is told false like any other refused one.
  doc.OpenMapURL(nullptr, [&](bool result) { read = result; });
  EXPECT_FALSE(read);
}

// One fetch serves the check and the map.
TEST_F(MapLoading, AnHttpLocationIsFetchedOnceForTheCheckAndTheMap) {
  // Every connection gets this same answer, so a second fetch would show as a second entry in
  // requests().
  LoopbackHttpServer server("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + map12());
  const std::string url = server.url("/maps/demo.map");
  EXPECT_TRUE(OpenMap(doc, url.c_str()));
  EXPECT_EQ(ui.calls, Lines{"LoadMap"});
  EXPECT_EQ(map()->getWidth(), 3);
  EXPECT_EQ(map()->point(0, 1), 'a');
  EXPECT_EQ(map()->GetMaxLat(), 80.0);
  // The request line carries the URL's scheme and host but not its port.
  EXPECT_EQ(server.requests(), (Lines{"GET http://127.0.0.1/maps/demo.map HTTP/1.0"}));
}

TEST_F(MapLoading, AnHttpErrorAnswerIsNoMap) {
  LoopbackHttpServer server("HTTP/1.0 404 Not Found\r\n\r\n" + map12());
  const std::string url = server.url("/maps/demo.map");
  EXPECT_FALSE(OpenMap(doc, url.c_str()));
  doc.SetMapURL(url.c_str());
  EXPECT_FALSE(ReadMap(doc));
  EXPECT_EQ(ui.calls, Lines{"MessageBox(Error in retriving " + url + ", stop)"});
  EXPECT_EQ(map()->getWidth(), 40);
}

TEST_F(MapLoading, AnHttpServerThatIsNotThereIsNoMap) {
  unsigned port = 0;
  // Binding and then closing a listener leaves a loopback port where nothing listens, so the
  // connection is refused and the check shows nothing.
  close(testsupport::listen_on_loopback(&port));  // a port where nothing listens
  EXPECT_FALSE(OpenMap(doc, ("http://127.0.0.1:" + std::to_string(port) + "/m").c_str()));
  EXPECT_EQ(ui.calls, Lines{});
}

TEST_F(MapLoading, AMapAtTheStationsLimitIsRead) {
  // 400 x 400 is exactly the limit and is read, where 401 x 400 above is refused.
  EXPECT_TRUE(OpenMap(doc, write("big.txt", map12("400", "0:1", "400"))));
  EXPECT_EQ(map()->getWidth(), 400);
}

// An http location is read from the event loop: the call returns at once,
// and a server that accepts but never answers is given up within the
// fetch's time, with the retrieval message.
TEST_F(MapLoading, AnHttpServerThatNeverAnswersIsGivenUpInTime) {
  unsigned port = 0;
  // Connections to this listener are completed but never read or answered, so only the fetch's
  // timer can end it.
  const int listener = testsupport::listen_on_loopback(&port);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/m";
  bool ended = false;
  bool read = true;
  doc.OpenMapURL(url.c_str(), [&](bool result) {
    ended = true;
    read = result;
  });
  // The callback has not run on return, since an http fetch only ends from the event loop.
  EXPECT_FALSE(ended);
  // A bound against a hang, not a measure.
  ASSERT_TRUE(platform::current_loop().run_until([&] { return ended; }, 30000));
  EXPECT_FALSE(read);
  EXPECT_EQ(ui.calls, Lines{"MessageBox(Error in retriving " + url + ", stop)"});
  EXPECT_EQ(map()->getWidth(), 40);
  // The listener is closed only after the timeout, so the connection stays open and unanswered
  // throughout.
  close(listener);
}

struct ReplyCase {
  const char* name;
  std::string reply;
  bool body;
  // Compared only when body is true.
  std::string text = "";
};

void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }

class HttpReply : public testing::TestWithParam<ReplyCase> {};

TEST_P(HttpReply, GivesTheBodyOfASuccessfulAnswerOnly) {
  // Seeded so that a successful call must overwrite it; EmptyBody expects "".
  std::string body = "before";
  EXPECT_EQ(HttpReplyBody(GetParam().reply, &body), GetParam().body);
  if (GetParam().body) {
    EXPECT_EQ(body, GetParam().text);
  }
}

// In StatusOfFourDigits the character after "200" must be a blank or the end, and "2000" has a
// digit there. In StatusOnALaterLine the status line "HTTP/1.0" has no blank, so the "200" on the
// next line is never read. In EmptyLineAfterALineEndedByLf the line "\r" counts as empty, giving
// "x\n".
INSTANTIATE_TEST_SUITE_P(
    Replies, HttpReply,
    testing::Values(ReplyCase{"Ok", "HTTP/1.0 200 OK\r\nA: b\r\n\r\nmap\r\ntext", true,
                              "map\r\ntext"},
                    ReplyCase{"LineEndsWithoutCr", "HTTP/1.1 204 No\nA: b\n\nx", true, "x"},
                    ReplyCase{"EmptyBody", "HTTP/1.0 200 OK\r\n\r\n", true, ""},
                    ReplyCase{"NotFound", "HTTP/1.0 404 Not Found\r\n\r\nx", false},
                    ReplyCase{"Redirect", "HTTP/1.0 301 Moved\r\n\r\nx", false},
                    ReplyCase{"StatusNotANumber", "HTTP/1.0 2x0 Odd\r\n\r\nx", false},
                    ReplyCase{"StatusCutShort", "HTTP/1.0 20", false},
                    ReplyCase{"NoHeaderEnd", "HTTP/1.0 200 OK\r\nA: b", false},
                    ReplyCase{"NotHttp", "ICY 200 OK\r\n\r\nx", false},
                    ReplyCase{"EmptyLineAfterALineEndedByLf", "HTTP/1.0 200 OK\nA: b\n\r\nx\n",
                              true, "x\n"},
                    ReplyCase{"StatusOnALaterLine", "HTTP/1.0\r\nServer: 200 x\r\n\r\nx", false},
                    ReplyCase{"StatusOfFourDigits", "HTTP/1.0 2000 Odd\r\n\r\nx", false},
                    ReplyCase{"Empty", "", false}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

TEST(MapSource, ReadsLinesEndedByLfOrCrLf) {
  testsupport::TempDir dir;
  // Mixes both line ends, an empty line and a last line without an end.
  testsupport::TempDir::write(dir.file("t"), "one\r\ntwo\n\nlast");
  CMapSource source;
  bool read = false;
  // A file is read before Open returns, so read is set without running the event loop.
  source.Open(("file://" + dir.file("t")).c_str(), [&read](bool result) { read = result; });
  ASSERT_TRUE(read);
  Lines lines;
  for (std::string line; source.ReadLine(&line);) lines.push_back(line);
  // The empty line is kept as "", and the last line comes back though it has no line end.
  EXPECT_EQ(lines, (Lines{"one", "two", "", "last"}));
}

}  // namespace
}  // namespace stationtest
