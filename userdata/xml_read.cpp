// Bytes for the XML reader: chunks of a file read through the file layer,
// or of a document held in memory.
#include <algorithm>
#include <cstring>

#include "userdata/xml_intf.h"

uint32_t XML_read_chunk(void* buffer, uint32_t size, uint32_t count, GFS_handle file) {
  if (size == 0 || count == 0 || buffer == nullptr) return 0;
  const uint64_t want = static_cast<uint64_t>(size) * count;
  if (want > 0xFFFFFFFFu) return 0;
  return GFS_read(file, buffer, static_cast<uint32_t>(want)) / size;
}

uint32_t XML_file_source::read(void* buffer, uint32_t size, uint32_t count) {
  return XML_read_chunk(buffer, size, count, file_);
}

uint64_t XML_file_source::size() {
  GFS_file_info info{};
  if (GFS_get_file_info(file_, &info) != GFS_OK) return 0;
  return info.size;
}

uint32_t XML_memory_source::read(void* buffer, uint32_t size, uint32_t count) {
  if (size == 0 || count == 0 || buffer == nullptr) return 0;
  const size_t left = size_ - pos_;
  const size_t elements = std::min<size_t>(count, left / size);
  std::memcpy(buffer, data_ + pos_, elements * size);
  pos_ += elements * size;
  return static_cast<uint32_t>(elements);
}
