// The level checker: each key of a level's four data files held against what the game reads from it.
#include "campaign/level_check.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <span>

#include "campaign/level_keys.h"
#include "entities/entity.h"
#include "entities/ki.h"
#include "files/numtext.h"
#include "files/parser.h"
#include "platform.h"
#include "shell/config.h"

namespace {

// The ground line of the playfield: an airplane below it crashes, a bomb reaching it explodes.
constexpr int GROUND_LINE = SCREEN_H - 50;
// The longest weapon list of one airplane type the game reads.
constexpr int MAX_WEAPONS = 256;
// The whole int range, for keys where any whole number the game can hold is accepted; in_range
// never reports a value read into it.
constexpr double ANY_LO = INT_MIN, ANY_HI = INT_MAX;



// Only ASCII letters change; every other byte passes through. Used to match a KI value against the
// controller names.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// Whole values below 1e15 print without decimals and the rest print with %g: 718.0 gives "718" and
// 0.25 gives "0.25".
std::string number_text(double v) {
  char buf[64];
  // -0 compares equal to 0, so this replaces it with +0.
  if (v == 0) v = 0;  // no "-0"
  if (v == std::floor(v) && std::fabs(v) < 1e15) std::snprintf(buf, sizeof buf, "%.0f", v);
  else std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Always returns at least one field: "" gives {""}, and "a,,b" gives "a", "", "b". A trailing
// comma adds an empty last field, so callers may index [0] without a size check.
std::vector<std::string> split_commas(const std::string& v) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const auto c = v.find(',', start);
    out.push_back(v.substr(start, c == std::string::npos ? std::string::npos : c - start));
    if (c == std::string::npos) return out;
    start = c + 1;
  }
}

// Edit distance with a single row: row[j] holds the previous row's value until it is overwritten,
// and diag carries the old row[j-1]. For example, "kitten" to "sitting" gives 3.
std::size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diag = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// The longest name a suggestion is looked for: every key and name the game knows is shorter.
constexpr std::size_t MAX_SUGGESTED = 64;

// The closest of `names` to a name that matched none: the same but for letter case or blanks, or a
// slip of a letter or two.
std::string suggestion(const std::string& wrong, const std::vector<std::string>& names, bool keys = false) {
  // Key names are shown as written; type and KI names are shown in quotes.
  const auto shown = [keys](const std::string& n) { return keys ? n : quoted(n); };
  // A name equal to the wrong one but for letter case or blanks at either end wins at once, ahead
  // of any near miss.
  const std::string w = lower_ascii(trim_blanks(wrong));
  for (const auto& n : names)
    if (lower_ascii(trim_blanks(n)) == w) return " (did you mean " + shown(n) + "? names must match exactly)";
  // A slip of a letter or two in a long name is no slip: such names get no suggestion, and only names of
  // about the same length are compared, so a long junk line costs no more than a short one.
  if (w.size() > MAX_SUGGESTED) return "";
  // Up to 1 edit is allowed for names under 5 letters and up to 2 otherwise. best starts one above
  // the allowance, so only names within it are taken; on a tie, the earlier name in `names` stays.
  const std::size_t allowed = w.size() < 5 ? 1 : 2;
  std::size_t best = allowed + 1;
  std::string found;
  for (const auto& n : names) {
    // A name whose length differs by more than the allowance cannot be within it, so the costly
    // distance is skipped.
    if (n.size() + allowed < w.size() || n.size() > w.size() + allowed) continue;
    const std::size_t d = edit_distance(w, lower_ascii(n));
    if (d < best) best = d, found = n;
  }
  return found.empty() ? "" : " (did you mean " + shown(found) + "?)";
}

// ---------------------------------------------------------------------------------------------
// Numbers as the game reads them, and whether it reads all of the text.

struct Reading {
  double value = 0;       // what the game makes of the text
  bool digits = false;    // the text begins with a number
  bool complete = false;  // nothing after the number
};

// The value comes from the game's own text_to_int. The scan beside it only decides whether the
// text looks numeric: bytes up to 32 are skipped, then one sign, then '$' for hex or '%' for
// binary, then digits of that base. "12abc" gives digits but not complete, "$1F" is complete, and
// "%102" stops at the '2'.
Reading read_whole(const std::string& s) {
  Reading r;
  r.value = text_to_int(s);
  std::size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) <= 32) ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  int base = 10;
  if (i < s.size() && (s[i] == '$' || s[i] == '%')) base = s[i++] == '$' ? 16 : 2;
  const std::size_t first = i;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    const bool ok = base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                               : c >= '0' && c < static_cast<char>('0' + base);
    if (!ok) break;
  }
  r.digits = i > first;
  // complete needs at least one digit and nothing after the digits but what trim_blanks removes.
  r.complete = r.digits && trim_blanks(s.substr(i)).empty();
  return r;
}

// The value comes from text_to_float; from_chars only judges the syntax. Unlike read_whole, no '$'
// or '%' prefix is accepted here.
Reading read_real(const std::string& s) {
  Reading r;
  r.value = text_to_float(s);
  std::size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) <= 32) ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // A digit or '.' must follow the optional sign; otherwise the text counts as no number at all.
  if (i == s.size() || !((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) return r;
  double d = 0;
  const auto res = std::from_chars(s.data() + i, s.data() + s.size(), d, std::chars_format::general);
  // Only invalid_argument rejects the text, so a number too large for a double still counts as
  // digits. A lone "." is rejected here, while "1e" stops after the "1" and is incomplete.
  if (res.ec == std::errc::invalid_argument) return r;
  r.digits = true;
  r.complete = trim_blanks(std::string(res.ptr, s.data() + s.size())).empty();
  return r;
}

// ---------------------------------------------------------------------------------------------
// A data file as the game's reader sees it, with the line numbers an editor shows.

struct Line {
  // The 1-based line number an editor shows. Reports use 0 to mean the whole file.
  int number = 0;
  bool header = false;     // holds "[": starts a section
  std::string text;        // comment removed, trimmed
  std::string name;        // header: the section name
  std::string key;         // the key as written (header lines are entries of the whole-file selection too)
  std::string lkey;        // the key as looked up
  std::string value;
  bool delimited = false;  // holds ":"
};

struct Section {
  const Line* header = nullptr;  // none for the lines before the first header
  std::vector<const Line*> entries;

  // Matching ignores case, and the first matching entry wins, so a repeated key is found only at
  // its first line. entries() reports the later repeats as never read.
  const Line* find(const std::string& key) const {
    const std::string k = lower_ascii(key);
    for (const Line* e : entries)
      if (e->lkey == k) return e;
    return nullptr;
  }
};

struct DataFile {
  std::string path;
  // Position 0 to 3 (config, levels, airplanes, bombs): Problem::file holds it, and run() sorts
  // and names files by it.
  int order = 0;
  // False for a missing file and for an unreadable one; unreadable tells the two apart.
  bool exists = false;
  std::string unreadable;  // why a file that is there cannot be read, without its name ("" when it can)
  std::vector<Line> lines;
  std::vector<Section> sections;  // [0]: the lines before the first header; then one per header line
  std::vector<std::string> texts;  // the lines' texts, of which `index` is made
  keyvalue::SectionIndex index;

  // sections[0] is the group before any header, so this counts header lines only; an empty file
  // gives 0.
  int section_count() const { return static_cast<int>(sections.size()) - 1; }

  // The section the game selects for `tag`: the first header at position min_number or later (counted
  // from 0) whose line holds "[tag]", ignoring case; -1 when none does.
  int select(const std::string& tag, int min_number) const {
    // index.find counts headers from 0, and sections has the pre-header group at [0], hence the
    // +1.
    const int k = index.find(texts, tag, min_number);
    return k < 0 ? -1 : k + 1;
  }

  // Header lines are included, since config.txt is read as one selection over the whole file.
  std::vector<const Line*> all_lines() const {
    std::vector<const Line*> out;
    for (const Line& l : lines) out.push_back(&l);
    return out;
  }
};

// A missing file leaves exists false and unreadable empty; other read failures keep their reason
// and also stop here.
void load_data_file(DataFile& f, const std::string& path, int order) {
  f.path = path;
  f.order = order;
  const FileBytes read = read_file_bytes(path, FileKind::Text);
  if (!read.ok) {
    if (!read.missing) f.unreadable = read.reason;
    return;
  }
  f.exists = true;
  // Every line is also split as a key and value, header lines included.
  for (keyvalue::Line& kl : keyvalue::numbered_lines(read.bytes)) {
    Line l;
    l.number = kl.number;
    l.header = keyvalue::is_header(kl.text);
    if (l.header) l.name = keyvalue::section_name(kl.text);
    keyvalue::Entry e = keyvalue::split_entry(kl.text);
    l.delimited = e.delimited;
    l.key = std::move(e.key);
    l.value = std::move(e.value);
    l.lkey = lower_ascii(l.key);
    l.text = std::move(kl.text);
    f.lines.push_back(std::move(l));
  }
  // lines is complete before texts, the index and the Section pointers are taken. Section and
  // type-map pointers refer to the elements of lines, so lines must not grow after this point.
  for (const Line& l : f.lines) f.texts.push_back(l.text);
  f.index = keyvalue::SectionIndex(f.texts);
  // Group 0 exists even for a file that starts with a header, so entries always has a place to go.
  f.sections.emplace_back();
  for (const Line& l : f.lines) {
    // A header line starts its section and is not one of that section's entries.
    if (l.header) f.sections.push_back(Section{&l, {}});
    else f.sections.back().entries.push_back(&l);
  }
}

// ---------------------------------------------------------------------------------------------
// The keys of each file, with the range a sensible value lies in: config.txt and levels.txt are the game's
// own key tables (campaign/level_keys.h); the fields of their values and the other two files are here.

using Key = LevelKey;

// The four fields of AIRPLANE_n and HELPER_n after the type name.
const Key PLACE_X = whole_key("x", -1500, SCREEN_W + 1500, "far off-screen; the playfield is 0 to 1024");
const Key PLACE_Y = whole_key("y", -1000, GROUND_LINE - 1, "far above, or at the ground line 718 or below: it crashes at once");
const Key PLACE_HEADING = whole_key("heading", -360, 360, "degrees: 0 right, 90 down, 180 left");

// The six numbers of WEATHER.
const Key WEATHER_FIELDS[] = {
    real_key("rain", 0, 2, "1 is a heavy shower of 800 drops"),
    real_key("clouds", 0, 5, "1 is 10 clouds"),
    real_key("snow", 0, 2, "1 is 800 flakes"),
    real_key("wind", -10, 10, "sideways drift, negative to the left"),
    real_key("darkness", 0, 1, "0 clear, above 0.4 night with a light cone"),
    real_key("psycho", ANY_LO, ANY_HI, ""),
};

// A section of airplanes.txt (BOMB_TYP_n is a numbered list).
const Key AIRPLANE_KEYS[] = {
    image_key("IMAGE", "gfx/AIRPLANES/", false),
    text_key("KI"),
    whole_key("KI_PARAM_A", ANY_LO, ANY_HI, ""),
    whole_key("KI_PARAM_B", ANY_LO, ANY_HI, ""),
    whole_key("KI_PARAM_C", ANY_LO, ANY_HI, ""),
    whole_key("BOMB_TYPS", 0, MAX_WEAPONS, "entries of the weapon list"),
    whole_key("DRAWSTYLE", 0, 2, "0 level, 1 rotating, 2 tilted; others draw nothing"),
    real_key("SCALE_X", 0.01, 10, "drawing scale; 0 draws nothing"),
    real_key("SCALE_Y", 0.01, 10, "drawing scale; 0 draws nothing"),
    whole_key("HP", 1, 10000000, "hit points"),
    real_key("SPEED", 0.01, 50, "pixels per frame; 0 never moves"),
    whole_key("ROTATION_SPEED", 1, 360, "degrees per frame; 0 never turns"),
    whole_key("IS_STEALTHED", 0, 31, "flicker: 0 never, else a shift of the clock"),
    whole_key("EXPLOSION_TYP", 0, 4, "0 nothing, 1 explosion, 2 gas, 3 big explosion, 4 fire"),
    whole_key("EXPLOSION_POWER", 0, 1000000, "damage of the death explosion"),
    real_key("EXPLOSION_RANGE", 0, 20, "size of the death explosion"),
    whole_key("EXPLOSION_LIFETIME", 0, 10000, "frames the explosion or cloud lasts"),
    switch_key("CARRIER"),
    whole_key("IS_BLOODY", -1, 2, "debris: -1 none, 0 metal, 1 blood, 2 yellow"),
    sound_key("LAST_SCREAM", true),
    sound_key("SCREAM", true),
};

// A section of bombs.txt.
const Key BOMB_KEYS[] = {
    image_key("IMAGE", "gfx/BOMBS/", false),
    real_key("SCALE_X", 0.01, 10, "drawing scale; 0 draws nothing"),
    real_key("SCALE_Y", 0.01, 10, "drawing scale; 0 draws nothing"),
    whole_key("HP", 0, 1000000, "hit points"),
    whole_key("TP", 0, 1000000, "damage on contact"),
    real_key("SPEED", 0.01, 50, "pixels per frame; 0 hangs in the air"),
    whole_key("EXPLOSION_TYP", 0, 4, "0 nothing, 1 explosion, 2 gas, 3 big explosion, 4 fire"),
    whole_key("EXPLOSION_POWER", 0, 1000000, "damage of the explosion"),
    real_key("EXPLOSION_RANGE", 0, 20, "size of the explosion"),
    whole_key("EXPLOSION_LIFETIME", 0, 10000, "frames the explosion or cloud lasts"),
    whole_key("ROTATION_SPEED", 1, 360, "degrees per frame a homing bomb turns; 0 never turns"),
    switch_key("CHECK_FOR_OUTOFSCREEN"),
    real_key("DRAW_SCHWEIF", 0, 10, "size of the trail; 0 none"),
    text_key("EXPLOSION_BOMB"),
    whole_key("EXPLOSION_BOMBCOUNT", 0, 100, "cluster bombs released at death"),
    whole_key("IS_BLOODY", -1, 2, "debris: -1 none, 0 metal, 1 blood, 2 yellow"),
    real_key("IS_FEEDER", -1, 10, "feeding factor; 0 or less feeds nothing"),
};

// Shop images the game loads from FOLDER_BUTTONS.
const char* const BUTTON_FILES[] = {"button.png",
                                    "button_human.png",
                                    "button_human_power.png",
                                    "button_human_money.png",
                                    "button_rocket.png",
                                    "button_rocket_power.png",
                                    "button_rocket_speed.png",
                                    "button_aim.png",
                                    "button_go.png",
                                    "button_auto.png",
                                    "button_locked.png"};

// These ranges have no key name of their own; check_airplane labels each with the KI_PARAM key and
// controller name when it reports.
const Key PARAM_HEIGHT = whole_key("", -500, GROUND_LINE - 1, "a height; the ground line is at 718");
const Key PARAM_COLUMN = whole_key("", -200, SCREEN_W + 200, "a column; the playfield is 0 to 1024");
const Key PARAM_RATE = whole_key("", 1, 100000, "frames between shots, or one chance in that many; 0 fires every frame");

// The number n of a key PREFIXn as the game spells it (no leading zeros); -1 for any other key.
int series_number(const std::string& lkey, const std::string& prefix) {
  // Example with prefix "AIRPLANE_": "airplane_12" gives 12, while "airplane_012" and "airplane_"
  // give -1. lkey must already be lower case.
  const std::string p = lower_ascii(prefix);
  if (lkey.size() <= p.size() || lkey.compare(0, p.size(), p) != 0) return -1;
  const std::string rest = lkey.substr(p.size());
  // At most nine digits, so std::stoi below always fits an int.
  if (rest.size() > 9 || (rest.size() > 1 && rest[0] == '0')) return -1;
  if (!std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) return -1;
  return std::stoi(rest);
}

// ---------------------------------------------------------------------------------------------

struct Problem {
  // The DataFile's order; line is 0 for a problem of the whole file.
  int file;
  int line;
  std::string text;
};

class Checker {
 public:
  explicit Checker(const std::string& name) : name_(name), folder_("data/" + name) {}

  // The order matters. All four files are loaded, and files the game would refuse are emptied,
  // before the type maps are built. The maps must exist before any check, because levels.txt and
  // the weapon lists look up type names in both.
  std::vector<std::string> run() {
    if (name_.empty() || file_type(folder_) != 2) return {folder_ + ": no such level folder"};
    load_data_file(config_, folder_ + "/config.txt", 0);
    load_data_file(levels_, folder_ + "/levels.txt", 1);
    load_data_file(airplanes_, folder_ + "/airplanes.txt", 2);
    load_data_file(bombs_, folder_ + "/bombs.txt", 3);
    for (const DataFile* f : {&config_, &levels_, &airplanes_, &bombs_}) {
      // The path is said by the report itself.
      if (!f->unreadable.empty())
        report(*f, 0, f->unreadable + ": the game refuses to start the level");
      else if (!f->exists)
        report(*f, 0, "missing: the game refuses to start the level");
    }
    // A file with too many sections is replaced by an empty one that keeps its path and order.
    // With exists false, every later check skips it, so only the refusal is reported. The earlier
    // loop has already run, so no "missing" report follows.
    for (DataFile* f : {&config_, &levels_, &airplanes_, &bombs_}) {
      if (f->section_count() <= static_cast<int>(Parser::MAX_SECTIONS)) continue;
      report(*f, 0, std::to_string(f->section_count()) + " sections, more than the " +
                        std::to_string(Parser::MAX_SECTIONS) + " a file may have: the game refuses to start the level");
      DataFile refused;
      refused.path = f->path;
      refused.order = f->order;
      *f = std::move(refused);
    }
    // Too many presets is reported, but the file is still checked.
    for (const DataFile* f : {&airplanes_, &bombs_})
      if (f->section_count() > static_cast<int>(MAX_PRESETS))
        report(*f, 0, std::to_string(f->section_count()) + " presets, more than the " + std::to_string(MAX_PRESETS) +
                          " a level may have: the game refuses to start the level");
    // Built after any refused file was emptied, so the pointers refer to the sections that remain.
    airplane_types_ = type_names(airplanes_);
    bomb_types_ = type_names(bombs_);

    check_config();
    check_waves();
    check_types(airplanes_, true);
    check_types(bombs_, false);

    std::stable_sort(problems_.begin(), problems_.end(), [](const Problem& a, const Problem& b) {
      return a.file != b.file ? a.file < b.file : a.line < b.line;
    });
    std::vector<std::string> out;
    const DataFile* files[] = {&config_, &levels_, &airplanes_, &bombs_};
    for (const auto& p : problems_)
      out.push_back(files[p.file]->path + (p.line > 0 ? ":" + std::to_string(p.line) : "") + ": " + p.text);
    return out;
  }

 private:
  std::string name_, folder_;
  DataFile config_, levels_, airplanes_, bombs_;
  std::map<std::string, const Section*> airplane_types_, bomb_types_;
  std::vector<Problem> problems_;

  void report(const DataFile& f, int line, const std::string& text) { problems_.push_back({f.order, line, text}); }
  // A null line reports against the whole file.
  void report(const DataFile& f, const Line* at, const std::string& text) { report(f, at ? at->number : 0, text); }

  // Type names as the game finds them (exactly, first of equal names wins), each with the section whose
  // keys the type was given.
  static std::map<std::string, const Section*> type_names(const DataFile& f) {
    std::map<std::string, const Section*> out;
    for (int h = 1; h < static_cast<int>(f.sections.size()); ++h) {
      const int sel = f.select(f.sections[h].header->name, 0);
      out.emplace(f.sections[h].header->name, sel < 0 ? nullptr : &f.sections[sel]);
    }
    return out;
  }

  static std::vector<std::string> names_of(const std::map<std::string, const Section*>& types) {
    std::vector<std::string> out;
    for (const auto& t : types) out.push_back(t.first);
    return out;
  }

  // --- single values

  // Reports text that the game does not read completely as a number; returns what it reads.
  double number(const DataFile& f, const Line* at, const std::string& what, const std::string& text, const Key& k) {
    const Reading r = k.kind == KeyKind::Int ? read_whole(text) : read_real(text);
    if (!r.digits) {
      report(f, at, what + ": " + quoted(text) + " is not a number (the game reads 0)");
      return r.value;
    }
    if (!r.complete) {
      const bool fraction = k.kind == KeyKind::Int && read_real(text).complete;
      report(f, at, what + ": " + quoted(text) + " is read as " + number_text(r.value) +
                        (fraction ? " (whole numbers only)" : " (the rest is ignored)"));
    }
    in_range(f, at, what, r.value, k);
    return r.value;
  }

  void in_range(const DataFile& f, const Line* at, const std::string& what, double v, const Key& k) {
    // Keys marked off_below_zero accept any negative value without a range report.
    if (k.off_below_zero && v < 0) return;
    if (v >= k.lo && v <= k.hi) return;
    report(f, at, what + " " + number_text(v) + " is outside " + number_text(k.lo) + " to " + number_text(k.hi) +
                      " (" + k.range_note + ")");
  }

  // An empty value passes only for keys that may be empty. Otherwise the key's prefix is put
  // before the value, and the file must be a plain file (file_type 1).
  void media(const DataFile& f, const Line& e, const Key& k) {
    const char* what = k.kind == KeyKind::Image ? "image" : "sound";
    if (e.value.empty()) {
      if (!k.may_be_empty) report(f, &e, e.key + " names no " + what);
      return;
    }
    const std::string path = k.prefix + e.value;
    if (file_type(path) != 1) report(f, &e, std::string(what) + " " + quoted(path) + " does not exist");
  }

  // The value must end in '/', because the button names are appended directly. Every missing
  // button file is then listed in a single report.
  void button_folder(const DataFile& f, const Line& e) {
    if (e.value.empty() || e.value.back() != '/') {
      report(f, &e, e.key + " " + quoted(e.value) + " does not end in \"/\": the game puts the file names right after it");
      return;
    }
    std::string missing;
    for (const char* b : BUTTON_FILES)
      if (file_type(e.value + b) != 1) missing += (missing.empty() ? "" : ", ") + std::string(b);
    if (!missing.empty()) report(f, &e, e.key + ": " + quoted(e.value) + " lacks " + missing);
  }

  void value(const DataFile& f, const Line& e, const Key& k) {
    switch (k.kind) {
      // Text keys take any value; cross-references are checked by the callers.
      case KeyKind::Text: break;
      case KeyKind::Int:
      case KeyKind::Float: number(f, &e, e.key, e.value, k); break;
      case KeyKind::Image:
      case KeyKind::Sound: media(f, e, k); break;
      case KeyKind::Folder: button_folder(f, e); break;
    }
  }

  // --- a selection of keys

  // Lines that are no key and value, keys read twice, keys nothing reads, and values that do not fit their
  // key. Numbered keys (AIRPLANE_n and the like) are the caller's; here only their spelling is checked.
  void entries(const DataFile& f, const std::vector<const Line*>& lines, std::span<const Key> keys,
               std::initializer_list<const char*> own_series = {}) {
    // Numbered keys come from the table and from the caller (such as "BOMB_TYP_"), which are not
    // in the table.
    std::vector<const char*> series;
    for (const Key& key : keys)
      if (key.series()) series.push_back(key.name);
    series.insert(series.end(), own_series.begin(), own_series.end());
    // Keyed by the lower-case key, so a repeat in any letter case is reported and only its first
    // line is checked.
    std::map<std::string, const Line*> seen;
    for (const Line* e : lines) {
      if (!e->delimited) {
        report(f, e, quoted(e->text) + " has no \":\": it is no key and value, and nothing reads it");
        continue;
      }
      const auto [first, fresh] = seen.emplace(e->lkey, e);
      if (!fresh) {
        report(f, e, e->key + " repeats line " + std::to_string(first->second->number) + ": only the first is read");
        continue;
      }
      // A key is checked against its table entry only when the match is exact, ignoring case;
      // numbered keys are handled below.
      const auto k = std::find_if(keys.begin(), keys.end(),
                                  [e](const Key& key) { return !key.series() && lower_ascii(key.name) == e->lkey; });
      if (k != keys.end()) {
        value(f, *e, *k);
        continue;
      }
      bool numbered = false;
      std::vector<std::string> candidates;
      for (const Key& key : keys)
        if (!key.series()) candidates.push_back(key.name);
      // Every numbered prefix also offers a candidate built from the key's trailing digits, "0"
      // when it has none. "bomb_typx" against "BOMB_TYP_" yields "BOMB_TYP_0".
      for (const char* s : series) {
        if (series_number(e->lkey, s) >= 0) numbered = true;
        const auto digits = e->lkey.find_last_not_of("0123456789");
        const std::string n = digits + 1 < e->lkey.size() ? e->lkey.substr(digits + 1) : "0";
        candidates.push_back(s + std::to_string(n.size() <= 9 ? std::stoi(n) : 0));
      }
      // A correctly spelled numbered key is left to series() or weapons(), which know where the
      // list ends.
      if (numbered) continue;
      report(f, e, "unknown key " + quoted(e->key) + ": nothing reads it" + suggestion(e->key, candidates, true));
    }
  }

  // A numbered list PREFIX0, PREFIX1, ...: read from 0 until the first key that is missing or empty, or until
  // `most`. Returns the entries read, in order; the keys after the end are reported, as nothing reads them.
  std::vector<const Line*> series(const DataFile& f, const std::vector<const Line*>& lines, const std::string& prefix,
                                  int most) {
    // emplace keeps the first line of each number; later repeats are entries()'s to report.
    std::map<int, const Line*> by_number;
    for (const Line* e : lines) {
      const int n = series_number(e->lkey, prefix);
      if (n >= 0) by_number.emplace(n, e);
    }
    std::vector<const Line*> read;
    int end = 0;
    // Example with most 10 and keys 0, 1 and 3: the reading stops at end 2, so key 3 is reported
    // with "PREFIX2 is missing".
    for (; end < most; ++end) {
      const auto it = by_number.find(end);
      if (it == by_number.end() || it->second->value.empty()) break;
      read.push_back(it->second);
    }
    const auto stop = by_number.find(end);
    const std::string why = end >= most                  ? "the game reads no more than " + std::to_string(most)
                            : stop == by_number.end() ? prefix + std::to_string(end) + " is missing"
                                                      : prefix + std::to_string(end) + " is empty";
    // An empty key at `end` is the stop itself and is not reported. When the list stops at `most`,
    // though, the key numbered `most` is reported as well.
    for (const auto& [n, e] : by_number)
      if (n > end || (n == end && end >= most)) report(f, e, e->key + " is never read: " + why + ", and the list ends there");
    return read;
  }

  // Lines holding "[" start a section wherever the "[" stands.
  void headers(const DataFile& f) {
    // A header line holds "[", so its text is never empty and [0] is in range.
    for (const Line& l : f.lines)
      if (l.header && l.text[0] != '[')
        report(f, &l, quoted(l.text) + " holds \"[\" and so starts a new section [" + l.name +
                          "]: a value cannot hold \"[\"");
  }

  // --- config.txt

  bool in_campaign() const {
    // The campaign lists levels as LEVEL_0, LEVEL_1 and so on, each value starting with the level
    // name before its first comma. The search stops at the first empty value. With no campaign
    // file, the level counts as not in the campaign.
    const ParserPtr c = Parser::create("data/campaign.txt", 0, ":", "//");
    if (!c) return false;
    for (int i = 0;; ++i) {
      const std::string v = c->get("LEVEL_" + std::to_string(i), "");
      if (v.empty()) return false;
      if (v.substr(0, v.find(',')) == name_) return true;
    }
  }

  void check_config() {
    if (!config_.exists) return;
    const std::vector<const Line*> all = config_.all_lines();
    // config.txt has no wave sections: every line, headers included, is one selection.
    entries(config_, all, config_keys());
    for (const Key& k : config_keys())
      if (k.series()) series(config_, all, k.name, k.most);
    Section whole_file;
    whole_file.entries = all;

    // Waves are counted from 0, so with 3 sections in levels.txt, START_LEVEL 3 or more is
    // reported.
    const Key& start_key = *key_setting(config_keys(), &campaign.START_LEVEL);
    if (const Line* start = whole_file.find(start_key.name); start && levels_.exists) {
      const int waves = levels_.section_count();
      const int first = text_to_int(start->value);
      if (first >= waves)
        report(config_, start, std::string(start_key.name) + " " + std::to_string(first) +
                                   " is past the last wave (levels.txt has " + std::to_string(waves) +
                                   "): the game is won at once");
    }
    const Key& arcade_key = *key_setting(config_keys(), &catalogue_keys.arcade);
    // The value is compared as exact text, so "00" or "yes" is reported too.
    if (const Line* arcade = whole_file.find(arcade_key.name); arcade && arcade->value != "0" && arcade->value != "1")
      report(config_, arcade, std::string(arcade_key.name) + " " + quoted(arcade->value) +
                                  " keeps the level in Time Attack: only \"0\" leaves it out");
    // Only campaign levels need a thumbnail. Without the key, the default path is checked, and the
    // report goes to the whole file.
    if (in_campaign()) {
      const Key& thumb_key = *key_setting(config_keys(), &catalogue_keys.image);
      const Line* thumb = whole_file.find(thumb_key.name);
      const std::string path = thumb ? thumb->value : thumb_key.text_def;
      if (file_type(path) != 1)
        report(config_, thumb, "thumbnail " + quoted(path) + " does not exist" +
                                   (thumb ? "" : " (no " + std::string(thumb_key.name) + " names one, and that is the default)"));
    }
  }

  // --- levels.txt

  void placement(const Line& e) {
    const std::vector<std::string> fields = split_commas(e.value);
    // split_commas always gives at least one field, so the type is always there. Its lookup is
    // exact and skipped when airplanes.txt is missing.
    const std::string& type = fields[0];
    if (airplanes_.exists && !airplane_types_.count(type))
      report(levels_, &e, "unknown airplane " + quoted(type) + suggestion(type, names_of(airplane_types_)));
    if (fields.size() < 4)
      report(levels_, &e, e.key + " has " + std::to_string(fields.size()) +
                              " of its four fields (type, x, y, heading): the missing ones read 0");
    else if (fields.size() > 4) {
      // There are more than four fields, so the first four commas exist. The rest starts after the
      // fourth: "Jet,1,2,3," leaves "" and passes, while "Jet,1,2,3,x" is reported.
      std::size_t rest = 0;
      for (int i = 0; i < 4; ++i) rest = e.value.find(',', rest) + 1;
      if (!trim_blanks(e.value.substr(rest)).empty()) report(levels_, &e, e.key + ": the text after the heading is ignored");
    }
    const Key* keys[] = {&PLACE_X, &PLACE_Y, &PLACE_HEADING};
    // Fields 1 to 3 pair with x, y and heading; absent fields are only reported above.
    for (std::size_t i = 1; i < 4 && i < fields.size(); ++i)
      number(levels_, &e, e.key + " " + keys[i - 1]->name, trim_blanks(fields[i]), *keys[i - 1]);
  }

  void weather(const Line& e, const std::string& key) {
    const std::vector<std::string> fields = split_commas(e.value);
    if (fields.size() < 6)
      report(levels_, &e, key + " has " + std::to_string(fields.size()) +
                              " of its six numbers (rain, clouds, snow, wind, darkness, psycho): the game misreads the "
                              "missing ones");
    else if (fields.size() > 6)
      report(levels_, &e, key + ": the text after the sixth number is ignored");
    // Only the first six fields are read and range-checked; extra fields are only reported above.
    for (std::size_t i = 0; i < 6 && i < fields.size(); ++i)
      number(levels_, &e, key + " " + WEATHER_FIELDS[i].name, trim_blanks(fields[i]), WEATHER_FIELDS[i]);
  }

  void check_wave(int nr, const Section& s) {
    // Placements are checked only for the list entries the game reads; entries past the list's end
    // are reported by series().
    entries(levels_, s.entries, wave_keys());
    const Key& airplanes = *key_setting(wave_keys(), &wave_section.airplanes);
    const Key& helpers = *key_setting(wave_keys(), &wave_section.helpers);
    const std::vector<const Line*> enemies = series(levels_, s.entries, airplanes.name, airplanes.most);
    for (const Line* e : enemies) placement(*e);
    if (enemies.empty())
      report(levels_, s.header, "wave " + std::to_string(nr) + " has no " + airplanes.name +
                                    "0: it has no enemies and ends at once");
    for (const Line* e : series(levels_, s.entries, helpers.name, helpers.most)) placement(*e);
    const Key& boss_key = *key_setting(wave_keys(), &wave_section.boss);
    // Only values from the number of enemies up to the list limit are reported; a value at or past
    // the limit passes.
    if (const Line* boss = s.find(boss_key.name)) {
      const int k = text_to_int(boss->value);
      if (k >= static_cast<int>(enemies.size()) && k < airplanes.most)
        report(levels_, boss, std::string(boss_key.name) + " " + std::to_string(k) + " names no airplane: the wave has " +
                                  std::to_string(enemies.size()) + ", so the boss bar keeps the last boss");
    }
    const Key& weather_key = *key_setting(wave_keys(), &wave_section.weather);
    // An empty WEATHER value is not parsed.
    if (const Line* w = s.find(weather_key.name); w && !w->value.empty()) weather(*w, weather_key.name);
  }

  void check_waves() {
    if (!levels_.exists) return;
    headers(levels_);
    // Lines before the first header are in no wave.
    for (const Line* e : levels_.sections[0].entries)
      report(levels_, e, quoted(e->key) + " stands before the first wave's [section]: no wave reads it");
    const int waves = levels_.section_count();
    if (waves == 0) report(levels_, 0, "no [section] for a wave: a game of this level is won at once");
    for (int i = 0; i < waves; ++i) {
      const Section& own = levels_.sections[i + 1];
      // Wave i is selected from header position i onward, so a header the index does not accept as
      // its own name is passed over. Then either no section or a later one is taken, and either
      // way that wave's keys go unchecked.
      const int sel = levels_.select(own.header->name, i);
      if (sel < 0) {
        report(levels_, own.header, "wave " + std::to_string(i) + ": the game finds no section for it (a header needs "
                                    "\"[\" and \"]\"), so the wave is empty");
      } else if (sel != i + 1) {
        report(levels_, own.header, "wave " + std::to_string(i) + ": the game reads the section at line " +
                                        std::to_string(levels_.sections[sel].header->number) + " instead (a header "
                                        "needs \"[\" and \"]\")");
      } else {
        check_wave(i, own);
      }
    }
  }

  // --- airplanes.txt and bombs.txt

  void required(const DataFile& f, const Section& s, const char* key, const std::string& consequence) {
    if (!s.find(key)) report(f, s.header, "[" + s.header->name + "] has no " + key + ": " + consequence);
  }

  void check_airplane(const Section& s) {
    const DataFile& f = airplanes_;
    entries(f, s.entries, AIRPLANE_KEYS, {"BOMB_TYP_"});
    required(f, s, "IMAGE", "it is drawn as nothing");
    required(f, s, "SCALE_X", "it reads 0 and is drawn as nothing");
    required(f, s, "SCALE_Y", "it reads 0 and is drawn as nothing");
    required(f, s, "HP", "it reads 0 hit points");
    required(f, s, "SPEED", "it reads 0 and never moves");
    required(f, s, "ROTATION_SPEED", "it reads 0 and never turns");

    const Line* ki = s.find("KI");
    // KI values are matched upper-cased. A missing or unknown KI falls back to the first of
    // ki_controllers() for the parameter, circling and weapon checks below.
    const KIController* c = ki ? find_ki(upper(ki->value)) : nullptr;
    if (!ki) {
      report(f, s.header, "[" + s.header->name + "] has no KI: the game says \"Ki not found\" and flies it as BOMBERSIMPLE");
    } else if (!c) {
      std::vector<std::string> names;
      for (const KIController& k : ki_controllers()) names.push_back(k.name);
      report(f, ki, "unknown KI " + quoted(ki->value) + ": the game flies it as BOMBERSIMPLE" + suggestion(ki->value, names));
    }
    if (!c) c = &ki_controllers().front();
    const KIParam params[] = {c->a, c->b, c->c};
    const char* param_keys[] = {"KI_PARAM_A", "KI_PARAM_B", "KI_PARAM_C"};
    // Only parameters the controller marks Height, Column or Rate are range-checked. A missing one
    // is reported only when 0 lies outside its range: PARAM_RATE starts at 1, so a missing rate is
    // reported, while a missing height (range -500 up) is not.
    for (int i = 0; i < 3; ++i) {
      const Key* range = params[i] == KIParam::Height   ? &PARAM_HEIGHT
                         : params[i] == KIParam::Column ? &PARAM_COLUMN
                         : params[i] == KIParam::Rate   ? &PARAM_RATE
                                                        : nullptr;
      if (!range) continue;
      const Line* p = s.find(param_keys[i]);
      // Non-numeric parameters are left to entries(), which checks each KI_PARAM as a whole
      // number.
      if (p && read_whole(p->value).digits)
        in_range(f, p, std::string(param_keys[i]) + " of " + c->name, text_to_int(p->value), *range);
      else if (!p && (0 < range->lo || 0 > range->hi))
        report(f, s.header, "[" + s.header->name + "] has no " + param_keys[i] + ": " + c->name + " reads 0 (" +
                                range->range_note + ")");
    }
    circling(s, *c);
    weapons(s, *c);
  }

  // A controller that lays its waypoints at the speed rounded down can leave a fractional-speed airplane
  // circling one for ever.
  void circling(const Section& s, const KIController& c) {
    const Line* speed = s.find("SPEED");
    const Line* turn = s.find("ROTATION_SPEED");
    // Only controllers that round their legs are checked, and only when both SPEED and
    // ROTATION_SPEED are given.
    if (!c.rounded_legs || !speed || !turn) return;
    const float v = text_to_float(speed->value);
    const float t = static_cast<float>(text_to_int(turn->value));
    const int leg = trunc_int(v);
    if (!Entity::circles_for_ever(v, t, static_cast<float>(leg))) return;
    // SPEED 2.5 gives leg 2 and suggests "2 or 3"; SPEED 0.5 gives leg 0 and suggests "1".
    const std::string whole = leg < 1 ? "1" : std::to_string(leg) + " or " + std::to_string(leg + 1);
    report(airplanes_, speed,
           "SPEED " + number_text(v) + " with ROTATION_SPEED " + number_text(t) + ": " + c.name +
               " lays its turning points at speed " + std::to_string(leg) +
               ", so this airplane can circle one for ever (its wave never ends); use a whole number such as " + whole);
  }

  void weapons(const Section& s, const KIController& c) {
    const DataFile& f = airplanes_;
    const Line* count_line = s.find("BOMB_TYPS");
    // A missing BOMB_TYPS counts as 0; out-of-range values are clamped to 0 to MAX_WEAPONS.
    const int count = count_line ? std::clamp(text_to_int(count_line->value), 0, MAX_WEAPONS) : 0;
    const Line* carrier_line = s.find("CARRIER");
    const bool carrier = carrier_line && text_to_int(carrier_line->value) != 0;

    std::map<int, const Line*> listed;
    for (const Line* e : s.entries) {
      const int n = series_number(e->lkey, "BOMB_TYP_");
      if (n >= 0) listed.emplace(n, e);
    }
    // Entries at or past the count are never read.
    for (const auto& [n, e] : listed)
      if (n >= count) report(f, e, e->key + " is never read: BOMB_TYPS is " + std::to_string(count));

    // The highest set bit of either mask is the last entry fired: shoots 0b101 gives 3, so entry 2
    // must exist. The report goes to the BOMB_TYPS line, else the KI line, else the header.
    const int fired = std::max(std::bit_width(c.shoots), std::bit_width(c.drops));
    if (fired > count)
      report(f, count_line ? count_line : s.find("KI") ? s.find("KI") : s.header,
             std::string("KI ") + c.name + " fires weapon entry " + std::to_string(fired - 1) + ", but BOMB_TYPS is " +
                 std::to_string(count) + ": those shots never happen");

    for (int k = 0; k < count; ++k) {
      // Entries from 32 on count as neither shot nor dropped.
      const bool shot = k < 32 && ((c.shoots >> k) & 1u), dropped = k < 32 && ((c.drops >> k) & 1u);
      // A shot is an airplane for a carrier, or for entry 0 of a controller that launches first.
      // An entry neither shot nor dropped is an airplane for a carrier and a bomb otherwise. An
      // entry both dropped and launched is looked up as both.
      const bool launched = shot && (carrier || (c.launches_first && k == 0));
      const bool needs_airplane = launched || (!shot && !dropped && carrier);
      const bool needs_bomb = dropped || (shot && !launched) || (!shot && !dropped && !carrier);
      const auto it = listed.find(k);
      // When BOMB_TYP_k is absent, the report goes to the BOMB_TYPS line.
      if (it == listed.end() || it->second->value.empty()) {
        report(f, it == listed.end() ? count_line : it->second,
               "BOMB_TYPS is " + std::to_string(count) + " but BOMB_TYP_" + std::to_string(k) +
                   " names nothing: firing it makes nothing (\"" + (needs_airplane ? "Airplane" : "Bomb") +
                   " not found\")");
        continue;
      }
      const std::string& name = it->second->value;
      // Names are looked up exactly, and only when the file they name types in exists.
      if (needs_airplane && airplanes_.exists && !airplane_types_.count(name))
        report(f, it->second, "unknown airplane " + quoted(name) + " (a carrier launches airplanes)" +
                                  suggestion(name, names_of(airplane_types_)));
      if (needs_bomb && bombs_.exists && !bomb_types_.count(name))
        report(f, it->second, "unknown bomb " + quoted(name) + suggestion(name, names_of(bomb_types_)));
    }
  }

  void check_bomb(const Section& s) {
    const DataFile& f = bombs_;
    entries(f, s.entries, BOMB_KEYS);
    required(f, s, "IMAGE", "it is drawn as nothing");
    required(f, s, "SCALE_X", "it reads 0 and is drawn as nothing");
    required(f, s, "SCALE_Y", "it reads 0 and is drawn as nothing");
    // The towers give their rockets a speed of their own.
    if (s.header->name != "BOMB_PLAYER") required(f, s, "SPEED", "it reads 0 and hangs in the air");

    const Line* count_line = s.find("EXPLOSION_BOMBCOUNT");
    // A count of zero or below releases no cluster, so there is nothing further to check.
    if (!count_line || text_to_int(count_line->value) <= 0) return;
    const Line* cluster = s.find("EXPLOSION_BOMB");
    if (!cluster || cluster->value.empty()) {
      report(f, count_line, "EXPLOSION_BOMBCOUNT without EXPLOSION_BOMB: every cluster bomb is \"Bomb not found\"");
      return;
    }
    if (!bomb_types_.count(cluster->value)) {
      report(f, cluster, "unknown bomb " + quoted(cluster->value) + suggestion(cluster->value, names_of(bomb_types_)));
      return;
    }
    // Cluster bombs that release, in turn, the bomb they came from multiply without end.
    std::vector<std::string> chain = {s.header->name};
    std::string next = cluster->value;
    // Each step follows the next bomb's EXPLOSION_BOMB while its count is above 0. Only a loop
    // back to this section's own bomb is reported. A loop that does not pass through it ends
    // quietly, and is reported when one of its own bombs is checked. Every step adds a new name,
    // so the walk ends.
    for (;;) {
      if (next == chain.front()) {
        std::string path;
        for (const auto& n : chain) path += n + " -> ";
        report(f, cluster, "cluster bombs release each other without end: " + path + next);
        return;
      }
      if (std::find(chain.begin(), chain.end(), next) != chain.end()) return;
      const auto t = bomb_types_.find(next);
      // The walk stops at an unknown name, or at one whose section the game does not select.
      if (t == bomb_types_.end() || !t->second) return;
      const Line* c = t->second->find("EXPLOSION_BOMBCOUNT");
      const Line* b = t->second->find("EXPLOSION_BOMB");
      if (!c || text_to_int(c->value) <= 0 || !b) return;
      chain.push_back(next);
      next = b->value;
    }
  }

  void check_types(const DataFile& f, bool airplanes) {
    if (!f.exists) return;
    const std::string kind = airplanes ? "airplane" : "bomb";
    headers(f);
    for (const Line* e : f.sections[0].entries)
      report(f, e, quoted(e->key) + " stands before the first [" + kind + "] section: no type reads it");
    if (f.section_count() == 0) report(f, 0, "no [" + kind + "] sections");
    for (int h = 1; h < static_cast<int>(f.sections.size()); ++h) {
      const Section& s = f.sections[h];
      // Each section is selected by its own name from position 0, so only the first of the names
      // that select alike is checked. Later sections are reported as never read.
      const int sel = f.select(s.header->name, 0);
      if (sel < 0) {
        report(f, s.header, "the game finds no keys for the " + kind + " " + quoted(s.header->name) +
                                " (a header needs \"[\" and \"]\")");
      } else if (sel != h) {
        const Line* first = f.sections[sel].header;
        report(f, s.header, "[" + s.header->name + "] is never read: the game gives it the keys of [" + first->name +
                                "] at line " + std::to_string(first->number) + " (names are matched ignoring case)");
      } else if (airplanes) {
        check_airplane(s);
      } else {
        check_bomb(s);
      }
    }
    // The name is matched exactly, as the game finds types.
    if (!airplanes && !bomb_types_.count("BOMB_PLAYER"))
      report(f, 0, "no [BOMB_PLAYER] section: the towers fire that bomb");
  }
};

}  // namespace

// A fresh Checker per call, so nothing carries over between levels. The result is "path:line:
// text" lines ordered by file (config, levels, airplanes, bombs) and then by line.
std::vector<std::string> check_level(const std::string& name) { return Checker(name).run(); }
