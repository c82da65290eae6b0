/*
 * Maps each encoding to a fixed character set name; the views refer to string literals, so they
 * stay valid for the whole run.
 */
#include "Encoding.h"

namespace kvaros::document {

std::string_view encodingName(Encoding e) {
    switch (e) {
    case Encoding::Windows1251:
        return "windows-1251";
    case Encoding::Koi8R:
        return "KOI8-R";
    case Encoding::Ibm866:
        return "IBM866";
    case Encoding::Iso88595:
        return "ISO-8859-5";
    case Encoding::MacCyrillic:
        return "x-mac-cyrillic";
    case Encoding::Utf8:
        return "UTF-8";
    case Encoding::Utf16LE:
        return "UTF-16LE";
    case Encoding::Utf16BE:
        return "UTF-16BE";
    }
    // Reached only by a value outside the enumerators.
    return "windows-1251";
}

} // namespace kvaros::document
