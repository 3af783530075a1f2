// Where the media generator's files go: writes that skip files already holding the same bytes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "mediagen.h"

namespace mediagen {

namespace {

namespace fs = std::filesystem;

// Whether the file is there with exactly these bytes; anything unreadable in its place is rewritten.
bool holds(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) != bytes.size() || ec) return false;
  std::ifstream in(path, std::ios::binary);
  std::vector<char> old(bytes.size());
  return in.read(old.data(), static_cast<std::streamsize>(old.size())) &&
         (bytes.empty() || std::memcmp(old.data(), bytes.data(), bytes.size()) == 0);
}

// Empty when the bytes are in place, else why not. The bytes go to a file beside the target that is
// then renamed over it, so an interrupted run never leaves a half-written picture for the game.
std::string store(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return ec.message();
  const fs::path tmp = path.string() + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return std::strerror(errno);
  const bool wrote = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool closed = std::fclose(f) == 0;
  if (!wrote || !closed) {
    const std::string why = std::strerror(errno);
    fs::remove(tmp, ec);
    return why;
  }
  fs::rename(tmp, path, ec);
  if (ec) {
    const std::string why = ec.message();
    fs::remove(tmp, ec);
    return why;
  }
  return {};
}

}  // namespace

bool Output::write(const std::string& rel, const std::vector<uint8_t>& bytes) {
  const fs::path path = fs::path(root_) / rel;
  const auto ext = path.extension().string();
  if (ext == ".png" || ext == ".jpg") images_.push_back({rel, bytes});
  if (holds(path, bytes)) {
    ++unchanged_;
    files_.push_back(path.string());
    return true;
  }
  const std::string problem = store(path, bytes);
  if (!problem.empty()) {
    std::fprintf(stderr, "mediagen: could not write %s: %s\n", path.c_str(), problem.c_str());
    failures_.push_back(path.string());
    return false;
  }
  ++written_;
  files_.push_back(path.string());
  return true;
}

}  // namespace mediagen
