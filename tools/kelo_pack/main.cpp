// kelo-pack: the publisher's tool that makes, checks and binds Kelo game packs.
#include <CLI/CLI.hpp>

#include <functional>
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
    std::string fit;  ///< "pad" or "fill", empty when --fit is not given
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
    TMakeOptions make;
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

/// `--fit[=pad|fill]`: given alone, the pictures are padded.
void AddFit(CLI::App* command, std::string& fit, const std::string& what) {
    command->add_flag("--fit{pad}", fit, what)->check(CLI::IsMember({"pad", "fill"}));
}

kelo::TFitMode FitModeOf(const std::string& fit) {
    return fit == "fill" ? kelo::TFitMode::Fill : kelo::TFitMode::Pad;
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
    AddFit(command, line.fit,
           "pack each picture that is not 120 x 70 brought to that size: --fit or --fit=pad "
           "scaled down whole, white bars where its proportions differ; --fit=fill scaled to "
           "cover the box, cut around its centre (the manifest's files stay as they are)");
    command
        ->add_option("--seconds", line.create.seconds,
                     "how long each movie of \"picture: auto\" is looked at for its picture "
                     "(default 5; a game's own \"seconds:\" goes first)")
        ->check(CLI::Range(1, kelo::packtool::kMaxPictureSeconds));
    AddQuiet(command, line);
    command->footer(CreateHelpFooter());
    command->callback([&line] {
        line.create.fit = !line.fit.empty();
        line.create.fitMode = FitModeOf(line.fit);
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

/// --site, --title, --status, --banner and --no-banner, which bind and make record in the
/// player. Returns what puts them into `line.bind` once the command line is read.
std::function<void()> AddPlayerTexts(CLI::App* command, TCommandLine& line) {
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
    return [&line, title, status, banner] {
        // An option given, even empty, is told from one left out.
        const auto given = [](const CLI::Option* option, const std::string& text) {
            return option->count() > 0 ? std::optional(text) : std::nullopt;
        };
        line.bind.texts.title = given(title, line.title);
        line.bind.texts.status = given(status, line.statusText);
        line.bind.texts.banner =
            line.noBanner ? std::optional(std::string()) : given(banner, line.banner);
    };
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
    const auto readTexts = AddPlayerTexts(command, line);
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
    command->callback([&line, readTexts] {
        readTexts();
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

void AddInit(CLI::App& app, TCommandLine& line) {
    auto* command = app.add_subcommand(
        "init",
        "Write a manifest, \"games.manifest\", for every Flash movie in a folder, ready to edit");
    command->add_option("folder", line.input, "the folder of the games' movies and pictures")
        ->required();
    command->add_flag("--force", line.force, "replace the folder's games.manifest");
    AddQuiet(command, line);
    command->footer(
        "Each movie NAME.swf becomes a game named NAME, with NAME.jpg, NAME.jpeg or NAME.gif as\n"
        "its picture where the folder has one, else \"picture: auto\" (made from its screen).\n"
        "Edit the names and add descriptions, then: kelo-pack make FOLDER -o PLAYER");
    command->callback([&line] {
        const TFolderManifest manifest = InitManifest(line.input, line.force);
        for (const std::string& warning : manifest.warnings) {
            std::cerr << "kelo-pack: warning: " << warning << '\n';
        }
        if (!line.quiet) {
            std::cout << manifest.path << ": " << manifest.games
                      << (manifest.games == 1 ? " game" : " games") << ", " << manifest.autoPictures
                      << " of them without a picture of its own "
                      << "(picture: auto)\n";
        }
    });
}

void AddMake(CLI::App& app, TCommandLine& line) {
    auto* command = app.add_subcommand(
        "make",
        "From a folder of movies (or a manifest) to a player: create, check every game in the "
        "player, bind, and write a report page beside it");
    command
        ->add_option("source", line.make.source,
                     "a folder of movies (its games.manifest, written as init writes it "
                     "when missing), or a manifest")
        ->required();
    command->add_option("-o,--output", line.make.output, "the player to write")->required();
    const auto readTexts = AddPlayerTexts(command, line);
    AddFit(command, line.fit,
           "how pictures that are not 120 x 70 are brought to that size: pad (the default) or "
           "fill, as create --fit");
    command
        ->add_option("--seconds", line.make.seconds,
                     "how long each game plays, for a picture made from its screen and for "
                     "its check (default 5; a game's own \"seconds:\" goes first for its "
                     "picture)")
        ->check(CLI::Range(1, kelo::packtool::kMaxPictureSeconds));
    AddQuiet(command, line);
    command->footer(
        "It keeps going past a game that cannot be packed or does not play, and says at the end\n"
        "what failed and what to do. The report, OUTPUT-report/index.html, shows each game's\n"
        "list picture, its screen after --seconds, its verdict and warnings, and its size.\n"
        "Exit status: 0 when every game plays (warnings or not), 1 when a game does not play\n"
        "or was left out, or when nothing could be made.");
    command->callback([&line, readTexts] {
        readTexts();
        line.make.bind = line.bind;
        line.make.fitMode = FitModeOf(line.fit);
        const TMade made = MakePlayer(line.make);
        if (!made.manifestWritten.empty() && !line.quiet) {
            std::cout << "wrote " << made.manifestWritten
                      << ": edit it to name and describe the games, then make again\n";
        }
        for (const std::string& warning : made.warnings) {
            std::cerr << "kelo-pack: warning: " << warning << '\n';
        }
        if (!line.quiet) {
            for (const std::string& text : made.playLines) {
                std::cout << "play: " << text << '\n';
            }
        }
        Tell(line, line.make.output, made.summary);
        if (!line.quiet) {
            std::cout << "report: " << made.report << '\n';
        }
        if (!made.failures.empty()) {
            std::cerr << "kelo-pack: " << made.failures.size()
                      << (made.failures.size() == 1 ? " game needs" : " games need")
                      << " mending; the player carries the others:\n";
            for (const std::string& failure : made.failures) {
                std::cerr << "  - " << failure << '\n';
            }
            line.status = 1;
        }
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
    AddFit(command, line.fit,
           "the thumbnail of the picture create --fit (=pad or =fill) would pack; with "
           "--from-movie, how the screen is brought to 120 x 70 (default pad)");
    command->add_flag("--from-movie", line.fromMovie,
                      "PICTURE is a Flash movie: write a 120 x 70 JPEG of its most telling "
                      "screen in its first --seconds, played in the player, for a game that "
                      "has no picture");
    command->add_option("--seconds", line.playing.seconds, "with --from-movie: how long it plays")
        ->check(CLI::Range(1, kelo::packtool::kMaxPictureSeconds));
    command->callback([&line] {
        if (line.fromMovie) {
            WriteMovieThumbnail(line.input, line.output, line.playing.seconds, FitModeOf(line.fit));
            return;
        }
        if (const auto warning =
                WriteThumbnail(line.input, line.output, !line.fit.empty(), FitModeOf(line.fit))) {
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
    for (const auto add : {AddInit, AddCreate, AddMake, AddList, AddVerify, AddExtract, AddBind,
                           AddUnbind, AddThumbnail}) {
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
    kelo::platform::UseUsersLocaleForSystemMessages();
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
