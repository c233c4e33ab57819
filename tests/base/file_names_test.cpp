#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/file_names.h"
#include "base/reserve.h"
#include "platform/heap.h"

namespace {
struct DeriveCase {
  const char *id;
  const char *target;  // what the target holds before
  size_t target_size;
  const char *source;
  const char *derived;
};

const DeriveCase DERIVE_CASES[] = {
    {"dot-in-name", "", 512, "MANUAL.TXT", "MANUAL.IDX"},
    {"no-dot", "", 512, "MANUAL", "MANUAL.IDX"},
    {"last-dot-of-own-name", "", 512, "manual.old.txt", "manual.old.IDX"},
    {"two-documents-of-one-stem", "", 512, "notes.v2.txt", "notes.v2.IDX"},
    {"dots-in-directory-and-name", "", 512, "a.b/c.d.e", "a.b/c.d.IDX"},
    {"name-ending-in-a-dot", "", 512, "manual.", "manual.IDX"},
    {"dot-in-directory-slash", "", 512, "../doc/manual.txt", "../doc/manual.IDX"},
    {"dot-in-directory-backslash", "", 512, "..\\DOC\\MANUAL.TXT", "..\\DOC\\MANUAL.IDX"},
    {"drive-colon", "", 512, "C:MANUAL.TXT", "C:MANUAL.IDX"},
    {"directory-without-dot-in-name", "", 512, "a.d/manual", "a.d/manual.IDX"},
    {"leading-dot-is-no-extension", "", 512, ".hidden", ".hidden.IDX"},
    {"leading-dot-and-an-extension", "", 512, "doc/.notes.txt", "doc/.notes.IDX"},
    {"empty-source", "", 512, "", ".IDX"},
    {"target-kept", "given.ix", 512, "MANUAL.TXT", "given.ix"},
    {"cut-keeps-extension", "", 8, "MANUAL.TXT", "MAN.IDX"},
    {"target-too-small-for-extension", "", 3, "MANUAL.TXT", ".I"},
};

TEST(DeriveFileName, Cases) {
  for (const DeriveCase &c : DERIVE_CASES) {
    SCOPED_TRACE(c.id);
    char target[600];
    std::memset(target, 'Z', sizeof target);
    std::strcpy(target, c.target);
    DeriveFileName(target, c.target_size, ".IDX", c.source);
    EXPECT_STREQ(target, c.derived);
    EXPECT_EQ(target[c.target_size], 'Z');  // nothing written past the target
  }
}

TEST(DeriveFileName, LongNameNeverOverflowsAndNeverEqualsItsSource) {
  std::string source(511, 'a');  // no dot: the extension is appended
  char target[512] = "";
  DeriveFileName(target, sizeof target, ".IDX", source.c_str());
  EXPECT_EQ(std::strlen(target), 511u);
  EXPECT_EQ(std::string(target), std::string(507, 'a') + ".IDX");
}

struct DirectoryCase {
  const char *id;
  std::string path;
  int result;
  std::string directory;  // when the result is 0
};

TEST(ProgramDirectory, Cases) {
  const DirectoryCase cases[] = {
      {"dos-path", "C:\\TOOLS\\VIEW.EXE", 0, "C:\\TOOLS\\"},
      {"drive-only", "C:VIEW.EXE", 0, "C:"},
      {"bare-name", "VIEW.EXE", 0, ""},
      {"host-path", "/usr/local/bin/kovex", 0, "/usr/local/bin/"},
      {"relative", "build/kovex", 0, "build/"},
      {"mixed-last-wins", "/opt/a\\b:c/kovex", 0, "/opt/a\\b:c/"},
      {"empty", "", 0, ""},
      {"at-the-limit", "/" + std::string(254, 'd'), 0, "/"},
      {"over-the-limit", "/" + std::string(255, 'd'), 1, ""},
  };
  for (const DirectoryCase &c : cases) {
    SCOPED_TRACE(c.id);
    char destination[300];
    std::memset(destination, 'Z', sizeof destination);
    EXPECT_EQ(ProgramDirectory(destination, 255, c.path.c_str()), c.result);
    if (c.result == 0) {
      EXPECT_EQ(std::string(destination), c.directory);
    }
    EXPECT_NE(std::memchr(destination, '\0', 256), nullptr);  // terminated within limit + 1
    EXPECT_EQ(destination[256], 'Z');
  }
}

struct ReserveTest : ::testing::Test {
  void SetUp() override {
    HeapFailNever();
    ReleaseReserve();
    HeapResetCounts();
  }
  void TearDown() override {
    HeapFailNever();
    ReleaseReserve();
  }
};

TEST_F(ReserveTest, HeldOnceAndFreedOnce) {
  AcquireReserve();
  AcquireReserve();
  EXPECT_TRUE(ReserveHeld());
  EXPECT_EQ(HeapLiveBlocks(), 1);
  EXPECT_EQ(HeapAllocations(), 1);
  ReleaseReserve();
  ReleaseReserve();
  EXPECT_FALSE(ReserveHeld());
  EXPECT_EQ(HeapLiveBlocks(), 0);
}

TEST_F(ReserveTest, FailedAcquireLeavesItNotHeldAndTheNextOneTakesIt) {
  HeapFailAt(1);
  AcquireReserve();
  EXPECT_FALSE(ReserveHeld());
  AcquireReserve();
  EXPECT_TRUE(ReserveHeld());
}
}  // namespace
