#include "ShapedLineCache.h"

#include <Parallel.h>

#include <algorithm>

namespace kvaros::render {

void ShapedLineCache::beginPage(double room) {
    ++page_;
    if (room != room_) {
        room_ = room;
        std::erase_if(lines_, [](const auto& item) { return item.second.line.shaped.fromRight; });
    }
    if (lines_.size() > kBudgetLines) {
        std::erase_if(lines_, [&](const auto& item) { return item.second.usedOnPage + 1 < page_; });
    }
}

QRawFont ShapedLineCache::rawFont(const platform::ShapedGlyphs::Face& face) const {
    for (const auto& [known, raw] : faces_) {
        if (known == face) {
            return raw;
        }
    }
    return {};
}

ShapedLineCache::Entry& ShapedLineCache::keep(std::string_view text,
                                              platform::ShapedGlyphs shaped) {
    Line line;
    line.shaped = std::move(shaped);
    bool known = true;
    for (const auto& face : line.shaped.faces) {
        line.fonts.push_back(rawFont(face));
        known = known && line.fonts.back().isValid();
    }
    if (!known) {
        // A face not met on this thread yet: the line laid out here names its raw fonts, the
        // ones the toolkit itself would draw it with, and every later line takes them.
        line.fonts.clear();
        line.shaped = platform::shapeLine(text, font_, room_, &line.fonts);
        for (std::size_t f = 0; f < line.fonts.size(); ++f) {
            if (!rawFont(line.shaped.faces[f]).isValid()) {
                faces_.emplace_back(line.shaped.faces[f], line.fonts[f]);
            }
        }
    }
    auto [it, inserted] = lines_.try_emplace(std::string(text));
    it->second.line = std::move(line);
    it->second.usedOnPage = page_;
    return it->second;
}

void ShapedLineCache::prepare(const std::vector<std::string_view>& texts, unsigned workers) {
    std::vector<std::string_view> missing;
    for (const std::string_view text : texts) {
        if (const auto it = lines_.find(text); it != lines_.end()) {
            it->second.usedOnPage = page_;
        } else if (std::ranges::find(missing, text) == missing.end()) {
            missing.push_back(text);
        }
    }
    if (missing.empty()) {
        return;
    }
    std::vector<platform::ShapedGlyphs> shaped(missing.size());
    document::parallelFor(workers, missing.size(), [&](std::size_t i) {
        shaped[i] = platform::shapeLine(missing[i], threadFonts_.forThisThread(), room_);
    });
    for (std::size_t i = 0; i < missing.size(); ++i) {
        keep(missing[i], std::move(shaped[i]));
    }
}

const ShapedLineCache::Line& ShapedLineCache::line(std::string_view text) {
    if (const auto it = lines_.find(text); it != lines_.end()) {
        it->second.usedOnPage = page_;
        return it->second.line;
    }
    return keep(text, platform::shapeLine(text, font_, room_)).line;
}

} // namespace kvaros::render
