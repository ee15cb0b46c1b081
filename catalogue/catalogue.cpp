/*
 * Turns the bytes of a game catalogue into game records and decides whether a player can use them.
 * The text is split into a list of elements, then ReadElement cleans and parses one element at a
 * time; its callers differ in what a fault does: it is collected, ends a count quietly or is
 * thrown. Text stays GBK up to the finished records and becomes UTF-8 for messages only. No state
 * is shared, but the order matters: remnants must go before the fields are split, or they would
 * end up in a game's name.
 */
#include "catalogue/catalogue.h"

#include <algorithm>

#include "common/error.h"
#include "common/files.h"
#include "common/gbk.h"
#include "common/messages.h"
#include "common/platform.h"

namespace kelo {

std::string ShowControlBytes(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        if (!IsControlByte(c)) {
            shown += c;
            continue;
        }
        constexpr char kHex[] = "0123456789ABCDEF";
        const auto byte = static_cast<unsigned char>(c);
        // The high four bits pick the first digit and the low four the second: 0x7F takes kHex[7]
        // and kHex[15] and is shown as \x7F.
        shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
    }
    return shown;
}

std::string GameLabel(std::size_t index, std::string_view utf8Name) {
    return TrFormat("game {1} \"{2}\"", {std::to_string(index + 1), ShowControlBytes(utf8Name)});
}

std::vector<std::string> SplitString(std::string_view text, std::string_view delimiter) {
    std::vector<std::string> list;
    // Without this return the push after the loop would turn an empty text into a list of one
    // empty element.
    if (text.empty()) {
        return list;
    }
    std::string_view rest = text;
    // An empty delimiter must not reach find, which would match it at position 0 even when no byte
    // is left to remove. Starting at npos skips the loop, so the whole text becomes the one
    // element.
    for (std::size_t at = delimiter.empty() ? rest.npos : rest.find(delimiter); at != rest.npos;
         at = rest.find(delimiter)) {
        list.emplace_back(rest.substr(0, at));
        // For the record separator, "a@IY@\r\nb" gives "a" and "IY@\r\nb"; the one-byte field
        // separator leaves nothing behind.
        rest.remove_prefix(at + 1);
    }
    list.emplace_back(rest);
    return list;
}

std::string RemoveSeparatorRemnants(std::string_view element) {
    std::string record;
    record.reserve(element.size());
    // Takes remnants out wherever they stand, not just at the start. The search goes on behind
    // each one in a single pass, so kept bytes that happen to join into a new remnant stay in the
    // record.
    for (auto at = element.find(kSeparatorRemnant); at != element.npos;
         at = element.find(kSeparatorRemnant)) {
        record += element.substr(0, at);
        element.remove_prefix(at + kSeparatorRemnant.size());
    }
    record += element;
    return record;
}

TGameInfo ParseGameInfo(std::string_view recordText, std::int32_t index) {
    const std::vector<std::string> fields = SplitString(recordText, kFieldSeparator);
    // Bounds-checked access to the split fields. The reference points into `fields`, so it must be
    // copied before this function returns, as the assignments below do.
    const auto field = [&fields, recordText](std::size_t position) -> const std::string& {
        if (position >= fields.size()) {
            throw IndexError(TrFormat(
                "Catalogue record \"{1}\" has no field at position {2} (it has {3} fields)",
                {GbkToUtf8(recordText.substr(0, 60)), std::to_string(position),
                 std::to_string(fields.size())}));
        }
        return fields[position];
    };
    TGameInfo info;
    info.Index = index;
    // The order of these reads decides which position an error names: "a|b" passes position 0 and
    // fails at 2. Position 1 is read after 2 and so cannot be the one that fails. Fields after
    // position 4 are ignored.
    info.Name = field(0);
    info.Description = field(2);
    info.Extra = field(1);
    info.MovieFile = field(3);
    info.PictureFile = field(4);
    return info;
}

namespace {

/// Element `position` of the list, read as the game list reads it.
TCatalogueElement ReadElement(const std::string& text, std::size_t position) {
    TCatalogueElement element;
    element.position = static_cast<std::int32_t>(position);
    element.record = RemoveSeparatorRemnants(text);
    // An empty record must leave before the parse, where it would lack field 0 and become a fault.
    // The element after a catalogue's final separator is a bare remnant and ends here.
    if (element.record.empty()) {
        return element;
    }
    // Only an IndexError becomes this element's fault; another exception passes through to the
    // caller.
    try {
        element.game = ParseGameInfo(element.record, element.position);
    } catch (const IndexError& error) {
        element.fault = error.what();
    }
    return element;
}

}  // namespace

std::vector<TCatalogueElement> ReadCatalogueElements(
    const std::vector<std::string>& catalogueList) {
    std::vector<TCatalogueElement> elements;
    elements.reserve(catalogueList.size());
    for (std::size_t i = 0; i < catalogueList.size(); ++i) {
        elements.push_back(ReadElement(catalogueList[i], i));
    }
    return elements;
}

std::vector<std::string> SplitCatalogue(std::string_view catalogueText) {
    return SplitString(catalogueText, kRecordSeparator);
}

std::int64_t CountListedGames(std::string_view catalogueText) {
    std::int64_t games = 0;
    for (const TCatalogueElement& element : ReadCatalogueElements(SplitCatalogue(catalogueText))) {
        // A fault ends the count but keeps what was counted: good, empty, good, broken, good gives
        // 2.
        if (element.fault) {
            break;
        }
        games += element.game ? 1 : 0;
    }
    return games;
}

std::optional<std::string> CatalogueBytesFault(std::int64_t bytes) {
    // The limit itself is accepted: 2 << 20 is 2,097,152 bytes, and one byte more is refused.
    if (bytes <= kMaxCatalogueBytes) {
        return std::nullopt;
    }
    return TrFormat("the catalogue is {1} bytes long, more than the {2} the player reads",
                    {std::to_string(bytes), std::to_string(kMaxCatalogueBytes)});
}

std::optional<std::string> GamesLeftOut(std::int64_t games) {
    if (games <= kMaxListedGames) {
        return std::nullopt;
    }
    return TrFormat(
        "the catalogue lists {1} games; the player lists the first {2} and leaves the other {3} "
        "out",
        {std::to_string(games), std::to_string(kMaxListedGames),
         std::to_string(games - kMaxListedGames)});
}

std::vector<std::string> ReadCatalogue(const std::string& runFolder) {
    const std::string path = runFolder + kCatalogueFileName;
    const std::int64_t bytes =
        platform::TFile::Open(path, platform::TFile::TMode::ReadPlainFile).Size();
    if (const auto fault = CatalogueBytesFault(bytes)) {
        throw ReadError(TrFormat("The game pack's catalogue cannot be read: {1}.", {*fault}));
    }
    return SplitCatalogue(ReadTextFile(path));
}

namespace {

/// `gbkName` in UTF-8 between quotes, control characters shown as \xNN.
std::string QuotedName(std::string_view gbkName) {
    // Control bytes are written out first, so the conversion to UTF-8 does not meet them raw.
    return "\"" + GbkToUtf8(ShowControlBytes(gbkName)) + "\"";
}

// Checks the name's form first, then whether the pack has it, and returns the first reason. The
// reasons start with "is" because CatalogueFilesFault puts them after the file's name in a
// sentence.
std::optional<std::string> FileNameFault(std::string_view name,
                                         const std::vector<std::string>& unpackedNames) {
    if (const auto why = PlainFileNameFault(name)) {
        return TrFormat("is not a plain file name: {1}", {*why});
    }
    const auto control = std::find_if(name.begin(), name.end(), IsControlByte);
    if (control != name.end()) {
        return TrFormat("is not a plain file name: it holds a control character at byte {1}",
                        {std::to_string(control - name.begin())});
    }
    // Names are compared byte for byte, so a name that differs only in letter case is not found.
    if (std::find(unpackedNames.begin(), unpackedNames.end(), name) == unpackedNames.end()) {
        return std::string(Tr("is not a file of this pack"));
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> CatalogueFilesFault(const std::vector<TGameInfo>& games,
                                               const std::vector<std::string>& unpackedNames) {
    for (const TGameInfo& game : games) {
        // The sentences are already translated here, which is why Format and not TrFormat fills
        // them in below. `name` refers to the game's own string, and the movie stands first, so
        // its fault is reported before the picture's.
        const struct {
            const char* sentence;  ///< the game, the file's name, what is wrong with it
            const std::string& name;
        } files[] = {{Tr("{1}: its movie {2} {3}"), game.MovieFile},
                     {Tr("{1}: its picture {2} {3}"), game.PictureFile}};
        for (const auto& file : files) {
            if (const auto why = FileNameFault(file.name, unpackedNames)) {
                // The label uses the position in the catalogue list, not in `games`: with an empty
                // element between two games, the second has Index 2 and is called game 3.
                return Format(file.sentence, {GameLabel(static_cast<std::size_t>(game.Index),
                                                        GbkToUtf8(game.Name)),
                                              QuotedName(file.name), *why});
            }
        }
    }
    return std::nullopt;
}

std::vector<TGameInfo> ReadCatalogueGames(std::string_view catalogueText) {
    return ReadCatalogueListGames(SplitCatalogue(catalogueText));
}

std::vector<TGameInfo> ReadCatalogueListGames(const std::vector<std::string>& catalogueList) {
    std::vector<TGameInfo> games;
    for (std::size_t i = 0; i < catalogueList.size(); ++i) {
        TCatalogueElement element = ReadElement(catalogueList[i], i);
        if (element.fault) {
            // Throwing here discards the games gathered so far; the caller gets the complete list
            // or none.
            throw IndexError(*element.fault);
        }
        if (element.game) {
            games.push_back(std::move(*element.game));
        }
    }
    return games;
}

TListedGames ReadListedGames(const std::vector<std::string>& catalogueList) {
    TListedGames listed;
    for (std::size_t i = 0; i < catalogueList.size(); ++i) {
        TCatalogueElement element = ReadElement(catalogueList[i], i);
        // This test comes before the fault handling because a fault means something else once the
        // list is full. With 2,003 good records the first 2,000 are kept and leftOut becomes 3.
        if (listed.games.size() == static_cast<std::size_t>(kMaxListedGames)) {
            if (element.fault) {
                // Past the limit a fault ends the count without an exception: if record 2,002 is
                // broken, leftOut stays 1 and the 2,000 games are still returned.
                break;
            }
            listed.leftOut += element.game ? 1 : 0;
            continue;
        }
        if (element.fault) {
            throw IndexError(*element.fault);
        }
        if (element.game) {
            listed.games.push_back(std::move(*element.game));
        }
    }
    return listed;
}

}  // namespace kelo
