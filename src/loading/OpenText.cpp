#include "OpenText.h"

#include "EncodingDetection.h"
#include "FileLoader.h"
#include "PlaceCarry.h"
#include "TextDecoding.h"

#include <algorithm>
#include <exception>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace kvaros::document {
namespace {

// The code page whose table a UTF-8 or UTF-16 text's alphabet starts from: exact for nearly
// every Russian book.
constexpr Encoding kHoldingPage = Encoding::Windows1251;
// The code page most texts are detected in.
constexpr Encoding kLikelyPage = Encoding::Windows1251;

WrapLayout codePageLayout(const PageMeasure& measure, Encoding e, std::uint64_t widthUnits) {
    WrapLayout layout;
    layout.encoding = e;
    layout.advances = measure.codePageAdvances(e);
    layout.widthUnits = widthUnits;
    return layout;
}

// What a load wraps for as it reads a text: the code page of the text shown costs nothing,
// being at hand; beside it the one chosen, or the one most texts are in. A text in any other
// is wrapped after the read.
std::vector<WrapLayout> readingLayouts(const PageMeasure& measure, std::uint64_t widthUnits,
                                       std::optional<Encoding> choice) {
    std::vector<Encoding> wanted;
    const std::optional<Encoding> atHand = measure.codePageAtHand();
    if (atHand) {
        wanted.push_back(*atHand);
    }
    const Encoding likely = choice.value_or(kLikelyPage);
    if (!isUnicode(likely) && likely != atHand) {
        wanted.push_back(likely);
    }
    std::vector<WrapLayout> layouts;
    layouts.reserve(wanted.size());
    for (const Encoding e : wanted) {
        layouts.push_back(codePageLayout(measure, e, widthUnits));
    }
    return layouts;
}

// How a UTF-8 or UTF-16 text is held, its lines made as it is written when it fits the page.
Holding holdingFor(const PageMeasure& measure, const std::vector<WrapLayout>& reading,
                   std::uint64_t widthUnits, std::int64_t maxLines) {
    Holding holding;
    holding.encoding = kHoldingPage;
    holding.toUnicode = &measure.toUnicode(kHoldingPage);
    // The page's layout is among those wrapped while reading when it is at hand or likely.
    const auto made = std::find_if(reading.begin(), reading.end(),
                                   [](const WrapLayout& r) { return r.encoding == kHoldingPage; });
    WrapLayout layout =
        made != reading.end() ? *made : codePageLayout(measure, kHoldingPage, widthUnits);
    layout.maxLines = maxLines;
    holding.layout = layout;
    holding.advancesOf = [&measure](const Alphabet& alphabet) {
        return measure.alphabetAdvances(alphabet);
    };
    return holding;
}

HeldText heldText(const TextStore& store) {
    return {std::string_view(store.text().data(), store.text().size()), store.form(),
            store.encoding()};
}

} // namespace

TextOpen::TextOpen(OpenRequest request, const PageMeasure& measure)
    : request_(std::move(request)), measure_(measure) {
    LoadOptions& options = request_.options;
    const std::vector<WrapLayout> reading =
        readingLayouts(measure_, request_.widthUnits, request_.choice);
    options.wrapFor = [reading, choice = request_.choice](std::string_view head) {
        return layoutForHead(head, choice, reading);
    };
    options.holdUtf8 = HoldUtf8{
        holdingFor(measure_, reading, request_.widthUnits, request_.maxLines), request_.choice};
    load_ = std::make_unique<BackgroundLoad>(request_.path, options);
}

TextOpen::~TextOpen() = default;

OpenedText TextOpen::finish(std::chrono::milliseconds tick,
                            const std::function<void(const LoadProgress&)>& progress) {
    OpenedText opened;
    try {
        FileIdentity now;
        opened.error = probeRegularFile(request_.path, &now);
        if (opened.error != LoadError::None) {
            return opened;
        }
        LoadResult loaded = await(*load_, tick, progress);
        if (loaded.error == LoadError::None && !(loaded.identity == now)) {
            load_ = std::make_unique<BackgroundLoad>(request_.path, request_.options);
            loaded = await(*load_, tick, progress);
        }
        opened.error = loaded.error;
        if (opened.error != LoadError::None) {
            return opened;
        }
        TextStore store = storeOf(loaded);
        if (store.lineCount() > kMaxDisplayLines) {
            opened.error = LoadError::TooManyLines;
            return opened;
        }
        opened.store = std::move(store);
        opened.stamp = fileStamp(request_.path);
    } catch (const std::bad_alloc&) {
        opened.error = LoadError::OutOfMemory;
    } catch (const std::length_error&) {
        opened.error = LoadError::TooManyLines;
    } catch (const std::exception&) {
        opened.error = LoadError::ReadFailed;
    }
    return opened;
}

LoadResult TextOpen::await(BackgroundLoad& load, std::chrono::milliseconds tick,
                           const std::function<void(const LoadProgress&)>& progress) const {
    while (!load.waitFor(tick)) {
        if (progress) {
            progress(load.progress());
        }
    }
    return load.take();
}

// The text decoded, laid out at the page's width and wrapped. The lines made during the read
// are kept when they were made for the code page and layout the store gives the text, and
// are not more than it may have; otherwise the text is wrapped now.
TextStore TextOpen::storeOf(LoadResult& loaded) const {
    DecodedText decoded =
        decodeLoaded(loaded, request_.choice, 0, request_.options.holdUtf8->holding);
    TextStore store;
    store.setLineLimit(request_.maxLines);
    store.setText(std::move(decoded.text), decoded.encoding, std::move(decoded.characters),
                  std::move(decoded.alphabet));
    const AdvanceTable advances = measure_.advancesFor(store);
    store.setLayout(advances, request_.widthUnits);
    // Lines of bytes depend only on the bytes and their advances.
    const WrapLayout& made = decoded.linesLayout;
    if (decoded.lines && decoded.lines->size() <= request_.maxLines && !store.holdsUtf8() &&
        made.advances == advances && made.widthUnits == request_.widthUnits) {
        store.adoptLines(std::move(*decoded.lines));
    }
    store.wrap();
    return store;
}

std::uint64_t carryPlace(std::uint64_t offset, const TextStore& shown,
                         const std::optional<FileStamp>& shownStamp, const OpenedText& opened) {
    if (!opened.store) {
        return offset;
    }
    const FileBytes bytes =
        opened.stamp && opened.stamp == shownStamp ? FileBytes::Same : FileBytes::Changed;
    return carryPlace(offset, heldText(shown), heldText(*opened.store), bytes);
}

} // namespace kvaros::document
