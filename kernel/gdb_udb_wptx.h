// Waypoint extensions (GDB_udb_wptx): up to 1000 records of 22 optional
// waypoint fields, mostly texts, under settings tag 302. A waypoint keeps
// the slot of its record (GDB_NO_SLOT for none) and reads and writes single
// fields by field id 0..21.
//
// The stored field order is fixed once at initialisation: texts first,
// longest first, then the raw field, then the numbers by falling size;
// fields of equal size keep ascending id. The table's one (non-unique) key
// is the first stored field.
#pragma once
#include <cstdint>

#include "kernel/gdb_rec.h"

constexpr int GDB_WPTX_FIELDS = 22;
constexpr uint16_t GDB_WPTX_CAPACITY = 1000;

// Writes one field of the slot's record; a slot of GDB_NO_SLOT, or one
// without a record, gets a new record (other fields empty) and *slot its
// number. Texts are stored with their NUL, cut to the field. Answers the
// table's result (GDB_OK written); 0 for an id above 21 or a null argument.
int GDB_udb_wptx_write_field(uint16_t* slot, uint8_t field_id, const void* value);
// Copies one field into buffer (at least GDB_udb_wptx_field_size bytes):
// GDB_OK, GDB_EMPTY for a slot without a record, 0 for an id above 21 or a
// null buffer.
int GDB_udb_wptx_read_field(uint16_t slot, uint8_t field_id, void* buffer);
// Size in bytes of a field; 0 for an id above 21.
uint32_t GDB_udb_wptx_field_size(uint8_t field_id);
// Deletes the record of *slot (unless GDB_NO_SLOT) and sets it to GDB_NO_SLOT.
void GDB_udb_wptx_delete(uint16_t* slot);

// Power-up of user data: fixes the stored order and sets the table up.
void GDB_udb_wptx_init();
// Start: loads the records from the settings store.
void GDB_udb_wptx_load();
// Power-down: nothing.
void GDB_udb_wptx_powerdown();

// Stored position of each field id (after GDB_udb_wptx_init); the table.
uint16_t GDB_udb_wptx_stored_position(uint8_t field_id);
GDB_table* GDB_udb_wptx_table();
