// Replacing a file durably: the new bytes whole under the name, or the older file untouched and
// no temporary file left, whatever step fails; never writing through a link.
#include "files/DurableFile.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace parklane {
namespace {

using test::TempFolder;

// The text's characters as raw payload bytes.
std::vector<unsigned char> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // Reads the whole file in binary; a missing file gives an empty string.
    return {std::istreambuf_iterator<char>(file), {}};
}

// The write call is passed on as given, including an empty one; mode defaults to 0666 and
// temporary to empty.
DurableWriteOptions Options(FileWriteCall write, mode_t mode = 0666, std::string temporary = {}) {
    DurableWriteOptions options;
    options.write = std::move(write);
    options.mode = mode;
    options.temporary = std::move(temporary);
    return options;
}

// Sorted so comparisons do not depend on the order the directory lists its entries.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WriteFileDurably, ReplacesTheFileAndALinkUnderItsNameWithoutFollowingTheLink) {
    TempFolder folder;
    TempFolder outside;
    ASSERT_TRUE(folder.valid() && outside.valid());
    std::ofstream(outside.File("keep.txt")) << "not ours";
    std::ofstream(folder.File("ParkAll.JPG")) << "older car";
    ASSERT_EQ(::symlink(outside.File("keep.txt").c_str(), folder.File("XJ.jpg").c_str()), 0);

    // Large enough to go in several writes, with the call giving short counts.
    std::vector<unsigned char> big(3 * 1024 * 1024 + 17);
    // Byte i is (i * 7) mod 256, so the whole payload is compared byte for byte, not just its
    // size.
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<unsigned char>(i * 7);
    }
    int calls = 0;
    // Every third call fails with EINTR and the others write at most 700 KiB; 3 MiB + 17 bytes
    // needs at least five successful writes, so the writer must retry after EINTR and go on after
    // short counts.
    const FileWriteCall stingy = [&calls](int fd, const void* data, std::size_t size) -> ssize_t {
        if (++calls % 3 == 0) {
            errno = EINTR;
            return -1;
        }
        return ::write(fd, data, std::min<std::size_t>(size, 700 * 1024));
    };
    const DurableWriteResult scene =
        WriteFileDurably(folder.File("ParkAll.JPG"), big, Options(stingy, 0640));
    ASSERT_TRUE(scene.ok()) << scene.error;
    EXPECT_EQ(scene.step, DurableStep::Done);
    const std::string written = ReadText(folder.File("ParkAll.JPG"));
    EXPECT_TRUE(written == std::string(big.begin(), big.end()));
    struct stat info {};
    ASSERT_EQ(::stat(folder.File("ParkAll.JPG").c_str(), &info), 0);
    // No permission bit outside 0640 may be set.
    EXPECT_EQ(info.st_mode & 0777 & ~0640, 0U); // the mode asked for, less the umask

    // XJ.jpg is a link to keep.txt; afterwards it must be a regular file with the new text while
    // keep.txt is untouched, and the folder must list only the two names, so no temporary file
    // stays.
    ASSERT_TRUE(WriteFileDurably(folder.File("XJ.jpg"), Bytes("snapshot")).ok());
    EXPECT_FALSE(std::filesystem::is_symlink(folder.File("XJ.jpg")));
    EXPECT_EQ(ReadText(folder.File("XJ.jpg")), "snapshot");
    EXPECT_EQ(ReadText(outside.File("keep.txt")), "not ours");
    EXPECT_EQ(Entries(folder.path()), (std::vector<std::string>{"ParkAll.JPG", "XJ.jpg"}));
}

TEST(WriteFileDurably, AFailureAtAnyStepLeavesTheOlderFileAndNoTemporary) {
    struct Case {
        const char* name;
        std::string file; // under the folder
        FileWriteCall write;
        DurableStep step;
        int error;
    };
    // Shared with the full call and reset to 5 for each case, so "the new picture" (15 bytes) gets
    // 5 bytes written and then ENOSPC.
    std::size_t room = 0;
    const FileWriteCall full = [&room](int fd, const void* data, std::size_t size) -> ssize_t {
        if (room == 0) {
            errno = ENOSPC;
            return -1;
        }
        const std::size_t fits = std::min(size, room);
        room -= fits;
        return ::write(fd, data, fits);
    };
    // Always reports zero bytes written; the expected error for that case is EIO.
    const FileWriteCall stuck = [](int, const void*, std::size_t) -> ssize_t { return 0; };
    const Case cases[] = {
        {"a disk that fills partway", "ParkAll.JPG", full, DurableStep::Write, ENOSPC},
        {"a write that makes no progress", "ParkAll.JPG", stuck, DurableStep::Write, EIO},
        {"a folder in the file's place", "folder", {}, DurableStep::Rename, EISDIR},
        {"a folder that is gone", "missing/ParkAll.JPG", {}, DurableStep::Create, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts in a fresh folder holding the older file and a subfolder named folder,
        // whose name the rename case targets.
        TempFolder folder;
        ASSERT_TRUE(folder.valid());
        std::ofstream(folder.File("ParkAll.JPG")) << "older car";
        std::filesystem::create_directory(folder.File("folder"));
        // The listing before the call; after a failure it must be identical, so no file was added
        // or removed.
        const std::vector<std::string> before = Entries(folder.path());
        room = 5;
        const DurableWriteResult result =
            WriteFileDurably(folder.File(c.file), Bytes("the new picture"), Options(c.write));
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.step, c.step);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(ReadText(folder.File("ParkAll.JPG")), "older car");
        EXPECT_EQ(Entries(folder.path()), before);
        // The temporary path the call reports must not exist after the failure.
        EXPECT_FALSE(std::filesystem::exists(result.temporary)) << result.temporary;
    }

    // A write call that throws: the exception goes on, the temporary file does not stay.
    TempFolder folder;
    ASSERT_TRUE(folder.valid());
    // The exception must reach the caller, and the folder must be empty afterwards.
    const FileWriteCall throws = [](int, const void*, std::size_t) -> ssize_t {
        throw std::runtime_error("out of memory");
    };
    EXPECT_THROW(WriteFileDurably(folder.File("ParkAll.JPG"), Bytes("x"), Options(throws)),
                 std::runtime_error);
    EXPECT_TRUE(Entries(folder.path()).empty());
}

TEST(WriteFileDurably, ALinkAtTheTemporaryNameIsNeitherFollowedNorRemoved) {
    TempFolder folder;
    TempFolder outside;
    ASSERT_TRUE(folder.valid() && outside.valid());
    std::ofstream(outside.File("keep.txt")) << "not ours";
    std::ofstream(folder.File("picture.jpg")) << "older";
    const std::string temporary = folder.File(".picture.jpg.42.tmp");
    // The temporary name passed in already exists as a link to a file outside the folder.
    ASSERT_EQ(::symlink(outside.File("keep.txt").c_str(), temporary.c_str()), 0);
    // A dangling link too: creating through it would make a file where it points.
    const std::string dangling = folder.File(".picture.jpg.43.tmp");
    ASSERT_EQ(::symlink(outside.File("made.txt").c_str(), dangling.c_str()), 0);

    for (const std::string& name : {temporary, dangling}) {
        SCOPED_TRACE(name);
        const DurableWriteResult result =
            WriteFileDurably(folder.File("picture.jpg"), Bytes("new"), Options({}, 0644, name));
        // Both links must make the call fail at Create with EEXIST, and each link must still exist
        // afterwards.
        EXPECT_EQ(result.step, DurableStep::Create);
        EXPECT_EQ(result.error, EEXIST);
        EXPECT_TRUE(std::filesystem::is_symlink(name));
    }
    EXPECT_EQ(ReadText(outside.File("keep.txt")), "not ours");
    // The dangling link's target was never created.
    EXPECT_FALSE(std::filesystem::exists(outside.File("made.txt")));
    EXPECT_EQ(ReadText(folder.File("picture.jpg")), "older");
}

} // namespace
} // namespace parklane
