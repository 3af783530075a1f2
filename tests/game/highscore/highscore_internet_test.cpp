// The online highscore client against stand-in services on 127.0.0.1: request bytes, answers, error codes
// and message boxes, the bounds that hold whatever a server does (slow, closing, garbage), and its replay.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "game/highscore/loopback_server.h"
#include "headless.h"
#include "highscore/highscore_internet.h"
#include "test_support.h"
#include "ui/mgui.h"

namespace {

class HighscoreInternetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_init(PlatformMode::Headless);
    m = MGUI::create();
    h.clear();
  }
  void TearDown() override { m.reset(); }
  // Points the client at the given loopback server's host and port.
  static void use(const LoopbackServer& server) { HighscoreInternet::set_host(server.host()); }
  static std::vector<std::string> boxes() { return {m->waiting_messages.begin(), m->waiting_messages.end()}; }
  // A loopback port that nothing listens on.
  static int closed_port() {
    // The probe server is destroyed on return, so the port it was bound to has no listener.
    LoopbackServer probe([](int, const std::string&, LoopbackServer&) {});
    return probe.port();
  }
  // The real time a call took, for the report (never asserted).
  template <class F>
  static double seconds(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  static void report(const char* what, double s) {
    // Prints the wall time next to the client's own last_exchange_ms so the two can be compared in
    // the log.
    std::printf("[ duration ] %s: %.3f s real, %lld ms by the client's clock\n", what, s,
                static_cast<long long>(HighscoreInternet::last_exchange_ms));
  }
};

// What the masking must give, written out independently: each byte XOR (max(r, 1) * 7459) mod 256.
std::string mask(const std::string& hex, const std::array<int, 4>& r) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (std::size_t j = 0; j + 1 < hex.size(); j += 2) {
    const int b = std::stoi(hex.substr(j, 2), nullptr, 16);
    // A zero key byte counts as 1. Example: r = 2 gives 2 * 7459 = 14918, and 14918 mod 256 = 70 =
    // 0x46, so 'A' (0x41) becomes 0x07, written "07". Key bytes cycle through r by byte index mod
    // 4, and a trailing odd hex digit is dropped.
    const int k = (std::max(r[(j / 2) % 4], 1) * 7459) % 256;
    out += digits[(b ^ k) >> 4];
    out += digits[(b ^ k) & 15];
  }
  return out;
}
std::string hex_of(const std::string& text) {
  std::string out;
  char buf[3];
  // Bytes are read as unsigned so high bytes give two digits and are not sign-extended.
  for (unsigned char c : text) {
    std::snprintf(buf, sizeof buf, "%02X", c);
    out += buf;
  }
  return out;
}
std::string hex8(int32_t v) {
  char buf[9];
  // Two's complement in eight upper-case digits: 61000 becomes "0000EE48" and -1 becomes
  // "FFFFFFFF".
  std::snprintf(buf, sizeof buf, "%08X", static_cast<uint32_t>(v));
  return buf;
}

TEST_F(HighscoreInternetTest, AnEmptyQueryIsTheConnectionTest) {
  LoopbackServer server([](int fd, const std::string&, LoopbackServer&) {
    LoopbackServer::send_text(fd, LoopbackServer::http("OK"));
  });
  use(server);
  EXPECT_EQ(HighscoreInternet::send(""), "OK");
  ASSERT_EQ(server.requests().size(), 1u);
  // An empty query still posts to /highscore.php, with Content-length 0 and an empty body between
  // the header's blank line and the closing CRLF CRLF.
  EXPECT_EQ(server.requests()[0], "POST /highscore.php HTTP/1.0\r\nContent-length: 0\r\n\r\n\r\n\r\n");
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(HighscoreInternet::last_exchange_connected);
}

TEST_F(HighscoreInternetTest, InsertSendsTheMaskedFieldsWithTheKeyOfThisMoment) {
  LoopbackServer server([](int fd, const std::string&, LoopbackServer&) {
    LoopbackServer::send_text(fd, LoopbackServer::http("stored [pos=7] of 12"));
  });
  use(server);
  HighscoreInternet::HIGHSCORE_SCRIPT = "/hs/insert.php";
  // Fixes the clock, because the masking key is drawn from a generator seeded with the current
  // time.
  headless_set_time(424242);
  const auto e = HighscoreEntry::create(61000, 500, "Desert", "ABCDEFGHIJKLMNOPQRST", 1700000000, "1.36", -123456);
  EXPECT_EQ(HighscoreInternet::insert(e), 7);
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(HighscoreInternet::last_insert_judged);

  seed_random(424242);
  std::array<int, 4> r{};
  // Draws the four key bytes the same way the client must. A draw of 256 masks to 0, which mask
  // then treats as 1.
  for (int& v : r) v = rand_int(1, 256) & 255;
  char key[9];
  std::snprintf(key, sizeof key, "%02X%02X%02X%02X", r[0], r[1], r[2], r[3]);
  // The four lengths are two hex digits each, for map, nick, version and checksum text (nick 20
  // gives "14"). Next come the masked map, time, nick and score, then the plain key, then the
  // masked version and checksum as decimal text. The date field is not sent.
  const std::string q = "?action=insert_highscore&" + std::string("06") + "14" + "04" + "07" +
                        mask(hex_of("Desert"), r) + mask(hex8(61000), r) + mask(hex_of("ABCDEFGHIJKLMNOPQRST"), r) +
                        mask(hex8(500), r) + key + mask(hex_of("1.36"), r) + mask(hex_of("-123456"), r);
  ASSERT_EQ(server.requests().size(), 1u);
  // The query appears both after the path and as the body, and Content-length counts it once.
  EXPECT_EQ(server.requests()[0], "POST /hs/insert.php" + q + " HTTP/1.0\r\nContent-length: " +
                                      std::to_string(q.size()) + "\r\n\r\n" + q + "\r\n\r\n");

  headless_set_time(424243);
  HighscoreInternet::insert(e);
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_NE(server.requests()[1], server.requests()[0]) << "another moment, another key";
}

TEST_F(HighscoreInternetTest, APageRequestAndItsRecordsNumberedFromTheStart) {
  LoopbackServer server([](int fd, const std::string&, LoopbackServer&) {
    LoopbackServer::send_text(
        fd, LoopbackServer::http("[[[map=Green Hills][nick=Ann][time=61000][score=500][pos=99]]]"
                                 "[[[map=Green Hills][version=1.36][checksum=-5][pos=1][nick=Bo][time=62000]"
                                 "[score=20][date=1700000000][colour=red]]]"));
  });
  use(server);
  // Spaces in the map name go out as "+", and a sort argument of "0" still sends sortby=time.
  h = HighscoreInternet::get("Green Hills", 11, 10, "0", 0);
  ASSERT_EQ(server.requests().size(), 1u);
  const std::string q = "?action=get_highscores&mapname=Green+Hills&start=11&count=10&sortby=time";
  EXPECT_EQ(server.requests()[0], "POST /highscore.php" + q + " HTTP/1.0\r\nContent-length: " +
                                      std::to_string(q.size()) + "\r\n\r\n" + q + "\r\n\r\n");
  ASSERT_EQ(h.size(), 2u);
  // Positions come from the start argument in answer order, so the answer's pos field and unknown
  // fields such as colour are ignored.
  EXPECT_EQ(h[0]->position, 11) << "whatever the answer's pos says";
  EXPECT_EQ(h[0]->map, "Green Hills");
  EXPECT_EQ(h[0]->nick, "Ann");
  EXPECT_EQ(h[0]->time, 61000);
  EXPECT_EQ(h[0]->score, 500);
  EXPECT_EQ(h[1]->position, 12);
  EXPECT_EQ(h[1]->version, "1.36");
  EXPECT_EQ(h[1]->checksum, -5);
  EXPECT_EQ(h[1]->date, 1700000000);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(HighscoreInternetTest, EveryAnswerToAnInsertAndItsBox) {
  struct Case {
    const char* answer;
    int position;
    const char* box;  // nullptr: none
  };
  // Codes -1 to -12 each give their numbered box. Any other result, an empty pos or a zero-padded
  // pos gives no box. An answer without a pos tag counts as -1 and shows the checksum box.
  const Case cases[] = {
      {"[pos=7]", 7, nullptr},
      {"[pos=-1]", -1, "01:CHECKSUM WRONG"},
      {"[pos=-2]", -2, "02:MISSING DATA"},
      {"[pos=-3]", -3, "03:DATABASE GET ERROR"},
      {"[pos=-4]", -4, "04:DATABASE CONNECT ERROR"},
      {"[pos=-5]", -5, "05:INVALID OPTIONS"},
      {"[pos=-6]", -6, "06:COL DOES NOT EXIST"},
      {"[pos=-7]", -7, "07:DATATYPE WRONG"},
      {"[pos=-8]", -8, "08:STARTLINE WRONG"},
      {"[pos=-9]", -9, "09:LINECOUNT WRONG"},
      {"[pos=-10]", -10, "10:INVALID CHARS"},
      {"[pos=-11]", -11, "11:NO ACTION"},
      {"[pos=-12]", -12, "12:TOO MANY RECORDS, WAIT A MINUTE"},
      {"[pos=-13]", -13, ""},
      {"[pos=]", 0, ""},
      {"[pos=-04]", -4, ""},
      {"Welcome to our web site", -1, "01:CHECKSUM WRONG"},
  };
  // Selects the case the server answers with. The handler captures it by reference, and it moves
  // on after each insert.
  std::size_t next = 0;
  LoopbackServer server([&](int fd, const std::string&, LoopbackServer&) {
    LoopbackServer::send_text(fd, LoopbackServer::http(cases[next].answer));
  });
  use(server);
  for (const Case& c : cases) {
    m->waiting_messages.clear();
    EXPECT_EQ(HighscoreInternet::insert(HighscoreEntry::create(1000, 1, "m", "n", 0, "1.36", 0)), c.position)
        << c.answer;
    ++next;
    if (c.box) {
      EXPECT_EQ(boxes(), std::vector<std::string>{std::string("SERVER ERROR;") + c.box}) << c.answer;
    } else {
      EXPECT_TRUE(boxes().empty()) << c.answer;
    }
  }
}

TEST_F(HighscoreInternetTest, NoServerAndAServerThatHangsUp) {
  // Nothing listens: send gives "", shows box 01 and reports no connection.
  HighscoreInternet::set_host("127.0.0.1:" + std::to_string(closed_port()));
  EXPECT_EQ(HighscoreInternet::send(""), "");
  EXPECT_EQ(boxes(), std::vector<std::string>{"Connection Error;01: Server does not respond"});
  EXPECT_FALSE(HighscoreInternet::last_exchange_connected);
  m->waiting_messages.clear();
  // A failed insert adds the checksum box after the connection box and counts as unjudged.
  EXPECT_EQ(HighscoreInternet::insert(HighscoreEntry::create(1000, 1, "m", "n", 0, "1.36", 0)), -1);
  EXPECT_EQ(boxes(), (std::vector<std::string>{"Connection Error;01: Server does not respond",
                                               "SERVER ERROR;01:CHECKSUM WRONG"}));
  EXPECT_FALSE(HighscoreInternet::last_insert_judged) << "no service judged the record";
  EXPECT_TRUE(HighscoreInternet::get("m", 1, 10, "time", 0).empty());

  // This server accepts the connection and closes it without a byte, which gives box 02 while the
  // exchange still counts as connected.
  LoopbackServer server([](int, const std::string&, LoopbackServer&) {});
  use(server);
  m->waiting_messages.clear();
  EXPECT_EQ(HighscoreInternet::send("?x"), "");
  EXPECT_EQ(boxes(), std::vector<std::string>{"Connection Error;02: Database not reachable"});
  EXPECT_TRUE(HighscoreInternet::last_exchange_connected);
  EXPECT_EQ(HighscoreInternet::insert(HighscoreEntry::create(1000, 1, "m", "n", 0, "1.36", 0)), -1);
  EXPECT_FALSE(HighscoreInternet::last_insert_judged);
}

TEST_F(HighscoreInternetTest, AServerThatNeverFinishesHoldsTheGameFiveSecondsAtMost) {
  // It trickles one byte at a time: a wait that restarted at every byte would never end.
  LoopbackServer server([](int fd, const std::string&, LoopbackServer& s) {
    while (!s.stopping()) {
      LoopbackServer::send_text(fd, "[");
      s.pause(20);
    }
  });
  use(server);
  std::string answer;
  const double s = seconds([&] { answer = HighscoreInternet::send("?action=get_highscores&mapname=m"); });
  report("a trickling server", s);
  // The elapsed time must reach EXCHANGE_LIMIT_MS, and the upper bound allows up to 3000 ms of
  // slack beyond it.
  EXPECT_GE(HighscoreInternet::last_exchange_ms, HighscoreInternet::EXCHANGE_LIMIT_MS);
  // A bound, not a measurement: the one deadline ends the wait.
  EXPECT_LT(HighscoreInternet::last_exchange_ms, HighscoreInternet::EXCHANGE_LIMIT_MS + 3000);
  EXPECT_TRUE(HighscoreInternet::last_exchange_connected);
  // The bytes received before the deadline become the answer.
  EXPECT_EQ(answer.substr(0, 10), "[[[[[[[[[[") << "what arrived in time is the answer";
}

TEST_F(HighscoreInternetTest, ASlowAnswerWithinTheLimitArrives) {
  LoopbackServer server([](int fd, const std::string&, LoopbackServer& s) {
    // The header line comes first and the blank line and body follow 300 ms later, within the
    // limit.
    LoopbackServer::send_text(fd, "HTTP/1.0 200 OK\r\n");
    s.pause(300);
    LoopbackServer::send_text(fd, "\r\n[pos=2]");  // the last line needs no line end
  });
  use(server);
  int position = 0;
  const double s = seconds([&] { position = HighscoreInternet::insert(HighscoreEntry::create(1, 1, "m", "n", 0, "", 0)); });
  report("answer after 300 ms", s);
  EXPECT_EQ(position, 2);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(HighscoreInternetTest, GarbageAnswersAreReadWithinBounds) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;  // the answer line send gives
  };
  std::string binary;
  // Bytes 255 down to 0. The zero byte ends a line, so only what follows it is the answer line
  // send gives.
  for (int i = 0; i < 256; ++i) binary.push_back(static_cast<char>(255 - i));  // ends with a zero byte
  binary += "\x01\x02[pos=5]\xff";
  const Case cases[] = {
      {"binary with zero bytes", binary, "\x01\x02[pos=5]\xff"},
      {"a line end only", "\r\n", ""},
      {"bare carriage returns", "a\rb\r", "ab"},
  };
  std::size_t next = 0;
  LoopbackServer server([&](int fd, const std::string&, LoopbackServer&) {
    LoopbackServer::send_text(fd, cases[next].bytes);
  });
  use(server);
  for (const Case& c : cases) {
    EXPECT_EQ(HighscoreInternet::send("?q"), c.expected) << c.name;
    ++next;
  }
}

TEST_F(HighscoreInternetTest, AHugeAnswerIsCutAtTheAnswerLimit) {
  LoopbackServer server([](int fd, const std::string&, LoopbackServer& s) {
    const std::string chunk(64 * 1024, 'x');
    // 256 chunks of 64 KiB make 16 MiB on one line. Sending stops early if the server is stopping.
    for (int i = 0; i < 256 && !s.stopping(); ++i) LoopbackServer::send_text(fd, chunk);  // 16 MiB, one line
  });
  use(server);
  std::string answer;
  const double s = seconds([&] { answer = HighscoreInternet::send("?q"); });
  report("16 MiB answer", s);
  // The answer is cut to exactly MAX_ANSWER_BYTES, however much the server sent.
  EXPECT_EQ(answer.size(), HighscoreInternet::MAX_ANSWER_BYTES);
}

TEST_F(HighscoreInternetTest, MalformedRecordsParseSafely) {
  struct Case {
    std::string content;
    std::vector<std::string> nicks;  // one per record read
  };
  const Case cases[] = {
      {"", {}},
      {"no records at all ]] [", {}},
      {"[[", {}},
      {"[[[nick=a]", {}},                             // never closed: the answer was cut there
      {"[[[nick=a]]][[[time=6", {"a"}},
      {"[[[nick]]][[[nick=b]]]", {"", "b"}},          // a field without "=" is skipped
      {"]]]][[[nick=c]]]]]]", {"c"}},
      {"[[[nick=a=b][nick=[x]]]", {"[x"}},            // the value after the first "="; the last one wins
      {"[[[nick=d]][[[nick=e]]]", {"d", "e"}},
  };
  for (const Case& c : cases) {
    // A record runs from "[[" to "]]", with fields in single brackets inside. An unclosed record
    // is dropped, a field without "=" is skipped, and a repeated field overwrites the earlier one.
    const auto page = HighscoreInternet::get_entries(c.content, 1);
    std::vector<std::string> got;
    for (const auto& e : page) got.push_back(e->nick);
    EXPECT_EQ(got, c.nicks) << c.content;
  }

  std::string many;
  for (int i = 0; i < 5000; ++i) many += "[[]]";
  // 5000 empty records are read, yet only the first 1000 are kept.
  EXPECT_EQ(HighscoreInternet::get_entries(many, 1).size(), 1000u) << "a page is cut at 1000 records";
  const auto top = HighscoreInternet::get_entries("[[]][[]]", INT32_MAX);
  ASSERT_EQ(top.size(), 2u);
  // Starting at INT32_MAX, the second record stays at INT32_MAX rather than overflowing.
  EXPECT_EQ(top[1]->position, INT32_MAX) << "numbering stops at the largest position";
  const auto long_nick = HighscoreInternet::get_entries("[[[nick=" + std::string(100000, 'n') + "]]]", 1);
  ASSERT_EQ(long_nick.size(), 1u);
  // A 100000-character nick is cut to MAX_TEXT_FIELD.
  EXPECT_EQ(long_nick[0]->nick.size(), HighscoreInternet::MAX_TEXT_FIELD);
}

TEST_F(HighscoreInternetTest, AReplayReadsTheRecordedAnswersAndNeverTheNetwork) {
  TempDir dir;
  auto play = [] {
    // One insert and one page fetch, summed up as the position followed by each entry's position
    // and nick.
    const int position = HighscoreInternet::insert(HighscoreEntry::create(61000, 5, "m", "Ann", 0, "1.36", 7));
    const HighscorePage page = HighscoreInternet::get("m", 1, 10, "time", 0);
    std::string seen = std::to_string(position);
    for (const auto& e : page) seen += " " + std::to_string(e->position) + ":" + e->nick;
    return seen;
  };
  std::string live;
  std::vector<std::string> requests;
  {
    LoopbackServer server([](int fd, const std::string& request, LoopbackServer&) {
      LoopbackServer::send_text(fd, LoopbackServer::http(request.find("insert") != std::string::npos
                                                             ? "[pos=2]"
                                                             : "[[[nick=Bo][time=1]]][[[nick=Ann][time=61000]]]"));
    });
    use(server);
    // Records the exchanges to online.rec while the live server answers them.
    ASSERT_TRUE(journal_record("online.rec", ""));
    live = play();
    journal_record_stop();
    requests = server.requests();
  }
  // Position 2 from the insert, then Bo and Ann numbered 1 and 2 from start 1.
  EXPECT_EQ(live, "2 1:Bo 2:Ann");
  ASSERT_EQ(requests.size(), 2u);

  // The server is gone and nothing listens on its port any more.
  platform_init(PlatformMode::Headless);
  m = MGUI::create();
  // Replays the recorded entries, so both calls must be answered from the journal.
  journal_play(read_journal_file("online.rec").entries, false);
  EXPECT_EQ(play(), live);
  EXPECT_TRUE(boxes().empty());
  EXPECT_FALSE(playback_status().stopped) << playback_status().problem;
  // The replay consumed every recorded entry without stopping.
  EXPECT_EQ(playback_status().position, playback_status().total);
}

TEST_F(HighscoreInternetTest, HostSettingWithAndWithoutPort) {
  const std::tuple<const char*, const char*, int> cases[] = {
      {"scores.example.net", "scores.example.net", 80}, {"localhost:8080", "localhost", 8080},
      {"host:0", "host:0", 80},                         {"host:99999", "host:99999", 80},
      {"host:", "host:", 80},                           {"host:8a", "host:8a", 80},
  };
  // Only a valid number such as 8080 is split off as the port. 0, 99999, an empty port and "8a"
  // leave the whole setting as the host, with port 80.
  for (const auto& [setting, host, port] : cases) {
    HighscoreInternet::set_host(setting);
    EXPECT_EQ(HighscoreInternet::HIGHSCORE_HOST, host) << setting;
    EXPECT_EQ(HighscoreInternet::HIGHSCORE_PORT, port) << setting;
  }
}

TEST(HighscoreCurrentTime, IsThePosixCalendarTime) {
  const int before = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
  // CurrentTime must be POSIX seconds, within a minute after the system clock read just before.
  const int now = CurrentTime();
  EXPECT_GE(now, before);
  EXPECT_LE(now, before + 60);
}

}  // namespace
