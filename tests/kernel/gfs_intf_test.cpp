// Open files and path operations of the file layer: open flags and result
// codes, read/write/seek/tell, file information and the open-file table,
// delete, rename, attributes, copy, checksum, directory searches and path
// collection. Fault plans show that a failed copy or rename never loses the
// destination.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/gfs_intf.h"
#include "kernel/tsk_except.h"
#include "kernel/tsk_mem.h"
#include "platform/plat_fault.h"
#include "support/kernel_sandbox.h"

namespace {

using Gfs = vektest::KernelSandbox;

std::u16string text_of(TSK_mem_handle h) {
  // Copies the null-terminated UTF-16 text while the handle is locked; the caller still owns the
  // handle and must free it.
  std::u16string s(static_cast<const char16_t*>(TSK_mem_lock(h)));
  TSK_mem_unlock(h);
  return s;
}

std::string read_all(GFS_handle h) {
  std::string s;
  char buf[100];
  // Reads in 100-byte chunks until a read returns 0, which ends the loop both at end of file and
  // on error.
  for (uint32_t n; (n = GFS_read(h, buf, sizeof buf)) != 0;) s.append(buf, n);
  return s;
}

std::string pattern_bytes(size_t n, unsigned seed) {
  std::string s(n, '\0');
  // Repeatable bytes. Because 512 * 131 is a multiple of 256, the i >> 9 term alone shifts each
  // 512-byte block: with seed 1, byte 0 is 7 and byte 512 is 8.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
  return s;
}

TEST_F(Gfs, OpenFlagsCreateTruncateOrRequireTheFile) {
  write_file(u"\\data\\old.txt", "old content");
  struct Case {
    const char16_t* path;
    uint32_t flags;
    int result;
    const char* content_after;  // null: the file must not exist
  } cases[] = {
      {u"0:/data/old.txt", GFS_OPEN_READ, GFS_OK, "old content"},
      {u"0:/data/missing.txt", GFS_OPEN_READ, GFS_ERR_NOT_FOUND, nullptr},
      {u"0:/nofolder/missing.txt", GFS_OPEN_READ, GFS_ERR_NO_PATH, nullptr},
      // 0x0B: every missing folder is created, then the file.
      {u"0:/a/b/c/new.txt", 0x0B, GFS_OK, ""},
      {u"0:/data/old.txt", 0x0B, GFS_OK, "old content"},
      // 0x1B: created or truncated.
      {u"0:/data/old.txt", 0x1B, GFS_OK, ""},
      {u"0:/x/y/fresh.txt", 0x1B, GFS_OK, ""},
      // 0x10 without 0x08: truncate, the file must exist.
      {u"0:/data/missing2.txt", GFS_OPEN_WRITE | GFS_OPEN_TRUNCATE, GFS_ERR_NOT_FOUND, nullptr},
  };
  for (const Case& c : cases) {
    // Starts non-null so the check below proves that a failed open writes the invalid handle.
    GFS_handle h = reinterpret_cast<GFS_handle>(1);
    EXPECT_EQ(GFS_open(c.path, c.flags, &h), c.result) << vektest::u8(c.path) << " " << c.flags;
    EXPECT_EQ(h == GFS_INVALID_HANDLE, c.result != GFS_OK);
    if (h) {
      EXPECT_EQ(GFS_close(h), GFS_OK);
    }
    // Drops the two-character drive prefix to get the sandbox device path.
    std::u16string dev = std::u16string(c.path).substr(2);
    if (c.content_after) {
      EXPECT_EQ(read_file(dev), c.content_after) << vektest::u8(c.path);
    } else {
      EXPECT_FALSE(file_exists(dev)) << vektest::u8(c.path);
    }
  }
}

TEST_F(Gfs, OpenFindsFilesWithoutRegardToCaseAndBesideTheProgram) {
  write_file(u"\\Kelvor\\Mixed.Txt", "root");
  write_file(u"\\Program Files\\Vek\\Lang\\en.gtt", "prog");
  GFS_handle h;
  ASSERT_EQ(GFS_open(u"0:\\KELVOR\\mixed.txt", GFS_OPEN_READ, &h), GFS_OK);
  EXPECT_EQ(read_all(h), "root");
  GFS_close(h);
  // Not at the root: the second candidate under the program's folder opens.
  ASSERT_EQ(GFS_open(u"lang/EN.GTT", GFS_OPEN_READ, &h), GFS_OK);
  EXPECT_EQ(read_all(h), "prog");
  TSK_mem_handle p = nullptr;
  ASSERT_EQ(GFS_get_path(h, &p), GFS_OK);
  // The reported path joins the program folder with the caller's spelling, mixed separators and
  // case included.
  EXPECT_EQ(text_of(p), u"\\Program Files\\Vek\\lang/EN.GTT");
  TSK_mem_free(&p);
  GFS_close(h);
}

TEST_F(Gfs, OpenReportsAccessDeniedAndTooManyFiles) {
  write_file(u"\\ro.txt", "r");
  ASSERT_EQ(GFS_set_attributes(u"0:/ro.txt", GFS_ATTR_READ_ONLY), GFS_OK);
  GFS_handle h;
  // Asking to write a read-only file is refused, while a read-only open below succeeds.
  EXPECT_EQ(GFS_open(u"0:/ro.txt", GFS_OPEN_READ | GFS_OPEN_WRITE, &h), GFS_ERR_ACCESS_DENIED);
  ASSERT_EQ(GFS_open(u"0:/ro.txt", GFS_OPEN_READ, &h), GFS_OK);
  GFS_close(h);
  // A folder is not a file.
  EXPECT_EQ(GFS_open(u"0:/", GFS_OPEN_READ, &h), GFS_ERR_ACCESS_DENIED);

  std::vector<GFS_handle> open;
  int err = GFS_OK;
  // Tries one more open than the platform limit, so the table must run out; it stops at the first
  // error.
  for (int i = 0; i <= plat::kMaxOpenFiles && err == GFS_OK; ++i) {
    err = GFS_open(u"0:/ro.txt", GFS_OPEN_READ, &h);
    if (err == GFS_OK) open.push_back(h);
  }
  EXPECT_EQ(err, GFS_ERR_TOO_MANY_OPEN);
  // Every handle that did open must still close normally.
  for (GFS_handle o : open) EXPECT_EQ(GFS_close(o), GFS_OK);
}

TEST_F(Gfs, PathsLeavingTheRootAreRefused) {
  GFS_handle h;
  // Going above the root is refused as a missing path, both for plain opens and for opens that
  // create folders.
  EXPECT_EQ(GFS_open(u"0:/../../etc/passwd", GFS_OPEN_READ, &h), GFS_ERR_NO_PATH);
  EXPECT_EQ(GFS_open(u"0:/../escape.txt", 0x0B, &h), GFS_ERR_NO_PATH);
  EXPECT_EQ(GFS_delete(u"0:/../x"), GFS_ERR_NOT_FOUND);
}

// Odd program paths answer an error code; none opens, creates or crashes.
TEST_F(Gfs, OddPathsGiveErrors) {
  add_card(u"Card1");
  const std::u16string long_name(5000, u'n');
  const std::u16string odd[] = {u"A:", u"0:", u"1:", u":", u"::::", u"\\\\\\", u"a:..", u"1:..\\..",
                                u"0:/" + long_name, u"0:/x/" + long_name + u"/y", std::u16string(1, u'\uFFFF')};
  for (const std::u16string& p : odd) {
    GFS_handle h = nullptr;
    EXPECT_NE(GFS_open(p.c_str(), GFS_OPEN_READ, &h), GFS_OK) << vektest::u8(p);
    // A failed open must leave the handle null.
    EXPECT_EQ(h, nullptr);
    GFS_delete(p.c_str());
    GFS_find* f = nullptr;
    // Closes the search only if it opened; the other calls only need to return without crashing.
    if (GFS_find_open(p.c_str(), 1, &f) == GFS_OK) GFS_find_close(f);
    uint8_t sum;
    GFS_file_checksum(p.c_str(), &sum);
    TSK_mem_handle slots[2] = {nullptr, nullptr};
    EXPECT_EQ(GFS_find_files(p.c_str(), u"*.zz", nullptr, 2, slots), 0);
  }
  GFS_handle h;
  // A 5000-character name also fails when folders and file are to be created.
  EXPECT_NE(GFS_open((u"0:/" + long_name).c_str(), 0x0B, &h), GFS_OK);
}

TEST_F(Gfs, ReadWriteSeekTellAndEnd) {
  GFS_handle h;
  ASSERT_EQ(GFS_open(u"0:/rw.bin", 0x0B, &h), GFS_OK);
  EXPECT_EQ(GFS_at_end(h), 1);
  EXPECT_EQ(GFS_write(h, "0123456789", 10), 10u);
  EXPECT_EQ(GFS_tell(h), 10u);
  EXPECT_EQ(GFS_seek(h, 4, 0, GFS_SEEK_SET), GFS_OK);
  EXPECT_EQ(GFS_at_end(h), 0);
  char buf[8] = {};
  EXPECT_EQ(GFS_read(h, buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "456");
  // The offset is passed as low and high 32-bit halves: -2 is 0xFFFFFFFE with high -1. After
  // reading 3 bytes from 4 the position is 7, so the result is 5.
  EXPECT_EQ(GFS_seek(h, static_cast<uint32_t>(-2), -1, GFS_SEEK_CUR), GFS_OK);  // -2 as high:low
  EXPECT_EQ(GFS_tell(h), 5u);
  // From the end: 10 - 3 = 7, and set_end then cuts the file to those 7 bytes.
  EXPECT_EQ(GFS_seek(h, static_cast<uint32_t>(-3), -1, GFS_SEEK_END), GFS_OK);
  EXPECT_EQ(GFS_tell(h), 7u);
  EXPECT_EQ(GFS_set_end(h), GFS_OK);
  EXPECT_EQ(GFS_at_end(h), 1);
  // A 64-bit position: high word 1.
  EXPECT_EQ(GFS_seek(h, 0, 1, GFS_SEEK_SET), GFS_OK);
  EXPECT_EQ(GFS_tell(h), uint64_t{1} << 32);
  // A position past the end reads nothing but is not an error.
  EXPECT_EQ(GFS_read(h, buf, 8), 0u);
  // Before the start of the file.
  EXPECT_EQ(GFS_seek(h, static_cast<uint32_t>(-1), -1, GFS_SEEK_SET), GFS_ERR_FAILED);
  EXPECT_EQ(GFS_close(h), GFS_OK);
  EXPECT_EQ(read_file(u"\\rw.bin"), "0123456");
}

TEST_F(Gfs, BadSeekOriginWarnsAndSeeksFromTheStart) {
  write_file(u"\\s.bin", "abcdef");
  GFS_handle h;
  ASSERT_EQ(GFS_open(u"0:/s.bin", GFS_OPEN_READ, &h), GFS_OK);
  GFS_seek(h, 5, 0, GFS_SEEK_SET);
  // Origin 3 is none of the known origins; it logs a warning and seeks from the start, so the
  // position is 2 rather than 7.
  EXPECT_EQ(GFS_seek(h, 2, 0, 3), GFS_OK);
  EXPECT_EQ(GFS_tell(h), 2u);
  EXPECT_NE(error_log().find("WARNING: Assert failed at gfs_intf : 1217"), std::string::npos) << error_log();
  GFS_close(h);
}

TEST_F(Gfs, NullHandlesAndBuffersAreRefused) {
  char buf[4];
  GFS_file_info info;
  // Filled with 0x5A so the checks below show that a failed call zeroes the info.
  std::memset(&info, 0x5A, sizeof info);
  EXPECT_EQ(GFS_read(nullptr, buf, 4), 0u);
  EXPECT_EQ(GFS_write(nullptr, buf, 4), 0u);
  EXPECT_EQ(GFS_seek(nullptr, 0, 0, 0), GFS_ERR_BAD_HANDLE);
  EXPECT_EQ(GFS_tell(nullptr), ~uint64_t{0});
  EXPECT_EQ(GFS_set_end(nullptr), GFS_ERR_BAD_HANDLE);
  EXPECT_EQ(GFS_at_end(nullptr), 1);
  EXPECT_EQ(GFS_close(nullptr), GFS_ERR_BAD_HANDLE);
  EXPECT_EQ(GFS_sync(nullptr), GFS_ERR_BAD_HANDLE);
  EXPECT_EQ(GFS_get_file_info(nullptr, &info), GFS_ERR_BAD_HANDLE);
  EXPECT_EQ(info.size, 0u);
  EXPECT_EQ(info.block_size, 0u);
  EXPECT_EQ(info.attributes, 0);
  // A null place for the handle answers BAD_HANDLE, while a null path with a valid place answers
  // NOT_FOUND.
  EXPECT_EQ(GFS_open(nullptr, GFS_OPEN_READ, nullptr), GFS_ERR_BAD_HANDLE);
  GFS_handle h;
  EXPECT_EQ(GFS_open(nullptr, GFS_OPEN_READ, &h), GFS_ERR_NOT_FOUND);
  EXPECT_EQ(GFS_delete(nullptr), GFS_ERR_NOT_FOUND);
  EXPECT_EQ(GFS_rename(nullptr, u"0:/x"), GFS_ERR_NOT_FOUND);
  EXPECT_EQ(GFS_set_attributes(nullptr, 0), GFS_ERR_NOT_FOUND);
  // Starts at 9 so the check proves a failed checksum clears the sum to 0.
  uint8_t sum = 9;
  EXPECT_EQ(GFS_file_checksum(nullptr, &sum), GFS_ERR_NOT_FOUND);
  EXPECT_EQ(sum, 0);

  write_file(u"\\f.bin", "abc");
  ASSERT_EQ(GFS_open(u"0:/f.bin", GFS_OPEN_READ, &h), GFS_OK);
  EXPECT_EQ(GFS_read(h, nullptr, 4), 0u);
  EXPECT_EQ(GFS_get_file_info(h, nullptr), GFS_ERR_FAILED);
  EXPECT_EQ(GFS_copy_open_file(nullptr, h), GFS_ERR_NOT_FOUND);
  // A null destination is treated as a missing path, not a missing file.
  EXPECT_EQ(GFS_rename(u"0:/f.bin", nullptr), GFS_ERR_NO_PATH);
  EXPECT_EQ(GFS_write(h, "x", 1), 0u);  // opened for reading only
  GFS_close(h);
}

TEST_F(Gfs, FailedReadIsLogged) {
  write_file(u"\\r.bin", "abc");
  GFS_handle h;
  ASSERT_EQ(GFS_open(u"0:/r.bin", GFS_OPEN_READ, &h), GFS_OK);
  // Makes the next platform read fail once.
  plat::fault_plan(plat::Fault::Read, 1);
  char buf[4];
  EXPECT_EQ(GFS_read(h, buf, 3), 0u);
  EXPECT_NE(error_log().find("GFS_read() error in gfs_intf.cpp: 31."), std::string::npos) << error_log();
  // The error code set by the failed read must still be readable after the log entry is written.
  EXPECT_EQ(plat::last_error(), uint32_t{plat::kErrGeneral});  // the log write does not hide the error
  // The plan is spent, so the same read now succeeds.
  EXPECT_EQ(GFS_read(h, buf, 3), 3u);
  GFS_close(h);
}

TEST_F(Gfs, FileInfoAndPathOfAnOpenFile) {
  write_file(u"\\Kelvor\\k1000.bin", std::string(1000, 'k'));
  GFS_handle h;
  ASSERT_EQ(GFS_open(u"0:/kelvor/k1000.bin", GFS_OPEN_READ, &h), GFS_OK);
  GFS_file_info info{};
  ASSERT_EQ(GFS_get_file_info(h, &info), GFS_OK);
  EXPECT_EQ(info.size, 1000u);
  EXPECT_EQ(info.block_size, 512u);
  EXPECT_EQ(info.block_count, 1u);
  EXPECT_EQ(info.attributes, 0);
  EXPECT_NE(info.written, 0u);
  TSK_mem_handle p = nullptr;
  ASSERT_EQ(GFS_get_path(h, &p), GFS_OK);
  // The path keeps the case given to open and has no drive prefix.
  EXPECT_EQ(text_of(p), u"/kelvor/k1000.bin");
  // The returned path memory belongs to the calling task.
  EXPECT_EQ(TSK_mem_owner(p), self_task());
  TSK_mem_free(&p);
  GFS_close(h);

  GFS_set_attributes(u"0:/kelvor/k1000.bin", GFS_ATTR_READ_ONLY);
  ASSERT_EQ(GFS_open(u"0:/kelvor/k1000.bin", GFS_OPEN_READ, &h), GFS_OK);
  ASSERT_EQ(GFS_get_file_info(h, &info), GFS_OK);
  EXPECT_EQ(info.attributes, GFS_ATTR_READ_ONLY);
  GFS_close(h);
}

TEST_F(Gfs, HandlesNotOpenedHereAreUnknownToTheTable) {
  write_file(u"\\p.bin", "p");
  plat::File* raw = plat::file_open(u"\\p.bin", plat::kRead, plat::Disposition::OpenExisting);
  ASSERT_NE(raw, nullptr);
  TSK_mem_handle p = reinterpret_cast<TSK_mem_handle>(1);
  // A platform handle not opened through the table has no path; the output is set to null and the
  // lookup is logged.
  EXPECT_EQ(GFS_get_path(raw, &p), GFS_ERR_NOT_FOUND);
  EXPECT_EQ(p, nullptr);
  EXPECT_NE(error_log().find("gfs_intf : 576"), std::string::npos);
  // Closed all the same: a second close of the platform handle fails.
  EXPECT_EQ(GFS_close(raw), GFS_ERR_NOT_FOUND);
  // The failed platform close shows the handle was really closed.
  EXPECT_FALSE(plat::file_close(raw));
}

TEST_F(Gfs, DeleteAndAttributes) {
  write_file(u"\\d\\gone.txt", "x");
  write_file(u"\\d\\kept.txt", "x");
  // Delete matches names without regard to case.
  EXPECT_EQ(GFS_delete(u"0:/D/GONE.TXT"), GFS_OK);
  EXPECT_FALSE(file_exists(u"\\d\\gone.txt"));
  EXPECT_EQ(GFS_delete(u"0:/d/gone.txt"), GFS_ERR_NOT_FOUND);
  EXPECT_EQ(GFS_set_attributes(u"0:/d/gone.txt", 0), GFS_ERR_NOT_FOUND);
  EXPECT_EQ(GFS_set_attributes(u"0:/d/kept.txt", GFS_ATTR_READ_ONLY), GFS_OK);
  // A read-only file cannot be deleted until its attribute is cleared.
  EXPECT_EQ(GFS_delete(u"0:/d/kept.txt"), GFS_ERR_ACCESS_DENIED);
  EXPECT_EQ(GFS_set_attributes(u"0:/d/kept.txt", 0), GFS_OK);
  EXPECT_EQ(GFS_delete(u"0:/d/kept.txt"), GFS_OK);
  EXPECT_EQ(GFS_delete(u"0:/d"), GFS_ERR_ACCESS_DENIED);  // a folder is not deleted
}

TEST_F(Gfs, RenameReplacesTheDestination) {
  write_file(u"\\src.txt", "new");
  write_file(u"\\dst.txt", "old");
  EXPECT_EQ(GFS_rename(u"0:/SRC.txt", u"0:/dst.txt"), GFS_OK);
  EXPECT_FALSE(file_exists(u"\\src.txt"));
  EXPECT_EQ(read_file(u"\\dst.txt"), "new");
  // The source is gone after the first rename, so renaming it again finds nothing.
  EXPECT_EQ(GFS_rename(u"0:/src.txt", u"0:/dst.txt"), GFS_ERR_NOT_FOUND);
  EXPECT_EQ(GFS_rename(u"0:/dst.txt", u"0:/no/such/folder.txt"), GFS_ERR_NO_PATH);
  // A failed rename into a missing folder leaves the file where it was.
  EXPECT_EQ(read_file(u"\\dst.txt"), "new");
}

TEST_F(Gfs, FailedRenameKeepsTheDestinationAndIsTraced) {
  write_file(u"\\src.txt", "new");
  write_file(u"\\dst.txt", "old");
  // Makes the first platform rename fail.
  plat::fault_plan(plat::Fault::Rename, 1);
  EXPECT_EQ(GFS_rename(u"0:/src.txt", u"0:/dst.txt"), GFS_ERR_FAILED);
  EXPECT_EQ(read_file(u"\\dst.txt"), "old");
  EXPECT_EQ(read_file(u"\\src.txt"), "new");
  // The failure is traced with both device paths and the error code.
  EXPECT_TRUE(trace_contains("GFS_rename(\"/src.txt\", \"/dst.txt\") failed 31")) << testing::PrintToString(trace());
}

TEST_F(Gfs, CopyOpenFileLeavesTheSourcePositionAlone) {
  // 200 KiB so the copy spans many transfer blocks.
  const std::string content = pattern_bytes(200 * 1024, 1);
  write_file(u"\\Kelvor\\src.bin", content);
  GFS_handle h;
  ASSERT_EQ(GFS_open(u"0:/Kelvor/src.bin", GFS_OPEN_READ, &h), GFS_OK);
  ASSERT_EQ(GFS_seek(h, 1234, 0, GFS_SEEK_SET), GFS_OK);
  // The destination's folders are created.
  EXPECT_EQ(GFS_copy_open_file(u"0:/Backup/deep/copy.bin", h), GFS_OK);
  EXPECT_EQ(read_file(u"\\Backup\\deep\\copy.bin"), content);
  // The copy must put the source handle back at its earlier position.
  EXPECT_EQ(GFS_tell(h), 1234u);
  // Over an existing file, and onto the source itself.
  write_file(u"\\over.bin", "something else");
  EXPECT_EQ(GFS_copy_open_file(u"0:/over.bin", h), GFS_OK);
  EXPECT_EQ(read_file(u"\\over.bin"), content);
  // Copying onto the open source itself must leave it whole.
  EXPECT_EQ(GFS_copy_open_file(u"0:/Kelvor/src.bin", h), GFS_OK);
  EXPECT_EQ(read_file(u"\\Kelvor\\src.bin"), content);
  GFS_close(h);

  plat::File* raw = plat::file_open(u"\\over.bin", plat::kRead, plat::Disposition::OpenExisting);
  // A platform handle unknown to the table is refused before any destination is made.
  EXPECT_EQ(GFS_copy_open_file(u"0:/x.bin", raw), GFS_ERR_NOT_FOUND);
  EXPECT_FALSE(file_exists(u"\\x.bin"));
  plat::file_close(raw);
}

// Every platform call of the copy fails in turn (N = 1, 2, 3 ... until a run
// injects nothing): the destination holds either its old or its new content,
// whole, and no temporary file is left.
TEST_F(Gfs, FailedCopyNeverLosesTheDestination) {
  const std::string content = pattern_bytes(150 * 1024, 2);
  const std::string old = "the old destination";
  write_file(u"\\src.bin", content);
  for (plat::Fault kind : {plat::Fault::Open, plat::Fault::Read, plat::Fault::Write, plat::Fault::Sync,
                           plat::Fault::Rename}) {
    int failed_runs = 0;
    // Fault n hits the n-th call of this kind; n grows until a copy gets through with no fault
    // injected.
    for (uint32_t n = 1;; ++n) {
      write_file(u"\\dst.bin", old);
      GFS_handle h;
      ASSERT_EQ(GFS_open(u"0:/src.bin", GFS_OPEN_READ, &h), GFS_OK);
      // Comparing the fault count before and after shows whether this run's fault actually fired.
      uint32_t before = plat::fault_count(kind);
      plat::fault_plan(kind, n);
      int r = GFS_copy_open_file(u"0:/dst.bin", h);
      bool injected = plat::fault_count(kind) != before;
      // Faults are cleared before closing so the close and the checks below run without faults.
      plat::fault_clear_all();
      GFS_close(h);
      std::string got = read_file(u"\\dst.bin");
      if (r == GFS_OK) {
        EXPECT_EQ(got, content) << int(kind) << " n=" << n;
      } else {
        EXPECT_TRUE(injected);
        EXPECT_EQ(got, old) << int(kind) << " n=" << n;
        ++failed_runs;
      }
      std::vector<plat::FileInfo> left;
      plat::find_files(u"\\*", &left);
      // Any root entry whose name contains '~' would be a leftover temporary file.
      for (const auto& f : left) EXPECT_EQ(f.name.find(u"~"), std::u16string::npos) << vektest::u8(f.name);
      if (!injected) break;
      // Bounds the loop if some fault keeps firing.
      ASSERT_LT(n, 50u);
    }
    // Each fault kind must have made at least one copy fail, or the check above proved nothing.
    EXPECT_GT(failed_runs, 0) << "no copy failed for fault kind " << int(kind);
  }
}

TEST_F(Gfs, ChecksumIsTheByteSumModulo256) {
  write_file(u"\\c2.bin", std::string("\xFF\x02", 2));
  uint8_t sum = 0;
  EXPECT_EQ(GFS_file_checksum(u"0:/c2.bin", &sum), GFS_OK);
  // 0xFF + 0x02 = 257, and 257 mod 256 = 1.
  EXPECT_EQ(sum, 1);
  // Across several 3072-byte blocks.
  const std::string big = pattern_bytes(10000, 3);
  unsigned want = 0;
  for (char c : big) want += static_cast<unsigned char>(c);
  write_file(u"\\big.bin", big);
  EXPECT_EQ(GFS_file_checksum(u"0:/big.bin", &sum), GFS_OK);
  EXPECT_EQ(sum, want % 256);
  write_file(u"\\empty.bin", "");
  EXPECT_EQ(GFS_file_checksum(u"0:/empty.bin", &sum), GFS_OK);
  EXPECT_EQ(sum, 0);
  EXPECT_EQ(GFS_file_checksum(u"0:/none.bin", &sum), GFS_ERR_NOT_FOUND);
  // A null place for the sum is a failure, not a missing file.
  EXPECT_EQ(GFS_file_checksum(u"0:/big.bin", nullptr), GFS_ERR_FAILED);
}

// Map:  a.img  B.IMG  c.txt  sub.img\  (a folder)
TEST_F(Gfs, DirectorySearchListsMatchingEntries) {
  write_file(u"\\Map\\a.img", "a");
  write_file(u"\\Map\\B.IMG", "b");
  write_file(u"\\Map\\c.txt", "c");
  write_file(u"\\Map\\sub.img\\inner.bin", "i");
  GFS_find* f = nullptr;
  ASSERT_EQ(GFS_find_open(u"0:/map/", 1, &f), GFS_OK);
  std::vector<std::u16string> names;
  GFS_find_entry e;
  while (GFS_find_next(f, u"*.img", &e) == GFS_OK) {
    names.push_back(text_of(e.name));
    TSK_mem_free(&e.name);
  }
  // Matching ignores case and includes folders, so B.IMG and sub.img are listed while c.txt is
  // not.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"a.img", u"B.IMG", u"sub.img"}));
  // Once the entries are used up, later calls keep failing.
  EXPECT_EQ(GFS_find_next(f, u"*.img", &e), GFS_ERR_FAILED);
  GFS_find_close(f);

  ASSERT_EQ(GFS_find_open(u"0:/map/", 1, &f), GFS_OK);
  // An empty, a null or an unmatched pattern gives no entry.
  EXPECT_EQ(GFS_find_next(f, u"", &e), GFS_ERR_FAILED);
  EXPECT_EQ(GFS_find_next(f, nullptr, &e), GFS_ERR_FAILED);
  EXPECT_EQ(GFS_find_next(f, u"*.zip", &e), GFS_ERR_FAILED);
  GFS_find_close(f);
  EXPECT_EQ(GFS_find_next(nullptr, u"*", &e), GFS_ERR_FAILED);

  // A file path or mode 2 fails as FAILED, while a missing folder is NO_PATH, and the search
  // handle stays null.
  EXPECT_EQ(GFS_find_open(u"0:/map/a.img", 1, &f), GFS_ERR_FAILED);
  EXPECT_EQ(GFS_find_open(u"0:/map/", 2, &f), GFS_ERR_FAILED);
  EXPECT_EQ(GFS_find_open(u"0:/nomap/", 1, &f), GFS_ERR_NO_PATH);
  EXPECT_EQ(f, nullptr);
}

// Root \Map\: a.img b.img    Card1\Map\: b.img c.img    (b.img on both)
class GfsFindFiles : public vektest::KernelSandbox {
 protected:
  // Builds two candidate roots, the root and Card1, both with a Map folder, so searches can cross
  // them.
  void SetUp() override {
    KernelSandbox::SetUp();
    add_card(u"Card1");
    write_file(u"\\Map\\a.img", "a");
    write_file(u"\\Map\\b.img", "b");
    write_file(u"\\Map\\x.txt", "x");
    write_file(u"Card1\\Map\\b.img", "b");
    write_file(u"Card1\\Map\\c.img", "c");
  }
  // Collects with count slots; answers the paths and frees them.
  std::vector<std::u16string> collect(const char16_t* first, const char16_t* folder, int count) {
    // Slots start null because a filled slot is a fatal assertion.
    std::vector<TSK_mem_handle> slots(count, nullptr);
    int n = GFS_find_files(first, u"*.img", folder, count, slots.data());
    std::vector<std::u16string> out;
    for (int i = 0; i < count; ++i) {
      if (!slots[i]) continue;
      // Each path found is stored as global memory.
      EXPECT_TRUE(TSK_mem_is_global(slots[i]));
      out.push_back(text_of(slots[i]));
      TSK_mem_free(&slots[i]);
    }
    // The returned count must equal the number of slots filled.
    EXPECT_EQ(n, static_cast<int>(out.size()));
    return out;
  }
};

TEST_F(GfsFindFiles, CollectsFromEveryCandidateInOrder) {
  using V = std::vector<std::u16string>;
  // A: searches every candidate in order, root first, and the b.img found in each is kept twice.
  EXPECT_EQ(collect(u"A:/Map/", nullptr, 10), (V{u"A:/Map/a.img", u"A:/Map/b.img", u"A:/Map/b.img", u"A:/Map/c.img"}));
  // 0: searches only the root.
  EXPECT_EQ(collect(u"0:/Map/", nullptr, 10), (V{u"0:/Map/a.img", u"0:/Map/b.img"}));
  // The count caps the result at the first two paths.
  EXPECT_EQ(collect(u"A:/Map/", nullptr, 2), (V{u"A:/Map/a.img", u"A:/Map/b.img"}));
  EXPECT_EQ(collect(u"A:/Nothing/", nullptr, 4), V{});
}

// Paging one path at a time visits every distinct path once and ends.
TEST_F(GfsFindFiles, ResumesAfterTheLastPathAcrossCandidates) {
  using V = std::vector<std::u16string>;
  // A file path as the first argument resumes just after it, in this candidate order.
  EXPECT_EQ(collect(u"A:/Map/a.img", u"A:/Map/", 10), (V{u"A:/Map/b.img", u"A:/Map/b.img", u"A:/Map/c.img"}));
  // Matching ignores case, and after the last path there is nothing left.
  EXPECT_EQ(collect(u"A:/MAP/C.IMG", u"A:/Map/", 10), V{});
  // A name that is not found resumes nothing.
  EXPECT_EQ(collect(u"A:/Map/zzz.img", u"A:/Map/", 10), V{});
  // The folder itself as the first argument starts from the beginning.
  EXPECT_EQ(collect(u"A:/map/", u"A:/Map/", 1), V{u"A:/Map/a.img"});

  V pages;
  std::u16string last = u"A:/Map/";
  // One path per page, bounded to ten pages; each result becomes the next starting point.
  for (int i = 0; i < 10; ++i) {
    V got = collect(last.c_str(), u"A:/Map/", 1);
    if (got.empty()) break;
    pages.push_back(got[0]);
    last = got[0];
  }
  // Paging lists b.img once, unlike the full collection above.
  EXPECT_EQ(pages, (V{u"A:/Map/a.img", u"A:/Map/b.img", u"A:/Map/c.img"}));
}

TEST_F(GfsFindFiles, FilledSlotIsAFatalAssertion) {
  TSK_mem_handle slots[3] = {nullptr, nullptr, nullptr};
  slots[1] = TSK_mem_alloc(4, TSK_MEM_GLOBAL);
  // The assertion is thrown before anything is written into slot 0.
  EXPECT_THROW(GFS_find_files(u"A:/Map/", u"*.img", nullptr, 3, slots), TSK_assertion);
  EXPECT_EQ(slots[0], nullptr);
  TSK_mem_free(&slots[1]);
  // A zero count, a null pattern or a null first path each collect nothing.
  EXPECT_EQ(GFS_find_files(u"A:/Map/", u"*.img", nullptr, 0, slots), 0);
  EXPECT_EQ(GFS_find_files(u"A:/Map/", nullptr, nullptr, 3, slots), 0);
  EXPECT_EQ(GFS_find_files(nullptr, u"*.img", nullptr, 3, slots), 0);
}

TEST_F(Gfs, StorePathTakesTheFirstEmptySlot) {
  TSK_mem_handle slots[3] = {nullptr, nullptr, nullptr};
  slots[0] = TSK_mem_alloc(4, TSK_MEM_GLOBAL);
  // Slot 0 is already filled, so the path goes into slot 1 and the call answers 1.
  EXPECT_EQ(GFS_store_path(u"one", 3, slots), 1);
  EXPECT_EQ(text_of(slots[1]), u"one");
  EXPECT_TRUE(TSK_mem_is_global(slots[1]));
  EXPECT_EQ(GFS_store_path(u"two", 3, slots), 1);
  EXPECT_EQ(text_of(slots[2]), u"two");
  // With every slot filled, with a zero count or with a null path, nothing is stored and the call
  // answers 0.
  EXPECT_EQ(GFS_store_path(u"three", 3, slots), 0);
  EXPECT_EQ(GFS_store_path(u"three", 0, slots), 0);
  EXPECT_EQ(GFS_store_path(nullptr, 3, slots), 0);
  // Frees every slot, the preallocated one included.
  for (auto& s : slots) TSK_mem_free(&s);
}

}  // namespace
