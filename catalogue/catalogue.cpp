#include "catalogue/catalogue.h"

#include "common/error.h"
#include "common/gbk.h"
#include "common/platform.h"

namespace kelo {

std::vector<std::string> SplitString(std::string_view Text, std::string_view Delimiter) {
    std::vector<std::string> list;
    if (Text.empty()) {
        return list;
    }
    std::string_view rest = Text;
    for (std::size_t at = Delimiter.empty() ? rest.npos : rest.find(Delimiter); at != rest.npos;
         at = rest.find(Delimiter)) {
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

TGameInfo ParseGameInfo(std::string_view RecordText, std::int32_t Index) {
    const std::vector<std::string> fields = SplitString(RecordText, kFieldSeparator);
    const auto field = [&fields, RecordText](std::size_t position) -> const std::string& {
        if (position >= fields.size()) {
            throw IndexError("Catalogue record \"" + GbkToUtf8(RecordText.substr(0, 60)) +
                             "\" has no field at position " + std::to_string(position) +
                             " (it has " + std::to_string(fields.size()) + " fields)");
        }
        return fields[position];
    };
    TGameInfo info;
    info.Index = Index;
    info.Name = field(0);
    info.Description = field(2);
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

}  // namespace kelo
