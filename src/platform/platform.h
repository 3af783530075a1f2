// The platform layer's public face: drawing, audio, input, time, random numbers, files, TCP, dialogs and lists.
//
// The game reaches the machine only through this header. Two modes share every function:
//   real     - an SDL2 window with audio; what the player gets.
//   headless - no window and no sound device: pictures are rendered in software into an offscreen
//              1024x768 frame, the clock is virtual and only moves when the caller advances it, input
//              comes from a script and audio records what was played (see headless.h).
// The window draws with SDL's accelerated renderer where a graphics card draws, and otherwise with the
// software rasteriser that headless mode uses. Both backends cover the same pixels with the same blends;
// the card's pixels differ from the rasteriser's only by filtering and rounding (see frame_pixels_exact).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "list.h"

// ---------------------------------------------------------------------------------------------
// Mode and program
// ---------------------------------------------------------------------------------------------

enum class PlatformMode { Real, Headless };

// Chooses the mode. Must be called before open_graphics; the default mode is Real.
// Re-initialising resets the drawing state, input, clock (headless) and audio records.
void platform_init(PlatformMode mode);
PlatformMode platform_mode();

// Makes the directory of the running executable the working directory, so that the game finds
// data/, gfx/ and sfx/ beside itself whatever directory it was started from.
void enter_program_dir();
// Absolute path of the running executable ("" when unknown).
std::string own_executable_path();

// ---------------------------------------------------------------------------------------------
// Screen and drawing
// ---------------------------------------------------------------------------------------------

constexpr int SCREEN_W = 1024;
constexpr int SCREEN_H = 768;

enum BlendMode { BLEND_MASK = 1, BLEND_SOLID = 2, BLEND_ALPHA = 3, BLEND_LIGHT = 4, BLEND_SHADE = 5 };

// depth 0 opens a window, any other depth full screen (the 4:3 picture centred with borders).
// The picture is always width x height logical pixels; a resized window scales it the same way.
// Returns false when no screen could be opened (headless always succeeds).
bool open_graphics(int width, int height, int depth, int hz);
void close_graphics();
// Switches the open window between full screen (on) and a window in place: nothing restarts and nothing drawn
// is lost. False, with `why`, when the window system refused; the window then stays as it was. Headless
// mode only remembers the choice.
bool set_fullscreen(bool on, std::string* why = nullptr);
bool fullscreen();
// Why no window can be opened here, before trying: "" when a display is there (or SDL_VIDEODRIVER names one).
// Without X11 and Wayland SDL would fall back to a driver that shows nothing, and the game would run unseen.
std::string display_problem();
int graphics_width();
int graphics_height();

void set_clear_color(int r, int g, int b);
void clear_screen();
// Presents the frame and paces frames at the rate given to open_graphics, by vsync or by
// sleeping, never by busy waiting. Also pumps window events into the input state.
// Headless: does not touch the virtual clock.
void flip();
// On (the default): flip waits for the frame rate. Off: flip never waits and the window shows at most
// 20 frames a second, for replaying a session as fast as the machine can.
void set_frame_pacing(bool on);

void set_color(int r, int g, int b);
void get_color(int& r, int& g, int& b);
void set_alpha(float a);
float get_alpha();
void set_blend(int mode);
int get_blend();
void set_scale(float sx, float sy);  // negative values mirror
void get_scale(float& sx, float& sy);
void set_rotation(float degrees);    // clockwise on screen
float get_rotation();
void set_origin(float x, float y);   // added to every drawing position
void get_origin(float& x, float& y);
void set_viewport(int x, int y, int w, int h);  // clip rectangle, screen pixels
void set_mask_color(int r, int g, int b);       // pixels of this colour become transparent in images loaded afterwards
void hide_mouse();

// The drawing backends: the software rasteriser, or SDL's accelerated renderer.
enum class Renderer { Auto, Software, Accelerated };
// The backend of windows opened afterwards; platform_init leaves it. Auto (the default) follows the
// environment variable PELLARON_RENDERER ("software" or "accelerated", for support), else takes the
// accelerated renderer unless there is no graphics device or it is itself a software OpenGL. Accelerated
// takes it even then, and makes headless mode draw through it too, in a hidden window (false from
// open_graphics when there is none); headless mode otherwise always draws in software.
void set_renderer_preference(Renderer r);
// The backend that draws the frame now: Software or Accelerated (Software while no window is open).
Renderer active_renderer();

// Images. An image is a strip of equally sized cells (frames) with one handle point, which is the
// drawing position and the centre of rotation and scaling. An empty Image is "no image": every
// function accepts it and does nothing (or answers 0 / false).
struct ImageData;
using Image = std::shared_ptr<ImageData>;

constexpr int IMAGE_DEFAULT = -1;  // masked and filtered
constexpr int IMAGE_MIPMAPPED = 4; // filtered, mask colour not applied

// A missing, corrupt or truncated file gives no image.
Image load_image(const std::string& path, int flags = IMAGE_DEFAULT);
// Cells of cell_w x cell_h are cut left to right, top to bottom; frames first .. first+count-1 are kept.
Image load_anim_image(const std::string& path, int cell_w, int cell_h, int first, int count, int flags = IMAGE_DEFAULT);
// An image made from RGBA pixels (row-major, 0xAARRGGBB), cut into cells like load_anim_image.
// The mask colour is applied as for a loaded file unless flags is IMAGE_MIPMAPPED.
Image create_image(int width, int height, const std::vector<uint32_t>& argb, int cell_w = 0, int cell_h = 0,
                   int flags = IMAGE_DEFAULT);

void set_image_handle(const Image& img, float x, float y);
void mid_handle_image(const Image& img);
void auto_mid_handle(bool on);  // images loaded afterwards get a centre handle
int image_width(const Image& img);   // cell width
int image_height(const Image& img);  // cell height
int image_frames(const Image& img);
void get_image_handle(const Image& img, float& x, float& y);

void draw_image(const Image& img, float x, float y, int frame = 0);
void draw_rect(float x, float y, float w, float h);
void draw_line(float x1, float y1, float x2, float y2);
void draw_oval(float x, float y, float w, float h);

// Pixel-exact overlap of the non-transparent pixels of two image frames, each placed at its handle.
bool images_collide(const Image& img1, float x1, float y1, int f1, const Image& img2, float x2, float y2, int f2);
bool images_collide_transformed(const Image& img1, float x1, float y1, int f1, float rot1, float sx1, float sy1,
                                const Image& img2, float x2, float y2, int f2, float rot2, float sx2, float sy2);
// How far a solid pixel of the frame, so drawn, can lie from its position, whatever the turn: two frames whose
// positions are further apart than their reaches added and 2 pixels never collide. 0 for a frame with nothing solid.
double collision_reach(const Image& img, int frame, float sx, float sy);

// Metrics of the platform's default font: 8 pixels per character, 16 pixels high at scale 1.
int text_width(const std::string& text);
int text_height(const std::string& text);

// The current frame as 0xAARRGGBB pixels, SCREEN_W x SCREEN_H, row-major (valid until the next draw).
const uint32_t* frame_pixels();
// True while the software rasteriser draws the frame: its pixels are the same on every machine, whereas a
// graphics card's differ from them by filtering and rounding (a little, never in what they show).
bool frame_pixels_exact();
// Writes the current frame to a PNG file; false on failure.
bool save_frame_png(const std::string& path);

// ---------------------------------------------------------------------------------------------
// Audio
// ---------------------------------------------------------------------------------------------

struct SoundData;
using Sound = std::shared_ptr<SoundData>;
using Channel = int;  // 0 is "no channel"

// A missing, corrupt or truncated file gives no sound. Flags: 0 plays once.
Sound load_sound(const std::string& path, int flags = 0);
std::string sound_name(const Sound& s);  // the path it was loaded from
void play_sound(const Sound& s, Channel ch);  // plays on ch, replacing what it played
Channel cue_sound(const Sound& s);            // a new channel holding the sound, paused
Channel alloc_channel();
void set_channel_volume(Channel ch, float v);  // 0..1
void set_channel_pan(Channel ch, float p);     // -1 left .. 1 right
void stop_channel(Channel ch);
void pause_channel(Channel ch);
void resume_channel(Channel ch);
bool channel_playing(Channel ch);  // true while its sound is playing (a paused sound counts as not playing)
// True when sound is really heard: a device was opened. Without one the game runs silently.
bool audio_available();
// Why there is no sound ("" while a device is open or none was tried). The first failure to open one also
// says so once on standard error.
std::string audio_problem();

// ---------------------------------------------------------------------------------------------
// Input (keys numbered by Windows virtual-key codes; mouse buttons 1 left, 2 right, 3 middle)
// ---------------------------------------------------------------------------------------------

enum Key {
  KEY_BACKSPACE = 8, KEY_TAB = 9, KEY_RETURN = 13, KEY_SHIFT = 16, KEY_CONTROL = 17, KEY_ESCAPE = 27,
  KEY_SPACE = 32, KEY_LEFT = 37, KEY_UP = 38, KEY_RIGHT = 39, KEY_DOWN = 40, KEY_DELETE = 46,
  KEY_0 = 48, KEY_A = 65, KEY_F1 = 112, KEY_F12 = 123
};
// The key of a capital letter 'A' to 'Z'.
constexpr int letter_key(char c) { return KEY_A + (c - 'A'); }

int key_hit(int key);     // presses since last asked (or since flush_keys); resets the count. Keys 1, 2 and 4 are
                          // the left, right and middle mouse buttons, counted apart from mouse_hit
// Held now, or pressed since the frame's poll (flip, poll_events) and released before it was asked: a press
// shorter than a frame reads as held for that one frame. Likewise mouse_down.
bool key_down(int key);
int get_char();           // next typed character code, 0 when none waits
void flush_keys();        // clears key and mouse hit counts and typed characters
int mouse_x();            // logical screen pixels
int mouse_y();
int mouse_hit(int button);
bool mouse_down(int button);
// Reads pending window events into the input state (flip does this too). Headless: no-op, apart from
// reporting a stop signal (see catch_stop_signals).
void poll_events();
// True once the program was asked to end: the window's close button, or SIGTERM or SIGINT (catch_stop_signals).
bool close_requested();
// How often the window lost the keyboard focus or was minimised since last asked; resets the count. Keys and
// buttons held at that moment count as released.
int window_focus_lost();
// True while the window is minimised (or hidden); sound and music are held meanwhile and go on where they were.
bool window_minimized();

// Every input event, real or scripted, enters through post_event, so a session can be
// journalled and replayed. The window's focus and minimising are events too, because the game pauses on them.
struct InputEvent {
  enum Type { KeyDown, KeyUp, Char, MouseMove, MouseDown, MouseUp, Close, FocusLost, Minimized, Restored } type;
  int code = 0;  // virtual-key code, character code or mouse button
  int x = 0, y = 0;
};
void post_event(const InputEvent& e);

// ---------------------------------------------------------------------------------------------
// Journal: what the machine handed the game, for recording a session and replaying it exactly
// ---------------------------------------------------------------------------------------------
//
// Journalled, in the order the game met them: every input event; every millisecs() reading; a Poll
// marker each time a frame polls its events (flip, poll_events), so a replay hands each event to the
// same frame as recorded; every seed_random call (the seed platform_init(Real) takes from the clocks
// included); every calendar_seconds() reading; every confirm() answer; every tcp_exchange with its
// answer (Online), so a replay hands the recorded answer back and opens no connection; and the game's
// own notes.
//
// The window's focus loss, minimising and restoring, and a stop signal's close request (catch_stop_signals),
// are input events like the others, handed to the frame that polled them.
//
// Not journalled, so a replay cannot repeat them:
//   - File contents: a recording's owner keeps a checksum of the files the game reads beside it.
//   - Audio timing, notify() texts and the window's size and place: they change nothing the game decides.
//
// Threads: every function of this header belongs to the main thread (the one that called platform_init),
// because the journal must hold what the game met in the order it met it. Debug builds check this at every
// journalled call (input, clock, random numbers, calendar, confirm, tcp_exchange, notes) and abort naming
// the call when another thread makes one.

struct JournalEntry {
  enum Kind { Event, Clock, Poll, Seed, Calendar, Confirm, Online, Note } kind = Event;
  InputEvent event{InputEvent::KeyDown};  // Event
  int millis = 0;     // Clock; Online (how long the exchange took)
  int64_t value = 0;  // Seed, Calendar (POSIX seconds), Confirm (1 yes, 0 no), Online (port)
  std::string text;   // Online (host), Note (the game's own bytes)
  // Online: the request sent, the answer received and how the exchange ended (an ExchangeStatus). Recordings
  // made before answers were kept hold -1 here, and a replay stops at such an entry.
  std::string request, answer;
  int status = 0;
};
// Observer called for every entry (nullptr to stop).
void set_journal(std::function<void(const JournalEntry&)> observer);

// A seed from the clocks, different at every start: what platform_init(Real) seeds the generator with.
uint32_t clock_seed();

// Writes a note of the game's own (a state check) into the journal. During a replay the game's note is
// not written: the note the recording holds at this point is returned instead, for the game to compare;
// none when the recording holds something else here (the replay then stops, see playback_status).
std::optional<std::string> journal_note(const std::string& note);

// Recording to a file: `header` first (the owner's bytes), then every entry, compactly. The file is
// written once per polled frame and at every note, and also when the program crashes (fatal signals)
// or exits, so a crash keeps everything up to the crash. False when the file cannot be made.
bool journal_record(const std::string& path, const std::string& header);
void journal_record_stop();

// A capture: a second recording, in memory, of the journal from now on, beside any recording to a file. It
// begins with `header` and holds every entry the game meets (while a replay runs, what the replay hands it, so
// the replay of a session makes the same capture as the session did), but no state checks: its notes are only
// those written into it with journal_capture_note. Beyond max_bytes it is dropped. Starting one ends the last.
void journal_capture_start(const std::string& header, std::size_t max_bytes);
bool journal_capturing();
void journal_capture_note(const std::string& note);
// Ends the capture: the bytes of a recording file, or none when it outgrew its bound or none was running.
std::optional<std::string> journal_capture_take();

struct JournalFile {
  bool readable = false;   // a recording whose header could be read
  std::string header;
  std::vector<JournalEntry> entries;  // every entry that could be read
  std::string problem;     // why the file is unreadable, or why its entries end early ("" when whole)
};
JournalFile read_journal_file(const std::string& path);

// Replaying: from now on millisecs(), calendar_seconds(), seed_random, confirm() and the polls of input
// answer from `entries` and not from the machine (the real window's close button and a stop signal still
// work and stop the replay; minimising the window holds the sound). Events are handed over right after the entry they follow. When the game asks for anything
// other than the next entry, or for more than the recording holds, the replay stops answering from the
// recording: the clock stands still and a Close event is posted, so the program ends its frame and stops.
// real_speed: a clock reading is handed over no earlier than it came in the recording.
void journal_play(std::vector<JournalEntry> entries, bool real_speed);
void journal_play_stop();

struct PlaybackStatus {
  bool active = false;         // a replay is on (until journal_play_stop or platform_init)
  bool stopped = false;        // it no longer answers from the recording; see problem
  bool ran_out = false;        // because the game asked for more than the recording holds
  bool viewer_closed = false;  // because the window was closed or a stop signal came (problem says which)
  std::string problem;         // why it stopped, in plain words
  std::size_t position = 0, total = 0;  // entries used and held
};
PlaybackStatus playback_status();

// A private copy of the working directory for a session that must not change the player's files: a new
// temporary folder ($TMPDIR/pellaron-private-XXXXXX) where every entry is a symbolic link to the original,
// except the folders that lead to `private_paths` (real folders) and the private paths themselves (copies,
// when they exist). It becomes the working directory; returns its path, "" on failure. leave_private_copy
// goes back and removes it. The folder names its owner (process id and start time, in PRIVATE_OWNER_FILE),
// and entering a new one first removes the user's earlier copies whose owner is gone (a replay killed by
// SIGKILL or a crash); a stop signal ends a replay through its close request, which leaves the copy.
std::string enter_private_copy(const std::vector<std::string>& private_paths);
void leave_private_copy();
// The owner file's name inside a private copy.
extern const char* const PRIVATE_OWNER_FILE;
// Removes the private copies in `temp_dir` that belong to this user and whose owner is no longer running;
// returns how many. Copies without an owner file (made by an older version) go once older than an hour.
int remove_stale_private_copies(const std::string& temp_dir);

// ---------------------------------------------------------------------------------------------
// Time and random numbers
// ---------------------------------------------------------------------------------------------

int millisecs();              // milliseconds since an arbitrary start (headless: the virtual clock)
// The same clock, but never journalled: only for pacing what the window alone shows (how often a loading
// screen is redrawn), never for anything the game decides, since a replay cannot repeat its readings.
int64_t display_clock_ms();
int64_t calendar_seconds();   // POSIX time
void delay(int ms);           // sleeps; headless: advances the virtual clock by ms
// With the environment variable PELLARON_TIMING=1: writes to standard error how many milliseconds after the
// process started `what` happened (start-up measurements). Otherwise does nothing.
void timing_mark(const std::string& what);

void seed_random(uint32_t seed);
int rand_int(int a, int b);   // between a and b inclusive
int rand_int(int n);          // rand_int(1, n)
float rand_float(float a, float b);  // [a, b) for a < b
float rand_float(float x);           // rand_float(0, x)

// ---------------------------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------------------------

class Stream;  // a file
using StreamPtr = std::shared_ptr<Stream>;

// Two trees of files. Relative paths name files of the working directory, which is writable; when a
// shipped folder is set (an installed program), a file or folder the working directory lacks is read from
// the shipped folder instead, file by file, so a file of the working directory hides the shipped one of the
// same path and a folder lists the entries of both. Writing, making folders and deleting act on the working
// directory only; a write makes there the folders its path needs that only the shipped folder has.
// Absolute paths are used as they are. Without a shipped folder (the default) there is only one tree.
void set_shipped_dir(const std::string& dir);  // "" for none
std::string shipped_dir();
// The file a read of `path` opens: `path` itself, or its copy in the shipped folder.
std::string found_path(const std::string& path);
// Copies each of `paths` that is a file of the shipped folder into the working directory where it has
// none (a player's files made from their shipped defaults). False when one could not be copied.
bool copy_missing_from_shipped(const std::vector<std::string>& paths);

// Where a program's files are, chosen from where its executable lies:
//   portable  - everything in the executable's folder, which is writable (a build tree, an unpacked folder);
//   installed - the executable lies in a folder with no `marker` beside it (e.g. /usr/games), and one of
//               `share_dirs` (relative to the executable's folder, e.g. "../share/games/NAME") holds `marker`:
//               that folder is shipped and read-only; the user's own files go to $XDG_DATA_HOME/NAME
//               (~/.local/share/NAME when XDG_DATA_HOME is unset, empty or relative).
struct FileLayout {
  bool installed = false;
  std::string program_dir;  // the executable's folder ("" when unknown)
  std::string shipped_dir;  // the shipped files: the share folder, or program_dir when portable
  std::string user_dir;     // the user's own files: under the XDG data folder, or program_dir when portable
};
FileLayout find_file_layout(const std::string& name, const std::string& marker,
                            const std::vector<std::string>& share_dirs);
// Makes user_dir (and its `marker` folder when installed) and the working directory, and sets the shipped
// folder when installed. False with `error` set when the user's folder cannot be made or entered.
bool enter_file_layout(const FileLayout& layout, const std::string& marker, std::string& error);

// Whole files the game reads, each kind with its own bound on the size (one table in files.cpp). Only regular
// files are read: a folder, a pipe, a socket or a device (a link to /dev/zero) is refused at once, and so is a
// file larger than its kind's bound, so no file can hang a load or take the memory.
enum class FileKind {
  Text,       // the key/value files: settings, profile, campaign, level folders' files, highscore tables
  Picture,    // gfx/ files
  Sound,      // sfx/ files
  Recording,  // a recorded session (--record, --replay)
  Any,        // the bytes of any of the game's files (data checksums, copies)
};
struct FileBytes {
  bool ok = false;
  bool missing = false;  // there is no such file (error says so too)
  std::string bytes;
  std::string error;   // why not ok: one line that names the file
  std::string reason;  // the same without the file's name
};
FileBytes read_file_bytes(const std::string& path, FileKind kind);
std::size_t file_size_bound(FileKind kind);

// A regular file only (none for a folder, pipe or device).
StreamPtr open_read(const std::string& path);
// Writing goes to a temporary file beside `path` that replaces it only when the stream is closed,
// so a crash or a full disk mid-save never leaves a truncated file behind. None when the temporary file
// cannot be made; `why` (when given) then gets the reason as close_stream words it.
StreamPtr open_write(const std::string& path, std::string* why = nullptr);
// Bytes up to a line feed or a zero byte (consumed), carriage returns dropped, one byte per character.
std::string read_line(const StreamPtr& s);
bool write_line(const StreamPtr& s, const std::string& text);  // text + CR LF
bool write_bytes(const StreamPtr& s, const std::string& bytes);
bool at_eof(const StreamPtr& s);
int read_byte(const StreamPtr& s);  // -1 at the end
// Closes; for a file opened by open_write, commits it: every write, the flush to the disk, the close and the
// rename are checked. When one fails the old file stays as it was, the temporary file is removed, the
// failure goes to the log (standard error) and the result is false, with `why` (when given) set to the
// path and the system's reason, e.g. "data/settings.txt: No space left on device".
bool close_stream(const StreamPtr& s, std::string* why = nullptr);
// The whole of `bytes` as the new content of `path`, in one save through open_write and close_stream.
bool save_file(const std::string& path, const std::string& bytes, std::string* why = nullptr);

int file_type(const std::string& path);  // 0 missing, 1 file, 2 directory
bool make_dir(const std::string& path);
bool delete_file(const std::string& path);
struct DirData;
using Dir = std::shared_ptr<DirData>;
Dir read_dir(const std::string& path);  // none when it cannot be read
std::string next_file(const Dir& d);    // names including "." and ".."; "" at the end
void close_dir(const Dir& d);

struct BankData;
using Bank = std::shared_ptr<BankData>;
// The bytes of a regular file of at most file_size_bound(FileKind::Any); none otherwise.
Bank load_bank(const std::string& path);
int bank_size(const Bank& b);
int peek_byte(const Bank& b, int i);  // 0 outside the bank

void print_line(const std::string& text);   // to standard output
void print_error(const std::string& text);  // to standard error: a problem the player or a developer should see

// ---------------------------------------------------------------------------------------------
// Network: one bounded request and answer
// ---------------------------------------------------------------------------------------------

enum class ExchangeStatus {
  Unreachable,  // no connection: the name did not resolve, nobody listened, or the deadline came first
  Closed,       // the server answered and closed the connection
  TimedOut,     // the deadline came while sending or reading; bytes holds what arrived until then
  TooLong,      // max_bytes arrived before the server closed; anything after them was not read
  Broken,       // connected, but the connection failed while sending or reading (a reset)
};

struct ExchangeResult {
  ExchangeStatus status = ExchangeStatus::Unreachable;
  std::string bytes;   // what the server sent, at most max_bytes
  int elapsed_ms = 0;  // by the real monotonic clock, which also runs in headless mode
  bool connected() const { return status != ExchangeStatus::Unreachable; }
};

// One exchange on a new TCP connection: name lookup, connection, sending `request` and reading until the
// server closes, all within deadline_ms in total (a server that trickles its answer cannot stretch it) and
// reading at most max_bytes. The caller waits for it: the answer is journalled on the caller's thread like
// every other reading, and a replay hands back the recorded result without opening a connection (it stops
// when the game asks another host, port or request than recorded). With the environment variable
// PELLARON_OFFLINE=1 no connection is ever opened (Unreachable), as for a stranger's recording replayed by the
// highscore service.
ExchangeResult tcp_exchange(const std::string& host, int port, const std::string& request, int deadline_ms,
                            std::size_t max_bytes);

// ---------------------------------------------------------------------------------------------
// Dialogs and process
// ---------------------------------------------------------------------------------------------

void notify(const std::string& text);   // modal message (headless: recorded)
bool confirm(const std::string& text);  // modal yes/no, true for yes (headless: recorded, scripted answer)
// Starts the program at `path` directly (no shell) with no arguments and waits for it to end.
// Returns its exit status, or -1 when it could not be started.
int run_program(const std::string& path);
// The command line the program was started with, for replace_program.
void remember_program_arguments(int argc, char** argv);
// Replaces the running program by a fresh start of its own executable with the remembered arguments (exec: the
// same process, no child left waiting). Returns only when that failed, with `why` set.
bool replace_program(std::string* why = nullptr);
// An advisory lock (flock) on a folder, held until the process ends, so two copies of a program never write
// the same files at once. Busy when another process holds it; Failed when the folder cannot be opened.
enum class FolderLock { Taken, Busy, Failed };
FolderLock lock_folder(const std::string& path, std::string* why = nullptr);
[[noreturn]] void end_program(int status = 0);  // ends at once with that exit status; exit handlers run
void at_program_exit(void (*handler)());
// From now on SIGTERM and SIGINT ask the program to end like the window's close button: the next poll of
// events reports a Close (journalled), so the game saves what it saves on quitting and returns normally. The
// handlers only note the signal. A second one ends the program at once, as if it had not been caught, for a
// program stuck outside its frames (a modal message box, a long load).
void catch_stop_signals();
