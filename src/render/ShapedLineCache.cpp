/*
 * Keeps laid-out lines in two maps, chosen by reading direction, together with the raw font of
 * each face met. A page starts with beginPage(), which sets the page number and room that later
 * calls use. prepare() then shapes the missing texts on the workers, and line() hands lines out.
 * Workers only shape: the maps and the face list are changed by the calling thread, through
 * keep().
 */
#include "ShapedLineCache.h"

#include <Parallel.h>

#include <algorithm>

namespace kvaros::render {

void ShapedLineCache::beginPage(double room) {
    ++page_;
    if (room != room_) {
        room_ = room;
        lines_[1].clear(); // placed by the room
    }
    if (lines_[0].size() + lines_[1].size() > kBudgetLines) {
        for (auto& lines : lines_) {
            // On page 9, a line last used on page 8 stays and one from page 7 goes, so the total
            // can remain over the budget.
            std::erase_if(lines,
                          [&](const auto& item) { return item.second.usedOnPage + 1 < page_; });
        }
    }
}

QRawFont ShapedLineCache::rawFont(const platform::ShapedGlyphs::Face& face) const {
    for (const auto& [known, raw] : faces_) {
        if (known == face) {
            return raw;
        }
    }
    // The invalid font tells keep() that this face is not known yet.
    return {};
}

ShapedLineCache::Entry& ShapedLineCache::keep(Text text, platform::ShapedGlyphs shaped) {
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
        line.shaped = platform::shapeLine(text.bytes, font_, room_, text.fromRight, &line.fonts);
        for (std::size_t f = 0; f < line.fonts.size(); ++f) {
            if (!rawFont(line.shaped.faces[f]).isValid()) {
                faces_.emplace_back(line.shaped.faces[f], line.fonts[f]);
            }
        }
    }
    auto [it, inserted] = lines_[text.fromRight ? 1 : 0].try_emplace(std::string(text.bytes));
    it->second.line = std::move(line);
    it->second.usedOnPage = page_;
    return it->second;
}

void ShapedLineCache::prepare(const std::vector<Text>& texts, unsigned workers) {
    std::vector<Text> missing;
    for (const Text text : texts) {
        auto& lines = lines_[text.fromRight ? 1 : 0];
        if (const auto it = lines.find(text.bytes); it != lines.end()) {
            it->second.usedOnPage = page_;
        } else if (std::ranges::find(missing, text) == missing.end()) {
            // A text repeated on the page is queued once, so it is not shaped twice.
            missing.push_back(text);
        }
    }
    if (missing.empty()) {
        return;
    }
    if (!threadFonts_) {
        threadFonts_.emplace(font_, 16);
    }
    // Sized beforehand, so each worker writes only to its own element.
    std::vector<platform::ShapedGlyphs> shaped(missing.size());
    document::parallelFor(workers, missing.size(), [&](std::size_t i) {
        shaped[i] = platform::shapeLine(missing[i].bytes, threadFonts_->forThisThread(), room_,
                                        missing[i].fromRight);
    });
    for (std::size_t i = 0; i < missing.size(); ++i) {
        keep(missing[i], std::move(shaped[i]));
    }
}

// The reference survives later insertions into the map, but not a beginPage() that drops the line.
const ShapedLineCache::Line& ShapedLineCache::line(Text text) {
    auto& lines = lines_[text.fromRight ? 1 : 0];
    if (const auto it = lines.find(text.bytes); it != lines.end()) {
        it->second.usedOnPage = page_;
        return it->second.line;
    }
    return keep(text, platform::shapeLine(text.bytes, font_, room_, text.fromRight)).line;
}

} // namespace kvaros::render
