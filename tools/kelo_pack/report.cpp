/*
 * Builds the HTML page that shows how each game of a report fared. ReportPage first walks the
 * games to tally verdicts, then appends head, totals, warnings and one card per game to a single
 * string, which it returns without touching any file. Totals turns the tally into a sentence, and
 * Picture, ClassOf and ReportVerdictWord fill in the cards. The verdict's numeric value ties these
 * together: it indexes both the tally and the class names, which in turn must match the selectors
 * in the style sheet.
 */
#include "tools/kelo_pack/report.h"

#include "common/messages.h"
#include "tools/kelo_pack/shared.h"

namespace kelo::packtool {
namespace {

// Works in one pass over the input, so the ampersands it adds are not escaped again: `a<b` gives
// `a&lt;b`. Both kinds of quote are replaced too, which lets the result stand inside an attribute
// as well as between tags. The bytes of a multi-byte UTF-8 character match none of the cases and
// pass through unchanged.
std::string Escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

/// A verdict's class on the page, in the order of TReportVerdict.
constexpr const char* kVerdictClasses[] = {"plays", "warned", "broken", "left-out"};

// Indexes by the enumerator's value without a range check, so a new verdict needs an entry in
// kVerdictClasses at the same position, a larger `counts` in ReportPage and Totals, and a rule in
// kStyle.
const char* ClassOf(TReportVerdict verdict) {
    return kVerdictClasses[static_cast<std::size_t>(verdict)];
}

/// The totals: how many games the player carries, how many of them play, and its size.
std::string Totals(std::int64_t packed, const int (&counts)[4], const TReport& report) {
    // The game counts are plain digits; only the byte sizes get commas. `packed` equals the sum of
    // the first three counts, as ReportPage leaves LeftOut games out of it. With one game that
    // plays, one warned and one left out, `packed` is 2 and `counts` is {1, 1, 0, 1}.
    const std::string games = std::to_string(packed);
    const std::string plays = std::to_string(counts[0]);
    const std::string warned = std::to_string(counts[1]);
    const std::string broken = std::to_string(counts[2]);
    const std::string leftOut = std::to_string(counts[3]);
    const std::string player = WithThousands(report.playerBytes);
    const std::string pack = WithThousands(report.packBytes);
    // The left-out clause appears only when there is something to report. It takes {5}, which
    // moves the two sizes to {6} and {7}; in the shorter messages below they are {5} and {6}.
    // Pattern and argument list must therefore change together.
    if (counts[3] > 0) {
        return packed == 1
                   ? TrFormat(
                         "{1} game in the player: {2} plays, {3} plays, with warnings, {4} "
                         "does not play; {5} left out. The player is {6} bytes, its pack {7} "
                         "of them.",
                         {games, plays, warned, broken, leftOut, player, pack})
                   : TrFormat(
                         "{1} games in the player: {2} plays, {3} plays, with warnings, {4} "
                         "does not play; {5} left out. The player is {6} bytes, its pack {7} "
                         "of them.",
                         {games, plays, warned, broken, leftOut, player, pack});
    }
    // The singular form is for exactly one packed game; zero takes the plural, "0 games in the
    // player".
    return packed == 1
               ? TrFormat(
                     "{1} game in the player: {2} plays, {3} plays, with warnings, {4} does "
                     "not play. The player is {5} bytes, its pack {6} of them.",
                     {games, plays, warned, broken, player, pack})
               : TrFormat(
                     "{1} games in the player: {2} plays, {3} plays, with warnings, {4} "
                     "does not play. The player is {5} bytes, its pack {6} of them.",
                     {games, plays, warned, broken, player, pack});
}

// `kind` serves as CSS class and, for an image, as alternative text. It goes into the class
// attribute unescaped, so it must stay a plain word such as the literals "list" and "screen" that
// ReportPage passes.
std::string Picture(const std::string& file, const char* kind, int width, int height,
                    const std::string& missing) {
    // With no file, a box of the same class holds the `missing` text. The style sheet gives that
    // box the picture's size, so the cards keep their layout.
    if (file.empty()) {
        return "<div class=\"" + std::string(kind) + " none\">" + Escaped(missing) + "</div>";
    }
    return "<img class=\"" + std::string(kind) + "\" src=\"" + Escaped(file) + "\" width=\"" +
           std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" alt=\"" +
           Escaped(kind) + "\">";
}

// The sizes here repeat those ReportPage hands to Picture, 120x70 and 176x132, and must change
// with them. Side by side, with borders and gap, the two take 122 + 8 + 178 = 308 pixels, which
// fits the card's 316.
constexpr char kStyle[] = R"(
body { font-family: "Noto Sans CJK SC", "WenQuanYi Zen Hei", sans-serif; margin: 24px;
       color: #222; background: #f4f4f4; }
h1 { font-size: 20px; margin: 0 0 4px; }
.totals { margin: 0 0 16px; color: #444; }
.games { display: flex; flex-wrap: wrap; gap: 12px; }
.game { background: #fff; border: 1px solid #ccc; border-radius: 6px; padding: 10px;
        width: 316px; }
.game h2 { font-size: 16px; margin: 0 0 8px; }
.pictures { display: flex; gap: 8px; align-items: flex-start; }
img.list, div.list { width: 120px; height: 70px; border: 1px solid #999; }
img.screen, div.screen { width: 176px; height: 132px; border: 1px solid #999;
                         object-fit: contain; background: #000; }
div.none { display: flex; align-items: center; justify-content: center; color: #888;
           background: #eee; font-size: 12px; text-align: center; }
.verdict { display: inline-block; margin: 8px 0 4px; padding: 2px 8px; border-radius: 10px;
           font-weight: bold; color: #fff; }
.verdict.plays { background: #2e7d32; }
.verdict.warned { background: #b26a00; }
.verdict.broken, .verdict.left-out { background: #c62828; }
.said { margin: 2px 0; }
ul.notes { margin: 4px 0 0; padding-left: 18px; font-size: 13px; color: #555; }
.size { font-size: 13px; color: #666; margin-top: 4px; }
ul.warnings { font-size: 13px; color: #555; }
)";

}  // namespace

// LeftOut leaves the switch for the final return, which also gives a value outside the enumeration
// a word, so no path ends without a result.
std::string ReportVerdictWord(TReportVerdict verdict) {
    switch (verdict) {
        case TReportVerdict::Plays:
            return Tr("plays");
        case TReportVerdict::Warned:
            return Tr("plays, with warnings");
        case TReportVerdict::Broken:
            return Tr("does not play");
        case TReportVerdict::LeftOut:
            break;
    }
    return Tr("left out");
}

std::string ReportPage(const TReport& report) {
    // One slot for each verdict, in enum order; Totals reads them by fixed position.
    int counts[4] = {};
    std::int64_t packed = 0;
    for (const TReportGame& game : report.games) {
        ++counts[static_cast<int>(game.verdict)];
        packed += game.verdict == TReportVerdict::LeftOut ? 0 : 1;
    }
    // Sets the language of the page as a whole; any user language other than Chinese is marked as
    // English. The game names carry their own zh-CN mark in either case.
    const char* language = UserLanguage() == TLanguage::Chinese ? "zh-CN" : "en";
    // The policy refuses everything but images from the page's own origin and inline styles;
    // without 'unsafe-inline' the style block would be ignored. kStyle goes in unescaped because
    // entities are not decoded inside a style element, so escaping would corrupt its quoted font
    // names.
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"" + std::string(language) +
        "\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src "
        "'self'; style-src 'unsafe-inline'\">\n<title>" +
        Escaped(TrFormat("{1}: the games it plays", {report.player})) + "</title>\n<style>" +
        kStyle + "</style>\n</head>\n<body>\n<h1>" + Escaped(report.player) +
        "</h1>\n<p class=\"totals\">" + Escaped(Totals(packed, counts, report)) + "</p>\n";
    // The list is written only when it has items, as with each game's notes below, so no empty
    // list takes up space.
    if (!report.warnings.empty()) {
        page += "<ul class=\"warnings\">\n";
        for (const std::string& warning : report.warnings) {
            page += "<li>" + Escaped(warning) + "</li>\n";
        }
        page += "</ul>\n";
    }
    page += "<div class=\"games\">\n";
    for (const TReportGame& game : report.games) {
        // The verdict shows twice over: ClassOf picks the colour and ReportVerdictWord the
        // translated label.
        page += "<section class=\"game\">\n<h2 lang=\"zh-CN\">" + Escaped(game.name) +
                "</h2>\n<div class=\"pictures\">" +
                Picture(game.listPicture, "list", 120, 70, Tr("no picture")) +
                Picture(game.screen, "screen", 176, 132, Tr("no screen")) + "</div>\n" +
                "<div class=\"verdict " + ClassOf(game.verdict) + "\">" +
                Escaped(ReportVerdictWord(game.verdict)) + "</div>\n";
        if (!game.said.empty()) {
            page += "<p class=\"said\">" + Escaped(game.said) + "</p>\n";
        }
        if (!game.notes.empty()) {
            page += "<ul class=\"notes\">\n";
            for (const std::string& note : game.notes) {
                page += "<li>" + Escaped(note) + "</li>\n";
            }
            page += "</ul>\n";
        }
        // A left-out game takes no room in the pack, so its card has no size line.
        if (game.verdict != TReportVerdict::LeftOut) {
            page += "<div class=\"size\">" +
                    Escaped(TrFormat("{1} bytes", {WithThousands(game.bytes)})) + "</div>\n";
        }
        page += "</section>\n";
    }
    page += "</div>\n</body>\n</html>\n";
    return page;
}

}  // namespace kelo::packtool
