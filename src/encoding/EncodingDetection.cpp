#include "EncodingDetection.h"

#include "Utf8.h"

#include <uchardet/uchardet.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kvaros::document {
namespace {

constexpr std::size_t kHeadBytes = std::size_t{64} << 10;
constexpr std::size_t kSliceBytes = std::size_t{16} << 10;
// The detector names KOI8-R or IBM866 for a Windows-1251 word or two ("Ёж" comes out as
// IBM866): the other single-byte code pages need this many bytes beyond ASCII to go by.
constexpr std::size_t kMinEvidence = 32;
// The detector's single-byte models take about a millisecond a kilobyte: it is given the
// words beyond ASCII of the sample, this many bytes of them at most.
constexpr std::size_t kDetectorBytes = std::size_t{3} << 10;

struct DetectorDeleter {
    void operator()(uchardet* d) const { uchardet_delete(d); }
};
using Detector = std::unique_ptr<uchardet, DetectorDeleter>;

using Slice = std::pair<std::size_t, std::size_t>; // from, length

// The head, then slices at a quarter, the half, three quarters and the end; they never
// overlap.
std::vector<Slice> sampleOf(std::size_t size) {
    std::vector<Slice> slices{{0, std::min(size, kHeadBytes)}};
    if (size <= kHeadBytes + 4 * kSliceBytes) {
        slices[0].second = size;
        return slices;
    }
    for (const std::size_t at : {size / 4, size / 2, 3 * size / 4, size - kSliceBytes}) {
        slices.emplace_back(std::max(at, slices.back().first + slices.back().second), kSliceBytes);
    }
    return slices;
}

bool sampleIsUtf8(const char* s, const std::vector<Slice>& slices) {
    return std::ranges::all_of(slices, [s](const Slice& slice) {
        const auto& [from, length] = slice;
        const std::size_t skip = from == 0 ? 0 : continuationsAt(s, from, from + length);
        return isValidUtf8Sample(s + from + skip, length - skip);
    });
}

std::size_t highBytes(const char* s, const std::vector<Slice>& slices) {
    std::size_t n = 0;
    for (const auto& [from, length] : slices) {
        for (std::size_t i = from; i < from + length; ++i) {
            n += static_cast<unsigned char>(s[i]) >= 0x80 ? 1 : 0;
        }
    }
    return n;
}

// The runs of bytes beyond ASCII in the slices, each with the byte that ends it, half of the
// budget from the head and the rest shared by the other slices. Only whole runs are taken,
// so no UTF-8 sequence is cut.
std::string wordsBeyondAscii(const char* s, const std::vector<Slice>& slices) {
    std::string words;
    words.reserve(kDetectorBytes + 64);
    for (std::size_t k = 0; k < slices.size(); ++k) {
        const auto [from, length] = slices[k];
        const std::size_t share = k == 0
                                      ? (slices.size() == 1 ? kDetectorBytes : kDetectorBytes / 2)
                                      : kDetectorBytes / 2 / (slices.size() - 1);
        const std::size_t limit = words.size() + share;
        const std::size_t end = from + length;
        std::size_t i = from == 0 ? 0 : from + continuationsAt(s, from, end);
        while (i < end && words.size() < limit) {
            while (i < end && static_cast<unsigned char>(s[i]) < 0x80) {
                ++i;
            }
            std::size_t j = i;
            while (j < end && static_cast<unsigned char>(s[j]) >= 0x80) {
                ++j;
            }
            if (j == end && end != slices.back().first + slices.back().second) {
                break; // a run cut by the slice's end
            }
            if (words.size() + (j - i) + 1 > limit + 64) {
                break;
            }
            words.append(s + i, j - i);
            if (j < end) {
                words.push_back(s[j]);
            }
            i = j + 1;
        }
    }
    return words;
}

std::string askDetector(const char* s, const std::vector<Slice>& slices) {
    const Detector detector(uchardet_new());
    if (!detector) {
        return {};
    }
    const std::string words = wordsBeyondAscii(s, slices);
    uchardet_handle_data(detector.get(), words.data(), words.size());
    uchardet_data_end(detector.get());
    const char* name = uchardet_get_charset(detector.get());
    return name == nullptr ? std::string() : std::string(name);
}

bool sameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

} // namespace

DetectedEncoding byteOrderMark(const char* bytes, std::size_t size) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    if (size >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF) {
        return {Encoding::Utf8, 3};
    }
    if (size >= 2 && s[0] == 0xFF && s[1] == 0xFE) {
        return {Encoding::Utf16LE, 2};
    }
    if (size >= 2 && s[0] == 0xFE && s[1] == 0xFF) {
        return {Encoding::Utf16BE, 2};
    }
    return {Encoding::Windows1251, 0};
}

std::string_view detectorAnswer(const char* bytes, std::size_t size) {
    static thread_local std::string answer;
    answer = askDetector(bytes, sampleOf(size));
    return answer;
}

namespace {

// What the sample of slices (offsets into bytes) says.
DetectedEncoding detectFromSample(const char* bytes, const std::vector<Slice>& slices) {
    const std::string name = askDetector(bytes, slices);
    if (sameName(name, "UTF-8")) {
        return {sampleIsUtf8(bytes, slices) ? Encoding::Utf8 : Encoding::Windows1251, 0};
    }
    static constexpr std::pair<std::string_view, Encoding> kKnown[] = {
        {"KOI8-R", Encoding::Koi8R},
        {"IBM866", Encoding::Ibm866},
        {"ISO-8859-5", Encoding::Iso88595},
        {"MAC-CYRILLIC", Encoding::MacCyrillic},
        {"x-mac-cyrillic", Encoding::MacCyrillic},
        {"WINDOWS-1251", Encoding::Windows1251},
    };
    for (const auto& [known, encoding] : kKnown) {
        if (sameName(name, known)) {
            return {highBytes(bytes, slices) >= kMinEvidence ? encoding : Encoding::Windows1251, 0};
        }
    }
    return {};
}

} // namespace

DetectedEncoding detectEncoding(const char* bytes, std::size_t size) {
    if (const DetectedEncoding bom = byteOrderMark(bytes, size); bom.bomLength != 0) {
        return bom;
    }
    if (size == 0) {
        return {};
    }
    return detectFromSample(bytes, sampleOf(size));
}

DetectedEncoding
detectEncoding(std::size_t size,
               const std::function<bool(std::size_t from, std::size_t length, char* out)>& read) {
    if (size == 0) {
        return {};
    }
    // The slices side by side, in order: the head still starts at 0 and the last one ends
    // where the sample does, as in the text.
    std::vector<Slice> slices = sampleOf(size);
    std::size_t total = 0;
    for (const auto& slice : slices) {
        total += slice.second;
    }
    std::string sample(total, '\0');
    std::size_t at = 0;
    for (auto& [from, length] : slices) {
        if (!read(from, length, sample.data() + at)) {
            return {};
        }
        from = at;
        at += length;
    }
    if (const DetectedEncoding bom = byteOrderMark(sample.data(), sample.size());
        bom.bomLength != 0) {
        return bom;
    }
    return detectFromSample(sample.data(), slices);
}

} // namespace kvaros::document
