#include "toolkit/background_file_writer.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "toolkit/tests/temp_folder.h"

namespace toolkit {
namespace {

using testing::ReadFile;
using testing::TempFolder;

// Chunks of a stream whose every byte depends on its offset, so a lost,
// doubled or reordered chunk shows in the comparison.
std::string Chunk(size_t index, size_t size) {
  std::string chunk(size, '\0');
  for (size_t i = 0; i < size; ++i) chunk[i] = static_cast<char>((index * 131 + i * 7 + (i >> 8)) & 0xFF);
  return chunk;
}

off_t SizeOf(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST(BackgroundFileWriter, StreamsEveryByteInOrderThroughASmallQueue) {
  // 64 MiB through a 256 KiB queue: the producer outruns the disk and must
  // wait, never drop.
  TempFolder dir;
  const std::string path = dir / "stream.bin";
  constexpr size_t kChunk = 4096, kChunks = 16384;
  std::string expected;
  {
    BackgroundFileWriter writer(path, 256u << 10);
    for (size_t i = 0; i < kChunks; ++i) {
      std::string chunk = Chunk(i, kChunk);
      expected += chunk;
      ASSERT_TRUE(writer.Write(std::move(chunk)));
    }
    EXPECT_FALSE(writer.Stop().has_value());
    EXPECT_EQ(writer.BytesWritten(), kChunk * kChunks);
  }
  EXPECT_TRUE(ReadFile(path) == expected);
}

TEST(BackgroundFileWriter, AShortWriteThenAnErrorLeavesOnlyWholeRecords) {
  TempFolder dir;
  const std::string path = dir / "capture.log";
  // The disk takes 1050 bytes, the last of them in a short write, then is full.
  std::atomic<size_t> room{1050};
  auto write = [&](int fd, const void* data, size_t size) -> ssize_t {
    if (room == 0) {
      errno = ENOSPC;
      return -1;
    }
    const size_t n = std::min(size, std::min<size_t>(room, 70));
    room -= n;
    return ::write(fd, data, n);
  };
  BackgroundFileWriter writer(path, 1u << 20, write);
  bool accepted = true;
  for (int i = 0; i < 100000 && accepted; ++i) accepted = writer.Write(std::string(99, 'a' + i % 26) + "\n");
  EXPECT_FALSE(accepted) << "a failed writer takes no more records";
  const auto failure = writer.Stop();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->error, ENOSPC);
  EXPECT_EQ(failure->bytesWritten, 1000u);
  EXPECT_EQ(SizeOf(path), 1000);
  const std::string content = ReadFile(path);
  EXPECT_EQ(content.back(), '\n');
  EXPECT_EQ(failure->Message(), "Capture to " + path + " stopped: " + std::strerror(ENOSPC) + "; 1000 bytes written.");
  EXPECT_TRUE(writer.Stop() == failure) << "a second stop says the same";
}

TEST(BackgroundFileWriter, AFileThatCannotBeOpenedThrowsWithItsName) {
  TempFolder dir;
  const std::string path = dir / "gone/capture.log";
  try {
    BackgroundFileWriter writer(path);
    FAIL() << "opened a file in a missing folder";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENOENT);
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
  }
}

// A real full file system: a 64 KiB tmpfs in a mount namespace of this
// process's own, so nothing outside sees it.
TEST(BackgroundFileWriter, AFullFileSystemStopsTheWriterOnAWholeRecord) {
  if (::unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no private mount namespace: " << std::strerror(errno);
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    GTEST_SKIP() << "mounts cannot be made private: " << std::strerror(errno);
  TempFolder dir;
  if (::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "tmpfs cannot be mounted: " << std::strerror(errno);
  const std::string path = dir / "capture.log";
  std::optional<BackgroundFileWriter::Failure> failure;
  {
    BackgroundFileWriter writer(path, 8u << 10);
    bool accepted = true;
    // Records of 1000 bytes do not divide the file system's size, so one
    // is torn by the full disk and must be cut off.
    for (int i = 0; i < 1000 && accepted; ++i) accepted = writer.Write(std::string(999, 'x') + "\n");
    EXPECT_FALSE(accepted);
    failure = writer.Stop();
  }
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->error, ENOSPC);
  EXPECT_GT(failure->bytesWritten, 0u);
  EXPECT_EQ(failure->bytesWritten % 1000, 0u);
  EXPECT_EQ(SizeOf(path), static_cast<off_t>(failure->bytesWritten));
  EXPECT_NE(failure->Message().find(std::strerror(ENOSPC)), std::string::npos);
  ::umount2(dir.path().c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace toolkit
