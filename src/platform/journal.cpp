// The session journal: its observer, recording files (compact, crash-safe), replaying them, and private copies of the run tree.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "headless.h"
#include "internal.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------
// File format: the magic line, "header <n>" and n header bytes, then the entries.
// Clock readings are stored as the difference from the previous one; a frame reads the clock
// many times within one millisecond, so runs of equal readings are one count.
// ---------------------------------------------------------------------------------------------

const char MAGIC[] = "PELLARON-RECORDING 1\n";

enum Tag : unsigned char {
  TAG_CLOCK_SMALL_LAST = 0x5F,  // 0x00..0x5F: a clock reading this many ms after the previous one
  TAG_CLOCK_REPEAT = 0x60,      // count: the previous reading again, count times
  TAG_CLOCK = 0x61,             // zigzag difference from the previous reading
  TAG_POLL = 0x62,
  TAG_SEED = 0x63,              // value
  TAG_CALENDAR = 0x64,          // zigzag value
  TAG_CONFIRM_NO = 0x65,
  TAG_CONFIRM_YES = 0x66,
  TAG_ONLINE = 0x67,            // port, length, host bytes: an exchange of older recordings, without its answer
  TAG_NOTE = 0x68,              // length, bytes
  TAG_EXCHANGE = 0x69,          // port, host, request, status, elapsed ms, answer (texts: length, bytes)
  TAG_EVENT = 0x70,             // + event type: code; mouse events add zigzag x and y
};
constexpr int EVENT_TYPES = InputEvent::Restored + 1;
// Most entries a recording is read into (hours of play). Repeated clock readings cost a few bytes each in
// the file but a whole entry in memory, so without a bound on the sum a small file could ask for gigabytes.
constexpr size_t MAX_READ_ENTRIES = size_t{1} << 22;

bool has_position(int type) {
  return type == InputEvent::MouseMove || type == InputEvent::MouseDown || type == InputEvent::MouseUp;
}

void put_varint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}
void put_text(std::string& out, const std::string& text) {
  put_varint(out, text.size());
  out += text;
}
uint64_t zigzag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
int64_t unzigzag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

// ---------------------------------------------------------------------------------------------
// Recording
// ---------------------------------------------------------------------------------------------

// The clock readings of one recording: each is stored as its difference from the one before, and a run of
// equal readings as one count.
struct ClockRun {
  int64_t prev = 0;
  uint64_t repeats = 0;  // readings equal to prev not yet stored
  // False for a reading equal to the one before: counted, stored with the run. Otherwise the entry's clock
  // difference (0 for entries other than clock readings) is in `diff`.
  bool next(const JournalEntry& e, int64_t& diff) {
    diff = 0;
    if (e.kind != JournalEntry::Clock) return true;
    diff = static_cast<int64_t>(e.millis) - prev;
    prev = e.millis;
    if (diff != 0) return true;
    ++repeats;
    return false;
  }
};

// Fixed storage, so the crash handler can write it out without allocating.
struct Recorder {
  int fd = -1;
  char buf[1 << 16];
  size_t len = 0;
  ClockRun clock;
};
Recorder g_rec;
bool g_handlers_installed = false;
const int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_old_actions[sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0]];

void write_fd(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// Async-signal-safe: stores the pending run of readings with plain byte stores, then one write.
void store_repeats() {
  if (g_rec.clock.repeats == 0) return;
  if (g_rec.len + 12 > sizeof g_rec.buf) {
    write_fd(g_rec.fd, g_rec.buf, g_rec.len);
    g_rec.len = 0;
  }
  if (g_rec.clock.repeats == 1) {
    g_rec.buf[g_rec.len++] = 0;
  } else {
    g_rec.buf[g_rec.len++] = static_cast<char>(TAG_CLOCK_REPEAT);
    uint64_t v = g_rec.clock.repeats;
    while (v >= 0x80) {
      g_rec.buf[g_rec.len++] = static_cast<char>((v & 0x7F) | 0x80);
      v >>= 7;
    }
    g_rec.buf[g_rec.len++] = static_cast<char>(v);
  }
  g_rec.clock.repeats = 0;
}

void flush_recording() {
  if (g_rec.fd < 0) return;
  store_repeats();
  write_fd(g_rec.fd, g_rec.buf, g_rec.len);
  g_rec.len = 0;
}

void on_fatal_signal(int sig, siginfo_t* info, void* context) {
  flush_recording();
  for (size_t i = 0; i < std::size(FATAL_SIGNALS); ++i) {
    if (FATAL_SIGNALS[i] != sig) continue;
    sigaction(sig, &g_old_actions[i], nullptr);
    const auto& old = g_old_actions[i];
    if ((old.sa_flags & SA_SIGINFO) && old.sa_sigaction) {
      old.sa_sigaction(sig, info, context);
      return;
    }
  }
  // A fault the kernel raised happens again on return, now with the previous handler; others are raised.
  if (info && info->si_code > 0 && sig != SIGABRT) return;
  raise(sig);
}

void install_crash_handlers() {
  if (g_handlers_installed) return;
  g_handlers_installed = true;
  for (size_t i = 0; i < std::size(FATAL_SIGNALS); ++i) {
    struct sigaction sa {};
    sa.sa_sigaction = on_fatal_signal;
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    sigaction(FATAL_SIGNALS[i], &sa, &g_old_actions[i]);
  }
  std::atexit(flush_recording);
}

void append(const std::string& bytes) {
  store_repeats();
  if (g_rec.len + bytes.size() > sizeof g_rec.buf) {
    write_fd(g_rec.fd, g_rec.buf, g_rec.len);
    g_rec.len = 0;
  }
  if (bytes.size() > sizeof g_rec.buf) {
    write_fd(g_rec.fd, bytes.data(), bytes.size());
    return;
  }
  std::memcpy(g_rec.buf + g_rec.len, bytes.data(), bytes.size());
  g_rec.len += bytes.size();
}

// The bytes of one entry. For a clock reading, `clock_diff` is its difference from the previous reading, never
// 0: equal readings are counted by the caller and stored as a run.
std::string encode_entry(const JournalEntry& e, int64_t clock_diff) {
  std::string out;
  switch (e.kind) {
    case JournalEntry::Clock:
      if (clock_diff > 0 && clock_diff <= TAG_CLOCK_SMALL_LAST) {
        out.push_back(static_cast<char>(clock_diff));
      } else {
        out.push_back(static_cast<char>(TAG_CLOCK));
        put_varint(out, zigzag(clock_diff));
      }
      break;
    case JournalEntry::Event:
      out.push_back(static_cast<char>(TAG_EVENT + static_cast<int>(e.event.type)));
      put_varint(out, zigzag(e.event.code));
      if (has_position(e.event.type)) {
        put_varint(out, zigzag(e.event.x));
        put_varint(out, zigzag(e.event.y));
      }
      break;
    case JournalEntry::Poll:
      out.push_back(static_cast<char>(TAG_POLL));
      break;
    case JournalEntry::Seed:
      out.push_back(static_cast<char>(TAG_SEED));
      put_varint(out, static_cast<uint64_t>(e.value));
      break;
    case JournalEntry::Calendar:
      out.push_back(static_cast<char>(TAG_CALENDAR));
      put_varint(out, zigzag(e.value));
      break;
    case JournalEntry::Confirm:
      out.push_back(static_cast<char>(e.value ? TAG_CONFIRM_YES : TAG_CONFIRM_NO));
      break;
    case JournalEntry::Online:
      out.push_back(static_cast<char>(TAG_EXCHANGE));
      put_varint(out, zigzag(e.value));
      put_text(out, e.text);
      put_text(out, e.request);
      put_varint(out, zigzag(e.status));
      put_varint(out, zigzag(e.millis));
      put_text(out, e.answer);
      break;
    case JournalEntry::Note:
      out.push_back(static_cast<char>(TAG_NOTE));
      put_text(out, e.text);
      break;
  }
  return out;
}

void record(const JournalEntry& e) {
  int64_t diff;
  if (!g_rec.clock.next(e, diff)) return;
  append(encode_entry(e, diff));
  // Once a frame (its poll), and rare entries at once, each worth keeping.
  if (e.kind != JournalEntry::Clock && e.kind != JournalEntry::Event) flush_recording();
}

// ---------------------------------------------------------------------------------------------
// The capture: a second recording in memory
// ---------------------------------------------------------------------------------------------

struct Capture {
  bool active = false;
  bool overflowed = false;  // grew past `max`: dropped
  std::string bytes;
  std::size_t max = 0;
  ClockRun clock;
};
Capture g_cap;

void capture_add(const std::string& bytes) {
  if (g_cap.bytes.size() + bytes.size() > g_cap.max) {
    g_cap.overflowed = true;
    g_cap.bytes.clear();
    g_cap.bytes.shrink_to_fit();
    return;
  }
  g_cap.bytes += bytes;
}

void capture_repeats() {
  if (g_cap.clock.repeats == 0) return;
  std::string out;
  if (g_cap.clock.repeats == 1) {
    out.push_back(0);
  } else {
    out.push_back(static_cast<char>(TAG_CLOCK_REPEAT));
    put_varint(out, g_cap.clock.repeats);
  }
  g_cap.clock.repeats = 0;
  capture_add(out);
}

// The game's state checks are the owner's of each recording, so a capture leaves out those of a recording
// made at the same time: it holds only the notes written into it (journal_capture_note).
void capture(const JournalEntry& e) {
  if (!g_cap.active || g_cap.overflowed || e.kind == JournalEntry::Note) return;
  int64_t diff;
  if (!g_cap.clock.next(e, diff)) return;
  capture_repeats();
  capture_add(encode_entry(e, diff));
}

// ---------------------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------------------

struct Reader {
  const std::string& bytes;
  size_t pos = 0;
  bool failed = false;

  int byte() {
    if (pos >= bytes.size()) {
      failed = true;
      return 0;
    }
    return static_cast<unsigned char>(bytes[pos++]);
  }
  uint64_t varint() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const int b = byte();
      if (failed) return 0;
      v |= static_cast<uint64_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) return v;
    }
    failed = true;
    return 0;
  }
  std::string text() {
    const uint64_t n = varint();
    if (failed || n > bytes.size() - pos) {
      failed = true;
      return "";
    }
    std::string s = bytes.substr(pos, static_cast<size_t>(n));
    pos += static_cast<size_t>(n);
    return s;
  }
};

int clamp_int(int64_t v) {
  return static_cast<int>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v)));
}

// ---------------------------------------------------------------------------------------------
// Replaying
// ---------------------------------------------------------------------------------------------

struct Playback {
  bool active = false;
  std::vector<JournalEntry> entries;
  size_t pos = 0;
  bool real_speed = false;
  bool stopped = false, ran_out = false, viewer_closed = false;
  std::string problem;
  int last_clock = 0;
  bool clock_started = false;
  int64_t first_clock = 0;
  std::chrono::steady_clock::time_point start;
};
Playback g_play;
std::function<void(const JournalEntry&)> g_observer;
// Set by platform_init; until then the first journalled call claims it.
std::thread::id g_main_thread;

const char* describe(JournalEntry::Kind k) {
  switch (k) {
    case JournalEntry::Event: return "an input event";
    case JournalEntry::Clock: return "a clock reading";
    case JournalEntry::Poll: return "the frame's input poll";
    case JournalEntry::Seed: return "a random seed";
    case JournalEntry::Calendar: return "a calendar reading";
    case JournalEntry::Confirm: return "a yes/no answer";
    case JournalEntry::Online: return "a connection to the online service";
    case JournalEntry::Note: return "a state check";
  }
  return "?";
}

void stop_playback(const std::string& why) {
  if (g_play.stopped) return;
  g_play.stopped = true;
  g_play.problem = why;
  // Ends whatever loop the game is in: the splash wait and the main loop both stop on a close request.
  post_event(InputEvent{InputEvent::Close});
}

// Events follow the entry after which they came in.
void deliver_events() {
  while (!g_play.stopped && g_play.pos < g_play.entries.size() &&
         g_play.entries[g_play.pos].kind == JournalEntry::Event) {
    const InputEvent e = g_play.entries[g_play.pos++].event;
    post_event(e);
  }
}

// The next entry when it is of kind k; otherwise the replay stops and none is returned.
const JournalEntry* take(JournalEntry::Kind k) {
  platform_detail::check_main_thread(describe(k));
  if (g_play.stopped) return nullptr;
  if (g_play.pos >= g_play.entries.size()) {
    g_play.ran_out = true;
    stop_playback(std::string("the recording ends where the game asks for ") + describe(k));
    return nullptr;
  }
  const size_t at = g_play.pos;
  if (g_play.entries[at].kind != k) {
    stop_playback(std::string("the game asks for ") + describe(k) + " where the recording holds " +
                  describe(g_play.entries[at].kind) + " (entry " + std::to_string(at) + ")");
    return nullptr;
  }
  ++g_play.pos;
  // A capture made during a replay holds what the replay hands the game, as the recorded session's did.
  capture(g_play.entries[at]);
  deliver_events();
  return &g_play.entries[at];
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Observer and notes
// ---------------------------------------------------------------------------------------------

void set_journal(std::function<void(const JournalEntry&)> observer) { g_observer = std::move(observer); }

void platform_detail::check_main_thread([[maybe_unused]] const char* call) {
#ifndef NDEBUG
  const std::thread::id self = std::this_thread::get_id();
  if (g_main_thread == std::thread::id()) g_main_thread = self;
  if (self == g_main_thread) return;
  std::fprintf(stderr, "pellaron: %s, from a thread other than the main thread\n", call);
  std::abort();
#endif
}

void platform_detail::journal(const JournalEntry& e) {
  check_main_thread(describe(e.kind));
  if (g_observer) g_observer(e);
  if (g_rec.fd >= 0) record(e);
  capture(e);
}

std::optional<std::string> journal_note(const std::string& note) {
  if (g_play.active) {
    const JournalEntry* e = take(JournalEntry::Note);
    if (!e) return std::nullopt;
    return e->text;
  }
  JournalEntry e;
  e.kind = JournalEntry::Note;
  e.text = note;
  platform_detail::journal(e);
  return note;
}

// ---------------------------------------------------------------------------------------------
// Recording files
// ---------------------------------------------------------------------------------------------

bool journal_record(const std::string& path, const std::string& header) {
  journal_record_stop();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::string head = std::string(MAGIC) + "header " + std::to_string(header.size()) + "\n" + header;
  write_fd(fd, head.data(), head.size());
  g_rec.len = 0;
  g_rec.clock = ClockRun{};
  g_rec.fd = fd;
  install_crash_handlers();
  return true;
}

void journal_record_stop() {
  if (g_rec.fd < 0) return;
  flush_recording();
  ::close(g_rec.fd);
  g_rec.fd = -1;
}

void journal_capture_start(const std::string& header, std::size_t max_bytes) {
  g_cap = Capture{};
  g_cap.active = true;
  g_cap.max = max_bytes;
  capture_add(std::string(MAGIC) + "header " + std::to_string(header.size()) + "\n" + header);
}

bool journal_capturing() { return g_cap.active; }

void journal_capture_note(const std::string& note) {
  if (!g_cap.active || g_cap.overflowed) return;
  capture_repeats();
  JournalEntry e;
  e.kind = JournalEntry::Note;
  e.text = note;
  capture_add(encode_entry(e, 0));
}

std::optional<std::string> journal_capture_take() {
  if (!g_cap.active) return std::nullopt;
  capture_repeats();
  std::optional<std::string> out;
  if (!g_cap.overflowed) out = std::move(g_cap.bytes);
  g_cap = Capture{};
  return out;
}

JournalFile read_journal_file(const std::string& path) {
  JournalFile f;
  FileBytes read = read_file_bytes(path, FileKind::Recording);
  if (!read.ok) {
    f.problem = read.error;
    return f;
  }
  const std::string bytes = std::move(read.bytes);
  const size_t magic_len = sizeof MAGIC - 1;
  if (bytes.compare(0, magic_len, MAGIC) != 0) {
    f.problem = path + " is not a Pellaron recording";
    return f;
  }
  const size_t line_end = bytes.find('\n', magic_len);
  const std::string size_line = line_end == std::string::npos ? "" : bytes.substr(magic_len, line_end - magic_len);
  size_t header_size = 0;
  bool size_ok = size_line.size() > 7 && size_line.compare(0, 7, "header ") == 0 && size_line.size() < 7 + 10;
  for (size_t i = 7; size_ok && i < size_line.size(); ++i) {
    if (size_line[i] < '0' || size_line[i] > '9') size_ok = false;
    else header_size = header_size * 10 + static_cast<size_t>(size_line[i] - '0');
  }
  if (!size_ok || header_size > bytes.size() - line_end - 1) {
    f.problem = path + " is damaged or cut short in its header";
    return f;
  }
  f.readable = true;
  f.header = bytes.substr(line_end + 1, header_size);

  Reader r{bytes, line_end + 1 + header_size};
  int64_t clock = 0;
  while (r.pos < bytes.size()) {
    const size_t entry_start = r.pos;
    const int tag = r.byte();
    JournalEntry e;
    e.kind = JournalEntry::Clock;
    size_t repeat = 1;
    if (tag <= TAG_CLOCK_SMALL_LAST) {
      clock += tag;
    } else if (tag == TAG_CLOCK_REPEAT) {
      const uint64_t n = r.varint();
      // Each reading is one entry in memory: a count beyond what any session reads is refused below.
      repeat = static_cast<size_t>(std::min<uint64_t>(n, MAX_READ_ENTRIES + 1));
    } else if (tag == TAG_CLOCK) {
      clock += unzigzag(r.varint());
    } else if (tag == TAG_POLL) {
      e.kind = JournalEntry::Poll;
    } else if (tag == TAG_SEED) {
      e.kind = JournalEntry::Seed;
      e.value = static_cast<int64_t>(static_cast<uint32_t>(r.varint()));
    } else if (tag == TAG_CALENDAR) {
      e.kind = JournalEntry::Calendar;
      e.value = unzigzag(r.varint());
    } else if (tag == TAG_CONFIRM_NO || tag == TAG_CONFIRM_YES) {
      e.kind = JournalEntry::Confirm;
      e.value = tag == TAG_CONFIRM_YES ? 1 : 0;
    } else if (tag == TAG_ONLINE) {
      e.kind = JournalEntry::Online;
      e.value = unzigzag(r.varint());
      e.text = r.text();
      e.status = -1;
    } else if (tag == TAG_EXCHANGE) {
      e.kind = JournalEntry::Online;
      e.value = unzigzag(r.varint());
      e.text = r.text();
      e.request = r.text();
      e.status = clamp_int(unzigzag(r.varint()));
      e.millis = clamp_int(unzigzag(r.varint()));
      e.answer = r.text();
    } else if (tag == TAG_NOTE) {
      e.kind = JournalEntry::Note;
      e.text = r.text();
    } else if (tag >= TAG_EVENT && tag < TAG_EVENT + EVENT_TYPES) {
      e.kind = JournalEntry::Event;
      e.event.type = static_cast<InputEvent::Type>(tag - TAG_EVENT);
      e.event.code = clamp_int(unzigzag(r.varint()));
      if (has_position(e.event.type)) {
        e.event.x = clamp_int(unzigzag(r.varint()));
        e.event.y = clamp_int(unzigzag(r.varint()));
      }
    } else {
      f.problem = "damaged at byte " + std::to_string(entry_start) + " (after " + std::to_string(f.entries.size()) +
                  " entries)";
      return f;
    }
    if (r.failed) {
      f.problem = "cut short at byte " + std::to_string(entry_start) + " (after " + std::to_string(f.entries.size()) +
                  " entries)";
      return f;
    }
    if (f.entries.size() + repeat > MAX_READ_ENTRIES) {
      f.problem = "too long at byte " + std::to_string(entry_start) + " (after " + std::to_string(f.entries.size()) +
                  " entries)";
      return f;
    }
    if (e.kind == JournalEntry::Clock) e.millis = static_cast<int>(static_cast<uint32_t>(clock));
    for (size_t i = 0; i < repeat; ++i) f.entries.push_back(e);
  }
  return f;
}

// ---------------------------------------------------------------------------------------------
// Replaying
// ---------------------------------------------------------------------------------------------

void journal_play(std::vector<JournalEntry> entries, bool real_speed) {
  g_play = Playback{};
  g_play.active = true;
  g_play.entries = std::move(entries);
  g_play.real_speed = real_speed;
  deliver_events();  // events that came before anything else
}

void journal_play_stop() { g_play = Playback{}; }

PlaybackStatus playback_status() {
  PlaybackStatus s;
  s.active = g_play.active;
  s.stopped = g_play.stopped;
  s.ran_out = g_play.ran_out;
  s.viewer_closed = g_play.viewer_closed;
  s.problem = g_play.problem;
  s.position = g_play.pos;
  s.total = g_play.entries.size();
  return s;
}

bool platform_detail::replaying() { return g_play.active; }

int platform_detail::replay_clock() {
  if (const JournalEntry* e = take(JournalEntry::Clock)) {
    g_play.last_clock = e->millis;
    if (platform_mode() == PlatformMode::Headless) headless_set_time(e->millis);
    if (g_play.real_speed) {
      const auto now = std::chrono::steady_clock::now();
      if (!g_play.clock_started) {
        g_play.clock_started = true;
        g_play.first_clock = e->millis;
        g_play.start = now;
      } else {
        const int64_t due = static_cast<int64_t>(e->millis) - g_play.first_clock;
        // In short steps, so a stop signal during a long recorded wait ends the replay at once.
        const auto until = g_play.start + std::chrono::milliseconds(due);
        while (due > 0 && !platform_detail::stop_signal_waiting() && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_until(std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)));
      }
    }
  }
  return g_play.last_clock;
}

uint32_t platform_detail::replay_seed(uint32_t asked) {
  const JournalEntry* e = take(JournalEntry::Seed);
  return e ? static_cast<uint32_t>(e->value) : asked;
}

int64_t platform_detail::replay_calendar() {
  const JournalEntry* e = take(JournalEntry::Calendar);
  return e ? e->value : 0;
}

bool platform_detail::replay_confirm() {
  const JournalEntry* e = take(JournalEntry::Confirm);
  return e ? e->value != 0 : true;
}

ExchangeResult platform_detail::replay_exchange(const std::string& host, int port, const std::string& request) {
  ExchangeResult out;
  if (g_play.stopped) return out;
  const bool recorded = g_play.pos < g_play.entries.size() && g_play.entries[g_play.pos].kind == JournalEntry::Online;
  if (!recorded) {
    take(JournalEntry::Online);  // stops with what the recording holds instead
    return out;
  }
  const JournalEntry& e = g_play.entries[g_play.pos];
  const std::string where = host + ":" + std::to_string(port);
  if (e.status < 0) {
    stop_playback("the recorded game talks to the online highscore service (" + where +
                  "), whose answers this recording does not hold");
    return out;
  }
  if (e.text != host || e.value != port || e.request != request) {
    stop_playback("the game sends the online highscore service (" + where + ") another request than recorded (entry " +
                  std::to_string(g_play.pos) + ", to " + e.text + ":" + std::to_string(e.value) + ")");
    return out;
  }
  take(JournalEntry::Online);
  out.status = static_cast<ExchangeStatus>(std::clamp(e.status, 0, static_cast<int>(ExchangeStatus::Broken)));
  out.bytes = e.answer;
  out.elapsed_ms = e.millis;
  return out;
}

void platform_detail::replay_poll() { take(JournalEntry::Poll); }

void platform_detail::replay_stopped_from_outside(const std::string& why) {
  if (!g_play.stopped) g_play.viewer_closed = true;
  stop_playback(why);
}

void platform_detail::journal_reset() {
  g_main_thread = std::this_thread::get_id();
  journal_play_stop();
  journal_record_stop();
  g_cap = Capture{};
}

// ---------------------------------------------------------------------------------------------
// Private copy of the run tree
// ---------------------------------------------------------------------------------------------

const char* const PRIVATE_OWNER_FILE = "pellaron-private.owner";

namespace {

fs::path g_private_dir, g_private_old;

const char PRIVATE_PREFIX[] = "pellaron-private-";
// A copy made by a version that wrote no owner is left alone this long, since one being made right now has
// no owner file for a moment either.
constexpr time_t OWNERLESS_GRACE_S = 3600;

// The start time of process `pid` in clock ticks after boot (field 22 of /proc/PID/stat), "" when unknown.
// With the process id it names one process: an id is reused, the pair is not.
std::string process_start(pid_t pid) {
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char buf[1024];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return "";
  const std::string stat(buf, static_cast<size_t>(n));
  // The command name in parentheses may itself hold spaces and parentheses: the fields follow the last ')'.
  const size_t close_paren = stat.rfind(')');
  if (close_paren == std::string::npos) return "";
  size_t pos = close_paren + 2;
  for (int field = 3; field < 22 && pos < stat.size(); ++field) {
    pos = stat.find(' ', pos);
    if (pos == std::string::npos) return "";
    ++pos;
  }
  const size_t end = stat.find(' ', pos);
  return pos < stat.size() ? stat.substr(pos, end == std::string::npos ? std::string::npos : end - pos) : "";
}

std::string owner_line(pid_t pid) { return std::to_string(pid) + " " + process_start(pid) + "\n"; }

bool write_owner(const fs::path& dir) {
  const std::string line = owner_line(::getpid());
  const int fd = ::open((dir / PRIVATE_OWNER_FILE).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  return ::close(fd) == 0 && ok;
}

enum class Owner { Alive, Gone, Unknown };

// Whether the process that made a copy still runs: its id answers and, where /proc tells, started when recorded.
Owner copy_owner(const fs::path& dir) {
  struct stat st {};
  const fs::path file = dir / PRIVATE_OWNER_FILE;
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 64) return Owner::Unknown;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return Owner::Unknown;
  char buf[65];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return Owner::Unknown;
  const std::string line(buf, static_cast<size_t>(n));
  char* end = nullptr;
  const long pid = std::strtol(line.c_str(), &end, 10);
  if (pid <= 0 || pid > INT32_MAX || end == line.c_str() || *end != ' ') return Owner::Unknown;
  std::string recorded_start = end + 1;
  if (!recorded_start.empty() && recorded_start.back() == '\n') recorded_start.pop_back();
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return Owner::Gone;
  // Known on both sides and different: the id now belongs to another process.
  const std::string start_now = process_start(static_cast<pid_t>(pid));
  if (!recorded_start.empty() && !start_now.empty() && recorded_start != start_now) return Owner::Gone;
  return Owner::Alive;
}

}  // namespace

int remove_stale_private_copies(const std::string& temp_dir) {
  int removed = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(temp_dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, sizeof PRIVATE_PREFIX - 1, PRIVATE_PREFIX) != 0) continue;
    struct stat st {};
    // Only real folders of this user: a link or another user's folder is never followed or touched.
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
    const Owner owner = copy_owner(entry.path());
    const bool stale = owner == Owner::Gone ||
                       (owner == Owner::Unknown && ::time(nullptr) - st.st_mtime > OWNERLESS_GRACE_S);
    if (!stale) continue;
    std::error_code e2;
    // Removes the links, never what they point to.
    fs::remove_all(entry.path(), e2);
    if (!e2) ++removed;
  }
  return removed;
}

namespace {

bool mirror(const fs::path& from, const fs::path& to, const fs::path& rel,
            const std::vector<std::string>& private_paths) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(from / rel, ec)) {
    const fs::path name = rel / entry.path().filename();
    const std::string key = name.generic_string();
    bool is_private = false, leads_to_private = false;
    for (const auto& p : private_paths) {
      if (p == key) is_private = true;
      else if (p.size() > key.size() && p.compare(0, key.size(), key) == 0 && p[key.size()] == '/')
        leads_to_private = true;
    }
    std::error_code e2;
    if (is_private) {
      fs::copy(entry.path(), to / name, fs::copy_options::recursive, e2);
    } else if (leads_to_private && entry.is_directory(e2)) {
      fs::create_directory(to / name, e2);
      if (e2 || !mirror(from, to, name, private_paths)) return false;
    } else {
      fs::create_symlink(fs::absolute(entry.path()), to / name, e2);
    }
    if (e2) return false;
  }
  return !ec;
}

}  // namespace

std::string enter_private_copy(const std::vector<std::string>& private_paths) {
  leave_private_copy();
  std::error_code ec;
  const fs::path base = fs::current_path(ec);
  if (ec) return "";
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) return "";
  remove_stale_private_copies(temp.string());
  std::string tmpl = (temp / (std::string(PRIVATE_PREFIX) + "XXXXXX")).string();
  if (!::mkdtemp(tmpl.data())) return "";
  const fs::path dir = tmpl;
  if (!write_owner(dir) || !mirror(base, dir, fs::path(), private_paths)) {
    fs::remove_all(dir, ec);
    return "";
  }
  fs::current_path(dir, ec);
  if (ec) {
    fs::remove_all(dir, ec);
    return "";
  }
  g_private_dir = dir;
  g_private_old = base;
  return dir.string();
}

void leave_private_copy() {
  if (g_private_dir.empty()) return;
  std::error_code ec;
  fs::current_path(g_private_old, ec);
  // Removes the links, never what they point to.
  fs::remove_all(g_private_dir, ec);
  g_private_dir.clear();
  g_private_old.clear();
}
