// Files: byte streams over files with line reading, atomic saves, directories and whole-file banks.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <vector>

#include "headless.h"
#include "internal.h"

namespace {

constexpr std::size_t WRITE_BUFFER = 64 * 1024;

// The failure the test hook asks for at the next save steps; remaining 0: none.
struct SaveFault {
  SaveStep step = SaveStep::Open;
  int error = 0;
  int remaining = 0;
};
SaveFault g_fault;

// The error number the test hook makes this step fail with, or 0: the step runs for real.
int injected(SaveStep step) {
  if (g_fault.remaining <= 0 || g_fault.step != step) return 0;
  --g_fault.remaining;
  return g_fault.error;
}

// Every failed save reaches the log, whatever its caller then tells the player.
std::string save_failure(const std::string& path, int error) {
  std::string why = path + ": " + std::strerror(error);
  std::fprintf(stderr, "pellaron: could not save %s\n", why.c_str());
  return why;
}

bool write_all_fd(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A file that takes nothing more is full, though the kernel did not say so.
    if (w == 0) {
      errno = ENOSPC;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Makes a rename durable: the directory entry reaches the disk too. The new file is already in place
// when this fails, so the save still counts; the log says the rename may not outlast a crash.
void sync_parent_dir(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0 || ::fsync(dfd) != 0)
    std::fprintf(stderr, "pellaron: saved %s, but its folder could not be synced: %s\n", path.c_str(),
                 std::strerror(errno));
  if (dfd >= 0) ::close(dfd);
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

std::string g_shipped;  // the shipped folder reads fall back to; "" for none

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool falls_back(const std::string& path) { return !g_shipped.empty() && !path.empty() && path[0] != '/'; }

std::string parent_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// Makes in the working directory the folders leading to `path` that only the shipped folder has.
void make_own_parents(const std::string& path) {
  if (!falls_back(path)) return;
  const std::string parent = parent_of(path);
  if (parent.empty() || exists(parent) || !exists(g_shipped + "/" + parent)) return;
  make_own_parents(parent);
  ::mkdir(parent.c_str(), 0755);
}

// Makes `dir` and every missing folder above it, with the given mode for the ones it makes.
bool make_dirs(const std::string& dir, mode_t mode) {
  if (dir.empty() || exists(dir)) return file_type(dir) == 2;
  const std::string parent = parent_of(dir);
  if (!parent.empty() && !make_dirs(parent, mode)) return false;
  return ::mkdir(dir.c_str(), mode) == 0 || errno == EEXIST;
}

std::string home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "";
}

}  // namespace

void set_shipped_dir(const std::string& dir) {
  g_shipped = dir;
  while (g_shipped.size() > 1 && g_shipped.back() == '/') g_shipped.pop_back();
}

std::string shipped_dir() { return g_shipped; }

std::string found_path(const std::string& path) {
  if (!falls_back(path) || exists(path)) return path;
  const std::string shipped = g_shipped + "/" + path;
  return exists(shipped) ? shipped : path;
}

class Stream {
 public:
  enum Kind { FileRead, FileWrite };

  Stream(Kind kind, int fd) : kind_(kind), fd_(fd) {}
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // An abandoned save never replaces its target: the temporary file goes away.
  ~Stream() {
    if (fd_ >= 0) ::close(fd_);
    if (kind_ == FileWrite && !settled_ && !temp_path_.empty()) ::unlink(temp_path_.c_str());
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
    if (fd_ < 0 || error_ != 0) return false;
    if (kind_ == FileRead) return false;
    out_.append(p, n);
    if (out_.size() >= WRITE_BUFFER) flush_out();
    return error_ == 0;
  }

  // A save is committed only when every write, the flush to the disk, the close and the rename worked;
  // otherwise the old file stays as it was and the temporary file goes. `why` gets the first failure.
  bool close(std::string* why) {
    if (fd_ < 0) {
      if (why) *why = target_path_ + ": already closed";
      return false;
    }
    if (kind_ == FileRead) {
      const bool ok = ::close(fd_) == 0;
      fd_ = -1;
      return ok;
    }
    flush_out();
    if (error_ == 0) fail_unless(SaveStep::Sync, ::fsync(fd_) == 0);
    // The lock must outlast the descriptor that wrote the file, which is closed (and checked: a network
    // file system reports a failed write only there) before the rename. A duplicate shares the lock.
    int lock_fd = -1;
    if (error_ == 0) {
      lock_fd = ::dup(fd_);
      if (lock_fd < 0) error_ = errno;
    }
    const bool closed = ::close(fd_) == 0;
    const int close_errno = errno;
    fd_ = -1;
    if (error_ == 0) {
      errno = close_errno;
      fail_unless(SaveStep::Close, closed);
    }
    if (error_ == 0) {
      // A hooked rename must not happen at all: the old file would already be gone.
      if (const int hooked = injected(SaveStep::Rename)) error_ = hooked;
      else if (::rename(temp_path_.c_str(), target_path_.c_str()) != 0) error_ = errno;
    }
    const bool renamed = error_ == 0;
    if (!renamed) ::unlink(temp_path_.c_str());
    settled_ = true;
    if (lock_fd >= 0) ::close(lock_fd);
    if (renamed) sync_parent_dir(target_path_);
    if (renamed) return true;
    const std::string reason = save_failure(target_path_, error_);
    if (why) *why = reason;
    return false;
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
    if (!out_.empty() && error_ == 0) fail_unless(SaveStep::Write, write_all_fd(fd_, out_.data(), out_.size()));
    out_.clear();
  }

  // Keeps the first failure: the test hook's for `step`, else errno when the step did not succeed. The
  // step has run either way (a hooked close still closes), so only steps that change nothing lasting use it.
  void fail_unless(SaveStep step, bool succeeded) {
    const int saved_errno = errno;
    if (const int hooked = injected(step)) error_ = hooked;
    else if (!succeeded) error_ = saved_errno != 0 ? saved_errno : EIO;
  }

  Kind kind_;
  int fd_;
  char buf_[8192];
  std::size_t pos_ = 0, len_ = 0;
  bool ended_ = false;
  int error_ = 0;         // the first failure of a save, an errno value
  bool settled_ = false;  // the temporary file is renamed or removed
  std::string out_;
  std::string target_path_, temp_path_;
};

namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

// The most bytes the game reads of each kind of file. Text: the shipped key/value files are a few kilobytes, a
// highscore table of 20,000 records about 3 MB. Pictures: a 4096 x 4096 PNG is rarely above 40 MB. Sounds: minutes
// of Vorbis. Recordings: hours of play are a few megabytes.
struct KindBound {
  FileKind kind;
  const char* what;
  std::size_t most;
};
constexpr KindBound FILE_BOUNDS[] = {
    {FileKind::Text, "text data file", 16 * MiB},
    {FileKind::Picture, "picture", 64 * MiB},
    {FileKind::Sound, "sound", 256 * MiB},
    {FileKind::Recording, "recording", 64 * MiB},
    {FileKind::Any, "file", 256 * MiB},
};

const KindBound& bound_of(FileKind kind) {
  for (const KindBound& b : FILE_BOUNDS)
    if (b.kind == kind) return b;
  return FILE_BOUNDS[std::size(FILE_BOUNDS) - 1];
}

std::string size_text(std::size_t bytes) {
  return bytes % MiB == 0 ? std::to_string(bytes / MiB) + " MB" : std::to_string(bytes) + " bytes";
}

const char* not_regular(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "no regular file";
}

// Opens `path` (as found_path resolves it) for reading if it is a regular file. Never waits: a pipe without a
// writer would block a plain open. On failure returns -1 with `error` naming `path`, and `missing` set when
// there is no such file.
int open_regular(const std::string& path, struct stat& st, std::string& reason, bool& missing) {
  missing = false;
  const int fd = ::open(found_path(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    missing = errno == ENOENT || errno == ENOTDIR;
    reason = missing ? std::string("no such file") : std::strerror(errno);
    return -1;
  }
  if (::fstat(fd, &st) != 0) {
    reason = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    reason = std::string(not_regular(st.st_mode)) + ", not a regular file";
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::size_t file_size_bound(FileKind kind) { return bound_of(kind).most; }

FileBytes read_file_bytes(const std::string& path, FileKind kind) {
  FileBytes out;
  const KindBound& bound = bound_of(kind);
  struct stat st {};
  const auto fail = [&](std::string reason) {
    out.reason = std::move(reason);
    out.error = path + ": " + out.reason;
  };
  std::string reason;
  const int fd = open_regular(path, st, reason, out.missing);
  if (fd < 0) {
    fail(reason);
    return out;
  }
  const auto too_large = [&] { fail("larger than the " + size_text(bound.most) + " a " + bound.what + " may have"); };
  if (static_cast<std::size_t>(st.st_size) > bound.most) {
    too_large();
    ::close(fd);
    return out;
  }
  out.bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    // A file that grows while it is read stops at the bound all the same.
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      fail(std::strerror(errno));
      break;
    }
    if (n == 0) {
      out.ok = true;
      break;
    }
    if (out.bytes.size() + static_cast<std::size_t>(n) > bound.most) {
      too_large();
      break;
    }
    out.bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!out.ok) out.bytes.clear();
  return out;
}

StreamPtr open_read(const std::string& path) {
  struct stat st {};
  std::string error;
  bool missing = false;
  const int fd = open_regular(path, st, error, missing);
  if (fd < 0) return nullptr;
  return std::make_shared<Stream>(Stream::FileRead, fd);
}

StreamPtr open_write(const std::string& path, std::string* why) {
  const auto refuse = [&](int error) -> StreamPtr {
    const std::string reason = save_failure(path, error);
    if (why) *why = reason;
    return nullptr;
  };
  if (path.empty()) return refuse(ENOENT);
  if (file_type(path) == 2) return refuse(EISDIR);
  make_own_parents(path);
  remove_stale_temps(path);
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string temp = path + TEMP_MARK + std::string(TEMP_RANDOM, 'X');
    if (const int hooked = injected(SaveStep::Open)) return refuse(hooked);
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return refuse(errno);
    // Held until the save ends. Another save's cleanup may have taken the file in the moment before the
    // lock; then it has no name any more and a new one is made. Where locks are not supported the save
    // goes on without one: only the cleanup of a second running copy of the game could then race it.
    if (::flock(fd, LOCK_EX) != 0 && errno != ENOLCK && errno != EINTR) {
      const int error = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return refuse(error);
    }
    struct stat own {};
    if (::fstat(fd, &own) == 0 && own.st_nlink == 0) {
      ::close(fd);
      continue;
    }
    // mkostemp makes a private file; a save should keep the permissions a file normally gets.
    struct stat st {};
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    if (::fchmod(fd, mode) != 0) {
      const int error = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return refuse(error);
    }
    auto s = std::make_shared<Stream>(Stream::FileWrite, fd);
    s->set_paths(path, temp);
    return s;
  }
  return refuse(EAGAIN);
}

bool save_file(const std::string& path, const std::string& bytes, std::string* why) {
  const StreamPtr out = open_write(path, why);
  if (!out) return false;
  // A write that fails is reported by the close, which then keeps the old file.
  write_bytes(out, bytes);
  return close_stream(out, why);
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

bool close_stream(const StreamPtr& s, std::string* why) {
  if (s) return s->close(why);
  if (why) *why = "no file";
  return false;
}

void headless_fail_saves(SaveStep step, int error, int count) { g_fault = {step, error, count}; }

void platform_detail::files_reset() { g_fault = {}; }

struct BankData {
  std::string bytes;
};

int file_type(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(found_path(path).c_str(), &st) != 0) return 0;
  return S_ISDIR(st.st_mode) ? 2 : 1;
}

bool make_dir(const std::string& path) {
  if (path.empty() || (falls_back(path) && exists(g_shipped + "/" + path))) return false;
  make_own_parents(path);
  return ::mkdir(path.c_str(), 0755) == 0;
}

// Only the working directory's own files: a shipped file is never deleted.
bool delete_file(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0;
}

// The names are read when the folder is opened: the working directory's, then the shipped folder's it lacks.
struct DirData {
  std::vector<std::string> names;
  std::size_t next = 0;
};

namespace {

bool list_names(const std::string& path, std::vector<std::string>& names, std::set<std::string>& seen) {
  DIR* d = ::opendir(path.c_str());
  if (!d) return false;
  while (const dirent* e = ::readdir(d))
    if (seen.insert(e->d_name).second) names.emplace_back(e->d_name);
  ::closedir(d);
  return true;
}

}  // namespace

Dir read_dir(const std::string& path) {
  auto out = std::make_shared<DirData>();
  std::set<std::string> seen;
  bool any = list_names(path, out->names, seen);
  if (falls_back(path)) any = list_names(g_shipped + "/" + path, out->names, seen) || any;
  if (!any) return nullptr;
  return out;
}

std::string next_file(const Dir& d) {
  if (!d || d->next >= d->names.size()) return "";
  return d->names[d->next++];
}

void close_dir(const Dir& d) {
  if (d) {
    d->names.clear();
    d->next = 0;
  }
}

bool copy_missing_from_shipped(const std::vector<std::string>& paths) {
  bool ok = true;
  for (const auto& path : paths) {
    if (!falls_back(path) || exists(path)) continue;
    const std::string shipped = g_shipped + "/" + path;
    struct stat st {};
    if (::stat(shipped.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const Bank bytes = load_bank(shipped);
    const StreamPtr out = bytes ? open_write(path) : nullptr;
    ok = out && write_bytes(out, bytes->bytes) && close_stream(out) && ok;
  }
  return ok;
}

FileLayout find_file_layout(const std::string& name, const std::string& marker,
                            const std::vector<std::string>& share_dirs) {
  FileLayout l;
  const std::string exe = own_executable_path();
  const auto slash = exe.find_last_of('/');
  if (slash != std::string::npos) l.program_dir = slash == 0 ? "/" : exe.substr(0, slash);
  l.shipped_dir = l.user_dir = l.program_dir;
  if (l.program_dir.empty() || exists(l.program_dir + "/" + marker)) return l;
  for (const auto& share : share_dirs) {
    const std::string dir = share.empty() || share[0] == '/' ? share : l.program_dir + "/" + share;
    char* real = ::realpath(dir.c_str(), nullptr);
    if (!real) continue;
    const std::string shipped = real;
    std::free(real);
    if (file_type(shipped + "/" + marker) != 2) continue;
    l.installed = true;
    l.shipped_dir = shipped;
    // Only an absolute XDG_DATA_HOME counts: a relative one is to be ignored.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const std::string base = xdg && xdg[0] == '/' ? std::string(xdg) : home_dir() + "/.local/share";
    l.user_dir = base + "/" + name;
    return l;
  }
  return l;
}

bool enter_file_layout(const FileLayout& layout, const std::string& marker, std::string& error) {
  if (!layout.installed) {
    set_shipped_dir("");
    if (!layout.program_dir.empty() && ::chdir(layout.program_dir.c_str()) != 0) {
      error = "cannot enter " + layout.program_dir + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }
  // The base folders private to the user as the XDG rules ask; the game's own folder as any other.
  const std::string base = parent_of(layout.user_dir);
  if (!make_dirs(base, 0700) || !make_dirs(layout.user_dir, 0755) || !make_dirs(layout.user_dir + "/" + marker, 0755)) {
    error = "cannot make " + layout.user_dir + "/" + marker + ": " + std::strerror(errno);
    return false;
  }
  if (::chdir(layout.user_dir.c_str()) != 0) {
    error = "cannot enter " + layout.user_dir + ": " + std::strerror(errno);
    return false;
  }
  set_shipped_dir(layout.shipped_dir);
  return true;
}

Bank load_bank(const std::string& path) {
  FileBytes read = read_file_bytes(path, FileKind::Any);
  if (!read.ok) return nullptr;
  auto b = std::make_shared<BankData>();
  b->bytes = std::move(read.bytes);
  return b;
}

int bank_size(const Bank& b) { return b ? static_cast<int>(b->bytes.size()) : 0; }

int peek_byte(const Bank& b, int i) {
  if (!b || i < 0 || static_cast<std::size_t>(i) >= b->bytes.size()) return 0;
  return static_cast<unsigned char>(b->bytes[static_cast<std::size_t>(i)]);
}
