#include "catalogue/catalogue.h"

#include <cstdio>

#include "common/error.h"
#include "common/files.h"
#include "common/gbk.h"
#include "common/platform.h"

namespace kelo {

std::string GameLabel(std::size_t index, std::string_view utf8Name) {
    std::string shown;
    for (const char c : utf8Name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
            continue;
        }
        // A NUL would cut the message short, an ESC would talk to the terminal.
        char code[8];
        std::snprintf(code, sizeof code, "\\x%02X", byte);
        shown += code;
    }
    return "game " + std::to_string(index + 1) + " \"" + shown + "\"";
}

std::vector<std::string> SplitString(std::string_view text, std::string_view delimiter) {
    std::vector<std::string> list;
    if (text.empty()) {
        return list;
    }
    std::string_view rest = text;
    for (std::size_t at = delimiter.empty() ? rest.npos : rest.find(delimiter); at != rest.npos;
         at = rest.find(delimiter)) {
        list.emplace_back(rest.substr(0, at));
        rest.remove_prefix(at + 1);
    }
    list.emplace_back(rest);
    return list;
}

std::string RemoveSeparatorRemnants(std::string_view element) {
    std::string record;
    record.reserve(element.size());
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
    const auto field = [&fields, recordText](std::size_t position) -> const std::string& {
        if (position >= fields.size()) {
            throw IndexError("Catalogue record \"" + GbkToUtf8(recordText.substr(0, 60)) +
                             "\" has no field at position " + std::to_string(position) +
                             " (it has " + std::to_string(fields.size()) + " fields)");
        }
        return fields[position];
    };
    TGameInfo info;
    info.Index = index;
    info.Name = field(0);
    info.Description = field(2);
    info.Extra = field(1);
    info.MovieFile = field(3);
    info.PictureFile = field(4);
    return info;
}

std::vector<TCatalogueElement> ReadCatalogueElements(
    const std::vector<std::string>& catalogueList) {
    std::vector<TCatalogueElement> elements;
    elements.reserve(catalogueList.size());
    for (std::size_t i = 0; i < catalogueList.size(); ++i) {
        TCatalogueElement& element = elements.emplace_back();
        element.position = static_cast<std::int32_t>(i);
        element.record = RemoveSeparatorRemnants(catalogueList[i]);
        if (element.record.empty()) {
            continue;
        }
        try {
            element.game = ParseGameInfo(element.record, element.position);
        } catch (const IndexError& error) {
            element.fault = error.what();
        }
    }
    return elements;
}

std::vector<std::string> SplitCatalogue(std::string_view catalogueText) {
    return SplitString(catalogueText, kRecordSeparator);
}

std::vector<std::string> ReadCatalogue(const std::string& runFolder) {
    return SplitCatalogue(ReadTextFile(runFolder + kCatalogueFileName));
}

std::vector<TGameInfo> ReadCatalogueGames(std::string_view catalogueText) {
    std::vector<TGameInfo> games;
    for (TCatalogueElement& element : ReadCatalogueElements(SplitCatalogue(catalogueText))) {
        if (element.fault) {
            throw IndexError(*element.fault);
        }
        if (element.game) {
            games.push_back(std::move(*element.game));
        }
    }
    return games;
}

}  // namespace kelo
