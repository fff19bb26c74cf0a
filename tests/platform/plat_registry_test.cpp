// The registry: values of every type through the text file and back, names
// without case, damaged files, failed saves, and change watches (also with
// several threads changing values at once).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/plat_file.h"
#include "platform/plat_registry.h"
#include "support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using plat::Hive;
using namespace std::string_literals;

// Later lookups spell this path with other letter cases to show that keys match without case.
constexpr char16_t kVek[] = u"Software\\Kelvor\\Vek";

class RegistryTest : public vektest::PlatformSandbox {
 protected:
  fs::path reg_file() const { return fs::path(root()) / ".vek" / "registry.txt"; }
  // Read in binary so the exact bytes of the file are seen, \r\n included.
  std::string reg_text() const {
    std::ifstream in(reg_file(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The folder is created first so the write also works in a root that has no .vek folder yet.
  void write_reg_text(const std::string& text) {
    fs::create_directories(reg_file().parent_path());
    std::ofstream(reg_file(), std::ios::binary) << text;
  }
};

TEST_F(RegistryTest, ValuesSurviveTheFileAndReload) {
  // Quote, backslash, control characters, astral and lone surrogates, and a NUL must all come back
  // exactly. The lone surrogates mean the text cannot simply go through to_utf8, which would
  // replace them.
  const std::u16string tricky = u"q\"uote \\back\nline\ttab \x01 Ä€ \U0001F600 "
                                u"\xD800 lone \xDC00 nul:" + std::u16string(1, u'\0') + u"!";
  const std::vector<uint8_t> blob = {0x00, 0x7F, 0x80, 0xFF};
  ASSERT_TRUE(plat::reg_set_dword(Hive::LocalMachine, kVek, u"EnableDiag", 1));
  ASSERT_TRUE(plat::reg_set_dword(Hive::LocalMachine, kVek, u"Big", 0xFFFFFFFFu));
  ASSERT_TRUE(plat::reg_set_string(Hive::LocalMachine, kVek, u"DebugFile", u"\\Temp\\trace.txt"));
  ASSERT_TRUE(plat::reg_set_string(Hive::LocalMachine, kVek, u"Tricky \"name\"", tricky));
  // The empty value name is the key's default value, written as @= in the file.
  ASSERT_TRUE(plat::reg_set_string(Hive::LocalMachine, kVek, u"", u"default"));
  ASSERT_TRUE(plat::reg_set_binary(Hive::CurrentUser, u"Software\\Bexo\\LBS", u"Blob", blob.data(),
                                   blob.size()));
  // A null pointer with a size of 0 stores an empty binary value, which reads back as an empty
  // vector.
  ASSERT_TRUE(plat::reg_set_binary(Hive::CurrentUser, u"Software\\Bexo\\LBS", u"Empty", nullptr, 0));
  // A ']' inside a key name must survive the bracketed key line; it is checked after the reload.
  ASSERT_TRUE(plat::reg_create_key(Hive::LocalMachine, u"Drivers\\CarMount\\Empty]Key"));

  // Written at once, in the readable form.
  std::string text = reg_text();
  EXPECT_NE(text.find("[HKLM\\Software\\Kelvor\\Vek]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"EnableDiag\"=dword:00000001\n"), std::string::npos) << text;
  // Backslashes are doubled inside quoted strings in the file.
  EXPECT_NE(text.find("\"DebugFile\"=\"\\\\Temp\\\\trace.txt\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("@=\"default\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Blob\"=hex:00,7f,80,ff\n"), std::string::npos) << text;

  // reg_reload reads the file again, so the reads below test the file and not the copy in memory.
  plat::reg_reload();
  uint32_t d = 0;
  std::u16string s;
  std::vector<uint8_t> b;
  EXPECT_TRUE(plat::reg_get_dword(Hive::LocalMachine, u"SOFTWARE\\kelvor\\VEK", u"enablediag", &d));
  EXPECT_EQ(d, 1u);
  EXPECT_TRUE(plat::reg_get_dword(Hive::LocalMachine, kVek, u"Big", &d));
  EXPECT_EQ(d, 0xFFFFFFFFu);
  EXPECT_TRUE(plat::reg_get_string(Hive::LocalMachine, kVek, u"DebugFile", &s));
  EXPECT_EQ(s, u"\\Temp\\trace.txt");
  EXPECT_TRUE(plat::reg_get_string(Hive::LocalMachine, kVek, u"tricky \"NAME\"", &s));
  EXPECT_EQ(s, tricky);
  EXPECT_TRUE(plat::reg_get_string(Hive::LocalMachine, kVek, u"", &s));
  EXPECT_EQ(s, u"default");
  EXPECT_TRUE(plat::reg_get_binary(Hive::CurrentUser, u"software\\bexo\\lbs", u"BLOB", &b));
  EXPECT_EQ(b, blob);
  EXPECT_TRUE(plat::reg_get_binary(Hive::CurrentUser, u"software\\bexo\\lbs", u"Empty", &b));
  EXPECT_TRUE(b.empty());
  EXPECT_TRUE(plat::reg_key_exists(Hive::LocalMachine, u"drivers\\carmount\\EMPTY]KEY"));
  // The hives are separate.
  EXPECT_FALSE(plat::reg_key_exists(Hive::CurrentUser, kVek));
  // A lookup that finds no key also sets kErrFileNotFound.
  EXPECT_EQ(plat::last_error(), plat::kErrFileNotFound);
}

TEST_F(RegistryTest, MissingValuesTypesAndBadNames) {
  ASSERT_TRUE(plat::reg_set_string(Hive::LocalMachine, kVek, u"S", u"text"));
  uint32_t d;
  // A value of the wrong type gives kErrInvalidParam; a missing value or key gives
  // kErrFileNotFound instead.
  EXPECT_FALSE(plat::reg_get_dword(Hive::LocalMachine, kVek, u"S", &d));
  EXPECT_EQ(plat::last_error(), plat::kErrInvalidParam);
  EXPECT_FALSE(plat::reg_get_dword(Hive::LocalMachine, kVek, u"None", &d));
  EXPECT_EQ(plat::last_error(), plat::kErrFileNotFound);
  EXPECT_FALSE(plat::reg_get_dword(Hive::LocalMachine, u"No\\Such\\Key", u"S", &d));
  EXPECT_EQ(plat::last_error(), plat::kErrFileNotFound);
  EXPECT_FALSE(plat::reg_delete_value(Hive::LocalMachine, kVek, u"None"));
  EXPECT_EQ(plat::last_error(), plat::kErrFileNotFound);
  EXPECT_FALSE(plat::reg_delete_key(Hive::LocalMachine, u"No\\Such"));
  EXPECT_EQ(plat::last_error(), plat::kErrFileNotFound);
  EXPECT_FALSE(plat::reg_delete_key(Hive::LocalMachine, u""));
  // A newline in a key name is refused with kErrInvalidParam.
  EXPECT_FALSE(plat::reg_set_dword(Hive::LocalMachine, u"Bad\nKey", u"V", 1));
  EXPECT_EQ(plat::last_error(), plat::kErrInvalidParam);
  plat::RegValue none;
  EXPECT_FALSE(plat::reg_set(Hive::LocalMachine, kVek, u"V", none));
  EXPECT_EQ(plat::last_error(), plat::kErrInvalidParam);

  // A value may change its type; deleting a key takes its sub-keys along.
  ASSERT_TRUE(plat::reg_set_dword(Hive::LocalMachine, kVek, u"s", 7));
  // Setting "s" replaced the string "S", because names match without case; the value now holds a
  // dword.
  EXPECT_TRUE(plat::reg_get_dword(Hive::LocalMachine, kVek, u"S", &d));
  EXPECT_EQ(d, 7u);
  // Deleting Software\Kelvor removes Vek beneath it but leaves the parent Software key. The reload
  // shows the deletion was saved to the file.
  EXPECT_TRUE(plat::reg_delete_key(Hive::LocalMachine, u"SOFTWARE\\Kelvor"));
  EXPECT_FALSE(plat::reg_key_exists(Hive::LocalMachine, kVek));
  EXPECT_TRUE(plat::reg_key_exists(Hive::LocalMachine, u"Software"));
  plat::reg_reload();
  EXPECT_FALSE(plat::reg_key_exists(Hive::LocalMachine, kVek));
}

// Every damaged line is skipped; the good lines around it still load.
TEST_F(RegistryTest, DamagedLinesAreSkipped) {
  // Only Good1, Good2 and Good3 may load. CRLF endings, unpadded hex such as 2a, spaces around hex
  // bytes and a lower-case hive tag are all accepted. More than eight dword digits, bytes not
  // written as two digits, empty bytes and trailing junk are refused. Values after an unknown hive
  // tag, an unclosed key line or a key name with a control character are dropped.
  write_reg_text(
      "\"Orphan\"=dword:00000001\n"  // before any key
      "[HKLM\\Software\\Kelvor\\Vek]\r\n"
      "\"Good1\"=dword:2a\r\n"
      "\"BadHex\"=dword:xyz\n"
      "\"TooLong\"=dword:123456789\n"
      "\"Cut\"=\"no end\n"
      "\"BadEscape\"=\"a\\qb\"\n"
      "\"ShortU\"=\"\\u12\"\n"
      "\"Bytes1\"=hex:1,2\n"
      "\"Bytes2\"=hex:01,,02\n"
      "\"Tail\"=dword:1 junk\n"
      "\"NoValue\"=\n"
      "NoQuotes=dword:1\n"
      "\"Good2\"=\"fine \\u00e4\"\n"
      "\xff\xfe\x00garbage\n"
      "[HKXX\\Foo]\n"
      "\"InUnknownHive\"=dword:1\n"
      "[HKLM\\Unclosed\n"
      "\"AfterUnclosed\"=dword:1\n"
      "[HKCU\\Bad\x01Name]\n"
      "\"InBadKey\"=dword:1\n"
      "[hkcu\\Ok]\n"
      "\"Good3\"=hex: 01 , 02\n"s);
  plat::reg_reload();
  uint32_t d = 0;
  std::u16string s;
  std::vector<uint8_t> b;
  EXPECT_TRUE(plat::reg_get_dword(Hive::LocalMachine, kVek, u"Good1", &d));
  EXPECT_EQ(d, 0x2Au);
  EXPECT_TRUE(plat::reg_get_string(Hive::LocalMachine, kVek, u"Good2", &s));
  EXPECT_EQ(s, u"fine ä");
  EXPECT_TRUE(plat::reg_get_binary(Hive::CurrentUser, u"OK", u"Good3", &b));
  EXPECT_EQ(b, (std::vector<uint8_t>{1, 2}));
  // Orphan comes before any key line, and it must not land under kVek either.
  for (const char16_t* bad : {u"Orphan", u"BadHex", u"TooLong", u"Cut", u"BadEscape", u"ShortU",
                              u"Bytes1", u"Bytes2", u"Tail", u"NoValue", u"NoQuotes"}) {
    plat::RegValue v;
    EXPECT_FALSE(plat::reg_get(Hive::LocalMachine, kVek, bad, &v)) << vektest::u8(bad);
  }
  EXPECT_FALSE(plat::reg_key_exists(Hive::LocalMachine, u"Unclosed"));
  EXPECT_FALSE(plat::reg_key_exists(Hive::LocalMachine, u"Foo"));
}

// When the file cannot be written the call says so; the value stays in
// memory and is stored by the next save that succeeds.
TEST_F(RegistryTest, FailedSaveIsReported) {
  // A folder at the file's path makes every save fail.
  fs::create_directories(reg_file());  // a folder where the file should be
  EXPECT_FALSE(plat::reg_set_dword(Hive::LocalMachine, kVek, u"A", 1));
  EXPECT_NE(plat::last_error(), plat::kErrNone);
  uint32_t d = 0;
  EXPECT_TRUE(plat::reg_get_dword(Hive::LocalMachine, kVek, u"A", &d));
  EXPECT_EQ(d, 1u);
  fs::remove_all(reg_file());
  // This successful save writes A as well, which the reload below shows.
  EXPECT_TRUE(plat::reg_set_dword(Hive::LocalMachine, kVek, u"B", 2));
  plat::reg_reload();
  EXPECT_TRUE(plat::reg_get_dword(Hive::LocalMachine, kVek, u"A", &d));
  EXPECT_EQ(d, 1u);
}

// A watch fires once per change at its key or anywhere below it, in its own hive only. Step 4
// creates Deep, so both the Kelvor and Deep watches fire, even though Deep did not exist when it
// was watched. Step 7 deletes Vek and Deep, yet each watch counts only one more. Changes to
// Software itself and to the other hive fire nothing.
TEST_F(RegistryTest, WatchesFireForChangesUnderTheirKey) {
  int vek = 0, other = 0, deep = 0;
  int w1 = plat::reg_watch(Hive::LocalMachine, u"SOFTWARE\\kelvor", [&] { ++vek; });
  int w2 = plat::reg_watch(Hive::LocalMachine, u"Software\\Other", [&] { ++other; });
  int w3 = plat::reg_watch(Hive::LocalMachine, u"Software\\Kelvor\\Vek\\Deep", [&] { ++deep; });
  ASSERT_GT(w1, 0);
  struct Step {
    std::function<bool()> change;
    int vek, other, deep;  // counts after the step
  } steps[] = {
      {[] { return plat::reg_set_dword(Hive::LocalMachine, kVek, u"A", 1); }, 1, 0, 0},
      {[] { return plat::reg_set_dword(Hive::CurrentUser, kVek, u"A", 1); }, 1, 0, 0},
      {[] { return plat::reg_set_dword(Hive::LocalMachine, u"Software", u"A", 1); }, 1, 0, 0},
      {[] { return plat::reg_create_key(Hive::LocalMachine, u"Software\\Kelvor\\Vek\\Deep"); }, 2, 0, 1},
      {[] { return plat::reg_delete_value(Hive::LocalMachine, kVek, u"A"); }, 3, 0, 1},
      {[] { return plat::reg_set_string(Hive::LocalMachine, u"Software\\Other", u"X", u"y"); }, 3, 1, 1},
      {[] { return plat::reg_delete_key(Hive::LocalMachine, u"Software\\Kelvor"); }, 4, 1, 2},
  };
  int n = 0;
  for (const auto& st : steps) {
    SCOPED_TRACE("step " + std::to_string(n++));
    EXPECT_TRUE(st.change());
    EXPECT_EQ(vek, st.vek);
    EXPECT_EQ(other, st.other);
    EXPECT_EQ(deep, st.deep);
  }
  plat::reg_unwatch(w1);
  plat::reg_unwatch(w2);
  plat::reg_unwatch(w3);
  EXPECT_TRUE(plat::reg_set_dword(Hive::LocalMachine, kVek, u"A", 2));
  EXPECT_EQ(vek, 4);
  // A null callback is refused with id 0, so 0 never names a live watch.
  EXPECT_EQ(plat::reg_watch(Hive::LocalMachine, kVek, nullptr), 0);
}

// A callback may read the registry and remove its own watch.
TEST_F(RegistryTest, CallbackMayReadAndUnwatchItself) {
  int id = 0, calls = 0;
  uint32_t seen = 0;
  // id is captured by reference, so the callback sees the id assigned here. calls equals 1 right
  // after the first set returns, so callbacks have run by then. seen being 5 shows the new value
  // is stored before the callback runs.
  id = plat::reg_watch(Hive::LocalMachine, kVek, [&] {
    ++calls;
    plat::reg_get_dword(Hive::LocalMachine, kVek, u"A", &seen);
    plat::reg_unwatch(id);
  });
  EXPECT_TRUE(plat::reg_set_dword(Hive::LocalMachine, kVek, u"A", 5));
  EXPECT_TRUE(plat::reg_set_dword(Hive::LocalMachine, kVek, u"A", 6));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, 5u);
}

// Every name is distinct, so each of the 4 x 50 sets must fire the watch exactly once, for 200 in
// all.
TEST_F(RegistryTest, ConcurrentChangesAreAllKeptAndSeen) {
  constexpr int kThreads = 4, kEach = 50;
  std::atomic<int> seen{0};
  int id = plat::reg_watch(Hive::LocalMachine, kVek, [&] { seen.fetch_add(1); });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        std::u16string name = plat::from_utf8("T" + std::to_string(t) + "_" + std::to_string(i));
        plat::reg_set_dword(Hive::LocalMachine, kVek, name, static_cast<uint32_t>(i));
        uint32_t d;
        plat::reg_get_dword(Hive::LocalMachine, kVek, name, &d);
      }
    });
  }
  // Meanwhile: watches come and go.
  for (int i = 0; i < 50; ++i) plat::reg_unwatch(plat::reg_watch(Hive::LocalMachine, kVek, [] {}));
  for (auto& th : threads) th.join();
  plat::reg_unwatch(id);
  EXPECT_EQ(seen.load(), kThreads * kEach);
  // After a reload, each thread's last value is still there, so the saves running at the same time
  // did not drop entries.
  plat::reg_reload();
  for (int t = 0; t < kThreads; ++t) {
    uint32_t d = 0;
    std::u16string name = plat::from_utf8("T" + std::to_string(t) + "_" + std::to_string(kEach - 1));
    EXPECT_TRUE(plat::reg_get_dword(Hive::LocalMachine, kVek, name, &d));
    EXPECT_EQ(d, static_cast<uint32_t>(kEach - 1));
  }
}

// Each device root has its own registry.
TEST_F(RegistryTest, ANewRootBringsItsOwnRegistry) {
  ASSERT_TRUE(plat::reg_set_dword(Hive::LocalMachine, kVek, u"A", 1));
  fs::path other = fs::path(root()) / "other-root";
  fs::create_directories(other);
  // Moving to another root shows a registry without kVek; moving back brings the first registry
  // back.
  plat::root_set(other.string());
  EXPECT_FALSE(plat::reg_key_exists(Hive::LocalMachine, kVek));
  plat::root_set(root());
  EXPECT_TRUE(plat::reg_key_exists(Hive::LocalMachine, kVek));
}

}  // namespace
