// Writes the seed corpus of fuzz_gtt into a folder: language files from the
// test writer (UTF-8 and UTF-16, a cut header, deep nesting, entity-heavy
// text), each once for a header-only read and once for a full read.
//   fuzz_gtt_seeds <folder>
#include <cstdio>
#include <string>

#include "fixtures/gtt_writer.h"
#include "text/txt_text.h"

using vektest::GttFile;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  GttFile plain = GttFile::language(u"Deutsch", u"Primary", u"1.2");
  plain.pnum = u"006-D1234-00";
  plain.upperkbrd = u"ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÜ";
  plain.fontid = 3;
  for (uint16_t id = 0; id < 40; ++id) plain.add(TXT_get_tag(id), u"Text <" + std::u16string(1, u'a' + id % 26) + u">");
  GttFile utf16 = plain;
  utf16.encoding = GttFile::Encoding::Utf16Le;
  GttFile cut = plain;
  cut.cut_in_header = true;
  GttFile deep = plain;
  deep.nesting = 18;
  GttFile entities = plain;
  entities.doctype = "<!DOCTYPE gtt [<!ENTITY e \"" + std::string(200, 'e') + "\"><!ENTITY f \"&e;&e;\">]>\n";
  for (uint16_t id = 40; id < 60; ++id) entities.entries.push_back({TXT_get_tag(id), u"&f;&e;", true});
  const std::pair<const char*, const GttFile*> seeds[] = {
      {"plain", &plain}, {"utf16", &utf16}, {"cut", &cut}, {"deep", &deep}, {"entities", &entities}};
  for (const auto& [name, file] : seeds) {
    const std::string bytes = vektest::gtt_bytes(*file);
    for (char mode : {'h', 'f'}) {
      const std::string path = std::string(argv[1]) + "/" + name + "_" + mode + ".bin";
      FILE* out = std::fopen(path.c_str(), "wb");
      if (out == nullptr) return 1;
      const char first = mode == 'h' ? 0 : 1;
      std::fwrite(&first, 1, 1, out);
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
    }
  }
  return 0;
}
