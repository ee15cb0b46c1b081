// kelo-pack: the publisher's tool that makes, checks and binds Kelo game packs.
#include <CLI/CLI.hpp>

#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "bound/player_texts.h"
#include "common/error.h"
#include "common/messages.h"
#include "common/platform.h"
#include "tools/kelo_pack/commands.h"
#include "tools/kelo_pack/licences.h"
#include "tools/kelo_pack/progress.h"

namespace {

using namespace kelo::packtool;
using kelo::Tr;
using kelo::TrFormat;

/// What the command line gives the command it names, and the exit status the command leaves.
struct TCommandLine {
    // The app's own --quiet and the ones AddQuiet gives to commands are all bound to this one
    // bool, so it can be set from either place.
    bool quiet = false;
    // Stays 0 unless the callback of verify or make sets it to 1. Run returns it only when no
    // ParseError was thrown; other exceptions pass Run by and are handled in main.
    int status = 0;
    TCreateOptions create;
    std::string input;   ///< the pack, bound player or picture read
    std::string output;  ///< the file or folder written
    bool payload = false;
    // Set by extract and by init. The --force of bind goes to desktopEntry.force instead.
    bool force = false;
    bool desktop = false;
    std::string fit;  ///< "pad" or "fill", empty when --fit is not given
    // When bind is given a single file, CLI11 stores it here, as the first positional, although it
    // is the pack. The callback of bind then moves it to `pack`.
    std::string player;
    std::string pack;
    TBindOptions bind;
    // A plain string cannot tell an empty text from one left out, so title, statusText and banner
    // only hold what was typed. The function that AddPlayerTexts returns turns them into the
    // optionals of bind.texts.
    std::string title;  ///< bind's texts, as given
    std::string statusText;
    std::string banner;
    bool noBanner = false;
    TDesktopOptions desktopEntry;
    bool play = false;
    bool fromMovie = false;
    // verify and thumbnail both store their --seconds here, each with its own upper limit.
    TPlayOptions playing;
    TMakeOptions make;
};

// create, bind and unbind name what they wrote in one line, and show their progress on a
// terminal, unless told to be quiet.
void AddQuiet(CLI::App* command, TCommandLine& line) {
    command->add_flag(
        "-q,--quiet", line.quiet,
        Tr("print nothing on success, no progress either (errors still go to stderr)"));
    // CLI11 calls this once the command's own arguments are parsed and before the command's main
    // callback, so the progress setting is in place when the work begins. The reference to `line`
    // must stay valid until then, which holds because Run owns the object for the whole parse.
    command->parse_complete_callback([&line] { ShowProgress(!line.quiet); });
}

// Results go to stdout and are held back by --quiet. Warnings are written to stderr by the
// callbacks themselves and are shown even then.
void Tell(const TCommandLine& line, const std::string& output, const TPackSummary& summary) {
    if (!line.quiet) {
        std::cout << DescribeWritten(output, summary) << '\n';
    }
}

/// `--fit[=pad|fill]`: given alone, the pictures are padded.
void AddFit(CLI::App* command, std::string& fit, const std::string& what) {
    // The braces give the value stored when the flag stands alone. Another value has to be joined
    // with "=", as in --fit=fill: CLI11 does not take a following word as a flag's value, so in
    // "--fit fill" the word "fill" would be read as a positional.
    command->add_flag("--fit{pad}", fit, what)->check(CLI::IsMember({"pad", "fill"}));
}

// An empty string, meaning that --fit was not given, also gives Pad. A caller that must know
// whether fitting was asked for at all has to test the string itself, as create and thumbnail do.
// Other words do not get here, because AddFit lets only "pad" and "fill" through.
kelo::TFitMode FitModeOf(const std::string& fit) {
    return fit == "fill" ? kelo::TFitMode::Fill : kelo::TFitMode::Pad;
}

/// verify's line of a text a bound player records.
std::string PlayerTextLine(kelo::TPlayerText which, const std::string& described) {
    switch (which) {
        case kelo::TPlayerText::Title:
            return TrFormat("title: {1}", {described});
        case kelo::TPlayerText::Status:
            return TrFormat("status: {1}", {described});
        case kelo::TPlayerText::Banner:
            break;
    }
    // Whatever is neither Title nor Status ends up here, so a new kind of text needs a case of its
    // own or it would be printed as a banner.
    return TrFormat("banner: {1}", {described});
}

/// CLI11's own words in the help, in the user's language: the help's labels, the groups of
/// options and commands, and the help option's text.
/// The columns a text takes on a terminal: two for a wide character (Hangul, CJK, full-width
/// forms), one for any other.
std::size_t ColumnsOf(std::string_view utf8) {
    std::size_t columns = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        // The lead byte tells how many bytes the character has. A stray continuation byte, 0x80 to
        // 0xBF, counts as a character of one byte, so the loop moves forward on malformed text
        // too.
        const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask keeps the lead byte's payload bits, and each later byte adds six more. For E4
        // B8 AD the length is 3 and the mask 0x0F, so the code grows from 0x4 to 0x138 to 0x4E2D,
        // which lies in a wide range: three bytes, two columns.
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        // The second condition stops at the end of a text that is cut off inside a character.
        for (std::size_t k = 1; k < length && at + k < utf8.size(); ++k) {
            code = (code << 6) | (static_cast<unsigned char>(utf8[at + k]) & 0x3F);
        }
        const bool wide =
            (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
            (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
            (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
            (code >= 0xFFE0 && code <= 0xFFE6) || code >= 0x20000;
        columns += wide ? 2 : 1;
        // This may step past the end after a cut-off character; the loop's test with < ends it all
        // the same.
        at += length;
    }
    return columns;
}

/// CLI11's help, with each option's text in a column of its own however wide the characters
/// before it are: CLI11 counts bytes, which a Chinese label outnumbers its columns with.
class TFormatter : public CLI::Formatter {
  public:
    // CLI11's help calls this for each option it lists. The name part is measured in columns and
    // the description is then set to start at the formatter's column width, which is counted in
    // columns here as well.
    std::string make_option(const CLI::Option* option, bool positional) const override {
        const std::string name =
            "  " + make_option_name(option, positional) + make_option_opts(option);
        const std::string description = make_option_desc(option);
        const std::size_t width = get_column_width();
        const std::size_t columns = ColumnsOf(name);
        std::string out = name;
        if (!description.empty()) {
            // With a width of 30, a name of 12 columns is followed by 18 spaces. One of 30 or more
            // puts the description on the next line, behind 30 spaces, and this also keeps the
            // unsigned subtraction from going below zero.
            out += columns >= width ? "\n" + std::string(width, ' ')
                                    : std::string(width - columns, ' ');
            // A description with line breaks of its own is indented again after each one, so that
            // its later lines stay in the column.
            for (const char c : description) {
                out += c;
                if (c == '\n') {
                    out += std::string(width, ' ');
                }
            }
        } else if (columns < width) {
            out += std::string(width - columns, ' ');
        }
        return out + "\n";
    }
};

// Has to run before any command is added: a subcommand copies the formatter, the option defaults,
// the group and the help flag from its parent when it is created, and would keep CLI11's English
// words if this came later.
void UseUsersLanguage(CLI::App& app) {
    auto formatter = std::make_shared<TFormatter>();
    // The first text of each pair is the key CLI11 looks the label up by and must stay as it is;
    // only the second is shown. This is how the help can say COMMAND where CLI11 has SUBCOMMAND.
    formatter->label("Usage", Tr("Usage"));
    formatter->label("OPTIONS", Tr("OPTIONS"));
    formatter->label("SUBCOMMAND", Tr("COMMAND"));
    formatter->label("SUBCOMMANDS", Tr("COMMANDS"));
    formatter->label("Positionals", Tr("Positionals"));
    formatter->label("REQUIRED", Tr("REQUIRED"));
    formatter->label("Excludes", Tr("Excludes"));
    formatter->label("Needs", Tr("Needs"));
    formatter->label("TEXT", Tr("TEXT"));
    formatter->label("INT", Tr("INT"));
    app.formatter(formatter);
    // Subcommands take their group, their options' and their help option from the app.
    app.option_defaults()->group(Tr("Options"));
    app.group(Tr("Subcommands"));
    // Setting the flag anew replaces the help option CLI11 made by itself. It comes after the
    // option defaults are changed, so the app's help option joins the translated group.
    app.set_help_flag("-h,--help", Tr("Print this help message and exit"));
}

/// The values in `said` between `pieces`, the texts of a CLI11 message around its values; none
/// when `said` is not that message.
std::optional<std::vector<std::string>> ValuesIn(std::string_view said,
                                                 std::initializer_list<std::string_view> pieces) {
    // At least two pieces are needed, the start and the end of the message; either may be empty
    // when a value stands there. N pieces give N - 1 values.
    const std::string_view first = *pieces.begin();
    const std::string_view last = *(pieces.end() - 1);
    // The size test refuses a text so short that its start and end would overlap, which would make
    // the length below wrap around.
    if (!said.starts_with(first) || !said.ends_with(last) ||
        said.size() < first.size() + last.size()) {
        return std::nullopt;
    }
    said = said.substr(first.size(), said.size() - first.size() - last.size());
    std::vector<std::string> values;
    // The middle pieces are looked for from left to right, each in what the one before left over.
    // With the pieces "", ": Value ", " not in range ", " to " and "", the text "--seconds: Value
    // 900 not in range 1 to 600" gives "--seconds", "900", "1" and "600".
    for (auto piece = pieces.begin() + 1; piece + 1 < pieces.end(); ++piece) {
        // The first match is taken, so a value that itself holds the piece's text is cut there,
        // and the rest goes to the next value.
        const std::size_t at = said.find(*piece);
        if (at == said.npos) {
            return std::nullopt;
        }
        values.emplace_back(said.substr(0, at));
        said.remove_prefix(at + piece->size());
    }
    // What remains after the last middle piece is the last value. With only two pieces the loop
    // does not run and everything between them is this one value.
    values.emplace_back(said);
    return values;
}

/// CLI11's message of a mistaken command line in the user's words, for those CLI11 says most.
std::string InUsersWords(const std::string& said) {
    // The patterns are tried from top to bottom and the first that fits wins, so one that would
    // also fit a more specific message has to come after it. The English pieces must match CLI11's
    // wording exactly; a message whose wording differs is shown untranslated.
    if (said == "A subcommand is required") {
        return Tr("A subcommand is required");
    }
    if (const auto v = ValuesIn(said, {"", ": Value ", " not in range ", " to ", ""})) {
        return TrFormat("{1}: Value {2} not in range {3} to {4}",
                        {(*v)[0], (*v)[1], (*v)[2], (*v)[3]});
    }
    if (const auto v = ValuesIn(said, {"", ": ", " required ", " missing"})) {
        return TrFormat("{1}: {2} required {3} missing", {(*v)[0], (*v)[1], (*v)[2]});
    }
    if (const auto v = ValuesIn(said, {"", ": ", " not in ", ""})) {
        return TrFormat("{1}: {2} not in {3}", {(*v)[0], (*v)[1], (*v)[2]});
    }
    // Both ends are empty, so any message with " excludes " in it fits, wherever the words stand.
    if (const auto v = ValuesIn(said, {"", " excludes ", ""})) {
        return TrFormat("{1} excludes {2}", {(*v)[0], (*v)[1]});
    }
    if (const auto v = ValuesIn(said, {"", " is required"})) {
        return TrFormat("{1} is required", {(*v)[0]});
    }
    if (const auto v = ValuesIn(said, {"The following argument was not expected: ", ""})) {
        return TrFormat("The following argument was not expected: {1}", {(*v)[0]});
    }
    if (const auto v = ValuesIn(said, {"The following arguments were not expected: ", ""})) {
        return TrFormat("The following arguments were not expected: {1}", {(*v)[0]});
    }
    // This also lets through messages that are translated already, such as those the callback of
    // bind throws.
    return said;
}

// The options only fill `line`; nothing is made until the callback runs, at the end of the parse.
// Of the arguments only the output is required here, so a manifest and a catalogue may both be
// left out or both be given as far as the parser is concerned, and CreatePack receives them as
// they are.
void AddCreate(CLI::App& app, TCommandLine& line) {
    auto* command = app.add_subcommand(
        "create", Tr("Make a pack from a manifest (or a ready filelist.txt) and the games' files"));
    command->add_option("manifest", line.create.manifest,
                        Tr("UTF-8 manifest: a block of lines a game (see below)"));
    command->add_option(
        "--catalogue", line.create.catalogue,
        Tr("a ready filelist.txt (GBK), packed byte for byte instead of a manifest"));
    command->add_option("--files", line.create.folder,
                        Tr("folder of the games' files (default: the manifest's folder)"));
    command->add_option("-o,--output", line.create.output, Tr("the pack to write"))->required();
    AddFit(command, line.fit,
           Tr("pack each picture that is not 120 x 70 brought to that size: --fit or --fit=pad "
              "scaled down whole, white bars where its proportions differ; --fit=fill scaled to "
              "cover the box, cut around its centre (the manifest's files stay as they are)"));
    command
        ->add_option("--seconds", line.create.seconds,
                     Tr("how long each movie of \"picture: auto\" is looked at for its picture "
                        "(default 5; a game's own \"seconds:\" goes first)"))
        ->check(CLI::Range(1, kelo::packtool::kMaxPictureSeconds));
    AddQuiet(command, line);
    command->footer(CreateHelpFooter());
    command->callback([&line] {
        // An empty string means no --fit, and `fit` then tells CreatePack that no fitting was
        // asked for; fitMode alone could not say so, since it is Pad in that case too.
        line.create.fit = !line.fit.empty();
        line.create.fitMode = FitModeOf(line.fit);
        const TCreated created = CreatePack(line.create);
        // Warnings go to stderr whatever --quiet says, and do not change the exit status.
        for (const std::string& warning : created.warnings) {
            std::cerr << TrFormat("kelo-pack: warning: {1}", {warning}) << '\n';
        }
        Tell(line, line.create.output, created.summary);
    });
}

void AddList(CLI::App& app, TCommandLine& line) {
    auto* command =
        app.add_subcommand("list", Tr("Show the entries and games of a pack or a bound player"));
    command->add_option("pack", line.input, Tr("a pack or a bound player"))->required();
    // An error while listing leaves through ListPack as an exception, so the status needs no
    // setting here.
    command->callback([&line] {
        for (const std::string& text : ListPack(line.input)) {
            std::cout << text << '\n';
        }
    });
}

void AddVerify(CLI::App& app, TCommandLine& line) {
    auto* command = app.add_subcommand(
        "verify",
        Tr("Check a pack or a bound player the way the player reads it; exit status 0 when sound"));
    command->add_option("pack", line.input, Tr("a pack or a bound player"))->required();
    command->add_flag("--play", line.play,
                      Tr("also play every game for a while in the player (on a virtual screen "
                         "when there is no display) and say which play"));
    // The value lands in the same field as thumbnail's --seconds, but the limit here is a fixed
    // 600. It is read only in the --play branch below.
    command->add_option("--seconds", line.playing.seconds, Tr("with --play: each game's time"))
        ->check(CLI::Range(1, 600));
    command->add_option("--shots", line.playing.shotsFolder,
                        Tr("with --play: write each game's screen there as NN.png"));
    command->callback([&line] {
        const TVerifyReport report = VerifyPack(line.input);
        if (!report.site.empty()) {
            std::cout << TrFormat("site: {1}", {report.site}) << '\n';
            // Goes through the texts in the order of kPlayerTexts, which thus sets the order of
            // the lines.
            for (const kelo::TPlayerText which : kelo::kPlayerTexts) {
                std::cout << PlayerTextLine(which, DescribePlayerText(report.texts, which)) << '\n';
            }
        }
        for (const std::string& error : report.errors) {
            std::cout << TrFormat("error: {1}", {error}) << '\n';
        }
        for (const std::string& warning : report.warnings) {
            std::cout << TrFormat("warning: {1}", {warning}) << '\n';
        }
        std::cout << (report.Sound() ? Tr("sound") : Tr("NOT sound")) << '\n';
        // A pack that is not sound is a result, not an exception: its errors are listed on stdout
        // and the exit status becomes 1.
        line.status = report.Sound() ? 0 : 1;
        if (line.play) {
            // The games are played even when the check above found errors, so both results are
            // printed.
            const TPlayReport played = PlayGames(line.input, line.playing);
            for (const std::string& text : played.lines) {
                std::cout << TrFormat("play: {1}", {text}) << '\n';
            }
            std::cout << (played.failed ? Tr("NOT every game plays") : Tr("every game plays"))
                      << '\n';
            // Playing can only make the status worse. A pack found unsound keeps its 1 even when
            // every game plays.
            line.status = played.failed ? 1 : line.status;
        }
    });
}

void AddExtract(CLI::App& app, TCommandLine& line) {
    auto* command = app.add_subcommand(
        "extract", Tr("Write a pack's files into a folder (names in UTF-8), or with --payload the "
                      "pack a bound player carries"));
    command->add_option("pack", line.input, Tr("a pack or a bound player"))->required();
    command
        ->add_option("-o,--output", line.output, Tr("the folder (or with --payload the pack file)"))
        ->required();
    command->add_flag("--payload", line.payload,
                      Tr("write the bound player's pack, byte for byte"));
    command->add_flag("--force", line.force,
                      Tr("extract into a folder that holds files already, replacing those of the "
                         "pack's names"));
    command->callback([&line] {
        // With --payload the output names a file and not a folder, and --force is not passed on,
        // since only ExtractPack takes it. The summary UnbindPack returns is dropped, so nothing
        // is printed.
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
    // Goes straight into the bind options. The three texts below take a detour through `line`,
    // because for them an empty value differs from one left out.
    command->add_option(
        "--site", line.bind.site,
        Tr("the publisher's web site (http:// or https://, at most a folder of it): "
           "the player's caption, status bar, web sheets and upgrade button use it; "
           "left out, the address the player was built with"));
    // Each text left out is the one a bound player named as PACK records, else Kelo's own.
    auto* title = command->add_option(
        "--title", line.title,
        TrFormat("the application's title: the window's caption and its message boxes' (at most "
                 "{1} characters; default: {2})",
                 {std::to_string(kelo::kMaxTitleLength), kelo::kKeloTitle}));
    auto* status = command->add_option(
        "--status", line.statusText,
        TrFormat("the status bar's text before the site's address (at most {1} characters, empty "
                 "for the address alone; default: {2})",
                 {std::to_string(kelo::kMaxStatusLength), kelo::kKeloStatus}));
    auto* banner =
        command->add_option("--banner", line.banner,
                            TrFormat("the banner above the upgrade sheet's page (at most {1} "
                                     "characters; default: Kelo's own offer of its full edition)",
                                     {std::to_string(kelo::kMaxBannerLength)}));
    auto* noBanner = command->add_flag(
        "--no-banner", line.noBanner,
        Tr("no banner: the upgrade sheet shows the site's page alone, without the "
           "banner's strip and its upgrade button (as --banner \"\" does)"));
    // CLI11 applies this in both directions, so giving the two together is an error whichever
    // comes first.
    noBanner->excludes(banner);
    // The returned function must be called from the command's callback, because the options'
    // counts are known only after the parse. It keeps pointers to the options, which the command
    // owns, and a reference to `line`; both have to outlive it.
    return [&line, title, status, banner] {
        // An option given, even empty, is told from one left out.
        const auto given = [](const CLI::Option* option, const std::string& text) {
            // For --title "" the count is 1 and the result is an optional holding an empty string;
            // without --title it is nullopt, which leaves the choice to the binding code.
            return option->count() > 0 ? std::optional(text) : std::nullopt;
        };
        line.bind.texts.title = given(title, line.title);
        line.bind.texts.status = given(status, line.statusText);
        // --no-banner counts as a banner given and empty, so it ends up the same as --banner "".
        line.bind.texts.banner =
            line.noBanner ? std::optional(std::string()) : given(banner, line.banner);
    };
}

void AddBind(CLI::App& app, TCommandLine& line) {
    auto* command = app.add_subcommand(
        "bind",
        Tr("Append a pack to the player (by default the one installed with kelo-pack), under "
           "the publisher's site and texts if given: one executable to ship"));
    // Neither positional is marked as required, because the player may be left out. CLI11 fills
    // them in the order they are added, so the callback has to sort out a single file.
    command->add_option("player", line.player,
                        Tr("the player executable as built; left out: the player installed with "
                           "kelo-pack"));
    command->add_option("pack", line.pack,
                        Tr("the game pack, or a bound player whose pack is bound again"));
    command->add_option("-o,--output", line.output, Tr("the executable to write"))->required();
    const auto readTexts = AddPlayerTexts(command, line);
    command->add_flag(
        "--desktop", line.desktop,
        Tr("also write OUTPUT.desktop, a desktop entry that starts the bound player, "
           "and OUTPUT.png, the first game's picture fitted into a square, as its icon"));
    command->add_option(
        "--name", line.desktopEntry.name,
        Tr("with --desktop: the entry's name in menus (default: the player's title)"));
    command->add_flag("--force", line.desktopEntry.force,
                      Tr("with --desktop: replace OUTPUT.desktop and OUTPUT.png when they exist"));
    AddQuiet(command, line);
    command->footer(
        Tr("kelo-pack bind PACK -o OUTPUT         the player installed with kelo-pack:\n"
           "                                      kelo beside it, or ../lib/kelo/kelo\n"
           "kelo-pack bind PLAYER PACK -o OUTPUT  the player named\n"
           "kelo-pack bind BOUND --site URL -o OUTPUT\n"
           "                                      the pack of a bound player, for another site;\n"
           "                                      its title, status and banner go with it\n"
           "Texts are UTF-8, on one line each; the banner wraps by itself."));
    // The function is captured by value: the local one is gone when AddBind returns, long before
    // the callback runs.
    command->callback([&line, readTexts] {
        readTexts();
        // `pack` is empty when fewer than two files were named. If `player` is empty as well there
        // is none at all, and the exception makes CLI11's usual "pack is required" message, which
        // InUsersWords translates.
        if (line.pack.empty()) {  // one file named: the pack
            if (line.player.empty()) {
                throw CLI::RequiredError("pack");
            }
            // Moves the file named from `player` to `pack` and puts the installed player in its
            // place in one step. For "kelo-pack bind games.pack -o out", `pack` becomes
            // "games.pack" and `player` the path FindPlayerBeside returns.
            line.pack =
                std::exchange(line.player, FindPlayerBeside(kelo::platform::ExecutablePath()));
        }
        // These two checks run before anything is written. A ValidationError thrown in a callback
        // takes the same way as one from the parser: Run catches it and lets CLI11 print it. An
        // empty --name counts as not given.
        if (line.desktopEntry.force && !line.desktop) {
            throw CLI::ValidationError("--force", Tr("only replaces what --desktop writes"));
        }
        if (!line.desktopEntry.name.empty() && !line.desktop) {
            throw CLI::ValidationError("--name", Tr("only names what --desktop writes"));
        }
        // Both functions return the same kind of summary, so one line of output serves for either.
        Tell(line, line.output,
             line.desktop ? BindPackForDesktop(line.player, line.pack, line.output, line.bind,
                                               line.desktopEntry)
                          : BindPack(line.player, line.pack, line.output, line.bind));
    });
}

void AddInit(CLI::App& app, TCommandLine& line) {
    auto* command = app.add_subcommand("init", Tr("Write a manifest, \"games.manifest\", for every "
                                                  "Flash movie in a folder, ready to edit"));
    command->add_option("folder", line.input, Tr("the folder of the games' movies and pictures"))
        ->required();
    command->add_flag("--force", line.force, Tr("replace the folder's games.manifest"));
    AddQuiet(command, line);
    command->footer(Tr(
        "Each movie NAME.swf becomes a game named NAME, with NAME.jpg, NAME.jpeg or NAME.gif as\n"
        "its picture where the folder has one, else \"picture: auto\" (made from its screen).\n"
        "Edit the names and add descriptions, then: kelo-pack make FOLDER -o PLAYER"));
    command->callback([&line] {
        const TFolderManifest manifest = InitManifest(line.input, line.force);
        for (const std::string& warning : manifest.warnings) {
            std::cerr << TrFormat("kelo-pack: warning: {1}", {warning}) << '\n';
        }
        // At least one game is certain here, because ManifestOfFolder raises an error for a folder
        // without any, so the two wordings cover every case.
        if (!line.quiet) {
            const std::string games = std::to_string(manifest.games);
            const std::string automatic = std::to_string(manifest.autoPictures);
            std::cout << (manifest.games == 1
                              ? TrFormat("{1}: {2} game, {3} of them without a picture of its own "
                                         "(picture: auto)",
                                         {manifest.path, games, automatic})
                              : TrFormat("{1}: {2} games, {3} of them without a picture of its "
                                         "own (picture: auto)",
                                         {manifest.path, games, automatic}))
                      << '\n';
        }
    });
}

// Shares its player texts with bind through AddPlayerTexts and its --fit with create through
// AddFit, but here pictures always have a fit mode: without --fit it is Pad.
void AddMake(CLI::App& app, TCommandLine& line) {
    auto* command = app.add_subcommand(
        "make",
        Tr("From a folder of movies (or a manifest) to a player: create, check every game in the "
           "player, bind, and write a report page beside it"));
    command
        ->add_option("source", line.make.source,
                     Tr("a folder of movies (its games.manifest, written as init writes it "
                        "when missing), or a manifest"))
        ->required();
    command->add_option("-o,--output", line.make.output, Tr("the player to write"))->required();
    const auto readTexts = AddPlayerTexts(command, line);
    AddFit(command, line.fit,
           Tr("how pictures that are not 120 x 70 are brought to that size: pad (the default) or "
              "fill, as create --fit"));
    command
        ->add_option("--seconds", line.make.seconds,
                     Tr("how long each game plays, for a picture made from its screen and for "
                        "its check (default 5; a game's own \"seconds:\" goes first for its "
                        "picture)"))
        ->check(CLI::Range(1, kelo::packtool::kMaxPictureSeconds));
    AddQuiet(command, line);
    command->footer(Tr(
        "It keeps going past a game that cannot be packed or does not play, and says at the end\n"
        "what failed and what to do. The report, OUTPUT-report/index.html, shows each game's\n"
        "list picture, its screen after --seconds, its verdict and warnings, and its size.\n"
        "Exit status: 0 when every game plays (warnings or not), 1 when a game does not play\n"
        "or was left out, or when nothing could be made."));
    command->callback([&line, readTexts] {
        readTexts();
        // Must follow readTexts, which completes line.bind; a copy taken earlier would miss the
        // title, status and banner.
        line.make.bind = line.bind;
        line.make.fitMode = FitModeOf(line.fit);
        // A game that fails is reported in the result and does not throw. An exception from here
        // means the command as a whole failed, and it goes on to main.
        const TMade made = MakePlayer(line.make);
        if (!made.manifestWritten.empty() && !line.quiet) {
            std::cout << TrFormat(
                             "wrote {1}: edit it to name and describe the games, then make "
                             "again",
                             {made.manifestWritten})
                      << '\n';
        }
        for (const std::string& warning : made.warnings) {
            std::cerr << TrFormat("kelo-pack: warning: {1}", {warning}) << '\n';
        }
        // --quiet holds back the played lines, the summary and the report's path, but neither the
        // warnings above nor the failures below.
        if (!line.quiet) {
            for (const std::string& text : made.playLines) {
                std::cout << TrFormat("play: {1}", {text}) << '\n';
            }
        }
        Tell(line, line.make.output, made.summary);
        if (!line.quiet) {
            std::cout << TrFormat("report: {1}", {made.report}) << '\n';
        }
        if (!made.failures.empty()) {
            const std::string count = std::to_string(made.failures.size());
            std::cerr << (made.failures.size() == 1
                              ? TrFormat("kelo-pack: {1} game needs mending; the player carries "
                                         "the others:",
                                         {count})
                              : TrFormat("kelo-pack: {1} games need mending; the player carries "
                                         "the others:",
                                         {count}))
                      << '\n';
            for (const std::string& failure : made.failures) {
                std::cerr << "  - " << failure << '\n';
            }
            // The status is 1 although a player was written, so that a script can tell a player
            // with all its games from one that has failures to mend.
            line.status = 1;
        }
    });
}

void AddUnbind(CLI::App& app, TCommandLine& line) {
    auto* command = app.add_subcommand("unbind", Tr("Give back the pack a bound player carries"));
    command->add_option("executable", line.input, Tr("a bound player"))->required();
    command->add_option("-o,--output", line.output, Tr("the pack to write"))->required();
    AddQuiet(command, line);
    // The pack is written before Tell is called, since UnbindPack is evaluated as its argument;
    // --quiet affects only the line about it.
    command->callback([&line] { Tell(line, line.output, UnbindPack(line.input, line.output)); });
}

void AddThumbnail(CLI::App& app, TCommandLine& line) {
    auto* command = app.add_subcommand(
        "thumbnail",
        Tr("Write a picture's 120 x 70 thumbnail as the player shows it (binary PPM)"));
    command->add_option("picture", line.input, Tr("a JPEG or GIF picture"))->required();
    command->add_option("output", line.output, Tr("the PPM file to write"))->required();
    // The flag plays two parts. For a picture, its presence asks for the fitted version and its
    // value says how; for a movie, the value alone counts, and without the flag it is pad.
    AddFit(command, line.fit,
           Tr("the thumbnail of the picture create --fit (=pad or =fill) would pack; with "
              "--from-movie, how the screen is brought to 120 x 70 (default pad)"));
    command->add_flag("--from-movie", line.fromMovie,
                      Tr("PICTURE is a Flash movie: write a 120 x 70 JPEG of its most telling "
                         "screen in its first --seconds, played in the player, for a game that "
                         "has no picture"));
    command
        ->add_option("--seconds", line.playing.seconds, Tr("with --from-movie: how long it plays"))
        ->check(CLI::Range(1, kelo::packtool::kMaxPictureSeconds));
    command->callback([&line] {
        // The movie branch returns early and has no warning to show; its errors leave as
        // exceptions.
        if (line.fromMovie) {
            WriteMovieThumbnail(line.input, line.output, line.playing.seconds, FitModeOf(line.fit));
            return;
        }
        // The warning is shown only when WriteThumbnail returns one, and leaves the exit status at
        // 0.
        if (const auto warning =
                WriteThumbnail(line.input, line.output, !line.fit.empty(), FitModeOf(line.fit))) {
            std::cerr << TrFormat("kelo-pack: warning: {1}", {*warning}) << '\n';
        }
    });
}

// Sets up the whole command line, parses it and returns the exit status. The command's work is
// done inside app.parse, through the callback of the command named, so `line` holds its final
// values only after that call.
int Run(int argc, char** argv) {
    CLI::App app{Tr("kelo-pack: makes, checks and binds Kelo game packs.\n"
                    "A pack holds a catalogue (filelist.txt) and each game's Flash movie and "
                    "JPEG or GIF thumbnail; bound to the player it makes one executable."),
                 "kelo-pack"};
    UseUsersLanguage(app);
    // Exactly one command has to be named. The commands can therefore share the fields of `line`,
    // since only one callback fills in and uses them in a run.
    app.require_subcommand(1);
    // The version is joined on by the compiler, so KELO_VERSION has to be a string literal.
    app.set_version_flag("--version", "kelo-pack " KELO_VERSION,
                         Tr("Print kelo-pack's version and exit"));
    app.footer(Tr("kelo-pack COMMAND --help tells more of each command."));
    // CLI11 uses this for real errors only; --help and --version also end the parse with an
    // exception but print their own text.
    app.failure_message([](const CLI::App*, const CLI::Error& error) {
        return TrFormat("kelo-pack: {1} (see kelo-pack --help)", {InUsersWords(error.what())}) +
               "\n";
    });
    // Options and callbacks keep references into this object, so it has to be declared before they
    // are added and live until the parse is over.
    TCommandLine line;
    // Also before the command, as global options usually are: kelo-pack --quiet create ...
    app.add_flag("-q,--quiet", line.quiet,
                 Tr("create, bind, unbind: print nothing on success (errors still go to stderr)"));
    // The order here is the order of the commands in the help. All the functions must have the
    // same signature for the list to compile; a new command needs only its function and a place
    // here.
    for (const auto add : {AddInit, AddCreate, AddMake, AddList, AddVerify, AddExtract, AddBind,
                           AddUnbind, AddThumbnail}) {
        add(app, line);
    }
    app.add_subcommand("licences",
                       Tr("Print the licences of Kelo and of everything its programs carry"))
        ->callback([] { std::cout << LicenceNotices(); });
    // Each command's help option was made before it took the app's group of options.
    for (CLI::App* command : app.get_subcommands({})) {
        // The empty filter yields every command added, whereas get_subcommands without an argument
        // gives those parsed, of which there are none yet. The group's text must be the one
        // UseUsersLanguage sets, or the help would show two groups.
        command->get_help_ptr()->group(Tr("Options"));
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Prints the help, the version or the failure message and returns the matching status: 0
        // for help and version, nonzero for a mistaken command line.
        return app.exit(error);
    }
    return line.status;
}

}  // namespace

int main(int argc, char** argv) {
    kelo::platform::UseUsersLocaleForSystemMessages();
    try {
        // A ParseError is dealt with inside Run, so the handlers below see what the commands
        // themselves raise.
        return Run(argc, argv);
    } catch (const kelo::InterruptedError&) {
        // Stopped while the player checked games: both have cleaned up by now.
        kelo::platform::EndBySignal(kelo::platform::CaughtTerminationSignal());
    } catch (const std::exception& error) {
        // Errors raised by a command end here as one line on stderr and status 1, without the hint
        // at --help that a mistaken command line gets.
        std::cerr << TrFormat("kelo-pack: {1}", {error.what()}) << '\n';
        return 1;
    }
}
