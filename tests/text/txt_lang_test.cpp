// Language files and the language manager, from .gtt files written into
// "A:/Windows/": the list the scan builds (versions of a variant, unknown
// languages, unreadable headers, the 155-record limit), selection by
// number, record and name, the load with its type overrides, and the
// reader's answers to damaged files (cut header, deep nesting, entity
// expansion past the buffer, a missing end). Kept with the XML layer's
// tests: both need the parser library linked.
#include <string>

#include "fixtures/gtt_writer.h"
#include "kernel/tsk_except.h"
#include "platform/plat_registry.h"
#include "support/kernel_sandbox.h"
#include "text/syc_region.h"
#include "text/txt_lang.h"
#include "text/txt_text.h"

namespace vektest {
namespace {

// Ids with tags the files below use.
constexpr uint16_t kIdLang = 0;       // the language's own name
constexpr uint16_t kIdPark = 37;      // "TXT_Amusement_Park_STR_M"
constexpr uint16_t kIdMissing = TXT_ID_MISSING;
constexpr uint16_t kIdLast = 8804;

std::u16string tag(uint16_t id) { return TXT_get_tag(id); }

class LanguageFiles : public KernelSandbox {
 protected:
  void SetUp() override {
    KernelSandbox::SetUp();
    TXT_init();
  }
  void TearDown() override {
    TXT_shutdown();
    TXT_reset();
    TXT_set_language_source(nullptr);
    KernelSandbox::TearDown();
  }

  void put(const std::string& name, const GttFile& file) {
    write_file(u"\\Windows\\" + std::u16string(name.begin(), name.end()), gtt_bytes(file));
  }
  // A German Primary file with its own name and the park's text.
  static GttFile german(const std::u16string& ver, const std::u16string& park) {
    GttFile f = GttFile::language(u"Deutsch", u"Primary", ver);
    f.add(tag(kIdLang), u"Deutsch").add(tag(kIdPark), park);
    return f;
  }
  static std::u16string text(uint16_t id) { return TXT_get_text(id); }
  static TXT_language_record record(int index) {
    TXT_language_record r{};
    EXPECT_TRUE(TXT_get_record(index, &r)) << index;
    return r;
  }
};

TEST_F(LanguageFiles, WithoutFilesOnlyTheBuiltInEnglishIsListed) {
  EXPECT_TRUE(TXT_select_language(0));
  EXPECT_EQ(text(kIdLang), u"American English");
  EXPECT_EQ(text(kIdPark), TXT_get_builtin_text(kIdPark));
  EXPECT_FALSE(TXT_select_language(1));  // scans: nothing there
  EXPECT_TRUE(TXT_is_ready());
  EXPECT_EQ(TXT_get_record_count(), 1);
  EXPECT_EQ(TXT_get_language_count(), 1);
  EXPECT_EQ(TXT_get_language(), 0);
  EXPECT_EQ(TXT_get_code_page(0), 1252);
  EXPECT_EQ(std::u16string(TXT_get_record_name(0)), u"American English");
  EXPECT_EQ(std::u16string(TXT_get_record_name(5)), text(kIdMissing));
}

TEST_F(LanguageFiles, TheNewerGermanWinsInEitherOrder) {
  // 1.10 is cut to "1.1" by the record's field (110), 1.2 reads 120.
  for (bool newer_first : {false, true}) {
    SCOPED_TRACE(newer_first);
    put("de_a.gtt", newer_first ? german(u"1.2", u"Neu") : german(u"1.10", u"Alt"));
    put("de_b.gtt", newer_first ? german(u"1.10", u"Alt") : german(u"1.2", u"Neu"));
    TXT_init();
    TXT_select_language(0);
    EXPECT_TRUE(TXT_select_language(1));
    EXPECT_EQ(TXT_get_record_count(), 2);
    const TXT_language_record de = record(TXT_get_language_index());
    EXPECT_EQ(std::u16string(de.ver), u"1.2");
    EXPECT_EQ(std::u16string(de.file_name), newer_first ? u"de_a.gtt" : u"de_b.gtt");
    EXPECT_EQ(text(kIdPark), u"Neu");
    EXPECT_EQ(TXT_get_language(), 1);
    EXPECT_EQ(TXT_get_language_code(), 9);
  }
}

TEST_F(LanguageFiles, UserFileOverridesPrimaryTextsOfItsVariant) {
  put("de.gtt", german(u"1.0", u"Freizeitpark"));
  GttFile user = GttFile::language(u"Deutsch", u"User", u"1.0");
  user.add(tag(kIdPark), u"Vergnügungspark");
  put("de_user.gtt", user);
  TXT_select_language(0);
  EXPECT_TRUE(TXT_select_language(1));
  EXPECT_EQ(text(kIdPark), u"Vergnügungspark");
  EXPECT_EQ(text(kIdLang), u"Deutsch");                    // from the Primary file
  EXPECT_EQ(text(kIdLast), TXT_get_builtin_text(kIdLast));  // listed by neither
  // The User record is listed after the primary records and cannot be selected.
  EXPECT_EQ(TXT_get_record_count(), 3);
  EXPECT_EQ(TXT_get_language_count(), 2);
  EXPECT_EQ(record(2).type, 1);
  EXPECT_FALSE(TXT_select_record(2));
  // Back to English: every text is the built-in one again.
  EXPECT_TRUE(TXT_select_language(0));
  EXPECT_EQ(text(kIdPark), TXT_get_builtin_text(kIdPark));
}

TEST_F(LanguageFiles, TextsAreCutAt511UnitsAndUnknownTagsSkipped) {
  GttFile f = german(u"1.0", u"x");
  f.entries[1].text = std::u16string(600, u'ä');
  f.add(u"TXT_No_Such_Tag_STR", u"nowhere").add(u"txt_lang_id_str_m", u"case differs");
  put("de.gtt", f);
  TXT_select_language(0);
  ASSERT_TRUE(TXT_select_language(1));
  EXPECT_EQ(text(kIdPark), std::u16string(511, u'ä'));
  EXPECT_EQ(text(kIdLang), u"Deutsch");
}

TEST_F(LanguageFiles, TheListHoldsAtMost155Records) {
  for (int i = 0; i < 170; ++i) {
    const std::u16string name = u"Lang" + std::u16string(1, static_cast<char16_t>(u'A' + i / 26)) +
                                std::u16string(1, static_cast<char16_t>(u'a' + i % 26));
    put("f" + std::to_string(i) + ".gtt", GttFile::language(name, u"Primary", u"1.0"));
  }
  TXT_select_language(0);
  TXT_select_language(1);
  EXPECT_EQ(TXT_get_record_count(), TXT_MAX_RECORDS);
  // Languages not in the table are listed as number 32 and never selected by number.
  const TXT_language_record r = record(TXT_MAX_RECORDS - 1);
  EXPECT_EQ(r.number, TXT_LANG_UNKNOWN);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(TXT_get_language(), 0);
}

TEST_F(LanguageFiles, FilesWithoutAReadableHeaderAreSkippedAndLogged) {
  GttFile cut = german(u"1.0", u"x");
  cut.cut_in_header = true;
  put("cut.gtt", cut);
  GttFile headless = german(u"1.0", u"x");
  headless.header = false;
  put("headless.gtt", headless);
  put("garbage.gtt", GttFile{});
  write_file(u"\\Windows\\binary.gtt", std::string("\x00\x01\x02\xff", 4));
  GttFile french = GttFile::language(u"Français", u"Primary", u"2.0");
  french.add(tag(kIdPark), u"Parc");
  put("fr.gtt", french);
  TXT_select_language(0);
  EXPECT_TRUE(TXT_select_language(2));
  EXPECT_EQ(text(kIdPark), u"Parc");
  EXPECT_EQ(TXT_get_record_count(), 3);  // built-in, French, and the empty-header file as unknown
  const std::string log = error_log();
  for (const char* name : {"cut.gtt", "headless.gtt", "binary.gtt"})
    EXPECT_NE(log.find(std::string(name) + ": header unreadable"), std::string::npos) << name;
}

TEST_F(LanguageFiles, UnicodeFilesOfBothByteOrdersLoad) {
  for (auto encoding : {GttFile::Encoding::Utf16Le, GttFile::Encoding::Utf16Be}) {
    GttFile f = GttFile::language(u"Русский", u"Primary", u"1.0");
    f.add(tag(kIdPark), u"Парк развлечений");
    f.encoding = encoding;
    put("ru.gtt", f);
    TXT_init();
    TXT_select_language(0);
    ASSERT_TRUE(TXT_select_language(16));
    EXPECT_EQ(text(kIdPark), u"Парк развлечений");
    EXPECT_EQ(TXT_get_language_code(), 19);
  }
}

TEST_F(LanguageFiles, SelectionByRecordAndByName) {
  put("de.gtt", german(u"1.0", u"Park"));
  GttFile swiss = GttFile::language(u"Deutsch", u"Primary", u"1.0");
  swiss.desc = u"Schweizerdeutsch";
  swiss.add(tag(kIdPark), u"Chilbi");
  put("ch.gtt", swiss);
  // Before the scan only the built-in record counts.
  EXPECT_EQ(TXT_get_code_page(1), 0);
  EXPECT_EQ(TXT_find_language_record(1, nullptr), 0);
  TXT_select_language(0);

  EXPECT_TRUE(TXT_select_language_named(1, u"Schweizerdeutsch"));
  EXPECT_EQ(text(kIdPark), u"Chilbi");
  EXPECT_EQ(TXT_get_language(), 1);
  // No name: the variant whose desc equals its lang; an unknown name: the
  // first record of the number.
  EXPECT_TRUE(TXT_select_language(1));
  EXPECT_EQ(text(kIdPark), u"Park");
  const int index = TXT_get_language_index();
  EXPECT_TRUE(TXT_select_language_named(1, u"Bairisch"));
  EXPECT_EQ(TXT_get_record_count(), 3);

  EXPECT_FALSE(TXT_select_record(-1));
  EXPECT_FALSE(TXT_select_record(3));
  EXPECT_TRUE(TXT_select_record(index));
  EXPECT_EQ(std::u16string(TXT_get_language_name(1)), u"Deutsch");
  EXPECT_EQ(TXT_get_code_page(1), 1252);
  int at = -1;
  EXPECT_TRUE(TXT_has_language(1, &at));
  EXPECT_EQ(TXT_get_record_language(at), 1);
  EXPECT_FALSE(TXT_has_language(TXT_LANG_NONE, &at));
  EXPECT_THROW(TXT_has_language(TXT_LANG_UNKNOWN, &at), TSK_assertion);
  EXPECT_THROW(TXT_get_language_name(31), TSK_assertion);
  EXPECT_EQ(TXT_get_record_language(7), TXT_LANG_NONE);
}

TEST_F(LanguageFiles, TheFirstSelectionTakesTheProductRegionsLanguage) {
  put("de.gtt", german(u"1.0", u"Park"));
  ASSERT_TRUE(plat::reg_set_dword(plat::Hive::LocalMachine, SYC_SKU_KEY, SYC_SKU_VALUE, 1031));
  EXPECT_FALSE(TXT_select_language(0));  // the argument is only compared
  EXPECT_EQ(TXT_get_language(), 1);
  EXPECT_EQ(text(kIdPark), u"Park");
}

TEST_F(LanguageFiles, ARescanReloadsTheCurrentLanguageWhenItsFileChanged) {
  put("de.gtt", german(u"1.0", u"Alt"));
  TXT_select_language(0);
  ASSERT_TRUE(TXT_select_language(1));
  EXPECT_EQ(text(kIdPark), u"Alt");
  put("de.gtt", german(u"1.1", u"Neu"));
  TXT_scan_language_files();
  EXPECT_EQ(text(kIdPark), u"Neu");
  EXPECT_EQ(TXT_get_language(), 1);
}

// ---- one file, read directly ----------------------------------------------------------

class LanguageFileReader : public LanguageFiles {
 protected:
  void SetUp() override {
    LanguageFiles::SetUp();
    TXT_install_builtin();
    index_ = TXT_hash_build(TXT_get_tag_table(), TXT_ID_COUNT);
  }
  void TearDown() override {
    TXT_hash_free(index_);
    LanguageFiles::TearDown();
  }
  bool read_full(const GttFile& f) {
    put("one.gtt", f);
    TXT_clear_texts();
    const bool ok = TXT_read_file(u"A:/Windows/one.gtt", 0, TXT_ID_COUNT, false, nullptr);
    TXT_fill_empty_with_builtin();
    return ok;
  }

 private:
  TXT_hash_index* index_ = nullptr;
};

TEST_F(LanguageFileReader, HeaderFieldsAreCutToTheirRoom) {
  GttFile f = GttFile::language(u"Deutsch", u"gdnc", u"12.345");
  f.desc = std::u16string(30, u'd');
  f.pnum = u"006-D1234-00-LONG";
  f.sort = 7;
  f.cpage = 1250;
  f.fontid = 3;
  f.upperkbrd = u"ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÜ";
  put("h.gtt", f);
  TXT_language_record r{};
  ASSERT_TRUE(TXT_read_file(u"A:/Windows/h.gtt", 0, 0, true, &r));
  EXPECT_EQ(std::u16string(r.ver), u"12.");
  EXPECT_EQ(std::u16string(r.desc), std::u16string(19, u'd'));
  EXPECT_EQ(std::u16string(r.pnum), u"006-D1234-0");
  EXPECT_EQ(std::u16string(r.type_name), u"gdnc");
  EXPECT_EQ(std::u16string(r.upperkbrd), u"ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÜ");
  EXPECT_EQ(r.sort, 7);
  EXPECT_EQ(r.code_page, 1250);
  EXPECT_EQ(r.font_id, 3);
  // Without the element the font id stays as preset.
  f.fontid.reset();
  put("h.gtt", f);
  r.font_id = 1234;
  ASSERT_TRUE(TXT_read_file(u"A:/Windows/h.gtt", 0, 0, true, &r));
  EXPECT_EQ(r.font_id, 1234);
}

TEST_F(LanguageFileReader, DamagedFilesEndAsErrorsKeepingWhatWasStored) {
  // An entity that expands each text to 500 units: the buffer (twice the
  // file) holds two of them, the third overruns it.
  GttFile entities = german(u"1.0", u"ok");
  entities.doctype = "<!DOCTYPE gtt [<!ENTITY e \"" + std::string(500, 'e') + "\">]>\n";
  for (uint16_t id = 100; id < 110; ++id) entities.entries.push_back({tag(id), u"&e;", true});
  EXPECT_FALSE(read_full(entities));
  EXPECT_EQ(text(kIdPark), u"ok");
  EXPECT_EQ(text(100), std::u16string(500, u'e'));
  EXPECT_EQ(text(109), TXT_get_builtin_text(109));

  GttFile deep = german(u"1.0", u"tief");
  deep.nesting = 18;  // gtt, str, txt and 18 more: 21 open elements
  EXPECT_FALSE(read_full(deep));
  EXPECT_EQ(text(kIdPark), TXT_get_builtin_text(kIdPark));
  deep.nesting = 17;  // 20 open elements
  EXPECT_TRUE(read_full(deep));
  EXPECT_EQ(text(kIdPark), u"tief");

  // The end of the file is final for the parser: a missing end is an error,
  // the texts before it stay.
  GttFile open_end = german(u"1.0", u"offen");
  open_end.unterminated = true;
  EXPECT_FALSE(read_full(open_end));
  EXPECT_EQ(text(kIdPark), u"offen");

  EXPECT_FALSE(TXT_read_file(u"A:/Windows/none.gtt", 0, TXT_ID_COUNT, false, nullptr));
}

TEST_F(LanguageFileReader, IdsBeyondTheCountAreIgnored) {
  GttFile f = german(u"1.0", u"Park");
  put("one.gtt", f);
  TXT_clear_texts();
  ASSERT_TRUE(TXT_read_file(u"A:/Windows/one.gtt", 2, kIdPark, false, nullptr));
  TXT_fill_empty_with_builtin();
  EXPECT_EQ(text(kIdLang), u"Deutsch");
  EXPECT_EQ(text(kIdPark), TXT_get_builtin_text(kIdPark));
}

}  // namespace
}  // namespace vektest
