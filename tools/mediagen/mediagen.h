// Shared plumbing of the media generator: where files go and how they are written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mediagen {

// Destination of the generated media: a run tree with gfx/ and sfx/.
class Output {
 public:
  explicit Output(std::string root) : root_(std::move(root)) {}
  // Writes root/rel (creating folders) unless the file already holds exactly these bytes. On a write
  // error it names the file on stderr, adds it to failures() and returns false; the run goes on, so
  // one run reports every file it could not write.
  bool write(const std::string& rel, const std::vector<uint8_t>& bytes);
  const std::string& root() const { return root_; }
  int written() const { return written_; }
  int unchanged() const { return unchanged_; }
  // Every file in place after this run (written or already right) and every file that failed, as root/rel.
  const std::vector<std::string>& files() const { return files_; }
  const std::vector<std::string>& failures() const { return failures_; }
  // Every image written, for the contact sheet (relative path and PNG/JPEG bytes).
  struct Entry {
    std::string rel;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Entry>& images() const { return images_; }

 private:
  std::string root_;
  int written_ = 0;
  int unchanged_ = 0;
  std::vector<std::string> files_;
  std::vector<std::string> failures_;
  std::vector<Entry> images_;
};

// Implemented by the picture and the sound halves of the generator.
void generate_images(Output& out);
void generate_sounds(Output& out);
// Draws every image of `out` with its file name into one overview PNG.
bool write_contact_sheet(const Output& out, const std::string& path);

}  // namespace mediagen
