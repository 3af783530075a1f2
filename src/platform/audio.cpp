// Audio: sounds, logical channels over SDL_mixer, music streamed from its file, silent bookkeeping without a device,
// and the headless sound log.
#include <SDL.h>
#include <SDL_mixer.h>
#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "headless.h"
#include "internal.h"

constexpr int SOUND_LOOP = 1;

// Ogg files at least this long are music: the game loads its tracks like every other sound, and a minute
// of music decoded whole is 10 MB, so they are streamed from their files while they play. Every sound
// effect is a few seconds at most and stays decoded, ready to start at once.
constexpr int STREAM_FROM_MS = 20000;

struct SoundData {
  std::string path;
  int length_ms = 0;
  bool loop = false;
  bool streamed = false;       // decoded from the file while it plays, never whole
  Mix_Chunk* chunk = nullptr;  // decoded at the device's format; only while a device was open at load time

  SoundData() = default;
  SoundData(const SoundData&) = delete;
  SoundData& operator=(const SoundData&) = delete;
  ~SoundData() {
    if (chunk) Mix_FreeChunk(chunk);
  }
};

namespace {

constexpr int FIRST_MIXER_CHANNELS = 16;
constexpr int MAX_MIXER_CHANNELS = 512;

enum class State { Idle, Cued, Playing, Paused };

// One run of a streamed sound: its own decoder over the file, fed into a mixer channel that plays endless
// silence, whose samples the decoder replaces (an effect of that channel, so the channel's volume, pan,
// pause and halt work as for any decoded sound). The mixer thread decodes; the channel's owner opens the
// stream before the run starts and frees it only after halting the channel, which waits for the mixer.
struct MusicStream {
  FILE* file = nullptr;
  OggVorbis_File vf{};
  bool open = false;
  SDL_AudioStream* convert = nullptr;  // when the file's rate, channels or format differ from the device's
  bool decoded_all = false;
  std::atomic<bool> finished{false};  // everything was handed to the mixer (or the file failed)
  bool loop = false;
  std::vector<char> scratch;

  MusicStream() = default;
  MusicStream(const MusicStream&) = delete;
  MusicStream& operator=(const MusicStream&) = delete;
  ~MusicStream() {
    if (open) ov_clear(&vf);  // closes the file too
    else if (file) std::fclose(file);
    if (convert) SDL_FreeAudioStream(convert);
  }
};

struct Chan {
  bool reserved = false;  // from alloc_channel: never recycled
  int mix = -1;           // SDL_mixer channel, -1 without a device
  Sound sound;
  float volume = 1.0f;
  float pan = 0.0f;
  State state = State::Idle;
  bool on_mixer = false;  // the current run is really playing on the device
  std::unique_ptr<MusicStream> stream;  // the current run of a streamed sound on the device
  // Without a device a run is timed against the clock: time played before the current stretch,
  // and when that stretch began.
  int64_t played_ms = 0;
  int64_t run_start = 0;
};

struct Audio {
  bool tried = false;
  bool device = false;
  std::map<Channel, Chan> chans;
  Channel next_id = 1;
  // Finished effect channels are swept when the table reaches this size, which then doubles
  // past what is still alive, so sweeping costs constant time per new channel.
  std::size_t sweep_at = 64;
  std::vector<Channel> mix_owner;  // logical channel holding each mixer channel, 0 when free
  std::vector<SoundRecord> log;
  // The device's format, and the endless silence streamed runs play.
  int freq = 0, channels = 0;
  Uint16 format = 0;
  std::vector<Uint8> silence_bytes;
  Mix_Chunk* silence = nullptr;
  unsigned held = 0;  // AudioHold reasons holding all output
  std::string problem;        // why the last try to open a device failed
  bool problem_told = false;  // said on standard error already
};

Audio g_a;

bool headless() { return platform_mode() == PlatformMode::Headless; }

void close_device();

// SDL_mixer keeps its device to itself: every open output device of the program is its, and pausing them
// stops the mixer thread where it stands.
void pause_devices(bool on) {
  for (SDL_AudioDeviceID id = 1; id <= 16; ++id)
    if (SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED) SDL_PauseAudioDevice(id, on ? 1 : 0);
}

// At exit, before any sound or channel is destroyed: the mixer thread reads chunks and streams until the
// device is closed.
void close_device_at_exit() {
  if (g_a.device) close_device();
}

// The game goes on silently without a device; the player hears nothing, so the reason is said once.
bool sound_off(const std::string& why) {
  g_a.problem = why.empty() ? "no audio device could be opened" : why;
  if (!g_a.problem_told) std::fprintf(stderr, "Pellaron: sound is off: %s\n", g_a.problem.c_str());
  g_a.problem_told = true;
  return false;
}

bool ensure_device() {
  if (headless()) return false;
  if (g_a.tried) return g_a.device;
  g_a.tried = true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return sound_off(SDL_GetError());
  Mix_Init(MIX_INIT_OGG);
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    const std::string why = Mix_GetError();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return sound_off(why);
  }
  g_a.problem.clear();
  Mix_AllocateChannels(FIRST_MIXER_CHANNELS);
  g_a.mix_owner.assign(FIRST_MIXER_CHANNELS, 0);
  Mix_QuerySpec(&g_a.freq, &g_a.format, &g_a.channels);
  g_a.silence_bytes.assign(4096, 0);
  g_a.silence = Mix_QuickLoad_RAW(g_a.silence_bytes.data(), static_cast<Uint32>(g_a.silence_bytes.size()));
  g_a.device = true;
  if (g_a.held) pause_devices(true);
  // Registered after the static sounds and channels were made, so it runs before they are destroyed.
  static bool exit_handler = false;
  if (!exit_handler) exit_handler = std::atexit(close_device_at_exit) == 0;
  return true;
}

void close_device() {
  if (g_a.device) {
    Mix_HaltChannel(-1);
    if (g_a.silence) Mix_FreeChunk(g_a.silence);
    g_a.silence = nullptr;
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  g_a.device = false;
  g_a.tried = false;
  g_a.mix_owner.clear();
}

// ---- decoding -------------------------------------------------------------------------------

// Every page must pass its checksum, lie wholly inside the file and leave nothing after it, and the
// last page must end the stream, so a damaged or cut-off file is refused instead of playing garbage
// or stopping short. The walk only moves forward through the bytes in hand, so no stated length can
// keep it going.
bool ogg_pages_intact(const std::string& bytes) {
  ogg_sync_state oy;
  ogg_sync_init(&oy);
  char* buf = ogg_sync_buffer(&oy, static_cast<long>(bytes.size()));
  bool ok = buf != nullptr;
  bool eos = false;
  if (ok) {
    std::memcpy(buf, bytes.data(), bytes.size());
    ogg_sync_wrote(&oy, static_cast<long>(bytes.size()));
    ogg_page page;
    for (;;) {
      const int r = ogg_sync_pageout(&oy, &page);
      if (r == 0) break;
      if (r < 0) {
        ok = false;
        break;
      }
      eos = ogg_page_eos(&page) != 0;
    }
    if (oy.fill != oy.returned) ok = false;  // a page whose lengths run past the end
  }
  ogg_sync_clear(&oy);
  return ok && eos;
}

struct MemReader {
  const std::string* bytes;
  std::size_t pos;
};

size_t mem_read(void* dst, size_t size, size_t count, void* src) {
  auto* m = static_cast<MemReader*>(src);
  const std::size_t want = size * count;
  const std::size_t n = std::min(want, m->bytes->size() - m->pos);
  std::memcpy(dst, m->bytes->data() + m->pos, n);
  m->pos += n;
  return size ? n / size : 0;
}

int mem_seek(void* src, ogg_int64_t off, int whence) {
  auto* m = static_cast<MemReader*>(src);
  ogg_int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(m->pos);
  if (whence == SEEK_END) base = static_cast<ogg_int64_t>(m->bytes->size());
  const ogg_int64_t to = base + off;
  if (to < 0 || to > static_cast<ogg_int64_t>(m->bytes->size())) return -1;
  m->pos = static_cast<std::size_t>(to);
  return 0;
}

long mem_tell(void* src) { return static_cast<long>(static_cast<MemReader*>(src)->pos); }

// Length of an Ogg Vorbis file in milliseconds (rounded up), -1 when it is not one.
int ogg_length_ms(const std::string& bytes) {
  if (!ogg_pages_intact(bytes)) return -1;
  MemReader m{&bytes, 0};
  OggVorbis_File vf;
  const ov_callbacks cb{mem_read, mem_seek, nullptr, mem_tell};
  if (ov_open_callbacks(&m, &vf, nullptr, 0, cb) != 0) return -1;
  const double seconds = ov_time_total(&vf, -1);
  ov_clear(&vf);
  // Positions come from the file: one claiming more than fits the millisecond count is damaged.
  if (!(seconds >= 0 && seconds * 1000.0 <= INT_MAX)) return -1;
  return static_cast<int>(std::ceil(seconds * 1000.0));
}

// A WAV file is a list of chunks. SDL plays whatever is there of a data chunk cut short, so, as with
// Ogg, a file is refused unless every chunk lies inside it and both the format and the data are there.
bool wav_intact(const std::string& b) {
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return false;
  bool fmt = false, data = false;
  for (std::size_t pos = 12; pos + 8 <= b.size();) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.data() + pos + 4);
    const uint32_t len = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    if (len > b.size() - pos - 8) return false;
    fmt = fmt || b.compare(pos, 4, "fmt ") == 0;
    data = data || b.compare(pos, 4, "data") == 0;
    pos += 8 + std::size_t{len} + (len & 1);  // chunks are padded to even lengths
  }
  return fmt && data;
}

int wav_length_ms(const std::string& bytes) {
  if (!wav_intact(bytes)) return -1;
  SDL_AudioSpec spec;
  Uint8* data = nullptr;
  Uint32 len = 0;
  if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1, &spec, &data, &len))
    return -1;
  SDL_FreeWAV(data);
  const int frame = SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels;
  if (frame <= 0 || spec.freq <= 0) return -1;
  const double ms = std::ceil(static_cast<double>(len / frame) * 1000.0 / spec.freq);
  return ms <= INT_MAX ? static_cast<int>(ms) : -1;
}

// ---- streaming ------------------------------------------------------------------------------

bool big_endian() { return SDL_BYTEORDER == SDL_BIG_ENDIAN; }

// Opens the file for one run; a stream that cannot be opened is finished at once (the run is silent).
std::unique_ptr<MusicStream> open_stream(const SoundData& s) {
  auto st = std::make_unique<MusicStream>();
  st->loop = s.loop;
  st->file = std::fopen(found_path(s.path).c_str(), "rb");
  if (st->file && ov_open_callbacks(st->file, &st->vf, nullptr, 0, OV_CALLBACKS_NOCLOSE) == 0) {
    st->open = true;
    const vorbis_info* vi = ov_info(&st->vf, -1);
    if (vi && (vi->rate != g_a.freq || vi->channels != g_a.channels || g_a.format != AUDIO_S16SYS))
      st->convert = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(vi->channels), static_cast<int>(vi->rate),
                                       g_a.format, static_cast<Uint8>(g_a.channels), g_a.freq);
    if (!vi || (!st->convert && (vi->rate != g_a.freq || vi->channels != g_a.channels || g_a.format != AUDIO_S16SYS)))
      st->finished = true;
  } else {
    st->finished = true;
  }
  return st;
}

// Decoded bytes of the file's own format into dst, at most n; 0 at the end (after the start again when
// the sound loops), -1 when the file is damaged.
long decode_some(MusicStream& st, char* dst, int n) {
  for (int tries = 0; tries < 64; ++tries) {
    int section = 0;
    const long got = ov_read(&st.vf, dst, n, big_endian() ? 1 : 0, 2, 1, &section);
    if (got > 0) return got;
    if (got == OV_HOLE) continue;  // a gap in the data: decoding goes on after it
    if (got < 0) return -1;
    if (!st.loop || ov_raw_seek(&st.vf, 0) != 0) return 0;
  }
  return -1;
}

// The mixer's effect on a streamed run's channel: the silence it plays is replaced by the music.
void stream_effect(int, void* buf, int len, void* udata) {
  auto* st = static_cast<MusicStream*>(udata);
  auto* out = static_cast<char*>(buf);
  int need = len;
  if (st->finished) {
    std::memset(out, 0, static_cast<size_t>(need));
    return;
  }
  while (need > 0) {
    if (!st->convert) {
      const long got = st->decoded_all ? 0 : decode_some(*st, out, need);
      if (got <= 0) {
        st->decoded_all = true;
        break;
      }
      out += got;
      need -= static_cast<int>(got);
      continue;
    }
    const int ready = SDL_AudioStreamGet(st->convert, out, need);
    if (ready > 0) {
      out += ready;
      need -= ready;
      continue;
    }
    if (st->decoded_all) break;
    st->scratch.resize(4096);
    const long got = decode_some(*st, st->scratch.data(), static_cast<int>(st->scratch.size()));
    if (got <= 0) {
      st->decoded_all = true;
      SDL_AudioStreamFlush(st->convert);
    } else if (SDL_AudioStreamPut(st->convert, st->scratch.data(), static_cast<int>(got)) != 0) {
      st->decoded_all = true;
    }
  }
  if (need > 0) {
    std::memset(out, 0, static_cast<size_t>(need));
    if (st->decoded_all) st->finished = true;
  }
}

// ---- channels -------------------------------------------------------------------------------

Chan* find(Channel ch) {
  const auto it = g_a.chans.find(ch);
  return it == g_a.chans.end() ? nullptr : &it->second;
}

// Time a run without a device has played since it last started or resumed; none while the output is held.
int64_t stretch(const Chan& c) { return g_a.held ? 0 : platform_detail::now_ms() - c.run_start; }

bool run_finished(const Chan& c) {
  if (c.on_mixer) return c.stream ? c.stream->finished.load() : !Mix_Playing(c.mix);
  if (!c.sound || c.sound->loop) return !c.sound;
  return c.played_ms + stretch(c) >= c.sound->length_ms;
}

void halt(Chan& c);

bool playing(Chan& c) {
  if (c.state == State::Playing && run_finished(c)) {
    halt(c);  // a streamed run's channel would play silence for ever
    c.state = State::Idle;
  }
  return c.state == State::Playing;
}

void apply_volume(const Chan& c) {
  if (g_a.device && c.mix >= 0) Mix_Volume(c.mix, static_cast<int>(std::lround(c.volume * MIX_MAX_VOLUME)));
}

// Balance law: the centre leaves both sides at full level, like a channel that was never panned,
// and moving towards one side only lowers the other.
void apply_pan(const Chan& c) {
  if (!g_a.device || c.mix < 0) return;
  const auto left = static_cast<Uint8>(std::lround(255.0f * std::min(1.0f, 1.0f - c.pan)));
  const auto right = static_cast<Uint8>(std::lround(255.0f * std::min(1.0f, 1.0f + c.pan)));
  Mix_SetPanning(c.mix, left, right);
}

// Halting also drops the channel's effects (the stream's and the pan) and waits for the mixer to leave the
// channel, so the stream can go.
void halt(Chan& c) {
  if (c.on_mixer) Mix_HaltChannel(c.mix);
  c.on_mixer = false;
  c.stream.reset();
}

void start(Chan& c) {
  halt(c);
  c.state = State::Playing;
  c.played_ms = 0;
  c.run_start = platform_detail::now_ms();
  if (!g_a.device || c.mix < 0 || !c.sound) return;
  if (c.sound->streamed && g_a.silence) {
    c.stream = open_stream(*c.sound);
    c.on_mixer = Mix_PlayChannel(c.mix, g_a.silence, -1) >= 0;
    // Effects run in the order they were registered: a pan set while the channel was cued comes again below.
    Mix_UnregisterAllEffects(c.mix);
    if (c.on_mixer) c.on_mixer = Mix_RegisterEffect(c.mix, stream_effect, nullptr, c.stream.get()) != 0;
    if (!c.on_mixer) {
      Mix_HaltChannel(c.mix);
      c.stream.reset();
    }
  } else if (c.sound->chunk) {
    c.on_mixer = Mix_PlayChannel(c.mix, c.sound->chunk, c.sound->loop ? -1 : 0) >= 0;
  }
  // A halt forgets the pan; the new run keeps the channel's (after the stream, which it must follow).
  if (c.on_mixer && c.pan != 0.0f) apply_pan(c);
}

// Effect channels that finished (or were stopped) are forgotten, so their mixer channels serve again.
void recycle() {
  for (auto it = g_a.chans.begin(); it != g_a.chans.end();) {
    Chan& c = it->second;
    if (!c.reserved && (c.state == State::Idle || (c.state == State::Playing && run_finished(c)))) {
      halt(c);
      if (c.mix >= 0 && c.mix < static_cast<int>(g_a.mix_owner.size())) g_a.mix_owner[c.mix] = 0;
      it = g_a.chans.erase(it);
    } else {
      ++it;
    }
  }
}

int free_mixer_channel() {
  const auto it = std::find(g_a.mix_owner.begin(), g_a.mix_owner.end(), 0);
  return it == g_a.mix_owner.end() ? -1 : static_cast<int>(it - g_a.mix_owner.begin());
}

int claim_mixer_channel(Channel owner) {
  if (!g_a.device) return -1;
  int m = free_mixer_channel();
  if (m < 0) {
    recycle();
    m = free_mixer_channel();
  }
  if (m < 0) {
    const int n = static_cast<int>(g_a.mix_owner.size());
    if (n >= MAX_MIXER_CHANNELS) return -1;
    const int grown = std::min(MAX_MIXER_CHANNELS, std::max(FIRST_MIXER_CHANNELS, n * 2));
    Mix_AllocateChannels(grown);
    g_a.mix_owner.resize(static_cast<std::size_t>(grown), 0);
    m = n;
  }
  g_a.mix_owner[static_cast<std::size_t>(m)] = owner;
  Mix_HaltChannel(m);
  Mix_Volume(m, MIX_MAX_VOLUME);
  Mix_SetPanning(m, 255, 255);
  return m;
}

Channel new_channel(bool reserved) {
  while (g_a.chans.count(g_a.next_id)) g_a.next_id = g_a.next_id == INT_MAX ? 1 : g_a.next_id + 1;
  const Channel id = g_a.next_id;
  g_a.next_id = g_a.next_id == INT_MAX ? 1 : g_a.next_id + 1;
  const int mix = claim_mixer_channel(id);  // may recycle, so before the new channel exists
  Chan& c = g_a.chans[id];
  c.reserved = reserved;
  c.mix = mix;
  return id;
}

void record(SoundRecord::Op op, Channel ch, const Chan& c) {
  if (!headless()) return;
  g_a.log.push_back(SoundRecord{op, c.sound ? c.sound->path : std::string(), ch, c.volume, c.pan});
}

}  // namespace

Sound load_sound(const std::string& path, int flags) {
  // The platform's bounded reader: a path naming a device such as /dev/zero must not read for ever.
  FileBytes read = read_file_bytes(path, FileKind::Sound);
  if (!read.ok || read.bytes.empty() || read.bytes.size() > INT_MAX) return nullptr;
  const std::string& bytes = read.bytes;
  const bool is_ogg = bytes.compare(0, 4, "OggS") == 0;
  const int length = is_ogg ? ogg_length_ms(bytes) : wav_length_ms(bytes);
  if (length < 0) return nullptr;
  auto s = std::make_shared<SoundData>();
  s->path = path;
  s->length_ms = length;
  s->loop = (flags & SOUND_LOOP) != 0;
  s->streamed = is_ogg && length >= STREAM_FROM_MS;
  if (ensure_device() && !s->streamed) {
    s->chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
    if (!s->chunk) return nullptr;
  }
  return s;
}

std::string sound_name(const Sound& s) { return s ? s->path : std::string(); }

void play_sound(const Sound& s, Channel ch) {
  Chan* c = find(ch);
  if (!s || !c) return;
  halt(*c);
  c->sound = s;
  start(*c);
  record(SoundRecord::Play, ch, *c);
}

Channel cue_sound(const Sound& s) {
  if (!s) return 0;
  if (g_a.chans.size() >= g_a.sweep_at) {
    recycle();
    g_a.sweep_at = std::max<std::size_t>(64, 2 * g_a.chans.size());
  }
  ensure_device();
  const Channel id = new_channel(false);
  Chan& c = g_a.chans[id];
  c.sound = s;
  c.state = State::Cued;
  record(SoundRecord::Cue, id, c);
  return id;
}

Channel alloc_channel() {
  ensure_device();
  return new_channel(true);
}

void set_channel_volume(Channel ch, float v) {
  Chan* c = find(ch);
  if (!c) return;
  c->volume = v >= 0.0f ? std::min(v, 1.0f) : 0.0f;  // NaN ends up silent too
  apply_volume(*c);
  record(SoundRecord::Volume, ch, *c);
}

void set_channel_pan(Channel ch, float p) {
  Chan* c = find(ch);
  if (!c) return;
  c->pan = p == p ? std::clamp(p, -1.0f, 1.0f) : 0.0f;
  apply_pan(*c);
  record(SoundRecord::Pan, ch, *c);
}

void stop_channel(Channel ch) {
  Chan* c = find(ch);
  if (!c) return;
  halt(*c);
  c->state = State::Idle;
  record(SoundRecord::Stop, ch, *c);
}

void pause_channel(Channel ch) {
  Chan* c = find(ch);
  if (!c) return;
  if (playing(*c)) {
    if (c->on_mixer) {
      Mix_Pause(c->mix);
    } else {
      c->played_ms += stretch(*c);
    }
    c->state = State::Paused;
  }
  record(SoundRecord::Pause, ch, *c);
}

void resume_channel(Channel ch) {
  Chan* c = find(ch);
  if (!c) return;
  if (c->state == State::Cued) {
    start(*c);
  } else if (c->state == State::Paused) {
    if (c->on_mixer) Mix_Resume(c->mix);
    c->run_start = platform_detail::now_ms();
    c->state = State::Playing;
  }
  record(SoundRecord::Resume, ch, *c);
}

bool channel_playing(Channel ch) {
  Chan* c = find(ch);
  return c && playing(*c);
}

bool audio_available() { return ensure_device(); }
std::string audio_problem() { return g_a.problem; }

const std::vector<SoundRecord>& headless_sound_log() { return g_a.log; }
void headless_clear_sound_log() { g_a.log.clear(); }
int headless_sound_length_ms(const Sound& s) { return s ? s->length_ms : 0; }

void platform_detail::audio_hold(AudioHold reason, bool on) {
  const bool was = g_a.held != 0;
  g_a.held = on ? g_a.held | reason : g_a.held & ~static_cast<unsigned>(reason);
  const bool now = g_a.held != 0;
  if (was == now) return;
  // Runs timed by the clock keep what they played before the hold and start their next stretch after it.
  for (auto& [id, c] : g_a.chans) {
    if (c.state != State::Playing || c.on_mixer) continue;
    if (now) c.played_ms += platform_detail::now_ms() - c.run_start;
    else c.run_start = platform_detail::now_ms();
  }
  if (g_a.device) pause_devices(now);
}

void platform_detail::audio_reset() {
  g_a.held = 0;
  for (auto& [id, c] : g_a.chans) halt(c);
  g_a.chans.clear();
  g_a.next_id = 1;
  g_a.sweep_at = 64;
  g_a.log.clear();
  close_device();
  g_a.problem.clear();
  g_a.problem_told = false;
}
