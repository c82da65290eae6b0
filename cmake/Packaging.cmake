# The Debian package, built with CPack from the install rules: `scripts/package` writes
# build/kvaros_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvaros)
set(CPACK_PACKAGE_VENDOR "The Kvaros developers")
set(CPACK_PACKAGE_CONTACT "The Kvaros developers <kvaros@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text viewer that turns the page on its side")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/kvaros/kvaros")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The installed program carries no debugging symbols; the build keeps them.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Version 0.1.0-1: the program's version and the package's revision, as its changelog says.
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KVAROS_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The library packages come from dpkg-shlibdeps on the built program, so they match the Qt the
# package was built against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The page is drawn in Liberation Sans (Arial's metrics) and DejaVu Sans; both have Cyrillic.
# Only qt6-translations-l10n ships qtbase_ru.qm, which makes the toolkit's own dialogs Russian.
# qt6-wayland lets the window open on a Wayland session itself rather than through Xwayland.
# fonts-noto-color-emoji draws emoji in colour.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-liberation, fonts-dejavu-core, fonts-noto-color-emoji, qt6-translations-l10n, qt6-wayland")
# A character those fonts lack comes from whichever font the toolkit falls back to; the Noto
# fonts have most scripts (Arabic, Hebrew, Devanagari, Georgian, Armenian, Thai, Ethiopic...).
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fonts-noto-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack puts the summary above this and indents it for the control file.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kvaros opens a plain text file, wraps it into lines at the page width and\n"
    "draws the page upright, turned a quarter turn left or right, or upside\n"
    "down, so that a text can be read lying down in front of a monitor that\n"
    "cannot be turned. It reads Windows-1251, UTF-8, KOI8-R, CP866 and UTF-16,\n"
    "found by a byte order mark or from a sample of the text, or chosen under\n"
    "Файл > Кодировка. A file can be named on the command line or dropped on\n"
    "the window; F11 shows the page full screen. Its menus and messages are\n"
    "in Russian.")

set(CPACK_SOURCE_GENERATOR "")
include(CPack)
