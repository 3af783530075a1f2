// Where the media generator's files go: writes that skip files already holding the same bytes.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "mediagen.h"

namespace mediagen {

bool Output::write(const std::string& rel, const std::vector<uint8_t>& bytes) {
  namespace fs = std::filesystem;
  const fs::path path = fs::path(root_) / rel;
  const auto ext = path.extension().string();
  if (ext == ".png" || ext == ".jpg") images_.push_back({rel, bytes});
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::vector<uint8_t> old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (old == bytes) {
        ++unchanged_;
        return true;
      }
    }
  }
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  const fs::path tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  fs::rename(tmp, path, ec);
  if (ec) return false;
  ++written_;
  return true;
}

}  // namespace mediagen
