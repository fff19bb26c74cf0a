// The XML layer: reads an XML document through the file layer in chunks and
// matches its elements against a small schema, collecting the character data
// of each known leaf element into a value slot. Strings live in a pool in one
// movable-memory block, addressed by 16-bit ids. Expat parses, delivering
// UTF-16 text and allocating through the program's allocator.
//
// A reader's life: XML_reader_create (slots reset, pool made) -> any number
// of XML_reader_parse calls (the last with final set) -> XML_reader_free.
// A handler may stop the parse from its callbacks, as a success (the rest of
// the document is not wanted) or as an error (the data cannot be taken).
//
// Who may call: any thread; a reader, its pool and its slots belong to the
// thread that created it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kernel/gfs_intf.h"
#include "kernel/tsk_mem.h"

// ---- reading files ---------------------------------------------------------------

// Reads up to size * count bytes from the file (GFS_read) and answers the
// number of whole elements read; 0 for a size or count of 0.
uint32_t XML_read_chunk(void* buffer, uint32_t size, uint32_t count, GFS_handle file);

// Where a reader's bytes come from: a file of the file layer or bytes in
// memory (tests, fuzzing). read answers the number of whole elements read.
class XML_source {
 public:
  virtual ~XML_source() = default;
  virtual uint32_t read(void* buffer, uint32_t size, uint32_t count) = 0;
  // Size of the whole document in bytes.
  virtual uint64_t size() = 0;
};

class XML_file_source : public XML_source {
 public:
  explicit XML_file_source(GFS_handle file) : file_(file) {}
  uint32_t read(void* buffer, uint32_t size, uint32_t count) override;
  uint64_t size() override;

 private:
  GFS_handle file_;
};

class XML_memory_source : public XML_source {
 public:
  XML_memory_source(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  uint32_t read(void* buffer, uint32_t size, uint32_t count) override;
  uint64_t size() override { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// ---- the string pool ---------------------------------------------------------------

// A stack of strings in one movable-memory block: 2048 bytes at first, grown
// by 1024 bytes at a time up to 32768. An id is a string's byte offset.
constexpr uint16_t XML_POOL_NONE = 0xFFFF;
constexpr uint32_t XML_POOL_FIRST_SIZE = 2048;
constexpr uint32_t XML_POOL_STEP = 1024;
constexpr uint32_t XML_POOL_MAX_SIZE = 32768;

struct XML_pool {
  TSK_mem_handle block = nullptr;
  uint32_t used = 0;  // bytes in use: ids below this are live
};

// Allocates the first block (running out of memory is a fatal assertion).
void XML_pool_init(XML_pool* pool);
// Empties the pool; the block stays.
void XML_pool_clear(XML_pool* pool);
// Reserves size bytes (rounded up to 4) on top of the pool and answers the
// id, growing the block as needed; XML_POOL_NONE when 32768 bytes do not
// hold it.
uint16_t XML_pool_alloc(XML_pool* pool, uint32_t size);
// The data of a live id. An id that is not live is a fatal assertion.
void* XML_pool_get(XML_pool* pool, uint16_t id);
// Gives the pool back down to *id (everything allocated from *id on is
// gone) and sets *id to XML_POOL_NONE. XML_POOL_NONE, or an id already
// given back, does nothing more.
void XML_pool_release(XML_pool* pool, uint16_t* id);
// Frees the block.
void XML_pool_free(XML_pool* pool);

// ---- schema and value slots ----------------------------------------------------------

// Kinds of schema nodes: a group holds other elements, the leaves hold text.
enum : uint8_t {
  XML_KIND_GROUP = 0,
  XML_KIND_INT = 4,     // an integer: empty 0x7FFFFFFF
  XML_KIND_STRING = 7,  // a pool string id: empty XML_POOL_NONE
};
constexpr int32_t XML_INT_NONE = 0x7FFFFFFF;

// One element of a schema. Schemas are flat arrays whose first node is the
// document's root element (parent -1); every other node names its parent's
// index. Each node has the value slot of the same index.
struct XML_schema_node {
  const char16_t* name;
  uint8_t kind;
  int16_t parent;
};

// A value slot: an integer, or a pool string id.
using XML_value = int32_t;

// Sets the slot to its kind's empty value.
void XML_value_reset(const XML_schema_node* node, XML_value* slot);
// Stores the text collected in the pool string *text_id (null text: none)
// into the slot by the node's kind: an integer (the last value counts), or
// the string's id when the slot is still empty (the first value counts; the
// string then stays in the pool). A text not kept is released; *text_id is
// XML_POOL_NONE afterwards either way.
void XML_value_convert(const XML_schema_node* node, XML_value* slot, const char16_t* text, XML_pool* pool,
                       uint16_t* text_id);
// Releases the pool strings held by the slots of a group node's children
// and resets those slots (and the node's own).
void XML_value_release(const XML_schema_node* schema, int count, int node, XML_value* slots,
                       XML_pool* pool);

// The wide text as an integer, as the platform's wide text-to-integer
// conversion reads it: leading white space, an optional sign, decimal
// digits; 0 without digits; beyond the 32-bit range the nearest limit.
int32_t XML_text_to_int(const char16_t* text);

// ---- the schema reader ---------------------------------------------------------------

// Most elements open at one time; a deeper document is a parse error.
constexpr int XML_MAX_DEPTH = 20;
// Bytes of the string that collects an element's character data: at most
// 511 units and a terminator; longer data is cut.
constexpr uint32_t XML_TEXT_BYTES = 1024;
constexpr int XML_TEXT_UNITS = static_cast<int>(XML_TEXT_BYTES / 2) - 1;

struct XML_reader;

class XML_handler {
 public:
  virtual ~XML_handler() = default;
  // A known element starts; false skips it with everything inside (as if
  // the schema did not name it).
  virtual bool on_start(XML_reader* reader, int node) {
    (void)reader;
    (void)node;
    return true;
  }
  // A known group element ends; the values of its leaves are in the slots.
  virtual void on_end(XML_reader* reader, int node) = 0;
};

// Result of XML_reader_parse.
enum XML_read_status : int {
  XML_MORE = 0,     // the chunk was taken; more may follow
  XML_DONE = 1,     // the document ended (final chunk) without error
  XML_STOPPED = 2,  // a handler stopped the parse as a success
  XML_FAILED = 3,   // a parse error, a document too deep, or a handler's error
};

// A reader over the schema (count nodes, root first); null when memory is
// short. The handler must outlive the reader.
XML_reader* XML_reader_create(const XML_schema_node* schema, int count, XML_handler* handler);
void XML_reader_free(XML_reader* reader);
// Parses the next chunk of the document; final marks the last one (which
// may be empty). Once stopped or failed, further calls answer the same.
XML_read_status XML_reader_parse(XML_reader* reader, const void* bytes, uint32_t length, bool final);
// From a callback: ends the parse, as a success (ok) or as an error.
void XML_reader_stop(XML_reader* reader, bool ok);
// The reader's value slots (one per schema node) and its pool.
XML_value* XML_reader_slots(XML_reader* reader);
XML_pool* XML_reader_pool(XML_reader* reader);
// The text held by a string node's slot; null when the slot is empty.
const char16_t* XML_reader_string(XML_reader* reader, int node);
// The parser's error text (English, from the parser) and the line of the
// error, for the log.
const char* XML_reader_error(XML_reader* reader, uint32_t* line);

// Reads a whole document from the source in chunks of 256 bytes, the chunk
// after which the source has no more as the final one: XML_DONE,
// XML_STOPPED or XML_FAILED.
XML_read_status XML_reader_read_all(XML_reader* reader, XML_source& source);
