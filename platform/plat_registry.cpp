// The device registry: two hives of keys in memory, names compared without
// regard to case, written whole to "<root>/.vek/registry.txt" after every
// change (temp file + rename, so a crash leaves the old or the new file).
// The file is read on first use and by reg_reload. Its format, one entry a
// line (UTF-8; ';' or '#' starts a comment line):
//   [HKLM\Software\Kelvor\Vek]        a key (HKLM or HKCU, then the path)
//   "EnableDiag"=dword:00000001       a DWORD, hexadecimal
//   "DebugFile"="\\Temp\\trace.txt"   a string; escapes \\ \" \n \r \t \uXXXX
//   "Blob"=hex:01,02,ff               binary bytes
//   @="text"                          the key's unnamed value
// A line that does not parse is skipped. One mutex guards the tree; watch
// callbacks run after it is released, on the thread that made the change.
#include "platform/plat_registry.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "platform/plat_file.h"
#include "platform/plat_internal.h"

namespace plat {

namespace {

struct Key {
  u16str name;                                    // as first spelled
  std::map<u16str, std::unique_ptr<Key>> subkeys;  // by folded name
  std::map<u16str, std::pair<u16str, RegValue>> values;  // folded -> (name, value)
};

using Path = std::vector<u16str>;  // key path components, as spelled

struct Watch {
  Hive hive;
  Path folded;  // folded components of the watched key
  RegWatch cb;
  bool alive = true;
  int running = 0;  // calls in progress, on any thread
};

struct Registry {
  std::mutex mu;  // the tree and the file
  bool loaded = false;
  std::string file;  // host path the tree was loaded from and is saved to
  Key hives[2];

  std::mutex wmu;  // the watch list and the running counts
  std::condition_variable wcv;
  std::map<int, std::shared_ptr<Watch>> watches;
  int next_id = 1;
};

Registry& reg() {
  static Registry* r = new Registry;  // outlives every static destructor
  return *r;
}

// Watches whose callback this thread is running now (for reg_unwatch from
// inside a callback).
thread_local std::vector<const Watch*> t_running;

Key& hive_root(Registry& r, Hive h) { return r.hives[h == Hive::CurrentUser ? 1 : 0]; }

const char* hive_tag(int i) { return i == 1 ? "HKCU" : "HKLM"; }

// Splits a key path at '\' (empty components ignored). Names holding
// control characters or unpaired surrogates are refused: they could not be
// written to the file and read back the same.
bool parse_key_path(u16view key, Path* out) {
  out->clear();
  size_t i = 0;
  while (i <= key.size()) {
    size_t j = key.find(u'\\', i);
    if (j == u16view::npos) j = key.size();
    u16view comp = key.substr(i, j - i);
    if (!comp.empty()) {
      for (size_t k = 0; k < comp.size(); ++k) {
        char16_t c = comp[k];
        if (c < 0x20 || c == 0x7F) return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
          if (k + 1 >= comp.size() || comp[k + 1] < 0xDC00 || comp[k + 1] > 0xDFFF) return false;
          ++k;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
          return false;
        }
      }
      out->emplace_back(comp);
    }
    i = j + 1;
  }
  return true;
}

Path folded(const Path& p) {
  Path f;
  for (const auto& c : p) f.push_back(detail::fold(c));
  return f;
}

// The key at the path; created (with its parents) when `create`.
Key* find_key(Key& root, const Path& path, bool create) {
  Key* k = &root;
  for (const u16str& comp : path) {
    u16str f = detail::fold(comp);
    auto it = k->subkeys.find(f);
    if (it == k->subkeys.end()) {
      if (!create) return nullptr;
      auto nk = std::make_unique<Key>();
      nk->name = comp;
      it = k->subkeys.emplace(f, std::move(nk)).first;
    }
    k = it->second.get();
  }
  return k;
}

// ---- the text file -------------------------------------------------------------

const char kHex[] = "0123456789abcdef";

void put_u_escape(std::string& out, char16_t c) {
  out += "\\u";
  for (int sh = 12; sh >= 0; sh -= 4) out += kHex[(c >> sh) & 0xF];
}

// Quoted text; everything that is not printable, and unpaired surrogates,
// is escaped, so any UTF-16 string reads back unchanged.
void put_quoted(std::string& out, u16view s) {
  out += '"';
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    switch (c) {
      case u'\\': out += "\\\\"; continue;
      case u'"': out += "\\\""; continue;
      case u'\n': out += "\\n"; continue;
      case u'\r': out += "\\r"; continue;
      case u'\t': out += "\\t"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      put_u_escape(out, c);
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
               s[i + 1] <= 0xDFFF) {
      out += to_utf8(s.substr(i, 2));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      put_u_escape(out, c);
    } else {
      out += to_utf8(s.substr(i, 1));
    }
  }
  out += '"';
}

void put_key(std::string& out, const Key& k, const std::string& path) {
  if (!k.values.empty() || path.find('\\') != std::string::npos) {
    out += '[';
    out += path;
    out += "]\n";
    for (const auto& [f, nv] : k.values) {
      const auto& [name, v] = nv;
      if (name.empty()) {
        out += '@';
      } else {
        put_quoted(out, name);
      }
      out += '=';
      switch (v.type) {
        case RegType::Dword: {
          out += "dword:";
          for (int sh = 28; sh >= 0; sh -= 4) out += kHex[(v.dword >> sh) & 0xF];
          break;
        }
        case RegType::String: put_quoted(out, v.text); break;
        default: {
          out += "hex:";
          for (size_t i = 0; i < v.bytes.size(); ++i) {
            if (i) out += ',';
            out += kHex[v.bytes[i] >> 4];
            out += kHex[v.bytes[i] & 0xF];
          }
          break;
        }
      }
      out += '\n';
    }
  }
  for (const auto& [f, sub] : k.subkeys) put_key(out, *sub, path + "\\" + to_utf8(sub->name));
}

std::string serialise(const Registry& r) {
  std::string out = "; Vek device registry\n";
  for (int i = 0; i < 2; ++i) put_key(out, r.hives[i], hive_tag(i));
  return out;
}

// Writes the tree (lock held). false with last_error when it could not.
bool save_locked(Registry& r) {
  return detail::write_host_file_atomic(r.file, serialise(r));
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text at line[*pos] (which must be '"'); *pos ends after the
// closing quote. false when the text is cut or holds a bad escape.
bool get_quoted(std::string_view line, size_t* pos, u16str* out) {
  out->clear();
  size_t i = *pos;
  if (i >= line.size() || line[i] != '"') return false;
  ++i;
  size_t run = i;  // start of the plain UTF-8 run
  while (i < line.size()) {
    char c = line[i];
    if (c == '"') {
      *out += from_utf8(line.substr(run, i - run));
      *pos = i + 1;
      return true;
    }
    if (c != '\\') {
      ++i;
      continue;
    }
    *out += from_utf8(line.substr(run, i - run));
    if (i + 1 >= line.size()) return false;
    char e = line[i + 1];
    i += 2;
    switch (e) {
      case '\\': *out += u'\\'; break;
      case '"': *out += u'"'; break;
      case 'n': *out += u'\n'; break;
      case 'r': *out += u'\r'; break;
      case 't': *out += u'\t'; break;
      case 'u': {
        if (i + 4 > line.size()) return false;
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
          int d = hex_digit(line[i + k]);
          if (d < 0) return false;
          v = v << 4 | static_cast<uint32_t>(d);
        }
        *out += static_cast<char16_t>(v);
        i += 4;
        break;
      }
      default: return false;
    }
    run = i;
  }
  return false;
}

bool only_blanks(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// One value line into (name, value); false when it does not parse.
bool parse_value_line(std::string_view line, u16str* name, RegValue* v) {
  size_t pos = 0;
  if (line[0] == '@') {
    name->clear();
    pos = 1;
  } else if (!get_quoted(line, &pos, name)) {
    return false;
  }
  if (pos >= line.size() || line[pos] != '=') return false;
  std::string_view rest = line.substr(pos + 1);
  *v = RegValue{};
  if (!rest.empty() && rest[0] == '"') {
    size_t p = 0;
    if (!get_quoted(rest, &p, &v->text) || !only_blanks(rest.substr(p))) return false;
    v->type = RegType::String;
    return true;
  }
  if (rest.substr(0, 6) == "dword:") {
    std::string_view digits = rest.substr(6);
    while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t')) digits.remove_suffix(1);
    if (digits.empty() || digits.size() > 8) return false;
    uint32_t d = 0;
    for (char c : digits) {
      int x = hex_digit(c);
      if (x < 0) return false;
      d = d << 4 | static_cast<uint32_t>(x);
    }
    v->type = RegType::Dword;
    v->dword = d;
    return true;
  }
  if (rest.substr(0, 4) == "hex:") {
    std::string_view b = rest.substr(4);
    v->type = RegType::Binary;
    size_t i = 0;
    auto skip_blanks = [&] {
      while (i < b.size() && (b[i] == ' ' || b[i] == '\t')) ++i;
    };
    skip_blanks();
    if (i == b.size()) return true;
    for (;;) {
      skip_blanks();
      if (i + 2 > b.size()) return false;
      int hi = hex_digit(b[i]), lo = hex_digit(b[i + 1]);
      if (hi < 0 || lo < 0) return false;
      v->bytes.push_back(static_cast<uint8_t>(hi << 4 | lo));
      i += 2;
      skip_blanks();
      if (i == b.size()) return true;
      if (b[i] != ',') return false;
      ++i;
    }
  }
  return false;
}

// A section line's key (hive and path); false for an unknown hive or a bad
// path, which makes the section's values be skipped.
bool parse_section(std::string_view inner, int* hive, Path* path) {
  size_t slash = inner.find('\\');
  std::string_view tag = inner.substr(0, slash);
  u16str t = detail::fold(from_utf8(tag));
  if (t == u"hklm" || t == u"hkey_local_machine") {
    *hive = 0;
  } else if (t == u"hkcu" || t == u"hkey_current_user") {
    *hive = 1;
  } else {
    return false;
  }
  u16str rest = slash == std::string_view::npos ? u16str() : from_utf8(inner.substr(slash + 1));
  return parse_key_path(rest, path);
}

void parse_file(Registry& r, std::string_view text) {
  Key* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? text.size() - pos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      current = nullptr;
      if (line.size() < 2 || line.back() != ']') continue;
      int hive;
      Path path;
      if (parse_section(line.substr(1, line.size() - 2), &hive, &path)) {
        current = find_key(r.hives[hive], path, true);
      }
      continue;
    }
    if (!current || (line[0] != '"' && line[0] != '@')) continue;
    u16str name;
    RegValue v;
    if (parse_value_line(line, &name, &v)) {
      current->values[detail::fold(name)] = {name, std::move(v)};
    }
  }
}

// Reads the file of the current root into an empty tree (lock held).
void load_locked(Registry& r) {
  r.hives[0] = Key{};
  r.hives[1] = Key{};
  r.file = root_get() + "/.vek/registry.txt";
  std::string text;
  if (detail::read_host_file(r.file, &text)) parse_file(r, text);
  r.loaded = true;
}

// ---- watches -------------------------------------------------------------------

bool is_prefix(const Path& a, const Path& b) {
  return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// Runs the callbacks of the watches `pred` selects. A watch removed
// meanwhile is skipped; reg_unwatch waits for calls already running.
template <typename Pred>
void notify(Pred pred) {
  Registry& r = reg();
  std::vector<std::shared_ptr<Watch>> hit;
  {
    std::lock_guard<std::mutex> lk(r.wmu);
    for (const auto& [id, w] : r.watches) {
      if (pred(*w)) hit.push_back(w);
    }
  }
  for (const auto& w : hit) {
    {
      std::lock_guard<std::mutex> lk(r.wmu);
      if (!w->alive) continue;
      ++w->running;
    }
    struct Done {
      Registry& r;
      Watch& w;
      ~Done() {
        t_running.pop_back();
        std::lock_guard<std::mutex> lk(r.wmu);
        --w.running;
        r.wcv.notify_all();
      }
    };
    t_running.push_back(w.get());
    Done done{r, *w};
    w->cb();
  }
}

// After a change at `path`: watches on the key or one of its parents; a
// deleted key also touches watches below it.
void notify_change(Hive hive, const Path& path, bool key_deleted) {
  Path f = folded(path);
  notify([&](const Watch& w) {
    return w.hive == hive && (is_prefix(w.folded, f) || (key_deleted && is_prefix(f, w.folded)));
  });
}

bool fail(uint32_t err) {
  set_last_error(err);
  return false;
}

// Saves after a change and reports the change to the watches. The change
// stays in memory when the file cannot be written; the call then answers
// false with the write's error, and the next successful save stores it.
bool commit(std::unique_lock<std::mutex>& lk, Hive hive, const Path& path, bool key_deleted) {
  Registry& r = reg();
  bool saved = save_locked(r);
  uint32_t err = last_error();
  lk.unlock();
  notify_change(hive, path, key_deleted);
  set_last_error(saved ? kErrNone : err);
  return saved;
}

std::unique_lock<std::mutex> lock_loaded() {
  Registry& r = reg();
  std::unique_lock<std::mutex> lk(r.mu);
  if (!r.loaded) load_locked(r);
  return lk;
}

}  // namespace

// ---- calls ---------------------------------------------------------------------

bool reg_key_exists(Hive hive, u16view key) {
  Path p;
  if (!parse_key_path(key, &p)) return fail(kErrInvalidParam);
  auto lk = lock_loaded();
  if (!find_key(hive_root(reg(), hive), p, false)) return fail(kErrFileNotFound);
  return true;
}

bool reg_create_key(Hive hive, u16view key) {
  Path p;
  if (!parse_key_path(key, &p)) return fail(kErrInvalidParam);
  auto lk = lock_loaded();
  Key& root = hive_root(reg(), hive);
  if (find_key(root, p, false)) return true;
  find_key(root, p, true);
  return commit(lk, hive, p, false);
}

// kErrFileNotFound when the key or the value is missing.
bool reg_get(Hive hive, u16view key, u16view name, RegValue* out) {
  Path p;
  if (!parse_key_path(key, &p) || !out) return fail(kErrInvalidParam);
  auto lk = lock_loaded();
  Key* k = find_key(hive_root(reg(), hive), p, false);
  if (!k) return fail(kErrFileNotFound);
  auto it = k->values.find(detail::fold(name));
  if (it == k->values.end()) return fail(kErrFileNotFound);
  *out = it->second.second;
  return true;
}

// Creates the key path as needed; a value of another type is replaced.
bool reg_set(Hive hive, u16view key, u16view name, const RegValue& value) {
  Path p;
  if (!parse_key_path(key, &p)) return fail(kErrInvalidParam);
  if (value.type != RegType::Dword && value.type != RegType::String &&
      value.type != RegType::Binary) {
    return fail(kErrInvalidParam);
  }
  RegValue v;
  v.type = value.type;
  if (value.type == RegType::Dword) v.dword = value.dword;
  if (value.type == RegType::String) v.text = value.text;
  if (value.type == RegType::Binary) v.bytes = value.bytes;
  auto lk = lock_loaded();
  Key* k = find_key(hive_root(reg(), hive), p, true);
  u16str f = detail::fold(name);
  auto it = k->values.find(f);
  if (it == k->values.end()) {
    k->values.emplace(f, std::make_pair(u16str(name), std::move(v)));
  } else {
    it->second.second = std::move(v);
  }
  return commit(lk, hive, p, false);
}

bool reg_delete_value(Hive hive, u16view key, u16view name) {
  Path p;
  if (!parse_key_path(key, &p)) return fail(kErrInvalidParam);
  auto lk = lock_loaded();
  Key* k = find_key(hive_root(reg(), hive), p, false);
  if (!k || k->values.erase(detail::fold(name)) == 0) return fail(kErrFileNotFound);
  return commit(lk, hive, p, false);
}

// Deletes the key with all its sub-keys and values. The hive itself (an
// empty path) is not a key that can be deleted.
bool reg_delete_key(Hive hive, u16view key) {
  Path p;
  if (!parse_key_path(key, &p)) return fail(kErrInvalidParam);
  if (p.empty()) return fail(kErrAccessDenied);
  auto lk = lock_loaded();
  Path parent(p.begin(), p.end() - 1);
  Key* k = find_key(hive_root(reg(), hive), parent, false);
  if (!k || k->subkeys.erase(detail::fold(p.back())) == 0) return fail(kErrFileNotFound);
  return commit(lk, hive, p, true);
}

// A value of another type answers false with kErrInvalidParam.
bool reg_get_dword(Hive hive, u16view key, u16view name, uint32_t* out) {
  RegValue v;
  if (!reg_get(hive, key, name, &v)) return false;
  if (v.type != RegType::Dword) return fail(kErrInvalidParam);
  if (out) *out = v.dword;
  return true;
}

bool reg_set_dword(Hive hive, u16view key, u16view name, uint32_t value) {
  RegValue v;
  v.type = RegType::Dword;
  v.dword = value;
  return reg_set(hive, key, name, v);
}

bool reg_get_string(Hive hive, u16view key, u16view name, u16str* out) {
  RegValue v;
  if (!reg_get(hive, key, name, &v)) return false;
  if (v.type != RegType::String) return fail(kErrInvalidParam);
  if (out) *out = std::move(v.text);
  return true;
}

bool reg_set_string(Hive hive, u16view key, u16view name, u16view value) {
  RegValue v;
  v.type = RegType::String;
  v.text = value;
  return reg_set(hive, key, name, v);
}

bool reg_get_binary(Hive hive, u16view key, u16view name, std::vector<uint8_t>* out) {
  RegValue v;
  if (!reg_get(hive, key, name, &v)) return false;
  if (v.type != RegType::Binary) return fail(kErrInvalidParam);
  if (out) *out = std::move(v.bytes);
  return true;
}

bool reg_set_binary(Hive hive, u16view key, u16view name, const void* data, size_t n) {
  if (!data && n) return fail(kErrInvalidParam);
  RegValue v;
  v.type = RegType::Binary;
  if (n) v.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
  return reg_set(hive, key, name, v);
}

// The key need not exist yet. Answers 0 (kErrInvalidParam) for an empty
// callback or a bad key path.
int reg_watch(Hive hive, u16view key, RegWatch cb) {
  Path p;
  if (!cb || !parse_key_path(key, &p)) {
    set_last_error(kErrInvalidParam);
    return 0;
  }
  auto w = std::make_shared<Watch>();
  w->hive = hive;
  w->folded = folded(p);
  w->cb = std::move(cb);
  Registry& r = reg();
  std::lock_guard<std::mutex> lk(r.wmu);
  int id = r.next_id++;
  r.watches.emplace(id, std::move(w));
  return id;
}

// After it returns the callback is not called again and no call of it is
// running on another thread (a callback may unwatch itself).
void reg_unwatch(int id) {
  Registry& r = reg();
  std::unique_lock<std::mutex> lk(r.wmu);
  auto it = r.watches.find(id);
  if (it == r.watches.end()) return;
  std::shared_ptr<Watch> w = it->second;
  r.watches.erase(it);
  w->alive = false;
  int mine = static_cast<int>(std::count(t_running.begin(), t_running.end(), w.get()));
  r.wcv.wait(lk, [&] { return w->running <= mine; });
}

// Every watch fires afterwards: any value may have changed.
void reg_reload() {
  {
    Registry& r = reg();
    std::lock_guard<std::mutex> lk(r.mu);
    load_locked(r);
  }
  notify([](const Watch&) { return true; });
}

}  // namespace plat
