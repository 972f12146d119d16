// Tests of whole-file replacement, reading and mkdir -p, in a fresh temporary folder.
#include "engine/platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <csignal>
#include <fstream>
#include <thread>
#include <vector>

#include "engine/testing/pipe_watchdog.h"
#include "engine/testing/temp_dir.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

class AtomicFileTest : public ::testing::Test {
 protected:
  testing::TempDir tmp_{"pomelu_atomic_"};
  fs::path dir_ = tmp_.path();
};

TEST_F(AtomicFileTest, ReplacesWholeFileAndLeavesNoTemporaries) {
  const fs::path f = dir_ / "projectInfo.data";
  ASSERT_FALSE(WriteFileAtomic(f, Bytes{1, 2, 3, 4, 5}));
  ASSERT_FALSE(WriteFileAtomic(f, Bytes{9}));
  Bytes got;
  ASSERT_FALSE(ReadWholeFile(f, got));
  EXPECT_EQ(got, Bytes{9});
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  // Empty content is a valid file, not "nothing".
  ASSERT_FALSE(WriteFileAtomic(f, Bytes{}));
  ASSERT_FALSE(ReadWholeFile(f, got));
  EXPECT_TRUE(got.empty());
}

TEST_F(AtomicFileTest, FailedWriteKeepsOldFile) {
  const fs::path f = dir_ / "saveFileList.save";
  ASSERT_FALSE(WriteFileAtomic(f, Bytes{7, 7}));
  // Tests run as root, so permissions do not stop a write: make the target impossible instead.
  // A target that is a non-empty folder cannot be renamed over.
  const fs::path as_folder = dir_ / "occupied";
  fs::create_directories(as_folder / "inside");
  EXPECT_TRUE(WriteFileAtomic(as_folder, Bytes{1}));
  EXPECT_TRUE(fs::is_directory(as_folder / "inside"));
  // A target whose parent is a regular file cannot even get its temporary file.
  EXPECT_TRUE(WriteFileAtomic(f / "child", Bytes{1}));
  Bytes got;
  ASSERT_FALSE(ReadWholeFile(f, got));
  EXPECT_EQ(got, (Bytes{7, 7}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(AtomicFileTest, WriteFailingMidwayKeepsOldFile) {
  // A full disk, simulated by the file size limit (which holds for root too): the new content
  // cannot be written completely, so the old file must stay whole and no temporary may remain.
  const fs::path f = dir_ / "projectInfo.data";
  const Bytes old(500, 3);
  ASSERT_FALSE(WriteFileAtomic(f, old));
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto ec = WriteFileAtomic(f, Bytes(5000, 4));
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(ec, std::errc::file_too_large);
  Bytes got;
  ASSERT_FALSE(ReadWholeFile(f, got));
  EXPECT_EQ(got, old);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(AtomicFileTest, ReadReportsMissingAndOversizedFiles) {
  Bytes got{1};
  EXPECT_EQ(ReadWholeFile(dir_ / "absent", got), std::errc::no_such_file_or_directory);
  EXPECT_TRUE(got.empty());
  ASSERT_FALSE(WriteFileAtomic(dir_ / "big", Bytes(100, 1)));
  EXPECT_EQ(ReadWholeFile(dir_ / "big", got, 99), std::errc::file_too_large);
  EXPECT_TRUE(got.empty());
  EXPECT_FALSE(ReadWholeFile(dir_ / "big", got, 100));
  EXPECT_EQ(got.size(), 100u);
  EXPECT_TRUE(ReadWholeFile(dir_, got));
}

// A named pipe (or a socket) where a file should be is unreadable at once: nothing may wait for
// a writer that never comes.
TEST_F(AtomicFileTest, OnlyRegularFilesAreReadAndNothingWaits) {
  const fs::path pipe = dir_ / "l1.png_0";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  const fs::path sock = dir_ / "saveFileList.save";
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  testing::PipeWatchdog watchdog({pipe});
  Bytes got{1};
  EXPECT_EQ(ReadWholeFile(pipe, got), std::errc::operation_not_supported);
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(ReadWholeFile(sock, got));
  EXPECT_FALSE(watchdog.fired()) << "the read waited on the pipe";
  ::close(s);
}

TEST_F(AtomicFileTest, CreateDirectoriesIsIdempotentAndSafeUnderRaces) {
  const fs::path deep = dir_ / "a" / "b" / "c";
  std::vector<std::thread> threads;
  std::vector<std::error_code> results(8);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] { results[i] = CreateDirectories(deep); });
  for (auto& t : threads) t.join();
  for (const auto& ec : results) EXPECT_FALSE(ec) << ec.message();
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_FALSE(CreateDirectories(deep));

  std::ofstream(dir_ / "file") << "x";
  EXPECT_EQ(CreateDirectories(dir_ / "file" / "sub"), std::errc::not_a_directory);
}

}  // namespace
}  // namespace engine
