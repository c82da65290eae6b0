#include "CodePage.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <unordered_map>

namespace kvaros::platform {

const std::array<char16_t, 256>& cp1251ToUnicode() {
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> result{};
        QStringDecoder decoder("windows-1251", QStringDecoder::Flag::Stateless);
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            const QString decoded = decoder.isValid() ? decoder.decode(QByteArrayView(&byte, 1))
                                                      : QString(QChar(b < 128 ? b : 0xFFFD));
            result[static_cast<std::size_t>(b)] =
                decoded.size() == 1 ? decoded.at(0).unicode() : char16_t{0xFFFD};
        }
        return result;
    }();
    return table;
}

namespace {

const std::unordered_map<char16_t, unsigned char>& unicodeToCp1251() {
    static const std::unordered_map<char16_t, unsigned char> map = [] {
        std::unordered_map<char16_t, unsigned char> result;
        const auto& table = cp1251ToUnicode();
        for (int b = 0; b < 256; ++b) {
            const char16_t u = table[static_cast<std::size_t>(b)];
            if (u != 0xFFFD) {
                result.emplace(u, static_cast<unsigned char>(b));
            }
        }
        return result;
    }();
    return map;
}

} // namespace

const std::array<unsigned char, 256>& cp1251UpperTable() {
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> result{};
        const auto& decode = cp1251ToUnicode();
        const auto& encode = unicodeToCp1251();
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<unsigned char>(b);
            result[byte] = byte;
            const char16_t u = decode[byte];
            if (u == 0xFFFD) {
                continue;
            }
            const char16_t upper = QChar(u).toUpper().unicode();
            if (const auto it = encode.find(upper); it != encode.end()) {
                result[byte] = it->second;
            }
        }
        return result;
    }();
    return table;
}

std::optional<std::string> encodeCp1251(const QString& text) {
    const auto& encode = unicodeToCp1251();
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text) {
        const auto it = encode.find(c.unicode());
        if (it == encode.end()) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(it->second));
    }
    return bytes;
}

} // namespace kvaros::platform
