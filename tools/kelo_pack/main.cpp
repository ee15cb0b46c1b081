// kelo-pack: the publisher's tool that makes, checks and binds Kelo game packs.
#include <CLI/CLI.hpp>

#include <iostream>
#include <utility>

#include "common/error.h"
#include "common/platform.h"
#include "tools/kelo_pack/commands.h"
#include "tools/kelo_pack/licences.h"

namespace {

using namespace kelo::packtool;

int Run(int argc, char** argv) {
    CLI::App app{
        "kelo-pack: makes, checks and binds Kelo game packs.\n"
        "A pack holds a catalogue (filelist.txt) and each game's Flash movie and "
        "JPEG or GIF thumbnail; bound to the player it makes one executable.",
        "kelo-pack"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "kelo-pack " KELO_VERSION,
                         "Print kelo-pack's version and exit");
    app.footer("kelo-pack COMMAND --help tells more of each command.");
    app.failure_message([](const CLI::App*, const CLI::Error& error) {
        return std::string("kelo-pack: ") + error.what() + " (see kelo-pack --help)\n";
    });
    int status = 0;

    // create, bind and unbind name what they wrote in one line, unless told to be quiet.
    bool quiet = false;
    const auto addQuiet = [&](CLI::App* command) {
        command->add_flag("-q,--quiet", quiet,
                          "print nothing on success (errors still go to stderr)");
    };
    const auto tell = [&](const std::string& output, const TPackSummary& summary) {
        if (!quiet) {
            std::cout << DescribeWritten(output, summary) << '\n';
        }
    };

    TCreateOptions create;
    auto* createCommand = app.add_subcommand(
        "create", "Make a pack from a manifest (or a ready filelist.txt) and the games' files");
    createCommand->add_option("manifest", create.manifest,
                              "UTF-8 manifest: a block of lines a game (see below)");
    createCommand->add_option(
        "--catalogue", create.catalogue,
        "a ready filelist.txt (GBK), packed byte for byte instead of a manifest");
    createCommand->add_option("--files", create.folder,
                              "folder of the games' files (default: the manifest's folder)");
    createCommand->add_option("-o,--output", create.output, "the pack to write")->required();
    addQuiet(createCommand);
    createCommand->footer(CreateHelpFooter());
    createCommand->callback([&] {
        const TCreated created = CreatePack(create);
        for (const std::string& warning : created.warnings) {
            std::cerr << "kelo-pack: warning: " << warning << '\n';
        }
        tell(create.output, created.summary);
    });

    std::string input;
    auto* listCommand =
        app.add_subcommand("list", "Show the entries and games of a pack or a bound player");
    listCommand->add_option("pack", input, "a pack or a bound player")->required();
    listCommand->callback([&] {
        for (const std::string& line : ListPack(input)) {
            std::cout << line << '\n';
        }
    });

    auto* verifyCommand = app.add_subcommand(
        "verify",
        "Check a pack or a bound player the way the player reads it; exit status 0 when sound");
    verifyCommand->add_option("pack", input, "a pack or a bound player")->required();
    verifyCommand->callback([&] {
        const TVerifyReport report = VerifyPack(input);
        for (const std::string& error : report.errors) {
            std::cout << "error: " << error << '\n';
        }
        for (const std::string& warning : report.warnings) {
            std::cout << "warning: " << warning << '\n';
        }
        std::cout << (report.Sound() ? "sound" : "NOT sound") << '\n';
        status = report.Sound() ? 0 : 1;
    });

    std::string folder;
    bool payload = false;
    auto* extractCommand = app.add_subcommand(
        "extract",
        "Write a pack's files into a folder (names in UTF-8), or with --payload the "
        "pack a bound player carries");
    extractCommand->add_option("pack", input, "a pack or a bound player")->required();
    extractCommand
        ->add_option("-o,--output", folder, "the folder (or with --payload the pack file)")
        ->required();
    extractCommand->add_flag("--payload", payload, "write the bound player's pack, byte for byte");
    extractCommand->callback([&] {
        if (payload) {
            UnbindPack(input, folder);
            return;
        }
        for (const std::string& name : ExtractPack(input, folder)) {
            std::cout << name << '\n';
        }
    });

    std::string player;
    std::string pack;
    std::string output;
    auto* bindCommand = app.add_subcommand(
        "bind",
        "Append a pack to the player (by default the one installed with kelo-pack): one "
        "executable to ship");
    bindCommand->add_option("player", player,
                            "the player executable as built; left out: the player installed with "
                            "kelo-pack");
    bindCommand->add_option("pack", pack, "the game pack");
    bindCommand->add_option("-o,--output", output, "the executable to write")->required();
    addQuiet(bindCommand);
    bindCommand->footer(
        "kelo-pack bind PACK -o OUTPUT         the player installed with kelo-pack:\n"
        "                                      kelo beside it, or ../lib/kelo/kelo\n"
        "kelo-pack bind PLAYER PACK -o OUTPUT  the player named");
    bindCommand->callback([&] {
        if (pack.empty()) {  // one file named: the pack
            if (player.empty()) {
                throw CLI::RequiredError("pack");
            }
            pack = std::exchange(player, FindPlayerBeside(kelo::platform::ExecutablePath()));
        }
        tell(output, BindPack(player, pack, output));
    });

    auto* unbindCommand = app.add_subcommand("unbind", "Give back the pack a bound player carries");
    unbindCommand->add_option("executable", input, "a bound player")->required();
    unbindCommand->add_option("-o,--output", output, "the pack to write")->required();
    addQuiet(unbindCommand);
    unbindCommand->callback([&] { tell(output, UnbindPack(input, output)); });

    std::string picture;
    auto* thumbnailCommand = app.add_subcommand(
        "thumbnail", "Write a picture's 120 x 70 thumbnail as the player shows it (binary PPM)");
    thumbnailCommand->add_option("picture", picture, "a JPEG or GIF picture")->required();
    thumbnailCommand->add_option("output", output, "the PPM file to write")->required();
    thumbnailCommand->callback([&] {
        if (const auto warning = WriteThumbnail(picture, output)) {
            std::cerr << "kelo-pack: warning: " << *warning << '\n';
        }
    });

    app.add_subcommand("licences",
                       "Print the licences of Kelo and of everything its programs carry")
        ->callback([] { std::cout << LicenceNotices(); });

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "kelo-pack: " << error.what() << '\n';
        return 1;
    }
}
