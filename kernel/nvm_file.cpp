// The settings file format, its reader and its writer.
//
// A settings file (little-endian, no padding): u16 version (7), u16 number
// of tag blocks, u32 write count (absent in version 0, whose header is 4
// bytes), then the tag blocks in ascending tag order. A tag block: u16 tag,
// u16 reserved (0), u32 number of records, then each record as a u16 size
// and that many bytes. Files 0..8 live in "\Kelvor\", file 9 is a binary
// value of the registry key HKEY_LOCAL_MACHINE "Software\Kelvor\Vek".
//
// Files are read through the platform file stream, which works before the
// file layer is up. A file is written to "<name>.TMP", synced, and renamed
// over the old one, so a crash mid-write leaves the old or the new file
// whole. Content that does not parse is read as far as it goes, reported in
// the error log, and the file is kept aside under a suffixed name before
// anything overwrites it.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/nvm_errlog.h"
#include "kernel/nvm_local.h"
#include "kernel/plm_file_strm.h"
#include "platform/plat_file.h"
#include "platform/plat_mem.h"
#include "platform/plat_registry.h"

namespace {

// A record count this large cannot be real.
constexpr uint32_t kMaxRecordCount = 1048576;
// Tags whose registry copy never replaces one read from a settings file.
constexpr NVM_tag kKeepFileCopy[] = {4464, 4466};
constexpr int kMaxAsideNumber = 9;

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void put16(std::string* out, uint16_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>(v >> 8));
}
void put32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Settings paths are plain ASCII.
std::string narrow(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

bool in_registry(int file_index) { return NVM_tag_files[file_index].in_registry != 0; }

// Records read from one tag block, freed unless handed to the store.
struct BlockRecords {
  std::vector<NVM_record> records;
  ~BlockRecords() {
    for (NVM_record& r : records) plat::mem_free(r.data);
  }
};

// Files a tag block's records under the tag, by the rules for tags met in
// more than one file: the registry copy of 4464 and 4466 yields to one read
// earlier; any other later copy replaces the earlier one. A tag found away
// from its own file marks both files dirty, so the next flush moves it home.
void store_block(int file_index, NVM_tag tag, BlockRecords* block) {
  NVM_state& st = NVM_st();
  const int home = NVM_get_tag_file(tag);
  auto existing = st.tags.find(tag);
  if (existing != st.tags.end()) {
    if (in_registry(file_index) &&
        std::find(std::begin(kKeepFileCopy), std::end(kKeepFileCopy), tag) != std::end(kKeepFileCopy)) {
      st.dirty[file_index] = 1;
      st.dirty[home] = 1;
      return;
    }
    NVM_free_entry_records(&existing->second);
  }
  if (home != file_index) {
    st.dirty[home] = 1;
    st.dirty[file_index] = 1;
  }
  NVM_tag_entry& entry = st.tags[tag];
  entry.records.clear();
  uint32_t seq = 0;
  for (NVM_record& r : block->records) entry.records[seq++] = r;
  entry.last_seq = seq - 1;
  block->records.clear();
}

// Writes an image to the settings file: the write-count test against the
// file now on disk, then "<path>.TMP", sync, and a rename over the old file.
// A file that cannot be created fails silently; later failures are logged.
bool store_file(int file_index, const std::string& image, bool check_count, uint32_t count) {
  const std::u16string path = NVM_file_path(file_index);
  const std::string path8 = narrow(path);
  if (check_count) {
    PLM_FileStream in;
    if (PLM_file_strm_open(&in, path8.c_str(), PLM_STRM_READ)) {
      uint8_t head[8];
      const bool got = PLM_file_strm_rd(in.handle, head, sizeof head) == 1;
      PLM_file_strm_close(in.handle);
      if (got && get16(head) == NVM_FILE_VERSION && get32(head + 4) != count - 1) {
        NVM_errlog_printf("NVM Write Count Mismatch %d %d", static_cast<int>(get32(head + 4)),
                          static_cast<int>(count));
        NVM_fatal(2586);
      }
    }
  }
  const std::u16string tmp = path + u".TMP";
  const std::string tmp8 = narrow(tmp);
  PLM_FileStream out;
  if (!PLM_file_strm_open(&out, tmp8.c_str(), PLM_STRM_CREATE | PLM_STRM_READ_WRITE)) return false;
  bool ok = PLM_file_strm_wrt(out.handle, image.data(), static_cast<uint32_t>(image.size())) == 1 &&
            plat::file_sync(out.handle);
  PLM_file_strm_close(out.handle);
  ok = ok && plat::file_rename(tmp, path, true);
  if (!ok) {
    NVM_errlog_printf("NVM Error writing non-vol data to %s.", path8.c_str());
    PLM_file_delete(tmp8.c_str());
  }
  return ok;
}

// Writes an image to the registry value, after the same write-count test.
bool store_registry(int file_index, const std::string& image, bool check_count, uint32_t count) {
  const char16_t* name = NVM_tag_files[file_index].name;
  plat::reg_create_key(plat::Hive::LocalMachine, NVM_REGISTRY_KEY);
  if (check_count) {
    plat::RegValue old;
    if (plat::reg_get(plat::Hive::LocalMachine, NVM_REGISTRY_KEY, name, &old) &&
        old.type == plat::RegType::Binary && old.bytes.size() >= 8 &&
        get16(old.bytes.data()) == NVM_FILE_VERSION && get32(old.bytes.data() + 4) != count - 1) {
      NVM_errlog_printf("NVM Write Count Mismatch %d %d", static_cast<int>(get32(old.bytes.data() + 4)),
                        static_cast<int>(count));
      NVM_fatal(2693);
    }
  }
  if (!plat::reg_set_binary(plat::Hive::LocalMachine, NVM_REGISTRY_KEY, name, image.data(), image.size())) {
    NVM_errlog_printf("NVM Error writing non-vol data to %s.", narrow(name).c_str());
    return false;
  }
  return true;
}

bool store_image(int file_index, const std::string& image, bool check_count, uint32_t count) {
  const bool ok = in_registry(file_index) ? store_registry(file_index, image, check_count, count)
                                          : store_file(file_index, image, check_count, count);
  if (ok) {
    NVM_state& st = NVM_st();
    st.files_written.fetch_add(1);
    st.bytes_last_flush.fetch_add(image.size());
  }
  return ok;
}

// Reads one settings file of the folder; a missing file is skipped.
void read_folder_file(int file_index) {
  NVM_state& st = NVM_st();
  const std::string path8 = narrow(NVM_file_path(file_index));
  PLM_FileStream in;
  if (!PLM_file_strm_open(&in, path8.c_str(), PLM_STRM_READ)) return;
  uint32_t size = 0;
  bool ok = PLM_file_strm_sz(in.handle, &size) == 1;
  uint8_t* bytes = nullptr;
  if (ok && size > 0) {
    bytes = static_cast<uint8_t*>(plat::mem_alloc(size));
    ok = bytes != nullptr && PLM_file_strm_rd(in.handle, bytes, size) == 1;
  }
  PLM_file_strm_close(in.handle);
  if (!ok) {
    // Unreadable: keep it aside and start its tags empty.
    plat::mem_free(bytes);
    NVM_errlog_printf("NVM Error reading non-vol data from %s.", path8.c_str());
    NVM_keep_aside(file_index);
    return;
  }
  struct Free {
    uint8_t* p;
    ~Free() { plat::mem_free(p); }
  } free_bytes{bytes};
  if (!NVM_parse_file(file_index, bytes, size)) {
    NVM_keep_aside(file_index);
    st.dirty[file_index] = 1;
  }
}

// Reads the registry-backed file; a missing value is skipped.
void read_registry_file(int file_index) {
  NVM_state& st = NVM_st();
  const char16_t* name = NVM_tag_files[file_index].name;
  plat::reg_create_key(plat::Hive::LocalMachine, NVM_REGISTRY_KEY);
  plat::RegValue value;
  if (!plat::reg_get(plat::Hive::LocalMachine, NVM_REGISTRY_KEY, name, &value)) return;
  if (value.type != plat::RegType::Binary || value.bytes.size() > UINT32_MAX) {
    NVM_errlog_printf("NVM Error reading non-vol data from %s.", narrow(name).c_str());
    NVM_keep_aside(file_index);
    return;
  }
  if (!NVM_parse_file(file_index, value.bytes.data(), static_cast<uint32_t>(value.bytes.size()))) {
    NVM_keep_aside(file_index);
    st.dirty[file_index] = 1;
  }
}

}  // namespace

std::string NVM_message_name(int file_index) {
  return in_registry(file_index) ? narrow(NVM_tag_files[file_index].name)
                                 : narrow(NVM_file_path(file_index));
}

void NVM_read_all_files() {
  for (int i = 0; i < NVM_FILE_COUNT; ++i) {
    if (in_registry(i)) {
      read_registry_file(i);
    } else {
      read_folder_file(i);
    }
  }
}

// Parses one image into the store. Answers false when the image was not
// well formed (each fault is logged); what could be read is kept.
bool NVM_parse_file(int file_index, const uint8_t* bytes, uint32_t length) {
  NVM_state& st = NVM_st();
  if (length < 4 || (length < 8 && get16(bytes) != 0)) {
    NVM_errlog_printf("NVM Error reading non-vol file. Only %u bytes for tag file %d",
                      static_cast<unsigned>(length), file_index);
    return false;
  }
  const uint16_t version = get16(bytes);
  st.lowest_version = std::min(st.lowest_version, version);
  if (!NVM_accept_version(file_index, version, bytes, length)) return true;
  const uint32_t declared = get16(bytes + 2);
  uint32_t pos = 4;
  if (version != 0) {
    st.write_count[file_index] = get32(bytes + 4);
    pos = 8;
  }
  bool ok = true;
  bool stopped = false;
  uint32_t blocks = 0;
  while (length - pos > 8) {
    const NVM_tag tag = get16(bytes + pos);
    const uint16_t reserved = get16(bytes + pos + 2);
    const uint32_t count = get32(bytes + pos + 4);
    pos += 8;
    if (count == 0 && tag == 0 && reserved == 0) {
      // A zero block head ends the blocks (older writers closed with one).
      stopped = true;
      break;
    }
    if (++blocks > declared) break;
    if (count == 0) continue;
    if (count >= kMaxRecordCount) {
      NVM_errlog_printf("NVM Error reading non-vol file. Bad record count %u for tag %d in tag file %d",
                        static_cast<unsigned>(count), tag, file_index);
      ok = false;
      stopped = true;
      break;
    }
    BlockRecords block;
    uint32_t read = 0;
    for (; read < count && length - pos >= 2; ++read) {
      const uint16_t size = get16(bytes + pos);
      pos += 2;
      if (size == 0) {
        NVM_errlog_printf("NVM Error reading chunk of size %d", 0);
        ok = false;
        continue;
      }
      if (size > length - pos) {
        // The rest of the file lies inside this chunk: nothing after it
        // can be trusted.
        NVM_errlog_printf("NVM Error reading chunk of size %d", size);
        ok = false;
        stopped = true;
        break;
      }
      block.records.push_back(NVM_record{nullptr, size, 0});
      block.records.back().data = NVM_copy_block(bytes + pos, size, 2451);
      pos += size;
    }
    if (!stopped && read < count) {
      NVM_errlog_printf("NVM Error reading non-vol file. Read %u records but expected %u for tag %d in tag file %d",
                        static_cast<unsigned>(read), static_cast<unsigned>(count), tag, file_index);
      ok = false;
    }
    if (!block.records.empty()) store_block(file_index, tag, &block);
    if (stopped) break;
  }
  if (blocks != declared) {
    NVM_errlog_printf("NVM Error reading non-vol file. Read %d tags but expected %d for tag file %d",
                      static_cast<int>(blocks), static_cast<int>(declared), file_index);
    ok = false;
  } else if (!stopped && std::any_of(bytes + pos, bytes + length, [](uint8_t b) { return b != 0; })) {
    NVM_errlog_printf("NVM Error reading non-vol file. %u bytes left over in tag file %d",
                      static_cast<unsigned>(length - pos), file_index);
    ok = false;
  }
  return ok;
}

// The version-7 image of a file: its tags that hold live records, in
// ascending tag order.
std::string NVM_build_image(int file_index, uint32_t write_count) {
  NVM_state& st = NVM_st();
  uint32_t tag_count = 0;
  uint64_t expected = 8;
  for (const auto& [tag, entry] : st.tags) {
    if (NVM_get_tag_file(tag) != file_index) continue;
    uint32_t live = 0;
    for (const auto& [seq, rec] : entry.records) {
      if (rec.deleted) continue;
      ++live;
      expected += 2 + rec.size;
    }
    if (live == 0) continue;
    ++tag_count;
    expected += 8;
  }
  std::string image;
  image.reserve(expected);
  put16(&image, NVM_FILE_VERSION);
  put16(&image, static_cast<uint16_t>(tag_count));
  put32(&image, write_count);
  for (const auto& [tag, entry] : st.tags) {
    if (NVM_get_tag_file(tag) != file_index) continue;
    uint32_t live = 0;
    for (const auto& [seq, rec] : entry.records) live += rec.deleted ? 0 : 1;
    if (live == 0) continue;
    put16(&image, tag);
    put16(&image, 0);
    put32(&image, live);
    for (const auto& [seq, rec] : entry.records) {
      if (rec.deleted) continue;
      put16(&image, rec.size);
      image.append(reinterpret_cast<const char*>(rec.data), rec.size);
    }
  }
  if (image.size() != expected) NVM_fatal(3346);
  return image;
}

// Writes one file from the store; the dirty flag is cleared and the new
// write count kept only after a successful write, so a failed write is
// retried by the next flush with the same count.
void NVM_write_tag_file(int file_index) {
  if (file_index < 0 || file_index >= NVM_FILE_COUNT || NVM_tag_files[file_index].index != file_index) {
    NVM_fatal(3249);
  }
  NVM_lock_hold hold;
  NVM_state& st = NVM_st();
  const uint32_t count = st.write_count[file_index] + 1;
  const std::string image = NVM_build_image(file_index, count);
  if (!store_image(file_index, image, true, count)) return;
  st.write_count[file_index] = count;
  st.dirty[file_index] = 0;
}

void NVM_write_empty_image(int file_index) {
  std::string image;
  put16(&image, NVM_FILE_VERSION);
  put16(&image, 0);
  put32(&image, NVM_st().write_count[file_index]);
  store_image(file_index, image, false, 0);
}

// Renames the file to "<name>.BAD" (or .BAD1 ... .BAD9 when taken; the last
// one is replaced when all are); the registry file is copied to a value of
// that name and its own value removed. Logged with both names.
std::u16string NVM_keep_aside(int file_index) {
  const char16_t* name = NVM_tag_files[file_index].name;
  auto aside_name = [](std::u16string base, int n) {
    base += u".BAD";
    if (n > 0) base += static_cast<char16_t>(u'0' + n);
    return base;
  };
  std::u16string kept;
  if (in_registry(file_index)) {
    plat::RegValue value;
    if (!plat::reg_get(plat::Hive::LocalMachine, NVM_REGISTRY_KEY, name, &value)) return {};
    for (int n = 0; n <= kMaxAsideNumber && kept.empty(); ++n) {
      plat::RegValue other;
      const std::u16string candidate = aside_name(name, n);
      if (n < kMaxAsideNumber && plat::reg_get(plat::Hive::LocalMachine, NVM_REGISTRY_KEY, candidate, &other)) {
        continue;
      }
      if (plat::reg_set(plat::Hive::LocalMachine, NVM_REGISTRY_KEY, candidate, value)) kept = candidate;
      else break;
    }
    if (!kept.empty()) plat::reg_delete_value(plat::Hive::LocalMachine, NVM_REGISTRY_KEY, name);
  } else {
    const std::u16string path = NVM_file_path(file_index);
    for (int n = 0; n <= kMaxAsideNumber && kept.empty(); ++n) {
      const std::u16string candidate = aside_name(path, n);
      if (plat::file_rename(path, candidate, n == kMaxAsideNumber)) kept = candidate;
    }
  }
  if (kept.empty()) {
    NVM_errlog_printf("NVM Error keeping unreadable non-vol file %s aside", NVM_message_name(file_index).c_str());
  } else {
    NVM_errlog_printf("NVM Kept unreadable non-vol file %s as %s", NVM_message_name(file_index).c_str(),
                      narrow(kept).c_str());
  }
  return kept;
}
