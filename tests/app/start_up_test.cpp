#include "app/start_up.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cerrno>
#include <exception>

#include "common/error.h"
#include "tests/support/test_files.h"

namespace kelo {
namespace {

// The run folder's path is known before anything is made, so that parts built early can be
// given it; only creating the folder touches the disk, and only a created folder holds the lock.
TEST(RunFolderForTest, IsFixedFirstAndCreatedLater) {
    test::TempFolder top;
    const char* saved = std::getenv("TMPDIR");
    const std::string restore = saved != nullptr ? saved : "";
    ::setenv("TMPDIR", top.Path().c_str(), 1);
    const TStartupSource source{"/opt/games/player", 0, [] { return std::string("123"); }};

    TRunState state = FixRunFolder(source);
    EXPECT_EQ(state.executableFolder, "/opt/games/");
    EXPECT_EQ(state.tempFolder, top.Path());
    EXPECT_EQ(state.runFolder, top / "123/");
    EXPECT_FALSE(state.runLock.has_value());
    EXPECT_EQ(test::ListFolder(top.Path()), std::vector<std::string>{});

    CreateRunFolderFor(state);
    EXPECT_TRUE(state.runLock.has_value());
    EXPECT_EQ(test::ListFolder(top.Path()), std::vector<std::string>{"123"});

    // A second run that draws the same name cannot have it, and holds no lock.
    TRunState second = FixRunFolder(source);
    EXPECT_THROW(CreateRunFolderFor(second), CreateError);
    EXPECT_FALSE(second.runLock.has_value());

    if (saved != nullptr) {
        ::setenv("TMPDIR", restore.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

TEST(ExplainUnpackFailureTest, SaysWhatWentWrongAndWhatToDo) {
    test::TempFolder folder;
    constexpr std::uint64_t kImage = 1000;
    test::WriteFile(folder / "bare", std::string(kImage, 'I'));
    test::WriteFile(folder / "bound", std::string(kImage + (3 << 20), 'I'));
    const TRunState run{folder.Path(), folder / "tmp/", folder / "tmp/123/", std::nullopt};
    const struct {
        const char* executable;
        std::exception_ptr error;
        std::vector<std::string> says;
    } cases[] = {
        {"bare",
         std::make_exception_ptr(ReadError("Game pack 'x' is 0 bytes long")),
         {"carries no game pack", "kelo-pack bind"}},
        {"bound",
         std::make_exception_ptr(CreateError("Cannot write 'x': No space left", ENOSPC)),
         {"temporary folder is full: 6 MB are needed", folder / "tmp/"}},
        {"bound",
         std::make_exception_ptr(CreateError("Cannot create 'x': Permission denied", EACCES)),
         {"could not be unpacked", "Permission denied"}},
        {"bound",
         std::make_exception_ptr(ReadError("Game pack 'x': slot 3, Size is -1")),
         {"damaged", "slot 3, Size is -1", "new copy"}},
    };
    for (const auto& c : cases) {
        std::string text;
        try {
            std::rethrow_exception(c.error);
        } catch (const std::exception& error) {
            text = ExplainUnpackFailure(error, {folder / c.executable, kImage, nullptr}, run);
        }
        for (const std::string& part : c.says) {
            EXPECT_NE(text.find(part), std::string::npos) << text;
        }
    }
}

}  // namespace
}  // namespace kelo
