// Files: byte streams over files with line reading, atomic saves, directories and whole-file banks.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "internal.h"

namespace {

constexpr std::size_t WRITE_BUFFER = 64 * 1024;

bool write_all_fd(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Makes a rename durable: the directory entry reaches the disk too.
void sync_parent_dir(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

// A save writes "<name>.tmp" + six letters or digits (mkostemp's) and renames it over <name>. A save that
// was killed leaves that file behind; the next save of the same name removes it, unless a save still running
// holds its lock (a second copy of the game saving the same file).
const char* const TEMP_MARK = ".tmp";
constexpr std::size_t TEMP_RANDOM = 6;

void remove_stale_temps(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string prefix = path.substr(folder.size()) + TEMP_MARK;
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() != prefix.size() + TEMP_RANDOM || name.compare(0, prefix.size(), prefix) != 0) continue;
    if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
      continue;
    const std::string temp = folder + name;
    const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(temp.c_str());
    ::close(fd);
  }
  ::closedir(d);
}

}  // namespace

class Stream {
 public:
  enum Kind { FileRead, FileWrite };

  Stream(Kind kind, int fd) : kind_(kind), fd_(fd) {}
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // An abandoned save never replaces its target: the temporary file goes away.
  ~Stream() {
    if (fd_ >= 0) ::close(fd_);
    if (kind_ == FileWrite && !committed_ && !temp_path_.empty()) ::unlink(temp_path_.c_str());
  }

  void set_paths(std::string target, std::string temp) {
    target_path_ = std::move(target);
    temp_path_ = std::move(temp);
  }

  // Next byte, or -1 at the end.
  int get() {
    if (pos_ == len_ && !fill()) return -1;
    return static_cast<unsigned char>(buf_[pos_++]);
  }

  bool eof() {
    if (pos_ < len_) return false;
    if (fd_ < 0 || ended_ || kind_ == FileWrite) return true;
    return !fill();
  }

  bool put(const char* p, std::size_t n) {
    if (fd_ < 0 || failed_) return false;
    if (kind_ == FileRead) return false;
    out_.append(p, n);
    if (out_.size() >= WRITE_BUFFER) flush_out();
    return !failed_;
  }

  bool close() {
    if (fd_ < 0) return false;
    bool ok = true, renamed = false;
    if (kind_ == FileWrite) {
      flush_out();
      ok = !failed_ && ::fsync(fd_) == 0;
      // Renamed while still open, so the lock keeps other saves' cleanup away until the file has its name.
      if (ok && ::rename(temp_path_.c_str(), target_path_.c_str()) == 0) {
        committed_ = renamed = true;
      } else {
        ok = false;
        ::unlink(temp_path_.c_str());
        committed_ = true;  // nothing left to clean up
      }
    }
    ok = (::close(fd_) == 0) && ok;
    fd_ = -1;
    if (renamed) sync_parent_dir(target_path_);
    return ok;
  }

 private:
  bool fill() {
    if (fd_ < 0 || ended_ || kind_ == FileWrite) return false;
    pos_ = len_ = 0;
    for (;;) {
      const ssize_t n = ::read(fd_, buf_, sizeof buf_);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ended_ = true;
        return false;
      }
      len_ = static_cast<std::size_t>(n);
      return true;
    }
  }

  void flush_out() {
    if (!out_.empty() && !failed_ && !write_all_fd(fd_, out_.data(), out_.size())) failed_ = true;
    out_.clear();
  }

  Kind kind_;
  int fd_;
  char buf_[8192];
  std::size_t pos_ = 0, len_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  bool committed_ = false;
  std::string out_;
  std::string target_path_, temp_path_;
};

StreamPtr open_read(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_shared<Stream>(Stream::FileRead, fd);
}

StreamPtr open_write(const std::string& path) {
  if (path.empty() || file_type(path) == 2) return nullptr;
  remove_stale_temps(path);
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string temp = path + TEMP_MARK + std::string(TEMP_RANDOM, 'X');
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    // Held until the save ends. Another save's cleanup may have taken the file in the moment before the
    // lock; then it has no name any more and a new one is made.
    ::flock(fd, LOCK_EX);
    struct stat own {};
    if (::fstat(fd, &own) == 0 && own.st_nlink == 0) {
      ::close(fd);
      continue;
    }
    // mkostemp makes a private file; a save should keep the permissions a file normally gets.
    struct stat st {};
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    ::fchmod(fd, mode);
    auto s = std::make_shared<Stream>(Stream::FileWrite, fd);
    s->set_paths(path, temp);
    return s;
  }
  return nullptr;
}

std::string read_line(const StreamPtr& s) {
  std::string line;
  if (!s) return line;
  for (;;) {
    const int c = s->get();
    if (c < 0 || c == '\n' || c == 0) break;
    if (c != '\r') line.push_back(static_cast<char>(c));
  }
  return line;
}

bool write_bytes(const StreamPtr& s, const std::string& bytes) { return s && s->put(bytes.data(), bytes.size()); }

bool write_line(const StreamPtr& s, const std::string& text) { return write_bytes(s, text + "\r\n"); }

bool at_eof(const StreamPtr& s) { return !s || s->eof(); }

int read_byte(const StreamPtr& s) { return s ? s->get() : -1; }

bool close_stream(const StreamPtr& s) { return s && s->close(); }

int file_type(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return 0;
  return S_ISDIR(st.st_mode) ? 2 : 1;
}

bool make_dir(const std::string& path) { return !path.empty() && ::mkdir(path.c_str(), 0755) == 0; }

bool delete_file(const std::string& path) {
  return file_type(path) == 1 && ::unlink(path.c_str()) == 0;
}

struct DirData {
  DIR* dir = nullptr;
  ~DirData() {
    if (dir) ::closedir(dir);
  }
};

Dir read_dir(const std::string& path) {
  DIR* d = ::opendir(path.c_str());
  if (!d) return nullptr;
  auto out = std::make_shared<DirData>();
  out->dir = d;
  return out;
}

std::string next_file(const Dir& d) {
  if (!d || !d->dir) return "";
  errno = 0;
  const dirent* e = ::readdir(d->dir);
  return e ? std::string(e->d_name) : std::string();
}

void close_dir(const Dir& d) {
  if (d && d->dir) {
    ::closedir(d->dir);
    d->dir = nullptr;
  }
}

struct BankData {
  std::string bytes;
};

Bank load_bank(const std::string& path) {
  if (file_type(path) != 1) return nullptr;
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  auto b = std::make_shared<BankData>();
  b->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return nullptr;
  return b;
}

int bank_size(const Bank& b) { return b ? static_cast<int>(b->bytes.size()) : 0; }

int peek_byte(const Bank& b, int i) {
  if (!b || i < 0 || static_cast<std::size_t>(i) >= b->bytes.size()) return 0;
  return static_cast<unsigned char>(b->bytes[static_cast<std::size_t>(i)]);
}
