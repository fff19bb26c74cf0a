// The device's file system on a host folder. Holds the device root and its
// configuration ("<root>/.vek/cards", "<root>/.vek/program"), the mapping of
// device paths to host paths (case-insensitive, both separators, no escape
// above the root), open files with the device's dispositions and error
// numbers, and the folder calls. Every call goes through the fault plan
// where a test may want it to fail (open, read, write, sync, rename).
#include "platform/plat_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
#include <unordered_set>

#include "platform/plat_fault.h"
#include "platform/plat_internal.h"
#include "platform/plat_registry.h"

namespace plat {

using detail::err_from_errno;

// ---- helpers shared with the registry --------------------------------------

namespace detail {

uint32_t err_from_errno(int e) {
  switch (e) {
    case 0: return kErrNone;
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return kErrAccessDenied;
    case EROFS: return kErrWriteProtect;
    case EEXIST: return kErrAlreadyExists;
    case ENOTEMPTY: return kErrDirNotEmpty;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kErrDiskFull;
    case EMFILE:
    case ENFILE: return kErrTooManyOpen;
    case ENOMEM: return kErrNoMemory;
    case EBADF: return kErrInvalidHandle;
    case EINVAL: return kErrInvalidParam;
    case EBUSY:
    case ETXTBSY: return kErrSharing;
    default: return kErrGeneral;
  }
}

bool read_host_file(const std::string& path, std::string* out) {
  out->clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    set_last_error(err_from_errno(errno));
    return false;
  }
  char buf[16384];
  for (;;) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      set_last_error(err_from_errno(errno));
      ::close(fd);
      return false;
    }
    if (r == 0) break;
    out->append(buf, static_cast<size_t>(r));
  }
  ::close(fd);
  return true;
}

bool write_host_file_atomic(const std::string& path, const std::string& bytes) {
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    std::string dir = path.substr(0, slash);
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
      set_last_error(err_from_errno(errno));
      return false;
    }
  }
  std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    set_last_error(err_from_errno(errno));
    return false;
  }
  size_t off = 0;
  while (off < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) {
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      set_last_error(err_from_errno(e));
      return false;
    }
    off += static_cast<size_t>(w);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    set_last_error(err_from_errno(e));
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    set_last_error(err_from_errno(e));
    return false;
  }
  return true;
}

}  // namespace detail

// ---- the device root ---------------------------------------------------------

namespace {

const char16_t kDefaultProgram[] = u"\\Program Files\\Vek\\vek";

// Every root ever set stays in `roots`, so the reference root_get hands out
// never dangles when another thread sets a new root. `config_of` names the
// root whose configuration `cards` and `program` hold.
struct RootState {
  std::mutex mu;
  std::deque<std::string> roots;
  std::atomic<const std::string*> current{nullptr};
  const std::string* config_of = nullptr;
  std::vector<u16str> cards;
  u16str program;
};

RootState& root_state() {
  static RootState* s = new RootState;  // outlives every static destructor
  return *s;
}

// A root folder name without trailing '/' (except "/" itself); "" is ".".
std::string clean_root(const std::string& p) {
  std::string r = p.empty() ? std::string(".") : p;
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}

// Lines of a configuration file, '\r' stripped.
std::vector<std::string> config_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::string text;
  if (!detail::read_host_file(path, &text)) return lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.pop_back();
    lines.push_back(line);
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return lines;
}

// A card name is one folder name: no separators, not "." or "..", no NUL.
bool valid_card_name(u16view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name) {
    if (c == u'\\' || c == u'/' || c == 0) return false;
  }
  return true;
}

// Reads cards and program of the current root into the cache (lock held).
void load_config_locked(RootState& s) {
  const std::string* root = s.current.load();
  s.cards.clear();
  for (const std::string& line : config_lines(*root + "/.vek/cards")) {
    u16str name = from_utf8(line);
    if (valid_card_name(name)) s.cards.push_back(name);
  }
  s.program = kDefaultProgram;
  auto prog = config_lines(*root + "/.vek/program");
  if (!prog.empty() && !prog[0].empty()) s.program = from_utf8(prog[0]);
  s.config_of = root;
}

// Makes the cache belong to the current root (lock held).
void ensure_config_locked(RootState& s) {
  if (s.config_of != s.current.load()) load_config_locked(s);
}

}  // namespace

// The root's configuration is read again; the registry reloads from the new
// root.
void root_set(const std::string& host_path) {
  RootState& s = root_state();
  {
    std::lock_guard<std::mutex> lk(s.mu);
    s.roots.push_back(clean_root(host_path));
    s.current.store(&s.roots.back());
    load_config_locked(s);
  }
  reg_reload();
}

const std::string& root_get() {
  RootState& s = root_state();
  if (const std::string* p = s.current.load()) return *p;
  std::lock_guard<std::mutex> lk(s.mu);
  if (!s.current.load()) {
    const char* env = std::getenv("VEK_ROOT");
    s.roots.push_back(clean_root(env && *env ? env : "./vek-root"));
    s.current.store(&s.roots.back());
  }
  return *s.current.load();
}

// Creates the root folder and its parents (a new device starts empty).
bool root_create() {
  const std::string& root = root_get();
  std::string path;
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = root.find('/', pos + 1);
    path = root.substr(0, pos);
    if (path.empty()) continue;
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
      set_last_error(err_from_errno(errno));
      return false;
    }
  }
  struct stat st;
  return stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<u16str> storage_cards() {
  root_get();
  RootState& s = root_state();
  std::lock_guard<std::mutex> lk(s.mu);
  ensure_config_locked(s);
  return s.cards;
}

// Names that are not single folder names are left out of the file.
void storage_cards_set(const std::vector<u16str>& cards) {
  const std::string& root = root_get();
  RootState& s = root_state();
  std::lock_guard<std::mutex> lk(s.mu);
  ensure_config_locked(s);
  std::string text;
  s.cards.clear();
  for (const u16str& c : cards) {
    if (!valid_card_name(c)) continue;
    s.cards.push_back(c);
    text += to_utf8(c);
    text += '\n';
  }
  detail::write_host_file_atomic(root + "/.vek/cards", text);
}

u16str program_path() {
  root_get();
  RootState& s = root_state();
  std::lock_guard<std::mutex> lk(s.mu);
  ensure_config_locked(s);
  return s.program;
}

// ---- device paths ------------------------------------------------------------

namespace {

bool is_sep(char16_t c) { return c == u'\\' || c == u'/'; }

// Splits a device path into its components, dropping empty ones and ".",
// and resolving ".." lexically. false when ".." would leave the root or a
// component holds a NUL.
bool split_device_path(u16view path, std::vector<u16str>* comps) {
  comps->clear();
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && is_sep(path[i])) ++i;
    size_t start = i;
    while (i < path.size() && !is_sep(path[i])) ++i;
    u16view comp = path.substr(start, i - start);
    if (comp.empty() || comp == u".") continue;
    if (comp == u"..") {
      if (comps->empty()) return false;
      comps->pop_back();
      continue;
    }
    if (comp.find(u'\0') != u16view::npos) return false;
    comps->emplace_back(comp);
  }
  return true;
}

// The name of an existing entry of the host folder `dir` that equals
// `comp` without regard to case: the exact spelling first, else the
// bytewise smallest of the matches (so a choice between names differing
// only in case is stable). Empty when there is none.
std::string find_entry(const std::string& dir, u16view comp, const std::string& comp8) {
  struct stat st;
  if (::lstat((dir + "/" + comp8).c_str(), &st) == 0) return comp8;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return {};
  std::string best;
  while (struct dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (name.size() < comp.size() / 2 || name.size() > comp.size() * 3 + 3) continue;
    if (detail::equal_nocase(from_utf8(name), comp) && (best.empty() || name < best)) best = name;
  }
  ::closedir(d);
  return best;
}

// Host path of the components; each existing one takes its stored spelling.
std::string resolve(const std::vector<u16str>& comps) {
  std::string out = root_get();
  bool exists = true;
  for (const u16str& comp : comps) {
    std::string comp8 = to_utf8(comp);
    if (exists) {
      std::string found = find_entry(out, comp, comp8);
      if (found.empty()) {
        exists = false;
      } else {
        comp8 = found;
      }
    }
    out += '/';
    out += comp8;
  }
  return out;
}

std::string parent_of(const std::string& host) {
  size_t slash = host.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host.substr(0, slash);
}

// The error for a missing object: "file not found" when its folder exists,
// "path not found" when the folder itself is missing.
uint32_t missing_error(const std::string& host) {
  struct stat st;
  std::string parent = parent_of(host);
  if (::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kErrFileNotFound;
  return kErrPathNotFound;
}

// Sets last_error from errno, with ENOENT told apart by missing_error.
void fail_errno(int e, const std::string& host) {
  set_last_error(e == ENOENT ? missing_error(host) : err_from_errno(e));
}

bool fail(uint32_t err) {
  set_last_error(err);
  return false;
}

// Host path for a call; sets kErrPathNotFound and answers false for a path
// that leaves the root.
bool host_for(u16view path, std::string* host) {
  *host = host_path(path);
  if (host->empty()) return fail(kErrPathNotFound);
  return true;
}

bool writable(mode_t mode) { return (mode & S_IWUSR) != 0; }

// 100-ns units since 1601-01-01 from a Unix time.
uint64_t file_time(int64_t sec, uint32_t nsec) {
  constexpr int64_t kEpochDelta = 11644473600LL;  // seconds from 1601 to 1970
  int64_t s = sec + kEpochDelta;
  if (s < 0) return 0;
  return static_cast<uint64_t>(s) * 10000000ULL + nsec / 100;
}

// Fills a FileInfo from a host object (dirfd-relative when dirfd >= 0).
bool stat_info(int dirfd, const std::string& path, u16str name, FileInfo* info) {
  struct statx sx;
  if (::statx(dirfd >= 0 ? dirfd : AT_FDCWD, path.c_str(), 0,
              STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    return false;
  }
  info->name = std::move(name);
  info->attributes = 0;
  if (S_ISDIR(sx.stx_mode)) info->attributes |= kAttrFolder;
  if (!writable(sx.stx_mode)) info->attributes |= kAttrReadOnly;
  info->size = S_ISDIR(sx.stx_mode) ? 0 : sx.stx_size;
  info->written = file_time(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  info->accessed = file_time(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
  info->created = (sx.stx_mask & STATX_BTIME)
                      ? file_time(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                      : info->written;
  return true;
}

}  // namespace

std::string host_path(u16view device_path) {
  std::vector<u16str> comps;
  if (!split_device_path(device_path, &comps)) return {};
  return resolve(comps);
}

// ---- open files ----------------------------------------------------------------

struct File {
  uint32_t magic;
  int fd;
  uint32_t access;
};

namespace {

constexpr uint32_t kFileMagic = 0x56454B46;  // "VEKF"

std::atomic<int> g_open_files{0};

// Live handles, so that closing a handle twice is an error, not a double free.
struct LiveFiles {
  std::mutex mu;
  std::unordered_set<File*> set;
};
LiveFiles& live_files() {
  static LiveFiles* l = new LiveFiles;
  return *l;
}

bool valid(const File* f) {
  if (f && f->magic == kFileMagic) return true;
  set_last_error(kErrInvalidHandle);
  return false;
}

int open_flags(uint32_t access) {
  int flags = O_RDONLY;
  if (access & kWrite) flags = (access & kRead) ? O_RDWR : O_WRONLY;
  return flags | O_CLOEXEC;
}

// Opens (and per the disposition creates) the host file: answers the fd or
// -1 with errno, and whether the call created the file.
int open_host(const std::string& host, int flags, Disposition disp, bool* created) {
  *created = false;
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (disp != Disposition::CreateNew) {
      int fd = ::open(host.c_str(), flags);
      if (fd >= 0 || errno != ENOENT) return fd;
      if (disp == Disposition::OpenExisting || disp == Disposition::TruncateExisting) return -1;
    }
    int fd = ::open(host.c_str(), flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      *created = true;
      return fd;
    }
    if (errno != EEXIST || disp == Disposition::CreateNew) return -1;
    // Someone created it between the two opens: open it as existing.
  }
  return -1;
}

}  // namespace

// Success leaves kErrAlreadyExists in last_error when OpenAlways or
// CreateAlways found the file present, else kErrNone, as the device does.
File* file_open(u16view path, uint32_t access, Disposition disp) {
  if (fault_hit(Fault::Open)) {
    set_last_error(kErrGeneral);
    return nullptr;
  }
  std::string host;
  if (!host_for(path, &host)) return nullptr;
  if (disp == Disposition::TruncateExisting && !(access & kWrite)) {
    set_last_error(kErrInvalidParam);
    return nullptr;
  }
  if (g_open_files.fetch_add(1) >= kMaxOpenFiles) {
    g_open_files.fetch_sub(1);
    set_last_error(kErrTooManyOpen);
    return nullptr;
  }
  auto give_up = [](uint32_t err) -> File* {
    g_open_files.fetch_sub(1);
    set_last_error(err);
    return nullptr;
  };

  bool created = false;
  int fd = open_host(host, open_flags(access), disp, &created);
  if (fd < 0) {
    int e = errno;
    if (e == EEXIST) return give_up(kErrFileExists);
    if (e == ENOENT) return give_up(missing_error(host));
    return give_up(err_from_errno(e));
  }
  // Permission bits are checked here, not left to open(2): a process with
  // root rights would otherwise write into read-only files.
  struct stat st;
  uint32_t deny = kErrNone;
  if (::fstat(fd, &st) != 0) {
    deny = err_from_errno(errno);
  } else if (!S_ISREG(st.st_mode)) {
    deny = kErrAccessDenied;
  } else if ((access & kWrite) && !created && !writable(st.st_mode)) {
    deny = kErrAccessDenied;
  } else if (!created && (disp == Disposition::CreateAlways ||
                          disp == Disposition::TruncateExisting)) {
    if (::ftruncate(fd, 0) != 0) deny = err_from_errno(errno);
  }
  if (deny != kErrNone) {
    ::close(fd);
    return give_up(deny);
  }
  File* f = new (std::nothrow) File{kFileMagic, fd, access};
  if (!f) {
    ::close(fd);
    return give_up(kErrNoMemory);
  }
  {
    LiveFiles& l = live_files();
    std::lock_guard<std::mutex> lk(l.mu);
    l.set.insert(f);
  }
  bool existed = !created && (disp == Disposition::OpenAlways || disp == Disposition::CreateAlways);
  set_last_error(existed ? kErrAlreadyExists : kErrNone);
  return f;
}

// A handle that is not open (never was, or closed already) gives
// kErrInvalidHandle.
bool file_close(File* f) {
  {
    LiveFiles& l = live_files();
    std::lock_guard<std::mutex> lk(l.mu);
    if (!f || l.set.erase(f) == 0) return fail(kErrInvalidHandle);
  }
  int fd = f->fd;
  f->magic = 0;
  delete f;
  g_open_files.fetch_sub(1);
  if (::close(fd) != 0 && errno != EINTR) return fail(err_from_errno(errno));
  return true;
}

bool file_read(File* f, void* buf, uint32_t n, uint32_t* done) {
  if (done) *done = 0;
  if (!valid(f)) return false;
  if (!buf && n) return fail(kErrInvalidParam);
  if (!(f->access & kRead)) return fail(kErrAccessDenied);
  if (fault_hit(Fault::Read)) return fail(kErrGeneral);
  uint32_t got = 0;
  while (got < n) {
    ssize_t r = ::read(f->fd, static_cast<char*>(buf) + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return fail(err_from_errno(errno));
    if (r == 0) break;
    got += static_cast<uint32_t>(r);
  }
  if (done) *done = got;
  return true;
}

// The disk limit of the fault plan is taken for the whole write before any
// byte is written, so a write that does not fit writes nothing.
bool file_write(File* f, const void* buf, uint32_t n, uint32_t* done) {
  if (done) *done = 0;
  if (!valid(f)) return false;
  if (!buf && n) return fail(kErrInvalidParam);
  if (!(f->access & kWrite)) return fail(kErrAccessDenied);
  if (fault_hit(Fault::Write)) return fail(kErrGeneral);
  if (!fault_disk_take(n)) return fail(kErrDiskFull);
  uint32_t put = 0;
  while (put < n) {
    ssize_t w = ::write(f->fd, static_cast<const char*>(buf) + put, n - put);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) {
      if (done) *done = put;
      return fail(err_from_errno(errno));
    }
    put += static_cast<uint32_t>(w);
  }
  if (done) *done = put;
  return true;
}

// A position before the start of the file is kErrInvalidParam.
int64_t file_seek(File* f, int64_t offset, Whence whence) {
  if (!valid(f)) return -1;
  int w;
  switch (whence) {
    case Whence::Begin: w = SEEK_SET; break;
    case Whence::Current: w = SEEK_CUR; break;
    case Whence::End: w = SEEK_END; break;
    default: set_last_error(kErrInvalidParam); return -1;
  }
  off_t r = ::lseek(f->fd, static_cast<off_t>(offset), w);
  if (r < 0) {
    set_last_error(err_from_errno(errno));
    return -1;
  }
  return static_cast<int64_t>(r);
}

int64_t file_size(File* f) {
  if (!valid(f)) return -1;
  struct stat st;
  if (::fstat(f->fd, &st) != 0) {
    set_last_error(err_from_errno(errno));
    return -1;
  }
  return static_cast<int64_t>(st.st_size);
}

bool file_set_end(File* f) {
  if (!valid(f)) return false;
  if (!(f->access & kWrite)) return fail(kErrAccessDenied);
  off_t pos = ::lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0 || ::ftruncate(f->fd, pos) != 0) return fail(err_from_errno(errno));
  return true;
}

bool file_sync(File* f) {
  if (!valid(f)) return false;
  if (fault_hit(Fault::Sync)) return fail(kErrGeneral);
  if (::fsync(f->fd) != 0) return fail(err_from_errno(errno));
  return true;
}

// Reads at an offset without moving the file position (safe to share the
// handle between threads).
bool file_read_at(File* f, uint64_t offset, void* buf, uint32_t n, uint32_t* done) {
  if (done) *done = 0;
  if (!valid(f)) return false;
  if (!buf && n) return fail(kErrInvalidParam);
  if (!(f->access & kRead)) return fail(kErrAccessDenied);
  if (offset > static_cast<uint64_t>(INT64_MAX)) return fail(kErrInvalidParam);
  if (fault_hit(Fault::Read)) return fail(kErrGeneral);
  uint32_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(f->fd, static_cast<char*>(buf) + got, n - got,
                        static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return fail(err_from_errno(errno));
    if (r == 0) break;
    got += static_cast<uint32_t>(r);
  }
  if (done) *done = got;
  return true;
}

// ---- names in folders ----------------------------------------------------------

bool path_info(u16view path, FileInfo* info) {
  std::string host;
  if (!host_for(path, &host)) return false;
  u16str name;
  if (host != root_get()) name = from_utf8(host.substr(host.rfind('/') + 1));
  FileInfo tmp;
  if (!stat_info(-1, host, std::move(name), &tmp)) {
    fail_errno(errno, host);
    return false;
  }
  if (info) *info = std::move(tmp);
  return true;
}

bool path_exists(u16view path) {
  std::string host = host_path(path);
  struct stat st;
  return !host.empty() && ::stat(host.c_str(), &st) == 0;
}

// Folders and read-only files are not deleted (kErrAccessDenied).
bool file_delete(u16view path) {
  std::string host;
  if (!host_for(path, &host)) return false;
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0) {
    fail_errno(errno, host);
    return false;
  }
  if (S_ISDIR(st.st_mode) || !writable(st.st_mode)) return fail(kErrAccessDenied);
  if (::unlink(host.c_str()) != 0) {
    fail_errno(errno, host);
    return false;
  }
  return true;
}

// A destination naming the source itself in other letter case renames the
// entry to the new spelling. Without replace the move never overwrites, even
// against a racing creator (RENAME_NOREPLACE where the file system has it).
bool file_rename(u16view from, u16view to, bool replace) {
  if (fault_hit(Fault::Rename)) return fail(kErrGeneral);
  std::string hf, ht;
  if (!host_for(from, &hf) || !host_for(to, &ht)) return false;
  if (hf == root_get() || ht == root_get()) return fail(kErrAccessDenied);
  struct stat sf, st;
  if (::lstat(hf.c_str(), &sf) != 0) {
    fail_errno(errno, hf);
    return false;
  }
  if (::lstat(ht.c_str(), &st) == 0) {
    if (st.st_dev == sf.st_dev && st.st_ino == sf.st_ino) {
      std::vector<u16str> comps;
      split_device_path(to, &comps);
      std::string target = parent_of(ht) + "/" + to_utf8(comps.back());
      if (target == hf) return true;
      if (::rename(hf.c_str(), target.c_str()) != 0) {
        fail_errno(errno, target);
        return false;
      }
      return true;
    }
    if (!replace) return fail(kErrAlreadyExists);
    if (S_ISDIR(st.st_mode) || !writable(st.st_mode)) return fail(kErrAccessDenied);
  } else if (errno != ENOENT) {
    fail_errno(errno, ht);
    return false;
  }
  int r;
  if (replace) {
    r = ::rename(hf.c_str(), ht.c_str());
  } else {
    r = ::renameat2(AT_FDCWD, hf.c_str(), AT_FDCWD, ht.c_str(), RENAME_NOREPLACE);
    if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
      if (::lstat(ht.c_str(), &st) == 0) return fail(kErrAlreadyExists);
      r = ::rename(hf.c_str(), ht.c_str());
    }
  }
  if (r != 0) {
    int e = errno;
    if (e == EEXIST) return fail(kErrAlreadyExists);
    if (e == ENOENT) return fail(kErrPathNotFound);  // the source exists: the target folder does not
    return fail(err_from_errno(e));
  }
  return true;
}

bool dir_create(u16view path) {
  std::string host;
  if (!host_for(path, &host)) return false;
  if (::mkdir(host.c_str(), 0777) != 0) {
    int e = errno;
    if (e == ENOENT || e == ENOTDIR) return fail(kErrPathNotFound);
    return fail(err_from_errno(e));
  }
  return true;
}

// The root itself cannot be removed (kErrCurrentDirectory); a file is not a
// folder (kErrDirectory).
bool dir_remove(u16view path) {
  std::string host;
  if (!host_for(path, &host)) return false;
  if (host == root_get()) return fail(kErrCurrentDirectory);
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0) {
    fail_errno(errno, host);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) return fail(kErrDirectory);
  if (::rmdir(host.c_str()) != 0) {
    int e = errno;
    return fail(e == EEXIST ? kErrDirNotEmpty : err_from_errno(e));
  }
  return true;
}

// Read-only clears every write permission bit, its absence gives the owner
// write permission back. The hidden and folder bits are accepted and not
// stored: host files have no hidden attribute.
bool set_attributes(u16view path, uint32_t attributes) {
  std::string host;
  if (!host_for(path, &host)) return false;
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) {
    fail_errno(errno, host);
    return false;
  }
  mode_t mode = st.st_mode & 07777;
  mode = (attributes & kAttrReadOnly) ? (mode & ~mode_t{0222}) : (mode | S_IWUSR);
  if (::chmod(host.c_str(), mode) != 0) {
    fail_errno(errno, host);
    return false;
  }
  return true;
}

// Lists the folder part of the path, keeping the names the last component
// matches, sorted by name without regard to case. The root's ".vek"
// configuration folder is never listed. false with kErrPathNotFound when the
// folder is missing, kErrFileNotFound when nothing matches.
bool find_files(u16view pattern_path, std::vector<FileInfo>* out) {
  if (out) out->clear();
  size_t cut = pattern_path.size();
  while (cut > 0 && !is_sep(pattern_path[cut - 1])) --cut;
  u16view pattern = pattern_path.substr(cut);
  std::string dir;
  if (!host_for(pattern_path.substr(0, cut), &dir)) return false;
  bool at_root = dir == root_get();
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    int e = errno;
    return fail(e == ENOENT || e == ENOTDIR ? kErrPathNotFound : err_from_errno(e));
  }
  std::vector<FileInfo> found;
  while (struct dirent* e = ::readdir(d)) {
    std::string_view name8 = e->d_name;
    if (name8 == "." || name8 == "..") continue;
    u16str name = from_utf8(name8);
    if (at_root && detail::equal_nocase(name, u".vek")) continue;
    if (!wildcard_match(pattern, name)) continue;
    FileInfo info;
    if (stat_info(::dirfd(d), std::string(name8), std::move(name), &info)) {
      found.push_back(std::move(info));
    }
  }
  ::closedir(d);
  std::sort(found.begin(), found.end(), [](const FileInfo& a, const FileInfo& b) {
    u16str fa = detail::fold(a.name), fb = detail::fold(b.name);
    return fa != fb ? fa < fb : a.name < b.name;
  });
  if (found.empty()) return fail(kErrFileNotFound);
  if (out) *out = std::move(found);
  return true;
}

namespace {
// '*' any run, '?' one unit, other units equal without regard to case.
// Greedy with back-tracking to the last star: linear in practice.
bool match_plain(u16view p, u16view s) {
  size_t pi = 0, si = 0, star = u16view::npos, mark = 0;
  while (si < s.size()) {
    if (pi < p.size() && p[pi] == u'*') {
      star = pi++;
      mark = si;
    } else if (pi < p.size() &&
               (p[pi] == u'?' || detail::fold_char(p[pi]) == detail::fold_char(s[si]))) {
      ++pi;
      ++si;
    } else if (star != u16view::npos) {
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == u'*') ++pi;
  return pi == p.size();
}
}  // namespace

// A pattern ending in ".*" also matches names without an extension, so
// "*.*" matches every name, as on the device. An empty pattern matches
// nothing.
bool wildcard_match(u16view pattern, u16view name) {
  if (pattern.empty()) return false;
  if (match_plain(pattern, name)) return true;
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == u".*") {
    return match_plain(pattern.substr(0, pattern.size() - 2), name);
  }
  return false;
}

}  // namespace plat
