#pragma once

#include <iconv.h>

#include <array>

#include <stdexcept>
#include <string>
#include <string_view>

namespace kvaros::document::test {

// Russian prose of our own, with «», —, № and Ё, in UTF-8.
inline constexpr std::string_view kProse =
    "Глава третья. Ёлка у соседей\n"
    "Вечером Серёжа принёс из леса ёлку — маленькую, но пушистую. «Поставим её у окна», "
    "сказала мама, и мы до ночи вешали на ветки шары, орехи и бумажные звёзды. Дом № 7 "
    "светился так, что прохожие останавливались и смотрели вверх.\n"
    "Утром пришёл почтальон и принёс письмо от деда. Он писал, что зима у них снежная, "
    "река встала ещё в ноябре, а по льду уже ездят на санях. В конце он добавил по-английски: "
    "Merry Christmas and a happy New Year.\n";

// The same prose in a code page the C library knows; characters the code page lacks become
// '?', so that the text can be held by every one of them.
inline std::string encodeAs(std::string_view utf8, const char* codePage) {
    const std::string target = std::string(codePage) + "//TRANSLIT";
    iconv_t cd = iconv_open(target.c_str(), "UTF-8");
    // iconv_open reports failure as (iconv_t)-1; there is no other way to compare with it.
    if (cd == reinterpret_cast<iconv_t>(-1)) { // NOLINT(performance-no-int-to-ptr)
        throw std::runtime_error("no such code page");
    }
    std::string out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1)) {
            // A character the code page cannot hold, even by transliteration.
            const auto lead = static_cast<unsigned char>(*in);
            const std::size_t skip = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            in += skip;
            inLeft -= skip;
            *o++ = '?';
            --outLeft;
        }
    }
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// What each byte of Windows-1251 shows, from the C library; U+FFFD where it shows nothing.
inline const std::array<char16_t, 256>& cp1251() {
    static const std::array<char16_t, 256> page = [] {
        std::array<char16_t, 256> t{};
        iconv_t cd = iconv_open("UTF-16LE", "CP1251");
        for (std::size_t b = 0; b < 256; ++b) {
            char in = static_cast<char>(b);
            char out[4] = {};
            char* ip = &in;
            char* op = out;
            std::size_t inLeft = 1;
            std::size_t outLeft = sizeof out;
            const bool ok = iconv(cd, &ip, &inLeft, &op, &outLeft) != static_cast<std::size_t>(-1);
            t[b] = ok && outLeft == 2
                       ? static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                               static_cast<unsigned char>(out[1]) << 8)
                       : char16_t{0xFFFD};
        }
        iconv_close(cd);
        return t;
    }();
    return page;
}

// The prose repeated until it fills size bytes of the code page, cut at a character.
inline std::string proseOfSize(const char* codePage, std::size_t size) {
    const std::string unit = encodeAs(kProse, codePage);
    std::string text;
    while (text.size() < size) {
        text += unit;
    }
    text.resize(size);
    return text;
}

} // namespace kvaros::document::test
