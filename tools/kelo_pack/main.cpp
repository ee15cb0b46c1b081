// kelo-pack: the publisher's tool that makes, checks and binds Kelo game packs.
#include <CLI/CLI.hpp>

#include <iostream>
#include <utility>

#include "bound/player_texts.h"
#include "common/error.h"
#include "common/platform.h"
#include "tools/kelo_pack/commands.h"
#include "tools/kelo_pack/licences.h"
#include "tools/kelo_pack/progress.h"

namespace {

using namespace kelo::packtool;

/// What the command line gives the command it names, and the exit status the command leaves.
struct TCommandLine {
    bool quiet = false;
    int status = 0;
    TCreateOptions create;
    std::string input;   ///< the pack, bound player or picture read
    std::string output;  ///< the file or folder written
    bool payload = false;
    bool force = false;
    bool desktop = false;
    bool fit = false;
    std::string player;
    std::string pack;
    TBindOptions bind;
    std::string title;  ///< bind's texts, as given
    std::string statusText;
    std::string banner;
    bool noBanner = false;
    TDesktopOptions desktopEntry;
    bool play = false;
    bool fromMovie = false;
    TPlayOptions playing;
};

// create, bind and unbind name what they wrote in one line, and show their progress on a
// terminal, unless told to be quiet.
void AddQuiet(CLI::App* command, TCommandLine& line) {
    command->add_flag("-q,--quiet", line.quiet,
                      "print nothing on success, no progress either (errors still go to stderr)");
    command->parse_complete_callback([&line] { ShowProgress(!line.quiet); });
}

void Tell(const TCommandLine& line, const std::string& output, const TPackSummary& summary) {
    if (!line.quiet) {
        std::cout << DescribeWritten(output, summary) << '\n';
    }
}

void AddCreate(CLI::App& app, TCommandLine& line) {
    auto* command = app.add_subcommand(
        "create", "Make a pack from a manifest (or a ready filelist.txt) and the games' files");
    command->add_option("manifest", line.create.manifest,
                        "UTF-8 manifest: a block of lines a game (see below)");
    command->add_option("--catalogue", line.create.catalogue,
                        "a ready filelist.txt (GBK), packed byte for byte instead of a manifest");
    command->add_option("--files", line.create.folder,
                        "folder of the games' files (default: the manifest's folder)");
    command->add_option("-o,--output", line.create.output, "the pack to write")->required();
    command->add_flag("--fit", line.create.fit,
                      "pack each picture that is not 120 x 70 scaled down whole to that size "
                      "(the manifest's files stay as they are)");
    AddQuiet(command, line);
    command->footer(CreateHelpFooter());
    command->callback([&line] {
        const TCreated created = CreatePack(line.create);
        for (const std::string& warning : created.warnings) {
            std::cerr << "kelo-pack: warning: " << warning << '\n';
        }
        Tell(line, line.create.output, created.summary);
    });
}

void AddList(CLI::App& app, TCommandLine& line) {
    auto* command =
        app.add_subcommand("list", "Show the entries and games of a pack or a bound player");
    command->add_option("pack", line.input, "a pack or a bound player")->required();
    command->callback([&line] {
        for (const std::string& text : ListPack(line.input)) {
            std::cout << text << '\n';
        }
    });
}

void AddVerify(CLI::App& app, TCommandLine& line) {
    auto* command = app.add_subcommand(
        "verify",
        "Check a pack or a bound player the way the player reads it; exit status 0 when sound");
    command->add_option("pack", line.input, "a pack or a bound player")->required();
    command->add_flag("--play", line.play,
                      "also play every game for a while in the player (on a virtual screen "
                      "when there is no display) and say which play");
    command->add_option("--seconds", line.playing.seconds, "with --play: each game's time")
        ->check(CLI::Range(1, 600));
    command->add_option("--shots", line.playing.shotsFolder,
                        "with --play: write each game's screen there as NN.png");
    command->callback([&line] {
        const TVerifyReport report = VerifyPack(line.input);
        if (!report.site.empty()) {
            std::cout << "site: " << report.site << '\n';
            for (const kelo::TPlayerText which : kelo::kPlayerTexts) {
                std::cout << kelo::PlayerTextName(which) << ": "
                          << DescribePlayerText(report.texts, which) << '\n';
            }
        }
        for (const std::string& error : report.errors) {
            std::cout << "error: " << error << '\n';
        }
        for (const std::string& warning : report.warnings) {
            std::cout << "warning: " << warning << '\n';
        }
        std::cout << (report.Sound() ? "sound" : "NOT sound") << '\n';
        line.status = report.Sound() ? 0 : 1;
        if (line.play) {
            const TPlayReport played = PlayGames(line.input, line.playing);
            for (const std::string& text : played.lines) {
                std::cout << "play: " << text << '\n';
            }
            std::cout << (played.failed ? "NOT every game plays" : "every game plays") << '\n';
            line.status = played.failed ? 1 : line.status;
        }
    });
}

void AddExtract(CLI::App& app, TCommandLine& line) {
    auto* command = app.add_subcommand(
        "extract",
        "Write a pack's files into a folder (names in UTF-8), or with --payload the "
        "pack a bound player carries");
    command->add_option("pack", line.input, "a pack or a bound player")->required();
    command->add_option("-o,--output", line.output, "the folder (or with --payload the pack file)")
        ->required();
    command->add_flag("--payload", line.payload, "write the bound player's pack, byte for byte");
    command->add_flag("--force", line.force,
                      "extract into a folder that holds files already, replacing those of the "
                      "pack's names");
    command->callback([&line] {
        if (line.payload) {
            UnbindPack(line.input, line.output);
            return;
        }
        for (const std::string& name : ExtractPack(line.input, line.output, line.force)) {
            std::cout << name << '\n';
        }
    });
}

void AddBind(CLI::App& app, TCommandLine& line) {
    auto* command = app.add_subcommand(
        "bind",
        "Append a pack to the player (by default the one installed with kelo-pack), under "
        "the publisher's site and texts if given: one executable to ship");
    command->add_option("player", line.player,
                        "the player executable as built; left out: the player installed with "
                        "kelo-pack");
    command->add_option("pack", line.pack,
                        "the game pack, or a bound player whose pack is bound again");
    command->add_option("-o,--output", line.output, "the executable to write")->required();
    command->add_option("--site", line.bind.site,
                        "the publisher's web site (http:// or https://, at most a folder of it): "
                        "the player's caption, status bar, web sheets and upgrade button use it; "
                        "left out, the address the player was built with");
    // Each text left out is the one a bound player named as PACK records, else Kelo's own.
    auto* title = command->add_option(
        "--title", line.title,
        "the application's title: the window's caption and its message boxes' (at most " +
            std::to_string(kelo::kMaxTitleLength) +
            " characters; default: " + std::string(kelo::kKeloTitle) + ")");
    auto* status = command->add_option("--status", line.statusText,
                                       "the status bar's text before the site's address (at most " +
                                           std::to_string(kelo::kMaxStatusLength) +
                                           " characters, empty for the address alone; default: " +
                                           std::string(kelo::kKeloStatus) + ")");
    auto* banner =
        command->add_option("--banner", line.banner,
                            "the banner above the upgrade sheet's page (at most " +
                                std::to_string(kelo::kMaxBannerLength) +
                                " characters; default: Kelo's own offer of its full edition)");
    auto* noBanner =
        command->add_flag("--no-banner", line.noBanner,
                          "no banner: the upgrade sheet shows the site's page alone, without the "
                          "banner's strip and its upgrade button (as --banner \"\" does)");
    noBanner->excludes(banner);
    command->add_flag("--desktop", line.desktop,
                      "also write OUTPUT.desktop, a desktop entry that starts the bound player, "
                      "and OUTPUT.png, the first game's picture fitted into a square, as its icon");
    command->add_option("--name", line.desktopEntry.name,
                        "with --desktop: the entry's name in menus (default: the player's title)");
    command->add_flag("--force", line.desktopEntry.force,
                      "with --desktop: replace OUTPUT.desktop and OUTPUT.png when they exist");
    AddQuiet(command, line);
    command->footer(
        "kelo-pack bind PACK -o OUTPUT         the player installed with kelo-pack:\n"
        "                                      kelo beside it, or ../lib/kelo/kelo\n"
        "kelo-pack bind PLAYER PACK -o OUTPUT  the player named\n"
        "kelo-pack bind BOUND --site URL -o OUTPUT\n"
        "                                      the pack of a bound player, for another site;\n"
        "                                      its title, status and banner go with it\n"
        "Texts are UTF-8, on one line each; the banner wraps by itself.");
    command->callback([&line, title, status, banner] {
        // An option given, even empty, is told from one left out.
        const auto given = [](const CLI::Option* option, const std::string& text) {
            return option->count() > 0 ? std::optional(text) : std::nullopt;
        };
        line.bind.texts.title = given(title, line.title);
        line.bind.texts.status = given(status, line.statusText);
        line.bind.texts.banner =
            line.noBanner ? std::optional(std::string()) : given(banner, line.banner);
        if (line.pack.empty()) {  // one file named: the pack
            if (line.player.empty()) {
                throw CLI::RequiredError("pack");
            }
            line.pack =
                std::exchange(line.player, FindPlayerBeside(kelo::platform::ExecutablePath()));
        }
        if (line.desktopEntry.force && !line.desktop) {
            throw CLI::ValidationError("--force", "only replaces what --desktop writes");
        }
        if (!line.desktopEntry.name.empty() && !line.desktop) {
            throw CLI::ValidationError("--name", "only names what --desktop writes");
        }
        Tell(line, line.output,
             line.desktop ? BindPackForDesktop(line.player, line.pack, line.output, line.bind,
                                               line.desktopEntry)
                          : BindPack(line.player, line.pack, line.output, line.bind));
    });
}

void AddUnbind(CLI::App& app, TCommandLine& line) {
    auto* command = app.add_subcommand("unbind", "Give back the pack a bound player carries");
    command->add_option("executable", line.input, "a bound player")->required();
    command->add_option("-o,--output", line.output, "the pack to write")->required();
    AddQuiet(command, line);
    command->callback([&line] { Tell(line, line.output, UnbindPack(line.input, line.output)); });
}

void AddThumbnail(CLI::App& app, TCommandLine& line) {
    auto* command = app.add_subcommand(
        "thumbnail", "Write a picture's 120 x 70 thumbnail as the player shows it (binary PPM)");
    command->add_option("picture", line.input, "a JPEG or GIF picture")->required();
    command->add_option("output", line.output, "the PPM file to write")->required();
    command->add_flag("--fit", line.fit, "the thumbnail of the picture create --fit would pack");
    command->add_flag("--from-movie", line.fromMovie,
                      "PICTURE is a Flash movie: write a 120 x 70 JPEG of its screen after "
                      "--seconds, played in the player, for a game that has no picture");
    command->add_option("--seconds", line.playing.seconds, "with --from-movie: how long it plays")
        ->check(CLI::Range(1, 600));
    command->callback([&line] {
        if (line.fromMovie) {
            WriteMovieThumbnail(line.input, line.output, line.playing.seconds);
            return;
        }
        if (const auto warning = WriteThumbnail(line.input, line.output, line.fit)) {
            std::cerr << "kelo-pack: warning: " << *warning << '\n';
        }
    });
}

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
    TCommandLine line;
    // Also before the command, as global options usually are: kelo-pack --quiet create ...
    app.add_flag("-q,--quiet", line.quiet,
                 "create, bind, unbind: print nothing on success (errors still go to stderr)");
    for (const auto add :
         {AddCreate, AddList, AddVerify, AddExtract, AddBind, AddUnbind, AddThumbnail}) {
        add(app, line);
    }
    app.add_subcommand("licences",
                       "Print the licences of Kelo and of everything its programs carry")
        ->callback([] { std::cout << LicenceNotices(); });
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    }
    return line.status;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const kelo::InterruptedError&) {
        // Stopped while the player checked games: both have cleaned up by now.
        kelo::platform::EndBySignal(kelo::platform::CaughtTerminationSignal());
    } catch (const std::exception& error) {
        std::cerr << "kelo-pack: " << error.what() << '\n';
        return 1;
    }
}
