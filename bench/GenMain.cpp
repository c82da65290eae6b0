// kvaros-gen SIZE_MIB SEED OUT [prose|nospace|tabs|lineends|foreign|kazakh|many|mixed]: writes a
// seeded synthetic text of exactly SIZE_MIB mebibytes to OUT: Windows-1251, or UTF-8 for the last
// three.
#include "TextGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

int usage() {
    std::fprintf(stderr, "usage: kvaros-gen SIZE_MIB SEED OUT "
                         "[prose|nospace|tabs|lineends|foreign|kazakh|many|mixed]\n");
    return 2;
}

} // namespace

// Every argument is checked before OUT is opened, because opening with "wb" empties an existing
// file; a usage error therefore leaves OUT untouched. The exit code is 2 for bad arguments and 1
// for a failed open, write or close.
int main(int argc, char** argv) {
    using kvaros::bench::TextKind;
    if (argc < 4 || argc > 5) {
        return usage();
    }
    char* end = nullptr;
    const double mib = std::strtod(argv[1], &end);
    // No digits leave end at argv[1], and trailing text such as "4x" leaves it on the x. The test
    // is written as !(mib >= 0) so that NaN, for which every comparison is false, is refused along
    // with negatives.
    if (end == argv[1] || *end != '\0' || !(mib >= 0)) {
        return usage();
    }
    const unsigned long long seed = std::strtoull(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0') {
        return usage();
    }
    TextKind kind = TextKind::Prose;
    if (argc == 5) {
        const std::string_view mode = argv[4];
        if (mode == "nospace") {
            kind = TextKind::NoSpace;
        } else if (mode == "tabs") {
            kind = TextKind::Tabs;
        } else if (mode == "lineends") {
            kind = TextKind::LineEnds;
        } else if (mode == "foreign") {
            kind = TextKind::ForeignProse;
        } else if (mode == "kazakh") {
            kind = TextKind::Kazakh;
        } else if (mode == "many") {
            kind = TextKind::ManyScripts;
        } else if (mode == "mixed") {
            kind = TextKind::MixedScripts;
        } else if (mode != "prose") {
            return usage();
        }
    }
    // Foreign prose is UTF-8 here as well, so four kinds need the careful cut at the end of the
    // file.
    const bool utf8 = kind == TextKind::ForeignProse || kind == TextKind::Kazakh ||
                      kind == TextKind::ManyScripts || kind == TextKind::MixedScripts;
    // A fraction of a mebibyte is accepted: 0.5 gives 524288 bytes. Zero skips the loop and leaves
    // an empty file.
    const auto total = static_cast<std::size_t>(std::llround(mib * 1024.0 * 1024.0));

    std::FILE* out = std::fopen(argv[3], "wb");
    if (out == nullptr) {
        std::perror(argv[3]);
        return 1;
    }
    // Written a few mebibytes at a time so that a gigabyte never sits in memory twice.
    constexpr std::size_t kBlock = std::size_t{4} << 20;
    kvaros::bench::TextGenerator generator(kind, seed);
    std::string block;
    // The slack lets the last append run past kBlock without a reallocation while it adds no more
    // than 16384 bytes; clear() keeps the capacity for the next block.
    block.reserve(kBlock + 16384);
    std::size_t written = 0;
    while (written < total) {
        block.clear();
        while (block.size() < kBlock) {
            generator.append(block);
        }
        // Blocks are written whole, overshoot included, until the last one, where n is what
        // remains of total.
        std::size_t n = std::min(block.size(), total - written);
        // UTF-8 is cut at a character's start, line ends filling up to the size.
        if (n < block.size() && utf8) {
            // block[n] is the first byte left out. If it continues a character, that character
            // straddles the cut: with D0 at n - 1 and 9F at n, cut steps back to n - 1 and one
            // newline replaces the D0. If block[n] starts a character, cut stays n and nothing is
            // filled.
            std::size_t cut = n;
            while (cut > 0 && (static_cast<unsigned char>(block[cut]) & 0xC0) == 0x80) {
                --cut;
            }
            std::fill(block.begin() + static_cast<std::ptrdiff_t>(cut),
                      block.begin() + static_cast<std::ptrdiff_t>(n), '\n');
        }
        if (std::fwrite(block.data(), 1, n, out) != n) {
            std::perror(argv[3]);
            std::fclose(out);
            return 1;
        }
        written += n;
    }
    // Buffered bytes may reach the disk only here, so a full disk can first show as a failed
    // close.
    if (std::fclose(out) != 0) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
