// Value slots of the XML layer: each known leaf element of a schema has one
// slot, an integer or the pool id of its text. Converting an element's
// collected text into its slot decides whether the text stays in the pool.
#include <cstdint>

#include "userdata/xml_intf.h"

void XML_value_reset(const XML_schema_node* node, XML_value* slot) {
  switch (node->kind) {
    case XML_KIND_INT: *slot = XML_INT_NONE; break;
    case XML_KIND_STRING: *slot = XML_POOL_NONE; break;
    default: *slot = 0; break;
  }
}

// Integers take the last value seen; strings the first, whose pool string
// is then kept. Everything not kept goes back to the pool.
void XML_value_convert(const XML_schema_node* node, XML_value* slot, const char16_t* text, XML_pool* pool,
                       uint16_t* text_id) {
  if (text != nullptr) {
    if (node->kind == XML_KIND_INT) {
      *slot = XML_text_to_int(text);
    } else if (node->kind == XML_KIND_STRING && *slot == XML_POOL_NONE && *text_id != XML_POOL_NONE) {
      *slot = *text_id;
      *text_id = XML_POOL_NONE;
      return;
    }
  }
  XML_pool_release(pool, text_id);
}

// The slots of the node's direct children (and its own) are emptied; their
// strings are given back lowest id first, which frees every later one too.
void XML_value_release(const XML_schema_node* schema, int count, int node, XML_value* slots,
                       XML_pool* pool) {
  uint16_t lowest = XML_POOL_NONE;
  for (int i = 0; i < count; ++i) {
    if (i != node && schema[i].parent != node) continue;
    if (schema[i].kind == XML_KIND_STRING && slots[i] != XML_POOL_NONE && slots[i] < lowest)
      lowest = static_cast<uint16_t>(slots[i]);
    XML_value_reset(&schema[i], &slots[i]);
  }
  XML_pool_release(pool, &lowest);
}

int32_t XML_text_to_int(const char16_t* text) {
  const char16_t* p = text;
  while (*p == u' ' || (*p >= u'\t' && *p <= u'\r')) ++p;
  bool negative = false;
  if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
  int64_t value = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    value = value * 10 + (*p - u'0');
    if (value > INT64_C(0x80000000)) value = INT64_C(0x80000000);  // saturated; more digits change nothing
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}
