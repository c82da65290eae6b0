#pragma once

#include "AdvanceTable.h"
#include "BackgroundLoad.h"
#include "Encoding.h"
#include "LoadTypes.h"
#include "TextStore.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kvaros::document {

// What the page's font makes of a text, measured where the fonts are: the open path asks, and
// decides everything else itself.
class PageMeasure {
public:
    PageMeasure() = default;
    PageMeasure(const PageMeasure&) = delete;
    PageMeasure& operator=(const PageMeasure&) = delete;
    PageMeasure(PageMeasure&&) = delete;
    PageMeasure& operator=(PageMeasure&&) = delete;
    virtual ~PageMeasure() = default;

    // The single-byte code page whose advances are at hand (the text shown is in it).
    virtual std::optional<Encoding> codePageAtHand() const = 0;
    // The advances of code page e in the page's font.
    virtual AdvanceTable codePageAdvances(Encoding e) const = 0;
    // The advances of a text's own alphabet, as advancesFor gives them for a store held in it.
    // Called on a loading thread while the caller waits for the load.
    virtual AdvanceTable alphabetAdvances(const Alphabet& alphabet) const = 0;
    // The advances the store is laid out with, for its encoding and characters.
    virtual AdvanceTable advancesFor(const TextStore& store) const = 0;
    // The character of each byte of code page e.
    virtual const std::array<char16_t, 256>& toUnicode(Encoding e) const = 0;
};

// "Open this file for this page and this encoding choice."
struct OpenRequest {
    std::string path;
    std::optional<Encoding> choice; // chosen by hand; none: detected
    std::uint64_t widthUnits = 0;   // the page's width
    std::int64_t maxLines = kMaxDisplayLines;
    // Threads, sizes and test seams; wrapFor and holdUtf8 are the open path's own.
    LoadOptions options;
};

// A store wrapped at the page's width, or why there is none.
struct OpenedText {
    std::optional<TextStore> store;
    LoadError error = LoadError::None;
    // The file's stamp when the store was made, for the next open of it to tell a change.
    std::optional<FileStamp> stamp;
};

// One open: starts reading at once on threads of its own, so that the caller can show its
// notice meanwhile, and makes the store when asked. Every guess about the file is made here:
// which encoding, whether the text is held in a code page, which layouts are wrapped while
// reading, and whether the lines made then are kept.
class TextOpen {
public:
    TextOpen(OpenRequest request, const PageMeasure& measure);
    TextOpen(const TextOpen&) = delete;
    TextOpen& operator=(const TextOpen&) = delete;
    TextOpen(TextOpen&&) = delete;
    TextOpen& operator=(TextOpen&&) = delete;
    ~TextOpen();

    // Waits for the read, calling progress every tick meanwhile, and makes the store. The
    // file is taken as it is now: gone, it fails; a name given to another file since the read
    // began is read again.
    OpenedText finish(std::chrono::milliseconds tick,
                      const std::function<void(const LoadProgress&)>& progress);

private:
    LoadResult await(BackgroundLoad& load, std::chrono::milliseconds tick,
                     const std::function<void(const LoadProgress&)>& progress) const;
    TextStore storeOf(LoadResult& loaded) const;

    OpenRequest request_;
    const PageMeasure& measure_;
    std::unique_ptr<BackgroundLoad> load_;
};

// The reader's place in the store shown, offset, carried into the text opened anew from the
// same file: by its bytes while they are those shown (the stamps agree), by its characters
// once the file was written anew.
std::uint64_t carryPlace(std::uint64_t offset, const TextStore& shown,
                         const std::optional<FileStamp>& shownStamp, const OpenedText& opened);

} // namespace kvaros::document
