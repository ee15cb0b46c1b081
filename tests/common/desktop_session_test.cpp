/*
 * Checks the decisions made from the environment at start-up: whether there is a display, which
 * home and user folders apply, and whether the web engine would refuse to run. Most of these
 * functions read or change variables of the whole process, so the tests wrap each case in a
 * TEnvironment, which sets the variables and restores them when it goes out of scope. The web
 * engine test needs none, because its values are passed as arguments.
 */
#include "common/desktop_session.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <map>
#include <optional>
#include <string>

#include "common/platform.h"

namespace kelo {
namespace {

/// Sets the variables given (unsets those mapped to none) and puts every one back as it was.
class TEnvironment {
  public:
    explicit TEnvironment(const std::map<std::string, std::optional<std::string>>& values) {
        for (const auto& [name, value] : values) {
            // The old value has to be read before Put replaces it, or the destructor would restore
            // the test's own value.
            saved_[name] = platform::EnvironmentVariable(name);
            Put(name, value);
        }
    }
    // Also undoes what the tested code did to these variables, such as a HOME filled in by
    // SettleHomeFolder. Variables that were not named to the constructor are not restored.
    ~TEnvironment() {
        for (const auto& [name, value] : saved_) {
            Put(name, value);
        }
    }

  private:
    static void Put(const std::string& name, const std::optional<std::string>& value) {
        // An empty value is set as empty, not removed, so tests can tell the two apart. The 1 lets
        // setenv replace an existing value.
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    // No value means that the variable was not set before and has to be unset again.
    std::map<std::string, std::optional<std::string>> saved_;
};

// An empty variable counts like an unset one. Any one of the three variables, or -platform among
// the arguments, is enough.
TEST(HasGraphicalDisplayTest, NeedsADisplayOrAChosenWindowSystem) {
    const std::optional<std::string> none;
    const struct {
        const char* what;
        std::optional<std::string> display, wayland, platform;
        bool platformArgument;
        bool expected;
    } cases[] = {
        {"nothing", none, none, none, false, false},
        {"empty values", "", "", "", false, false},
        {"X11", ":0", none, none, false, true},
        {"Wayland", none, "wayland-0", none, false, true},
        {"Qt's platform chosen", none, none, "offscreen", false, true},
        {"-platform on the command line", none, none, none, true, true},
    };
    for (const auto& c : cases) {
        // All three are replaced in each case, so the session the tests run in cannot affect the
        // result.
        const TEnvironment environment({{"DISPLAY", c.display},
                                        {"WAYLAND_DISPLAY", c.wayland},
                                        {"QT_QPA_PLATFORM", c.platform}});
        const char* withPlatform[] = {"kelo", "-platform", "xcb"};
        const char* without[] = {"kelo"};
        EXPECT_EQ(c.platformArgument ? HasGraphicalDisplay(3, withPlatform)
                                     : HasGraphicalDisplay(1, without),
                  c.expected)
            << c.what;
    }
}

TEST(SettleHomeFolderTest, TakesTheHomeFromTheUserDatabaseWhenHomeIsUnset) {
    // The expected home comes from the machine itself. Without an entry there is nothing to
    // compare with, so the test ends here.
    const auto recorded = platform::UserHomeFromPasswordDatabase();
    ASSERT_TRUE(recorded.has_value()) << "this user has no home in the user database";
    using TValue = std::optional<std::string>;
    for (const TValue& home : {TValue(), TValue("")}) {
        const TEnvironment environment({{"HOME", home}});
        // Nothing is returned whether HOME was filled in or left alone, so the result does not
        // tell if it changed.
        EXPECT_EQ(SettleHomeFolder(), std::nullopt);
        EXPECT_EQ(platform::EnvironmentVariable("HOME"), recorded);
    }
    const TEnvironment environment({{"HOME", std::string("/somewhere/else")}});
    EXPECT_EQ(SettleHomeFolder(), std::nullopt);
    EXPECT_EQ(platform::EnvironmentVariable("HOME"), "/somewhere/else");
}

// A value is kept only if it starts at the root; otherwise the variable reads back as unset, and
// the value is not turned into a full path.
TEST(DropRelativeUserFoldersTest, KeepsFullPathsOnly) {
    using TValue = std::optional<std::string>;
    const struct {
        TValue value, expected;
    } cases[] = {
        {"/home/someone/data", "/home/someone/data"},
        {"/", "/"},
        {"relative/data", TValue()},
        {"./data", TValue()},
        {"~/data", TValue()},  // no shell expands it
        {"", TValue()},
        {TValue(), TValue()},
    };
    for (const auto& c : cases) {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            const TEnvironment environment({{name, c.value}});
            DropRelativeUserFolders();
            EXPECT_EQ(platform::EnvironmentVariable(name), c.expected)
                << name << "=" << c.value.value_or("(unset)");
        }
    }
}

// For the variable that disables the sandbox, being set is what counts, so even "" and "0" turn it
// off. The flags are compared as whole words: two spaces between them do no harm, but
// "--no-sandboxes" is a different flag and leaves the sandbox on. A user other than root is not
// refused.
TEST(WebEngineRefusesToStartTest, OnlyRootWithTheSandboxOn) {
    using TValue = std::optional<std::string>;
    const struct {
        bool isRoot;
        TValue disableSandbox, engineFlags;
        bool refuses;
    } cases[] = {
        {false, TValue(), TValue(), false},
        {true, TValue(), TValue(), true},
        {true, "1", TValue(), false},
        {true, "", TValue(), false},
        {true, "0", TValue(), false},
        {true, TValue(), "--no-sandbox", false},
        {true, TValue(), "--disable-gpu  --no-sandbox", false},
        {true, TValue(), "--no-sandboxes --disable-gpu", true},
        {true, TValue(), "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WebEngineRefusesToStart(c.isRoot, c.disableSandbox, c.engineFlags), c.refuses)
            << c.isRoot << " " << c.disableSandbox.value_or("(unset)") << " "
            << c.engineFlags.value_or("(unset)");
    }
}

}  // namespace
}  // namespace kelo
