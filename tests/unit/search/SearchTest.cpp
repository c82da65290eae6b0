#include <Search.h>

#include "SearchFixtures.h"

#include <Canonical.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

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
// A text held a byte a character in an alphabet of its own, which may give a mark a byte.
class Held {
public:
    explicit Held(const std::u16string& text) {
        alphabet_ = std::make_shared<document::Alphabet>();
        for (char16_t c = 0; c < 128; ++c) {
            (*alphabet_)[c] = c;
            byte_[c] = static_cast<unsigned char>(c);
        }
        std::size_t next = 128;
        std::string bytes;
        for (const char16_t c : text) {
            if (!byte_.contains(c)) {
                (*alphabet_)[next] = c;
                byte_[c] = static_cast<unsigned char>(next++);
            }
            bytes.push_back(static_cast<char>(byte_[c]));
        }
        // Upper-casing as the program's: each byte to the first of its kin of the other case.
        folds_.codePage = CaseFold::identity();
        for (std::size_t b = 0; b < next; ++b) {
            for (std::size_t k = 0; k < next; ++k) {
                if (libraryFold()[(*alphabet_)[k]] == libraryFold()[(*alphabet_)[b]]) {
                    folds_.codePage.upper[b] = static_cast<unsigned char>(k);
                    break;
                }
            }
        }
        store_.setText(document::TextBuffer::fromBytes(bytes.data(), bytes.size()),
                       document::Encoding::Utf8, {}, alphabet_);
        store_.setLayout(testing::uniformAdvances(0), 0);
        store_.wrap();
    }

    // Written as the window writes a term: a letter missing from the alphabet as its kin.
    std::optional<std::string> encode(std::u16string_view term) const {
        std::string bytes;
        for (const char16_t c : term) {
            const auto it = std::find_if(byte_.begin(), byte_.end(), [&](const auto& entry) {
                return libraryFold()[entry.first] == libraryFold()[c];
            });
            if (it == byte_.end()) {
                return std::nullopt;
            }
            bytes.push_back(static_cast<char>(byte_.contains(c) ? byte_.at(c) : it->second));
        }
        return bytes;
    }

    std::optional<std::int64_t> find(std::u16string_view term) const {
        std::vector<std::string> spellings;
        for (const std::u16string& spelling : spellingsIn(
                 term, [&](char16_t c) { return encode(std::u16string(1, c)).has_value(); })) {
            if (auto bytes = encode(spelling)) {
                spellings.push_back(*bytes);
            }
        }
        return findAny(store_, folds_, spellings, 0, store_.lineCount() - 1, Direction::Down);
    }

    const document::TextStore& store() const { return store_; }

private:
    std::shared_ptr<document::Alphabet> alphabet_;
    std::map<char16_t, unsigned char> byte_;
    Folds folds_;
    document::TextStore store_;
};

// The bytes are never composed; the term is looked for in each spelling the alphabet has, so
// that each spelling finds the other as in UTF-8, with case folded as before.
TEST(Search, AHeldTextFindsEveryCanonicalSpellingOfTheTerm) {
    struct Spelling {
        std::u16string composed;
        std::u16string decomposed;
    };
    const std::vector<Spelling> spellings = {
        {u"йогурт", u"и\u0306огурт"},   {u"ёлка", u"е\u0308лка"},
        {u"café", u"cafe\u0301"},       {u"Ångström", u"A\u030Angstro\u0308m"},
        {u"Việt", u"Vie\u0323\u0302t"}, {u"Việt", u"Viê\u0323t"},
        {u"άλφα", u"α\u0301λφα"},
    };
    for (const auto& [one, other] : spellings) {
        for (const auto& [line, term] : {std::pair(one, other), std::pair(other, one)}) {
            // The alphabet holds only the line's own spelling.
            const Held held(u"начало\nи тут " + line + u" конец\n");
            ASSERT_TRUE(held.store().alphabet());
            EXPECT_EQ(held.find(term), 1);
        }
    }
    const Held decomposed(u"ЁЛКА\nи\u0306огурт\n");
    EXPECT_EQ(decomposed.find(u"ЙОГУРТ"), 1);
    EXPECT_EQ(decomposed.find(u"Е\u0308ЛКА"), 0);
    EXPECT_EQ(decomposed.find(u"ЕЛКА"), std::nullopt);
}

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
