#include "tests/tools/kelo_pack_fixture.h"

#include <sys/wait.h>

#include <cstdio>

namespace kelo::packtool {

TCreateOptions FromManifest(const std::string& manifest, const std::string& output) {
    TCreateOptions options;
    options.manifest = manifest;
    options.output = output;
    return options;
}

const std::string kMovie = test::Fws(test::MovieBody());

const std::string kMovie2 = test::Cws(test::MovieBody(10));

std::string WritePlayer(const std::string& path) {
    const std::string head =
        "\x7F"
        "ELF player image ";
    const std::string image = head + test::ImageSizeStamp(0) + " rest";
    WriteFile(path, head + test::ImageSizeStamp(image.size()) + " rest");
    return image;
}

const char kTwoGames[] = R"(# two games
name: 贪吃蛇
movie: snake.swf
picture: snake.jpg
description: 第一行
description: 第二行

name: 弹球
extra: kept
movie: ball.swf
picture: ball.gif
description: 打球
)";

std::pair<int, std::string> RunShell(const std::string& commandLine) {
    const std::string command = commandLine + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::pair<int, std::string> RunKeloPack(const std::string& arguments) {
    return RunShell(std::string(KELO_PACK_PATH) + " " + arguments);
}

std::pair<int, std::string> RunKeloPackIn(const std::string& locale, const std::string& arguments) {
    return RunShell("env LC_ALL=" + locale + " LANGUAGE= " + std::string(KELO_PACK_PATH) + " " +
                    arguments);
}

std::string Quoted(const std::string& path) {
    return "'" + path + "'";  // test paths hold no quote
}

std::int64_t FileSize(const std::string& path) {
    return static_cast<std::int64_t>(std::filesystem::file_size(path));
}

}  // namespace kelo::packtool
