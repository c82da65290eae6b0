#include <Search.h>

#include "SearchFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace kvaros::search {
namespace {

using testing::cp1251Fold;
using testing::libraryFold;

// The same lines held a byte a character and as UTF-8: the one call finds the same lines in
// both, each through the engine of its form.
TEST(Search, TheStoresFormPicksTheEngine) {
    const struct Form {
        const char* name;
        document::Encoding encoding;
        std::string text;
        std::string term; // «ёЛКА», in the store's encoding
    } forms[] = {
        {"Windows-1251", document::Encoding::Windows1251,
         "\xcf\xe5\xf0\xe2\xe0\xff\n\xa8\xcb\xca\xc0 \xe8 \xa8\xe6\n\xe5\xeb\xea\xe0\n",
         " \xb8\xcb\xca\xc0 "},
        {"UTF-8", document::Encoding::Utf8, "Первая\nЁЛКА и Ёж\nелка\n", " ёЛКА "},
    };
    for (const Form& f : forms) {
        document::TextStore store;
        store.setText(document::TextBuffer::fromBytes(f.text.data(), f.text.size()), f.encoding);
        document::AdvanceTable advances = testing::uniformAdvances(0);
        if (store.holdsUtf8()) {
            advances.wide = std::make_shared<document::WideAdvances>();
        }
        store.setLayout(advances, 0);
        store.wrap();
        ASSERT_EQ(store.lineCount(), 3) << f.name;
        const Folds folds{cp1251Fold(), &libraryFold()};
        EXPECT_EQ(find(store, folds, f.term, 0, 2, Direction::Down), 1) << f.name;
        EXPECT_EQ(find(store, folds, f.term, 2, 0, Direction::Up), 1) << f.name;
        EXPECT_EQ(find(store, folds, f.term, 2, 2, Direction::Down), std::nullopt) << f.name;
        EXPECT_EQ(find(store, folds, " \t", 0, 2, Direction::Down), std::nullopt) << f.name;
    }
}

// A UTF-8 store cannot be searched without the plane's folding: nothing is found rather
// than a match of bytes.
TEST(Search, AUtf8StoreWithoutThePlanesFoldingFindsNothing) {
    const std::string text = "abc\n";
    document::TextStore store;
    store.setText(document::TextBuffer::fromBytes(text.data(), text.size()),
                  document::Encoding::Utf8);
    document::AdvanceTable advances = testing::uniformAdvances(0);
    advances.wide = std::make_shared<document::WideAdvances>();
    store.setLayout(advances, 0);
    store.wrap();
    EXPECT_EQ(find(store, Folds{cp1251Fold(), nullptr}, "abc", 0, 1, Direction::Down),
              std::nullopt);
}

} // namespace
} // namespace kvaros::search
