// What every fuzz target shares: a private working folder and writing the input to a file there.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzz {

// Makes a fresh temporary folder the working directory for the rest of the process, so the game's
// relative paths (data/, gfx/, sfx/) land there and never in a checkout or run tree.
// Savers sync their files to disk, so runs are many times faster with TMPDIR on a memory file system.
inline void enter_temp_dir() {
  static std::string folder = (std::filesystem::temp_directory_path() / "pellaron-fuzz-XXXXXX").string();
  if (!mkdtemp(folder.data()) || chdir(folder.c_str()) != 0) {
    std::perror("pellaron fuzz: temporary folder");
    std::abort();
  }
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  });
}

inline void write_bytes(const std::string& path, const uint8_t* data, size_t size) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline void write_text(const std::string& path, const std::string& text) {
  write_bytes(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The generated pictures and sounds of a run tree, linked in beside the game's data as it expects them.
inline void link_media(const std::string& run_tree) {
  std::error_code ec;
  std::filesystem::create_directory_symlink(std::filesystem::path(run_tree) / "gfx", "gfx", ec);
  std::filesystem::create_directory_symlink(std::filesystem::path(run_tree) / "sfx", "sfx", ec);
}

}  // namespace fuzz
