// The desktop entry bind --desktop writes.
#include <gtest/gtest.h>

#include "common/error.h"
#include "tests/support/test_files.h"
#include "tests/tools/kelo_pack_fixture.h"
#include "tools/kelo_pack/commands.h"
#include "tools/kelo_pack/desktop_entry.h"

namespace kelo::packtool {
namespace {

using namespace std::string_literals;

// What a desktop reads back from an Exec line or a string value follows the desktop entry rules:
// string escapes first, then the Exec quoting, and '%' doubled for the field codes.
TEST(DesktopEntryTest, QuotesAndEscapesAsTheDesktopEntryRulesSay) {
    const struct {
        std::string argument;
        std::string exec;  ///< as it stands in the file, after the string escapes
    } execCases[] = {
        {"/usr/games/my-games", "/usr/games/my-games"},
        {"/home/u/My Games/play", R"("/home/u/My Games/play")"},
        {R"(/tmp/a "quoted" name)", R"("/tmp/a \\"quoted\\" name")"},
        {R"(/tmp/back\slash)", R"("/tmp/back\\\\slash")"},
        {"/tmp/$HOME`x`", R"("/tmp/\\$HOME\\`x\\`")"},
        {"/tmp/100%", "/tmp/100%%"},
        {"/tmp/50% off;", R"("/tmp/50%% off;")"},
        {"/tmp/it's", R"("/tmp/it's")"},
        {"/tmp/新游戏/贪吃蛇", "/tmp/新游戏/贪吃蛇"},
        {"/tmp/two\nlines", R"("/tmp/two\nlines")"},
        {"/tmp/(a)|b&c<d>e~f*g?h#i", R"("/tmp/(a)|b&c<d>e~f*g?h#i")"},
    };
    for (const auto& c : execCases) {
        EXPECT_EQ(DesktopString(ExecArgument(c.argument)), c.exec) << c.argument;
    }
    const struct {
        std::string text;
        std::string value;
    } stringCases[] = {
        {"贪吃蛇", "贪吃蛇"},
        {" leading space", R"(\sleading space)"},
        {"tab\tand\\", R"(tab\tand\\)"},
        {"a=b;c", "a=b;c"},
    };
    for (const auto& c : stringCases) {
        EXPECT_EQ(DesktopString(c.text), c.value) << c.text;
    }
    for (const std::string& bad : std::vector<std::string>{"bell\a", std::string("nul\0", 4),
                                                           "\xB0\xA1 gbk", "\xED\xA0\x80"}) {
        EXPECT_THROW(DesktopString(bad), Error) << bad;
    }
    EXPECT_EQ(DesktopEntryText({"贪吃蛇", "/opt/my games/snake", "/opt/my games/snake.png"}),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Version=1.4\n"
              "Name=贪吃蛇\n"
              "Exec=\"/opt/my games/snake\"\n"
              "Icon=/opt/my games/snake.png\n"
              "Terminal=false\n"
              "Categories=Game;\n");
}

}  // namespace
}  // namespace kelo::packtool
