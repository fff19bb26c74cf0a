// Language files and the language manager. UI texts come from the language
// files "*.gtt" in "A:/Windows/": XML documents with a header (language,
// variant name, file type, version ...) and text entries that pair a text
// tag with a text. The manager scans the folder into a list of language
// records (one per usable file, plus the built-in English record), selects
// the UI language and loads the files of the selected variant into the
// text table: its Primary file first, then the User, Guidance and Traffic
// files, a later type overriding an earlier one tag by tag.
//
// States: not installed (TXT_init) -> built-in texts installed, record 0
// current (first TXT_select_language) -> scanned (the first selection that
// needs the list) -> a language loaded (each selection of another record).
// After a scan the primary records (type 0) come first; only they can be
// selected. The manager runs on the thread that selects languages (the UI);
// other threads read texts with TXT_get_text and the current language with
// the getters.
#pragma once
#include <cstddef>
#include <cstdint>

#include "text/txt_lang_intf.h"

// Language numbers: 0..30 name UI languages; 31 none (and ends the list);
// 32 a file whose language is not in the language table.
constexpr uint8_t TXT_LANG_NONE = 31;
constexpr uint8_t TXT_LANG_UNKNOWN = 32;
constexpr int TXT_LANG_MAX = 30;
// File types: Primary, User, Guidance, Traffic, and one that no name gives.
constexpr int TXT_TYPE_COUNT = 5;
// Most records the list holds, the built-in one included.
constexpr int TXT_MAX_RECORDS = 155;
// The folder of the language files.
inline constexpr char16_t TXT_LANG_FOLDER[] = u"A:/Windows/";
// Text id of the name given for an invalid record ("Missing").
constexpr uint16_t TXT_ID_MISSING = 8453;

// One language file's header, and the built-in record. Text fields hold
// their value cut to leave room for the terminator.
struct TXT_language_record {
  uint8_t number;    // 0..30, TXT_LANG_UNKNOWN, TXT_LANG_NONE at the end
  uint8_t reserved;
  uint8_t code;      // secondary code of the language table
  uint8_t type;      // 0..4
  uint16_t code_page;
  uint16_t sort;
  uint16_t font_id;
  char16_t pnum[12];
  char16_t ver[4];
  char16_t lang[20];
  char16_t desc[20];
  char16_t type_name[20];
  char16_t file_name[40];
  char16_t upperkbrd[43];
  char16_t lowerkbrd[43];
  char16_t maplang[20];
  char16_t gdnclang[20];
};

// One row of the language table: a name of a language, its number and code.
struct TXT_language_row {
  uint8_t number;
  uint8_t code;
  const char16_t* name;
};
extern const TXT_language_row TXT_language_table[];
extern const int TXT_language_table_size;
// A file type name and its type.
struct TXT_file_type_row {
  const char16_t* name;
  uint8_t type;
};
extern const TXT_file_type_row TXT_file_type_table[];
extern const int TXT_file_type_table_size;

// The built-in English record.
const TXT_language_record& TXT_builtin_record();

// ---- life --------------------------------------------------------------------------
// No language, no record, nothing scanned or installed, no text buffers; the
// list holds the built-in record only. Installs the manager as the source of
// TXT_get_language.
void TXT_init();
// Frees the record list and the text buffers; the text table goes back to
// the built-in texts.
void TXT_shutdown();

// ---- selection ---------------------------------------------------------------------
// First call: installs the built-in texts, makes record 0 current and then
// selects the product region's language (SYC_get_sku_language) when it is
// not 0. Later calls select the primary record of the number whose desc
// equals its lang. True when that language is current afterwards.
bool TXT_select_language(uint8_t number);
// Selects a primary record by index (-1 and indexes past the primary
// records are ignored: false). True once it is current.
bool TXT_select_record(int index);
// Selects the record of the number and display name (empty: the variant
// whose desc equals its lang).
bool TXT_select_language_named(uint8_t number, const char16_t* name);
// Scans "A:/Windows/" for language files and rebuilds the list; reloads the
// current language when its files changed.
void TXT_scan_language_files();
// Loads the texts of a record's variant into the text table (record 0: the
// built-in texts only).
void TXT_load_language(int index);

// ---- records -----------------------------------------------------------------------
// First record of number and type whose desc equals name (no name: whose
// desc equals its lang); with a name and no such record, the first record
// of number and type (not for number 32); else -1.
int TXT_find_record(uint8_t number, uint8_t type, const char16_t* name, const TXT_language_record* records,
                    int count);
// TXT_find_record over the list for type 0; 0 for numbers above 30 and
// before the scan (number 0 excepted).
int TXT_find_language_record(uint8_t number, const char16_t* name);
// The current language number: TXT_get_language (text/txt_lang_intf.h),
// whose source TXT_init installs. The current record's index:
int TXT_get_language_index();
// Number of primary records.
int TXT_get_language_count();
// Secondary code of the current record; 1 without a valid current record.
uint8_t TXT_get_language_code();
// Language number of a record; 31 for an invalid index.
uint8_t TXT_get_record_language(int index);
// Display name (desc) of a record; the text "Missing" for an invalid index.
// Valid until the next scan.
const char16_t* TXT_get_record_name(int index);
// Display name of the primary record of the number; above 30 is a fatal
// assertion.
const char16_t* TXT_get_language_name(uint8_t number);
// Code page of the number's primary record: before the scan 1252 for 0 and
// 0 otherwise; 0 above 30 or without a record.
uint16_t TXT_get_code_page(uint8_t number);
// Whether a record of the number is listed, and its index; 32 and above are
// a fatal assertion, 31 gives false.
bool TXT_has_language(uint8_t number, int* index);
// The record the map-label decoder consults: always 0.
int TXT_get_label_record();
// Copy of a listed record (false for an index outside the list).
bool TXT_get_record(int index, TXT_language_record* out);
// Records in the list.
int TXT_get_record_count();

// ---- reading one file --------------------------------------------------------------
// Reads one language file. Header only: fills the record from the header
// (when one is given) and answers whether a header was read. Full read:
// stores the text of every entry whose tag the current tag index knows (id
// below id_count) in the text buffer of the type and points the text table
// at it. False when the file does not open or parsing ended with an error
// (the texts stored before stay).
bool TXT_read_file(const char16_t* path, int type, int id_count, bool header_only, TXT_language_record* record);
// The same for a file held in memory (tests, fuzzing).
bool TXT_read_bytes(const void* data, size_t size, int type, int id_count, bool header_only,
                    TXT_language_record* record);
