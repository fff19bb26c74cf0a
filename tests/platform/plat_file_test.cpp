// Files of the device root: name lookup, dispositions and their error
// numbers, open-file limit, the fault plan, atomic replace, folder listing
// and the root's configuration (storage cards, program path).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/plat_fault.h"
#include "platform/plat_file.h"
#include "support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using plat::Disposition;
using vektest::u8;

// Helpers either go round the platform layer on the host side (host_file and host_read use exact
// host spelling under root()) or through it (read_all and names), so a test can set up or check
// state apart from the calls it tests.
class FileTest : public vektest::PlatformSandbox {
 protected:
  // Creates a host file (exact spelling, '/' separated, below the root).
  void host_file(const std::string& rel, const std::string& bytes) {
    // Creates missing parent folders, so nested paths such as "Kelvor/ERRLOG.TXT" need no separate
    // setup.
    fs::path p = fs::path(root()) / rel;
    fs::create_directories(p.parent_path());
    // Binary mode keeps the bytes exactly, so sizes such as 5 for "12345" hold on every host.
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::string host_read(const std::string& rel) const {
    std::ifstream in(fs::path(root()) / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Whole contents through the platform calls.
  std::string read_all(std::u16string_view path) {
    // Opens read-only with OpenExisting; a failure becomes a string carrying last_error instead of
    // failing the test here.
    plat::File* f = plat::file_open(path, plat::kRead, Disposition::OpenExisting);
    if (!f) return "<open failed " + std::to_string(plat::last_error()) + ">";
    std::string out;
    char buf[64];
    // The loop ends on a failed read or on zero bytes; at end of file file_read succeeds with done
    // 0, which stops it.
    uint32_t done = 0;
    while (plat::file_read(f, buf, sizeof buf, &done) && done > 0) out.append(buf, done);
    plat::file_close(f);
    return out;
  }
  // Names found by a pattern, in the order listed.
  std::vector<std::string> names(std::u16string_view pattern) {
    std::vector<plat::FileInfo> found;
    std::vector<std::string> out;
    // A failed search gives an empty list, which is how the no-match rows are written.
    if (plat::find_files(pattern, &found)) {
      for (const auto& fi : found) out.push_back(u8(fi.name));
    }
    return out;
  }
};

// host_path maps a device path onto the host, matching each existing component without regard to
// case, in ASCII and beyond, with either separator; components not on disk keep the spelling
// given.
TEST_F(FileTest, HostPathMatchesExistingNamesWithoutCaseAndBothSeparators) {
  host_file("Kelvor/ERRLOG.TXT", "x");
  host_file("Ärger/Карты/a.img", "x");
  struct Case {
    std::u16string device;
    std::string host;  // relative to the root; "" is the root itself
  } cases[] = {
      {u"\\kelvor\\errlog.txt", "/Kelvor/ERRLOG.TXT"},
      {u"/KELVOR/ErrLog.Txt", "/Kelvor/ERRLOG.TXT"},
      {u"kelvor/errlog.txt", "/Kelvor/ERRLOG.TXT"},            // no leading separator
      {u"\\\\Kelvor//\\errlog.txt\\", "/Kelvor/ERRLOG.TXT"},  // empty components
      {u"\\.\\Kelvor\\.\\ERRLOG.TXT", "/Kelvor/ERRLOG.TXT"},
      {u"\\äRGER\\карты\\A.IMG", "/Ärger/Карты/a.img"},      // beyond ASCII
      {u"\\kelvor\\New\\File.Txt", "/Kelvor/New/File.Txt"},   // missing parts keep their spelling
      {u"\\x\\..\\Kelvor", "/Kelvor"},                         // ".." inside the root
      {u"\\", ""},
      {u"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plat::host_path(c.device), root() + c.host) << u8(c.device);
  }
  // The same lookup serves file_open, shown by a read through mixed separators and case.
  EXPECT_EQ(read_all(u"/kelvor\\ERRlog.txt"), "x");
}

// Any path whose ".." would climb above the root maps to "", and every call on it fails with
// kErrPathNotFound, even when the name it ends in exists, as inside.txt does.
TEST_F(FileTest, DotDotCannotLeaveTheRoot) {
  host_file("inside.txt", "x");
  for (const char16_t* p : {u"..", u"\\..\\etc\\passwd", u"a\\..\\..\\x", u"/../" u"inside.txt"}) {
    EXPECT_EQ(plat::host_path(p), "") << u8(p);
    EXPECT_EQ(plat::file_open(p, plat::kRead, Disposition::OpenExisting), nullptr);
    EXPECT_EQ(plat::last_error(), plat::kErrPathNotFound);
    EXPECT_FALSE(plat::path_exists(p));
    EXPECT_FALSE(plat::dir_create(p));
    EXPECT_EQ(plat::last_error(), plat::kErrPathNotFound);
  }
}

// Each disposition against a present file, a missing file in an existing
// folder, and a missing folder. The present file is named in other case.
TEST_F(FileTest, DispositionsAndTheirErrors) {
  enum State { Present, Absent, NoFolder };
  struct Case {
    Disposition disp;
    State state;
    bool opens;
    uint32_t error;       // last_error after the call
    const char* content;  // contents afterwards (nullptr: no file)
  } cases[] = {
      {Disposition::CreateNew, Present, false, plat::kErrFileExists, "old"},
      {Disposition::CreateNew, Absent, true, plat::kErrNone, ""},
      {Disposition::CreateNew, NoFolder, false, plat::kErrPathNotFound, nullptr},
      {Disposition::CreateAlways, Present, true, plat::kErrAlreadyExists, ""},
      {Disposition::CreateAlways, Absent, true, plat::kErrNone, ""},
      {Disposition::CreateAlways, NoFolder, false, plat::kErrPathNotFound, nullptr},
      {Disposition::OpenExisting, Present, true, plat::kErrNone, "old"},
      {Disposition::OpenExisting, Absent, false, plat::kErrFileNotFound, nullptr},
      {Disposition::OpenExisting, NoFolder, false, plat::kErrPathNotFound, nullptr},
      {Disposition::OpenAlways, Present, true, plat::kErrAlreadyExists, "old"},
      {Disposition::OpenAlways, Absent, true, plat::kErrNone, ""},
      {Disposition::OpenAlways, NoFolder, false, plat::kErrPathNotFound, nullptr},
      {Disposition::TruncateExisting, Present, true, plat::kErrNone, ""},
      {Disposition::TruncateExisting, Absent, false, plat::kErrFileNotFound, nullptr},
      {Disposition::TruncateExisting, NoFolder, false, plat::kErrPathNotFound, nullptr},
  };
  // Each case gets its own folder d0, d1 and so on, so one case's file cannot affect another.
  int n = 0;
  for (const auto& c : cases) {
    std::string dir = "d" + std::to_string(n++);
    fs::create_directories(fs::path(root()) / dir);
    // The present file is written as File.Dat but opened as FILE.dat, so each disposition is also
    // checked to match names without case.
    if (c.state == Present) host_file(dir + "/File.Dat", "old");
    std::string folder = c.state == NoFolder ? dir + "/missing" : dir;
    std::u16string path = plat::from_utf8("\\" + folder + "\\FILE.dat");
    SCOPED_TRACE(u8(path) + " disposition " + std::to_string(static_cast<int>(c.disp)));

    // A marker value, so the check shows each call sets last_error, including kErrNone on a plain
    // success.
    plat::set_last_error(12345);
    plat::File* f = plat::file_open(path, plat::kRead | plat::kWrite, c.disp);
    EXPECT_EQ(f != nullptr, c.opens);
    // CreateAlways and OpenAlways on a present file succeed yet report kErrAlreadyExists, as the
    // table shows.
    EXPECT_EQ(plat::last_error(), c.error);
    if (f) {
      EXPECT_TRUE(plat::file_close(f));
    }
    // Contents are read back through the platform, so a truncated file reads as "" and an
    // untouched one as "old".
    if (c.content) {
      EXPECT_EQ(read_all(path), c.content);
    } else {
      EXPECT_FALSE(plat::path_exists(path));
    }
  }
  // Truncating needs write access.
  host_file("t.txt", "keep");
  // TruncateExisting with read access alone fails with kErrInvalidParam, and host_read shows the
  // file untouched.
  EXPECT_EQ(plat::file_open(u"\\t.txt", plat::kRead, Disposition::TruncateExisting), nullptr);
  EXPECT_EQ(plat::last_error(), plat::kErrInvalidParam);
  EXPECT_EQ(host_read("t.txt"), "keep");
}

// Folders cannot be opened as files in any access mode, and kAttrReadOnly blocks writing,
// truncating and deleting until it is cleared.
TEST_F(FileTest, FoldersAndReadOnlyFilesDenyAccess) {
  host_file("Dir/ro.txt", "data");
  for (uint32_t access : {uint32_t{plat::kRead}, uint32_t{plat::kWrite}, plat::kRead | plat::kWrite}) {
    EXPECT_EQ(plat::file_open(u"\\dir", access, Disposition::OpenExisting), nullptr);
    EXPECT_EQ(plat::last_error(), plat::kErrAccessDenied);
  }
  // Attribute calls match names without case too: set through RO.TXT, read through ro.txt.
  ASSERT_TRUE(plat::set_attributes(u"\\dir\\RO.TXT", plat::kAttrReadOnly));
  plat::FileInfo info;
  ASSERT_TRUE(plat::path_info(u"\\dir\\ro.txt", &info));
  EXPECT_EQ(info.attributes, plat::kAttrReadOnly);

  // Not even a process with root rights writes, truncates or deletes it.
  for (Disposition d : {Disposition::OpenExisting, Disposition::OpenAlways,
                        Disposition::CreateAlways, Disposition::TruncateExisting}) {
    EXPECT_EQ(plat::file_open(u"\\dir\\ro.txt", plat::kWrite, d), nullptr);
    EXPECT_EQ(plat::last_error(), plat::kErrAccessDenied);
  }
  EXPECT_FALSE(plat::file_delete(u"\\dir\\ro.txt"));
  EXPECT_EQ(plat::last_error(), plat::kErrAccessDenied);
  EXPECT_EQ(read_all(u"\\dir\\ro.txt"), "data");

  // Clearing the attributes with 0 gives write access back.
  ASSERT_TRUE(plat::set_attributes(u"\\dir\\ro.txt", 0));
  plat::File* f = plat::file_open(u"\\dir\\ro.txt", plat::kWrite, Disposition::OpenExisting);
  ASSERT_NE(f, nullptr);
  // A write-only handle does not read.
  char c;
  // done starts at 7 so the check shows that a failed read sets it to 0.
  uint32_t done = 7;
  EXPECT_FALSE(plat::file_read(f, &c, 1, &done));
  EXPECT_EQ(plat::last_error(), plat::kErrAccessDenied);
  EXPECT_EQ(done, 0u);
  plat::file_close(f);
  EXPECT_TRUE(plat::file_delete(u"\\dir\\ro.txt"));
}

// kMaxOpenFiles opens succeed and the next one fails with kErrTooManyOpen; closing one handle
// makes room again.
TEST_F(FileTest, OpenFileLimitAndBadHandles) {
  host_file("a.txt", "a");
  std::vector<plat::File*> open;
  for (int i = 0; i < plat::kMaxOpenFiles; ++i) {
    plat::File* f = plat::file_open(u"\\a.txt", plat::kRead, Disposition::OpenExisting);
    ASSERT_NE(f, nullptr) << i;
    open.push_back(f);
  }
  EXPECT_EQ(plat::file_open(u"\\a.txt", plat::kRead, Disposition::OpenExisting), nullptr);
  EXPECT_EQ(plat::last_error(), plat::kErrTooManyOpen);
  // A failed create under the limit leaves no file behind.
  EXPECT_EQ(plat::file_open(u"\\b.txt", plat::kWrite, Disposition::CreateNew), nullptr);
  EXPECT_FALSE(plat::path_exists(u"\\b.txt"));

  EXPECT_TRUE(plat::file_close(open.back()));
  // Closing the same handle twice is caught: false with kErrInvalidHandle.
  EXPECT_FALSE(plat::file_close(open.back()));  // closed twice
  EXPECT_EQ(plat::last_error(), plat::kErrInvalidHandle);
  // Freeing one slot lets an open succeed again, so the limit counts live handles only.
  open.back() = plat::file_open(u"\\a.txt", plat::kRead, Disposition::OpenExisting);
  EXPECT_NE(open.back(), nullptr);
  for (plat::File* f : open) plat::file_close(f);

  uint32_t done;
  char c;
  // Null handles are refused by read, seek (-1) and close.
  EXPECT_FALSE(plat::file_read(nullptr, &c, 1, &done));
  EXPECT_EQ(plat::last_error(), plat::kErrInvalidHandle);
  EXPECT_EQ(plat::file_seek(nullptr, 0, plat::Whence::Begin), -1);
  EXPECT_FALSE(plat::file_close(nullptr));
}

TEST_F(FileTest, SeekSizeSetEndAndReadAtPast4GiB) {
  plat::File* f = plat::file_open(u"\\big.bin", plat::kRead | plat::kWrite, Disposition::CreateNew);
  ASSERT_NE(f, nullptr);
  const int64_t far = 5'000'000'000LL;  // past 32 bits; the file stays sparse
  EXPECT_EQ(plat::file_seek(f, far, plat::Whence::Begin), far);
  uint32_t done = 0;
  ASSERT_TRUE(plat::file_write(f, "xyz", 3, &done));
  EXPECT_EQ(done, 3u);
  // 3 bytes written at 5000000000 make the size 5000000003.
  EXPECT_EQ(plat::file_size(f), far + 3);
  // End-relative -2 lands on far + 1; current-relative -1 then lands on far.
  EXPECT_EQ(plat::file_seek(f, -2, plat::Whence::End), far + 1);
  EXPECT_EQ(plat::file_seek(f, -1, plat::Whence::Current), far);

  char buf[4] = {};
  // Four bytes asked for at far + 1 find only two before the end ("yz"), so done is 2 and the call
  // still succeeds.
  ASSERT_TRUE(plat::file_read_at(f, static_cast<uint64_t>(far + 1), buf, 4, &done));
  EXPECT_EQ(done, 2u);
  EXPECT_EQ(std::string(buf, 2), "yz");
  EXPECT_EQ(plat::file_seek(f, 0, plat::Whence::Current), far);  // read_at kept the position

  // A resulting position below zero fails with -1 and kErrInvalidParam.
  EXPECT_EQ(plat::file_seek(f, -1, plat::Whence::Begin), -1);
  EXPECT_EQ(plat::last_error(), plat::kErrInvalidParam);

  EXPECT_EQ(plat::file_seek(f, 1, plat::Whence::Begin), 1);
  // file_set_end cuts the file at the current position, 1, dropping the sparse gap and the data
  // after it.
  EXPECT_TRUE(plat::file_set_end(f));
  EXPECT_EQ(plat::file_size(f), 1);
  EXPECT_TRUE(plat::file_read(f, buf, 4, &done));  // at the end: success, nothing read
  EXPECT_EQ(done, 0u);
  EXPECT_TRUE(plat::file_sync(f));
  plat::file_close(f);
}

// A planned fault fails the nth call of its kind once, or from then on.
TEST_F(FileTest, FaultPlanFailsTheNthCallOnceOrForGood) {
  plat::File* f = plat::file_open(u"\\f.bin", plat::kRead | plat::kWrite, Disposition::CreateNew);
  ASSERT_NE(f, nullptr);
  uint32_t done;
  auto write = [&] { return plat::file_write(f, "ab", 2, &done); };
  auto read = [&] {
    char b[2];
    return plat::file_read_at(f, 0, b, 2, &done);
  };

  // Plans one failure of the second write: the first and third writes succeed and fault_count
  // shows one injected fault.
  plat::fault_plan(plat::Fault::Write, 2);
  EXPECT_TRUE(write());
  EXPECT_FALSE(write());
  EXPECT_EQ(plat::last_error(), plat::kErrGeneral);
  EXPECT_TRUE(write());
  EXPECT_EQ(plat::fault_count(plat::Fault::Write), 1u);
  // Two successful 2-byte writes make the size 4.
  EXPECT_EQ(plat::file_size(f), 4);  // the failed write wrote nothing

  // With the third argument true, every read from the second on fails until a plan with n = 0
  // clears it.
  plat::fault_plan(plat::Fault::Read, 2, true);
  EXPECT_TRUE(read());
  EXPECT_FALSE(read());
  EXPECT_FALSE(read());
  // fault_count counts injected failures: 2 after two failing reads.
  EXPECT_EQ(plat::fault_count(plat::Fault::Read), 2u);
  plat::fault_plan(plat::Fault::Read, 0);
  EXPECT_TRUE(read());

  plat::fault_plan(plat::Fault::Sync, 1);
  EXPECT_FALSE(plat::file_sync(f));
  EXPECT_TRUE(plat::file_sync(f));
  plat::file_close(f);

  // The planned open fails with kErrGeneral, and the failed rename leaves f.bin where it was.
  plat::fault_plan(plat::Fault::Open, 1);
  EXPECT_EQ(plat::file_open(u"\\f.bin", plat::kRead, Disposition::OpenExisting), nullptr);
  EXPECT_EQ(plat::last_error(), plat::kErrGeneral);
  plat::fault_plan(plat::Fault::Rename, 1);
  EXPECT_FALSE(plat::file_rename(u"\\f.bin", u"\\g.bin", false));
  EXPECT_TRUE(plat::path_exists(u"\\f.bin"));
}

TEST_F(FileTest, DiskLimitFailsTheWriteThatDoesNotFit) {
  plat::File* f = plat::file_open(u"\\d.bin", plat::kWrite, Disposition::CreateNew);
  ASSERT_NE(f, nullptr);
  // With a limit of 10 bytes, 6 fit; 6 more would make 12 and fail whole with done 0, while 4 more
  // make exactly 10.
  plat::fault_disk_limit(10);
  uint32_t done = 99;
  EXPECT_TRUE(plat::file_write(f, "123456", 6, &done));
  EXPECT_FALSE(plat::file_write(f, "123456", 6, &done));
  EXPECT_EQ(plat::last_error(), plat::kErrDiskFull);
  EXPECT_EQ(done, 0u);
  EXPECT_TRUE(plat::file_write(f, "7890", 4, &done));
  EXPECT_EQ(plat::file_size(f), 10);
  plat::file_close(f);
}

// The recovery pattern the stores above follow: write a new copy, sync it,
// rename it over the old one. Whatever call fails, the file afterwards is
// the old or the new contents, whole.
TEST_F(FileTest, SaveByRenameSurvivesEveryPlannedFault) {
  // Writes in two halves and syncs before renaming over S.DAT, so the first and second write, the
  // sync and the rename are each a point where a planned fault can stop the save.
  auto save = [](const std::string& bytes) {
    plat::File* f = plat::file_open(u"\\s.tmp", plat::kWrite, Disposition::CreateAlways);
    if (!f) return false;
    uint32_t done;
    bool ok = plat::file_write(f, bytes.data(), static_cast<uint32_t>(bytes.size() / 2), &done) &&
              plat::file_write(f, bytes.data() + bytes.size() / 2,
                               static_cast<uint32_t>(bytes.size() - bytes.size() / 2), &done) &&
              plat::file_sync(f);
    plat::file_close(f);
    return ok && plat::file_rename(u"\\s.tmp", u"\\S.DAT", true);
  };
  const std::string old_data(1000, 'o'), new_data(1500, 'n');
  // For each kind, n rises until a save passes with no fault injected; the ASSERT ends the loop at
  // 10 should that never happen.
  for (plat::Fault kind : {plat::Fault::Open, plat::Fault::Write, plat::Fault::Sync,
                           plat::Fault::Rename}) {
    for (uint32_t n = 1;; ++n) {
      ASSERT_LT(n, 10u);
      host_file("S.DAT", old_data);
      plat::fault_plan(kind, n, true);
      bool ok = save(new_data);
      // A fault counts as injected only if the nth call of that kind happened within this save, so
      // the first n beyond the save's calls ends the loop.
      bool injected = plat::fault_count(kind) > 0;
      plat::fault_clear_all();
      std::string now = host_read("S.DAT");
      // Success must match the absence of a fault, and S.DAT must be whole: the new data on
      // success, the old data otherwise.
      EXPECT_EQ(ok, !injected);
      EXPECT_EQ(now, ok ? new_data : old_data) << "kind " << static_cast<int>(kind) << " n " << n;
      if (!injected) break;
    }
  }
}

TEST_F(FileTest, RenameRules) {
  host_file("a.txt", "A");
  host_file("b.txt", "B");
  // Without replace, an existing target, matched without case, fails with kErrAlreadyExists and
  // both files stay as they were.
  EXPECT_FALSE(plat::file_rename(u"\\a.txt", u"\\B.TXT", false));
  EXPECT_EQ(plat::last_error(), plat::kErrAlreadyExists);
  EXPECT_EQ(host_read("a.txt"), "A");
  EXPECT_EQ(host_read("b.txt"), "B");

  // With replace, the contents of a.txt take the place of b.txt's, and a.txt is gone.
  EXPECT_TRUE(plat::file_rename(u"\\A.txt", u"\\b.txt", true));
  EXPECT_FALSE(plat::path_exists(u"\\a.txt"));
  EXPECT_EQ(host_read("b.txt"), "A");

  // A missing source file gives kErrFileNotFound; a missing source or target folder gives
  // kErrPathNotFound.
  EXPECT_FALSE(plat::file_rename(u"\\none.txt", u"\\c.txt", false));
  EXPECT_EQ(plat::last_error(), plat::kErrFileNotFound);
  EXPECT_FALSE(plat::file_rename(u"\\nodir\\x.txt", u"\\c.txt", false));
  EXPECT_EQ(plat::last_error(), plat::kErrPathNotFound);
  EXPECT_FALSE(plat::file_rename(u"\\b.txt", u"\\nodir\\c.txt", false));
  EXPECT_EQ(plat::last_error(), plat::kErrPathNotFound);

  // Only the letter case changes: the entry takes the new spelling.
  EXPECT_TRUE(plat::file_rename(u"\\b.txt", u"\\B.Txt", false));
  EXPECT_EQ(names(u"\\*.txt"), std::vector<std::string>{"B.Txt"});

  // Moving into a folder; a read-only destination is not replaced.
  host_file("Sub/ro.txt", "R");
  ASSERT_TRUE(plat::set_attributes(u"\\sub\\ro.txt", plat::kAttrReadOnly));
  // Replacing a read-only target is refused with kErrAccessDenied.
  EXPECT_FALSE(plat::file_rename(u"\\b.txt", u"\\sub\\ro.txt", true));
  EXPECT_EQ(plat::last_error(), plat::kErrAccessDenied);
  // The destination folder is matched without case, so the move lands in Sub.
  EXPECT_TRUE(plat::file_rename(u"\\b.txt", u"\\SUB\\moved.txt", false));
  EXPECT_EQ(host_read("Sub/moved.txt"), "A");
}

// Readers opening the destination while it is replaced over and over see
// the old or the new contents, never a missing or partial file.
TEST_F(FileTest, RenameReplaceIsAtomicForReaders) {
  // The two contents differ in size, so a partly written or mixed copy cannot equal either string.
  const std::string one(4000, '1'), two(6000, '2');
  host_file("live.dat", one);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0}, reads{0};
  // The reader loops on read_all; a failed open returns "<open failed ...>", which also counts as
  // bad.
  std::thread reader([&] {
    while (!stop.load()) {
      std::string got = read_all(u"\\live.dat");
      if (got != one && got != two) bad.fetch_add(1);
      reads.fetch_add(1);
    }
  });
  for (int i = 0; i < 200; ++i) {
    // Alternates the contents each round, writing the temporary file on the host side and
    // replacing through the platform.
    host_file("next.tmp", i % 2 ? one : two);
    ASSERT_TRUE(plat::file_rename(u"\\next.tmp", u"\\live.dat", true));
  }
  while (reads.load() < 20) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stop = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST_F(FileTest, FindFilesPatternsAndTheHiddenConfigFolder) {
  host_file("a.img", "12345");
  host_file("B.IMG", "");
  host_file("c.txt", "");
  host_file("noext", "");
  host_file("Map/x.img", "");
  host_file("Map/y.IMG", "");
  plat::storage_cards_set({u"Map"});  // writes the root's .vek folder
  // The configuration folder must exist on the host, yet the ".vek" row below shows no listing
  // reports it.
  ASSERT_TRUE(fs::exists(fs::path(root()) / ".vek"));

  struct Case {
    std::u16string pattern;
    std::vector<std::string> found;
  } cases[] = {
      {u"\\*.img", {"a.img", "B.IMG"}},
      {u"*", {"a.img", "B.IMG", "c.txt", "Map", "noext"}},
      {u"/*.*", {"a.img", "B.IMG", "c.txt", "Map", "noext"}},
      {u"\\?.IMG", {"a.img", "B.IMG"}},
      {u"\\no*", {"noext"}},
      {u"\\noext.*", {"noext"}},
      {u"\\map\\*.img", {"x.img", "y.IMG"}},
      {u"\\MAP/", {}},  // an empty pattern matches nothing
      {u"\\*.zip", {}},
      {u"\\.vek", {}},
  };
  // Names come back in host spelling and in the order of the table; "*.*" and "noext.*" also match
  // a name without a dot.
  for (const auto& c : cases) EXPECT_EQ(names(c.pattern), c.found) << u8(c.pattern);

  std::vector<plat::FileInfo> found;
  // No match gives false with kErrFileNotFound; a missing folder gives kErrPathNotFound.
  EXPECT_FALSE(plat::find_files(u"\\*.zip", &found));
  EXPECT_EQ(plat::last_error(), plat::kErrFileNotFound);
  EXPECT_FALSE(plat::find_files(u"\\nothere\\*", &found));
  EXPECT_EQ(plat::last_error(), plat::kErrPathNotFound);
  ASSERT_TRUE(plat::find_files(u"\\*", &found));
  // In the "*" listing, entry 0 is a.img of 5 bytes and entry 3 is the Map folder.
  EXPECT_EQ(found[0].size, 5u);
  EXPECT_EQ(found[3].attributes & plat::kAttrFolder, plat::kAttrFolder);
}

// "?" needs exactly one character and "*" any run, including none; matching ignores case beyond
// ASCII, an empty pattern matches nothing, and "*x" must fail on the name that ends in y.
TEST_F(FileTest, WildcardMatchTable) {
  struct Case {
    const char16_t* pattern;
    const char16_t* name;
    bool match;
  } cases[] = {
      {u"*", u"", true},           {u"*", u"abc", true},          {u"", u"", false},
      {u"a?c", u"ABC", true},      {u"a?c", u"ac", false},        {u"*.img", u"x.IMG", true},
      {u"*.img", u"x.img.bak", false}, {u"*.*", u"README", true}, {u"a*b*c", u"aXbYbZc", true},
      {u"a*b*c", u"aXbYbZ", false}, {u"ÄB*", u"äbc", true},       {u"*x", u"xxxxxxxxxxy", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plat::wildcard_match(c.pattern, c.name), c.match) << u8(c.pattern) << " " << u8(c.name);
  }
}

// create on an existing folder gives kErrAlreadyExists, and in a missing parent kErrPathNotFound;
// remove on a non-empty folder gives kErrDirNotEmpty, on a file kErrDirectory, on the root
// kErrCurrentDirectory; delete on a folder gives kErrAccessDenied.
TEST_F(FileTest, FolderCallsAndTheirErrors) {
  EXPECT_TRUE(plat::dir_create(u"\\Maps"));
  EXPECT_FALSE(plat::dir_create(u"\\maps"));
  EXPECT_EQ(plat::last_error(), plat::kErrAlreadyExists);
  EXPECT_FALSE(plat::dir_create(u"\\none\\deeper"));
  EXPECT_EQ(plat::last_error(), plat::kErrPathNotFound);
  host_file("Maps/m.img", "m");
  EXPECT_FALSE(plat::dir_remove(u"\\MAPS"));
  EXPECT_EQ(plat::last_error(), plat::kErrDirNotEmpty);
  EXPECT_FALSE(plat::dir_remove(u"\\maps\\m.img"));
  EXPECT_EQ(plat::last_error(), plat::kErrDirectory);
  EXPECT_FALSE(plat::file_delete(u"\\maps"));
  EXPECT_EQ(plat::last_error(), plat::kErrAccessDenied);
  EXPECT_FALSE(plat::dir_remove(u"\\"));
  EXPECT_EQ(plat::last_error(), plat::kErrCurrentDirectory);
  EXPECT_FALSE(plat::file_delete(u"\\maps\\gone.img"));
  EXPECT_EQ(plat::last_error(), plat::kErrFileNotFound);
  EXPECT_FALSE(plat::file_delete(u"\\gone\\gone.img"));
  EXPECT_EQ(plat::last_error(), plat::kErrPathNotFound);
  EXPECT_TRUE(plat::file_delete(u"\\maps\\M.IMG"));
  EXPECT_TRUE(plat::dir_remove(u"\\maps"));
  EXPECT_FALSE(plat::path_exists(u"\\Maps"));
}

TEST_F(FileTest, PathInfoNamesSizesAndTimes) {
  host_file("Kelvor/ErrLog.txt", "hello");
  plat::FileInfo info;
  ASSERT_TRUE(plat::path_info(u"\\KELVOR\\errlog.TXT", &info));
  // The name is reported in its host spelling, not in the spelling asked for.
  EXPECT_EQ(u8(info.name), "ErrLog.txt");
  EXPECT_EQ(info.size, 5u);
  EXPECT_EQ(info.attributes, 0u);
  // 100-ns units since 1601: now is about 1.3e17 plus the seconds since 1970.
  const uint64_t now = (static_cast<uint64_t>(time(nullptr)) + 11644473600ULL) * 10000000ULL;
  // Within 600 seconds, which is 600e7 in 100-ns units.
  EXPECT_NEAR(static_cast<double>(info.written), static_cast<double>(now), 600e7);
  // Creation may be later than the last write by one second at most.
  EXPECT_LE(info.created, info.written + 10000000ULL);
  ASSERT_TRUE(plat::path_info(u"\\kelvor", &info));
  EXPECT_EQ(info.attributes, plat::kAttrFolder);
  EXPECT_FALSE(plat::path_info(u"\\kelvor\\none", &info));
  EXPECT_EQ(plat::last_error(), plat::kErrFileNotFound);
  EXPECT_FALSE(plat::path_info(u"\\none\\none", &info));
  EXPECT_EQ(plat::last_error(), plat::kErrPathNotFound);
}

TEST_F(FileTest, StorageCardsAndProgramPathComeFromTheRootsConfiguration) {
  EXPECT_TRUE(plat::storage_cards().empty());
  EXPECT_EQ(plat::program_path(), u"\\Program Files\\Vek\\vek");

  // Entries with a separator, ".." and the empty entry are dropped; the rest keep their order and
  // are written one per line to .vek/cards.
  plat::storage_cards_set({u"Storage Card", u"bad\\name", u"..", u"", u"Карта"});
  std::vector<std::u16string> want = {u"Storage Card", u"Карта"};
  EXPECT_EQ(plat::storage_cards(), want);
  EXPECT_EQ(host_read(".vek/cards"), "Storage Card\nКарта\n");

  // A hand-written configuration, read when the root is set.
  host_file(".vek/cards", "SD1\r\n\r\nSD2\n../up\n");
  host_file(".vek/program", "\\Storage Card\\Vek\\vek.exe\n");
  // Setting the root, here with a trailing slash, reads the configuration again; root_get returns
  // it without the slash, and blank lines, CR and "../up" are dropped.
  plat::root_set(root() + "/");
  EXPECT_EQ(plat::root_get(), root());
  want = {u"SD1", u"SD2"};
  EXPECT_EQ(plat::storage_cards(), want);
  EXPECT_EQ(plat::program_path(), u"\\Storage Card\\Vek\\vek.exe");
}

}  // namespace

// A random folder name under the temp folder keeps runs apart; root_create makes both missing
// levels and succeeds again on a root that exists.
TEST(PlatRoot, CreateMakesTheRootWithItsParents) {
  namespace fs = std::filesystem;
  fs::path base = fs::temp_directory_path() / ("vek-root-create-" + std::to_string(std::random_device{}()));
  fs::remove_all(base);
  plat::root_set((base / "a" / "b").string());
  EXPECT_TRUE(plat::root_create());
  EXPECT_TRUE(fs::is_directory(base / "a" / "b"));
  EXPECT_TRUE(plat::root_create());  // existing root: still fine
  fs::remove_all(base);
}
