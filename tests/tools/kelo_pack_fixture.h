#pragma once

// What the kelo-pack suites share: a folder of two games and their manifest, a player as the
// build leaves it, and kelo-pack run as a person runs it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "common/error.h"
#include "tests/support/movie_fixtures.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/test_files.h"
#include "tools/kelo_pack/commands.h"

namespace kelo::packtool {

using test::ListFolder;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

/// An environment variable set (or unset) for a test's length.
class TScopedVariable {
  public:
    TScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        Set(value);
    }
    ~TScopedVariable() { Set(old_); }

  private:
    void Set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

TCreateOptions FromManifest(const std::string& manifest, const std::string& output);

// Movies the player can open: an uncompressed and a zlib-compressed one.
extern const std::string kMovie;
extern const std::string kMovie2;

// A player as the build leaves it: an ELF image that records its own size. Returns the image.
std::string WritePlayer(const std::string& path);

// A folder with two games' files and a manifest naming them.
class KeloPackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile(folder / "snake.swf", kMovie);
        WriteFile(folder / "ball.swf", kMovie2);
        WriteFile(folder / "snake.jpg", test::EncodeJpeg(test::Pattern(130, 80)));
        WriteFile(
            folder / "ball.gif",
            test::EncodeGif({20, 10, test::Palette256(), {test::PatternFrame(0, 0, 20, 10, 256)}}));
    }
    std::string Manifest(const std::string& text) {
        WriteFile(folder / "games.manifest", text);
        return folder / "games.manifest";
    }
    std::string CreateError(const std::string& manifest) {
        try {
            CreatePack(FromManifest(Manifest(manifest), folder / "out.pak"));
        } catch (const Error& error) {
            EXPECT_FALSE(std::filesystem::exists(folder / "out.pak"));
            EXPECT_FALSE(std::filesystem::exists(folder / "out.pak.part"));
            return error.what();
        }
        ADD_FAILURE() << "created a pack";
        return {};
    }

    TempFolder folder;
};

// A manifest of two games, "snake" (JPEG) and "ball" (GIF), with the fixture's files.
extern const char kTwoGames[];

// Runs a shell command line; returns its status and what it printed on both outputs.
std::pair<int, std::string> RunShell(const std::string& commandLine);

std::pair<int, std::string> RunKeloPack(const std::string& arguments);

// kelo-pack run for a user of `locale` (LC_ALL; LANGUAGE unset), "zh_CN.UTF-8" or "C.UTF-8".
std::pair<int, std::string> RunKeloPackIn(const std::string& locale, const std::string& arguments);

std::string Quoted(const std::string& path);

std::int64_t FileSize(const std::string& path);

}  // namespace kelo::packtool
