// The schema reader of the XML layer, on Expat (its UTF-16 build): element
// starts are matched against the schema with a stack of at most 20 open
// elements, character data is collected in one pool string of 1024 bytes
// (cut at 511 units), and at the end of a known leaf the text goes into the
// leaf's value slot; at the end of a known group the handler takes the
// values. Expat allocates through the program's allocator, so the fault
// plan of the platform reaches it.
//
// States of a reader: parsing (XML_MORE) -> done, stopped by a handler
// (success) or failed (parse error, too deep, handler's error, an exception
// from a callback). Exceptions never cross Expat: a callback catches one,
// stops the parser and XML_reader_parse throws it again.
#define XML_UNICODE
#include <expat.h>

#include <exception>
#include <new>

#include "platform/plat_mem.h"
#include "userdata/xml_intf.h"

static_assert(sizeof(XML_Char) == sizeof(char16_t), "the XML layer needs Expat's UTF-16 build");

struct XML_reader {
  XML_Parser parser = nullptr;
  const XML_schema_node* schema = nullptr;
  int count = 0;
  XML_handler* handler = nullptr;
  XML_value* slots = nullptr;
  XML_pool pool;
  int stack[XML_MAX_DEPTH] = {};
  int depth = 0;
  uint16_t text_id = XML_POOL_NONE;  // the collecting string
  int text_len = 0;
  XML_read_status status = XML_MORE;
  const char* reason = nullptr;  // our own error text, when the parser had none
  std::exception_ptr pending;
};

namespace {

constexpr int kUnknown = -1;
constexpr uint32_t kChunk = 256;

const XML_Memory_Handling_Suite kMemory = {&plat::mem_alloc, &plat::mem_realloc, &plat::mem_free};

bool same_name(const char16_t* a, const XML_Char* b) {
  for (; *a != 0; ++a, ++b)
    if (static_cast<char16_t>(*b) != *a) return false;
  return *b == 0;
}

// The schema node an element opens under the current top of the stack.
int match(const XML_reader* r, const XML_Char* name) {
  if (r->depth == 0) return same_name(r->schema[0].name, name) ? 0 : kUnknown;
  const int parent = r->stack[r->depth - 1];
  if (parent == kUnknown) return kUnknown;
  for (int i = 1; i < r->count; ++i)
    if (r->schema[i].parent == parent && same_name(r->schema[i].name, name)) return i;
  return kUnknown;
}

void fail(XML_reader* r, const char* reason) {
  r->status = XML_FAILED;
  if (r->reason == nullptr) r->reason = reason;
  XML_StopParser(r->parser, XML_FALSE);
}

char16_t* text_of(XML_reader* r) {
  return static_cast<char16_t*>(XML_pool_get(&r->pool, r->text_id));
}

// Every start begins a new value: the collecting string is made when there
// is none and emptied.
void start_text(XML_reader* r) {
  if (r->text_id == XML_POOL_NONE) r->text_id = XML_pool_alloc(&r->pool, XML_TEXT_BYTES);
  r->text_len = 0;
  if (r->text_id != XML_POOL_NONE) text_of(r)[0] = 0;
}

void on_start(XML_reader* r, const XML_Char* name) {
  if (r->depth == XML_MAX_DEPTH) {
    fail(r, "elements nested too deep");
    return;
  }
  int node = match(r, name);
  if (node != kUnknown && !r->handler->on_start(r, node)) node = kUnknown;
  if (r->status != XML_MORE) return;
  r->stack[r->depth++] = node;
  start_text(r);
}

void on_text(XML_reader* r, const XML_Char* s, int len) {
  if (r->text_id == XML_POOL_NONE) return;
  char16_t* text = text_of(r);
  const int take = len < XML_TEXT_UNITS - r->text_len ? len : XML_TEXT_UNITS - r->text_len;
  for (int i = 0; i < take; ++i) text[r->text_len + i] = static_cast<char16_t>(s[i]);
  r->text_len += take;
  text[r->text_len] = 0;
}

void on_end(XML_reader* r) {
  if (r->depth == 0) return;
  const int node = r->stack[--r->depth];
  if (node == kUnknown) return;
  const XML_schema_node& n = r->schema[node];
  if (n.kind != XML_KIND_GROUP) {
    const char16_t* text = r->text_id != XML_POOL_NONE ? text_of(r) : nullptr;
    XML_value_convert(&n, &r->slots[node], text, &r->pool, &r->text_id);
  } else {
    XML_pool_release(&r->pool, &r->text_id);
    r->handler->on_end(r, node);
  }
}

// Expat's callbacks: nothing more happens once the reader has stopped, and
// no exception leaves a callback.
template <typename Fn>
void guarded(void* user, Fn fn) {
  XML_reader* r = static_cast<XML_reader*>(user);
  if (r->status != XML_MORE) return;
  try {
    fn(r);
  } catch (...) {
    r->pending = std::current_exception();
    fail(r, "exception in a handler");
  }
}

void XMLCALL start_cb(void* user, const XML_Char* name, const XML_Char**) {
  guarded(user, [name](XML_reader* r) { on_start(r, name); });
}
void XMLCALL end_cb(void* user, const XML_Char*) {
  guarded(user, [](XML_reader* r) { on_end(r); });
}
void XMLCALL text_cb(void* user, const XML_Char* s, int len) {
  guarded(user, [s, len](XML_reader* r) { on_text(r, s, len); });
}

}  // namespace

XML_reader* XML_reader_create(const XML_schema_node* schema, int count, XML_handler* handler) {
  if (schema == nullptr || count <= 0 || handler == nullptr) return nullptr;
  XML_reader* r = new (std::nothrow) XML_reader;
  if (r == nullptr) return nullptr;
  r->slots = new (std::nothrow) XML_value[static_cast<size_t>(count)];
  r->parser = XML_ParserCreate_MM(nullptr, &kMemory, nullptr);
  if (r->slots == nullptr || r->parser == nullptr) {
    if (r->parser != nullptr) XML_ParserFree(r->parser);
    delete[] r->slots;
    delete r;
    return nullptr;
  }
  r->schema = schema;
  r->count = count;
  r->handler = handler;
  for (int i = 0; i < count; ++i) XML_value_reset(&schema[i], &r->slots[i]);
  XML_SetUserData(r->parser, r);
  XML_SetElementHandler(r->parser, &start_cb, &end_cb);
  XML_SetCharacterDataHandler(r->parser, &text_cb);
  try {
    XML_pool_init(&r->pool);
  } catch (...) {
    XML_reader_free(r);
    throw;
  }
  return r;
}

void XML_reader_free(XML_reader* reader) {
  if (reader == nullptr) return;
  XML_ParserFree(reader->parser);
  XML_pool_free(&reader->pool);
  delete[] reader->slots;
  delete reader;
}

XML_read_status XML_reader_parse(XML_reader* reader, const void* bytes, uint32_t length, bool final) {
  if (reader->status != XML_MORE) return reader->status;
  const int len = length > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(length);
  const XML_Status ok = XML_Parse(reader->parser, static_cast<const char*>(bytes), len, final ? XML_TRUE : XML_FALSE);
  if (reader->pending) {
    std::exception_ptr e = reader->pending;
    reader->pending = nullptr;
    std::rethrow_exception(e);
  }
  if (reader->status != XML_MORE) return reader->status;
  if (ok != XML_STATUS_OK) {
    reader->status = XML_FAILED;
  } else if (final) {
    reader->status = XML_DONE;
  }
  return reader->status;
}

void XML_reader_stop(XML_reader* reader, bool ok) {
  if (reader->status != XML_MORE) return;
  if (ok) {
    reader->status = XML_STOPPED;
    XML_StopParser(reader->parser, XML_FALSE);
  } else {
    fail(reader, "data refused by the reader");
  }
}

XML_value* XML_reader_slots(XML_reader* reader) { return reader->slots; }
XML_pool* XML_reader_pool(XML_reader* reader) { return &reader->pool; }

const char16_t* XML_reader_string(XML_reader* reader, int node) {
  if (node < 0 || node >= reader->count || reader->schema[node].kind != XML_KIND_STRING) return nullptr;
  const XML_value id = reader->slots[node];
  if (id == XML_POOL_NONE) return nullptr;
  return static_cast<const char16_t*>(XML_pool_get(&reader->pool, static_cast<uint16_t>(id)));
}

const char* XML_reader_error(XML_reader* reader, uint32_t* line) {
  if (line != nullptr) *line = static_cast<uint32_t>(XML_GetCurrentLineNumber(reader->parser));
  if (reader->reason != nullptr) return reader->reason;
  const XML_Error code = XML_GetErrorCode(reader->parser);
  if (code == XML_ERROR_NONE) return "no error";
  const XML_LChar* text = XML_ErrorString(code);
  return text != nullptr ? text : "unknown error";
}

XML_read_status XML_reader_read_all(XML_reader* reader, XML_source& source) {
  uint8_t chunk[kChunk];
  for (;;) {
    const uint32_t n = source.read(chunk, 1, kChunk);
    const bool final = n < kChunk;
    const XML_read_status status = XML_reader_parse(reader, chunk, n, final);
    if (status != XML_MORE || final) return status;
  }
}
