// Key/value text files: comment stripping, sections, look-ups with defaults and write-back.
#include "files/parser.h"

#include "files/numtext.h"
#include "platform.h"

// Used directly by create when safe is 1 and the player chooses to continue, and by from_text as
// its starting point; every list in it stays empty and size stays 0, so each get returns its
// default.
ParserPtr Parser::empty(const std::string& delimiter) {
  auto p = std::make_shared<Parser>();
  p->delimiter = delimiter;
  return p;
}

// `missing` is set before the ok check, so create can tell a file that is not there (no message)
// from one that could not be read (message printed).
ParserPtr Parser::parse(const std::string& filename, const std::string& delimiter, const std::string& commentar,
                        std::string& error, bool& missing) {
  // The bytes come through the platform; what they mean is the shared format's reader.
  FileBytes read = read_file_bytes(filename, FileKind::Text);
  missing = read.missing;
  if (!read.ok) {
    error = read.error;
    return nullptr;
  }
  ParserPtr p = from_text(read.bytes, delimiter, commentar);
  // The limit is checked on the parsed index, so an oversized file is fully read before it is
  // refused and no parser is returned.
  if (p->index_.section_count() > MAX_SECTIONS) {
    error = filename + ": " + std::to_string(p->index_.section_count()) + " sections, more than the " +
            std::to_string(MAX_SECTIONS) + " a file may have";
    return nullptr;
  }
  return p;
}

// The lines are stripped once and then kept; the index and the section names both come from them.
ParserPtr Parser::from_text(const std::string& bytes, const std::string& delimiter, const std::string& commentar) {
  auto p = empty(delimiter);
  p->whole_content = keyvalue::lines(bytes, commentar);
  p->index_ = keyvalue::SectionIndex(p->whole_content);
  for (const auto& line : p->whole_content)
    if (keyvalue::is_header(line)) p->areas.push_back(keyvalue::section_name(line));
  // Selecting "ALL" straight away lets get, getint and getfloat work on the whole file before any
  // section is chosen.
  p->set_content("ALL", 0);
  return p;
}

ParserPtr Parser::read(const std::string& filename, std::string& error) {
  bool missing = false;
  error.clear();
  return parse(filename, ":", "//", error, missing);
}

ParserPtr Parser::create(const std::string& filename, int safe, const std::string& delimiter,
                         const std::string& commentar) {
  std::string error;
  bool missing = false;
  ParserPtr p = parse(filename, delimiter, commentar, error, missing);
  if (p) return p;
  // When safe is 1, the player is asked after any failure, not only after a missing file.
  if (!missing) print_error("pellaron: " + error);
  if (safe == 1) {
    if (!confirm("File For Parsing '" + filename + "' does not exist. Continue?")) end_program();
    return empty(delimiter);
  }
  return nullptr;
}

void Parser::set_content(const std::string& tag, int min_number) {
  // The index belongs to the lines it was made of.
  if (index_.line_count() != whole_content.size()) index_ = keyvalue::SectionIndex(whole_content);
  const auto lines = keyvalue::select(whole_content, index_, tag, min_number);
  content.clear();
  content.reserve(lines.size());
  // Keys are stored in lower case, so find matches them regardless of case; values keep their
  // case.
  for (const auto line : lines) {
    keyvalue::Entry e = keyvalue::split_entry(line, delimiter);
    content.push_back({lower_ascii(std::move(e.key)), std::move(e.value)});
  }
  size = static_cast<int>(content.size());
}

const std::array<std::string, 2>* Parser::find(const std::string& name) const {
  // The name is trimmed and lower-cased the same way the keys were, so " Volume " finds the key
  // "volume"; the first matching row in the current selection wins.
  const std::string key = lower_ascii(trim_blanks(name));
  for (const auto& row : content)
    if (row[0] == key) return &row;
  return nullptr;
}

std::string Parser::get(const std::string& name, const std::string& standard) const {
  const auto* row = find(name);
  return row ? (*row)[1] : standard;
}

int Parser::getint(const std::string& name, int standard) const {
  const auto* row = find(name);
  // A key that is present but holds non-numeric text gives whatever text_to_int makes of it, not
  // `standard`.
  return row ? text_to_int((*row)[1]) : standard;
}

float Parser::getfloat(const std::string& name, float standard) const {
  const auto* row = find(name);
  return row ? text_to_float((*row)[1]) : standard;
}

void Parser::printList() const {
  for (const auto& row : content) print_line(row[0] + ":" + row[1]);
}

void Parser::changeEntry(const std::string& name, const std::string& new_value) {
  // find is const, but the row it returns belongs to this parser's own content, so its value can
  // be changed.
  auto* row = const_cast<std::array<std::string, 2>*>(find(name));
  if (row) {
    (*row)[1] = new_value;
    return;
  }
  addEntry(name, new_value);
}

// Keys a file does not hold are never added, so saving writes back exactly the keys that were read.
void Parser::addEntry(const std::string&, const std::string&) {}

bool Parser::saveList(const std::string& file, std::string* why) const {
  std::string bytes;
  // Only the current selection is written: section headers and lines outside the chosen section
  // are not. The separator is always ":", whatever `delimiter` is.
  for (const auto& row : content) bytes += row[0] + ":" + row[1] + "\r\n";
  return save_file(file, bytes, why);
}
