// Reads one language file (.gtt) through the XML layer. The document:
//   <gtt> <hdr> lang desc type sort cpage pnum ver upperkbrd lowerkbrd
//               maplang gdnclang fontid </hdr>
//         <str> <tag>TXT_...</tag> <txt>text</txt> </str> ... </gtt>
// A header-only read fills a language record and stops at the end of hdr.
// A full read appends the text of each str whose tag the current tag index
// knows to the text buffer of the file's type (sized at twice the file) and
// points the text table at it.
//
// Files are outside data: a text that would overrun the buffer (entity
// expansion can make text longer than the file) and a document nested
// deeper than 20 elements end the file as a parse error; the texts stored
// before stay.
#include <memory>
#include <string>

#include "kernel/nvm_errlog.h"
#include "platform/plat_types.h"
#include "text/txt_lang_local.h"
#include "text/txt_text.h"
#include "text/uni_char.h"
#include "text/uni_string.h"
#include "userdata/xml_intf.h"

namespace {

enum Node : int {
  kGtt, kHdr, kLang, kDesc, kType, kSort, kCpage, kPnum, kVer, kUpper, kLower, kMaplang, kGdnclang, kFontid,
  kStr, kTag, kTxt, kNodeCount
};

const XML_schema_node TXT_gtt_schema[] = {
    {u"gtt", XML_KIND_GROUP, -1},
    {u"hdr", XML_KIND_GROUP, kGtt},
    {u"lang", XML_KIND_STRING, kHdr},
    {u"desc", XML_KIND_STRING, kHdr},
    {u"type", XML_KIND_STRING, kHdr},
    {u"sort", XML_KIND_INT, kHdr},
    {u"cpage", XML_KIND_INT, kHdr},
    {u"pnum", XML_KIND_STRING, kHdr},
    {u"ver", XML_KIND_STRING, kHdr},
    {u"upperkbrd", XML_KIND_STRING, kHdr},
    {u"lowerkbrd", XML_KIND_STRING, kHdr},
    {u"maplang", XML_KIND_STRING, kHdr},
    {u"gdnclang", XML_KIND_STRING, kHdr},
    {u"fontid", XML_KIND_INT, kHdr},
    {u"str", XML_KIND_GROUP, kGtt},
    {u"tag", XML_KIND_STRING, kStr},
    {u"txt", XML_KIND_STRING, kStr},
};
static_assert(sizeof TXT_gtt_schema / sizeof TXT_gtt_schema[0] == kNodeCount);

class GttHandler : public XML_handler {
 public:
  GttHandler(int type, int id_count, bool header_only, TXT_language_record* record)
      : type_(type), id_count_(id_count), header_only_(header_only), record_(record) {}

  bool header_seen() const { return header_seen_; }
  bool overrun() const { return overrun_; }

  // Text entries are not looked at when only the header is wanted.
  bool on_start(XML_reader*, int node) override { return !(header_only_ && node == kStr); }

  void on_end(XML_reader* reader, int node) override {
    if (node == kHdr) {
      if (record_ != nullptr && !header_seen_) copy_header(reader);
      header_seen_ = true;
      if (header_only_) XML_reader_stop(reader, true);
    } else if (node == kStr) {
      store_text(reader);
      XML_value_release(TXT_gtt_schema, kNodeCount, kStr, XML_reader_slots(reader), XML_reader_pool(reader));
    }
  }

 private:
  void copy_header(XML_reader* reader) {
    const XML_value* slots = XML_reader_slots(reader);
    TXT_language_record& r = *record_;
    // Integers only when their element was there: a missing code page is
    // "none" (0), not the empty slot's value cut to 16 bits.
    if (slots[kCpage] != XML_INT_NONE) r.code_page = static_cast<uint16_t>(slots[kCpage]);
    if (slots[kSort] != XML_INT_NONE) r.sort = static_cast<uint16_t>(slots[kSort]);
    if (slots[kFontid] != XML_INT_NONE) r.font_id = static_cast<uint16_t>(slots[kFontid]);
    txt_copy_field(r.pnum, 12, XML_reader_string(reader, kPnum));
    txt_copy_field(r.ver, 4, XML_reader_string(reader, kVer));
    txt_copy_field(r.lang, 20, XML_reader_string(reader, kLang));
    txt_copy_field(r.desc, 20, XML_reader_string(reader, kDesc));
    txt_copy_field(r.type_name, 20, XML_reader_string(reader, kType));
    txt_copy_field(r.upperkbrd, 43, XML_reader_string(reader, kUpper));
    txt_copy_field(r.lowerkbrd, 43, XML_reader_string(reader, kLower));
    txt_copy_field(r.maplang, 20, XML_reader_string(reader, kMaplang));
    txt_copy_field(r.gdnclang, 20, XML_reader_string(reader, kGdnclang));
  }

  // Appends the entry's text and its terminator to the type's buffer and
  // points the entry's id at it; unknown tags and ids are skipped.
  void store_text(XML_reader* reader) {
    const char16_t* tag = XML_reader_string(reader, kTag);
    const char16_t* text = XML_reader_string(reader, kTxt);
    if (tag == nullptr || text == nullptr) return;
    const uint16_t id = TXT_hash_find(tag);
    if (id == TXT_ID_NONE || id >= id_count_) return;
    TXT_text_buffer& buffer = g_txt_mgr.buffers[type_];
    const uint32_t bytes = static_cast<uint32_t>(UNI_str_len(text) + 1) * 2u;
    if (bytes > TSK_mem_size(buffer.block) - buffer.used) {
      overrun_ = true;
      XML_reader_stop(reader, false);
      return;
    }
    char16_t* at = reinterpret_cast<char16_t*>(static_cast<uint8_t*>(TSK_mem_lock(buffer.block)) + buffer.used);
    UNI_str_cpy(at, text);
    buffer.used += bytes;
    TXT_set_text(id, at);
  }

  int type_;
  int id_count_;
  bool header_only_;
  TXT_language_record* record_;
  bool header_seen_ = false;
  bool overrun_ = false;
};

struct ReaderFree {
  void operator()(XML_reader* r) const { XML_reader_free(r); }
};

// Files of 2 GiB and more are refused: their buffer size would not fit.
constexpr uint64_t kMaxFileSize = 0x7FFFFFF0u;

// Reads the document from the source; log (may be null) names the file in
// the error log when reading fails.
bool read_source(XML_source& source, int type, int id_count, bool header_only, TXT_language_record* record,
                 const char16_t* log) {
  if (!header_only && (type < 0 || type >= TXT_TYPE_COUNT)) return false;
  GttHandler handler(type, id_count, header_only, record);
  std::unique_ptr<XML_reader, ReaderFree> reader(XML_reader_create(TXT_gtt_schema, kNodeCount, &handler));
  if (!reader) {
    if (log) NVM_errlog_printf("Language file %s: no memory for the reader", plat::to_utf8(log).c_str());
    return false;
  }
  TXT_text_buffer* buffer = nullptr;
  if (!header_only) {
    buffer = &g_txt_mgr.buffers[type];
    TSK_mem_free(&buffer->block);
    buffer->used = 0;
    const uint64_t size = source.size();
    if (size < kMaxFileSize) {
      const uint32_t want = static_cast<uint32_t>(size) * 2u + 4u;
      buffer->block = TSK_mem_alloc(want, TSK_MEM_GLOBAL | TSK_MEM_MAY_FAIL);
    }
    if (buffer->block == nullptr || TSK_mem_size(buffer->block) < size) {
      TSK_mem_free(&buffer->block);
      if (log) NVM_errlog_printf("Language file %s: %llu bytes, no text buffer", plat::to_utf8(log).c_str(),
                                 static_cast<unsigned long long>(size));
      return false;
    }
  }
  const XML_read_status status = XML_reader_read_all(reader.get(), source);
  if (buffer != nullptr) TSK_mem_resize(buffer->block, buffer->used > 4 ? buffer->used : 4);
  bool ok = status == XML_DONE || status == XML_STOPPED;
  if (header_only) ok = ok && handler.header_seen();
  if (!ok && log) {
    uint32_t line = 0;
    const char* why = handler.overrun() ? "texts overrun the text buffer" : XML_reader_error(reader.get(), &line);
    NVM_errlog_printf("Language file %s: %s (line %u)%s", plat::to_utf8(log).c_str(), why, line,
                      header_only && status != XML_FAILED ? ", no header" : "");
  }
  return ok;
}

}  // namespace

bool TXT_read_file(const char16_t* path, int type, int id_count, bool header_only, TXT_language_record* record) {
  GFS_handle file = GFS_INVALID_HANDLE;
  if (path == nullptr || GFS_open(path, GFS_OPEN_READ, &file) != GFS_OK) return false;
  XML_file_source source(file);
  bool ok = false;
  try {
    ok = read_source(source, type, id_count, header_only, record, path);
  } catch (...) {
    GFS_close(file);
    throw;
  }
  GFS_close(file);
  return ok;
}

bool TXT_read_bytes(const void* data, size_t size, int type, int id_count, bool header_only,
                    TXT_language_record* record) {
  XML_memory_source source(data, size);
  return read_source(source, type, id_count, header_only, record, nullptr);
}
