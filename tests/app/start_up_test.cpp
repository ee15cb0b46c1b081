#include "app/start_up.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <exception>

#include "common/error.h"
#include "tests/support/test_files.h"

namespace kelo {
namespace {

TEST(ExplainUnpackFailureTest, SaysWhatWentWrongAndWhatToDo) {
    test::TempFolder folder;
    constexpr std::uint64_t kImage = 1000;
    test::WriteFile(folder / "bare", std::string(kImage, 'I'));
    test::WriteFile(folder / "bound", std::string(kImage + (3 << 20), 'I'));
    const TRunState run{folder.Path(), folder / "tmp/123/", true, std::nullopt};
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
