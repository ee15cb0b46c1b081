// Writes a small demo game pack with the core's pack writer: a catalogue of three games and
// their files. The movies and pictures are stand-ins until the real demo games exist.
#include <iostream>
#include <string>

#include "catalogue/catalogue.h"
#include "common/error.h"
#include "common/gbk.h"
#include "pack/pack_writer.h"

namespace {

struct DemoGame {
    const char* name;
    const char* description;
    const char* movie;
    const char* picture;
};

constexpr DemoGame kGames[] = {
    {"贪吃蛇", "用方向键控制小蛇吃豆子。\r\n撞墙或咬到自己就结束。", "snake.swf", "snake.jpg"},
    {"打砖块", "左右键移动挡板，把所有砖块打掉。", "breakout.swf", "breakout.gif"},
    {"翻牌记忆", "方向键选牌，空格翻开，找出成对的图案。", "memory.swf", "memory.jpg"},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: kelo-make-demo-pack OUTPUT.pak\n";
        return 2;
    }
    try {
        std::string catalogue;
        for (const DemoGame& game : kGames) {
            catalogue += kelo::Utf8ToGbk(std::string(game.name) + "|demo|" + game.description +
                                         "|" + game.movie + "|" + game.picture);
            catalogue += kelo::kRecordSeparator;
        }
        kelo::TPackWriter writer(argv[1]);
        writer.AddBytes(kelo::kCatalogueFileName, catalogue);
        for (const DemoGame& game : kGames) {
            writer.AddBytes(game.movie, std::string("FWS\x0a stand-in movie for ") + game.movie);
            writer.AddBytes(game.picture, std::string("stand-in picture for ") + game.picture);
        }
        writer.Finish();
    } catch (const kelo::Error& error) {
        std::cerr << "kelo-make-demo-pack: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
