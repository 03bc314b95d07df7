/*
 * Follows a text from its key to the screen. The string file is parsed into a StringTable,
 * translate picks the text for the current language, translateWithArgs fills its "%s"
 * placeholders, and LanguageBuilder::applyLanguage carries a switch to the windows that are open.
 * Lookups depend on two process-wide values, the current language and the root-view flag, so the
 * tests that change them share a fixture that saves and restores both. The table tests need
 * neither: they parse JSON built on the spot or inspect the shipped file.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QGlyphRun>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>
#include <memory>

#include "quillet_pro_pc/core/localization/language_builder.h"
#include "quillet_pro_pc/core/localization/localization_helper.h"
#include "quillet_pro_pc/l10n/current_language.h"
#include "quillet_pro_pc/l10n/generated/app_localizations.h"
#include "quillet_pro_pc/l10n/string_table_fuzz_body.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/widgets/buttons/p_button.h"
#include "quillet_pro_pc/widgets/page_indicator/page_indicator.h"
#include "support/fuzz_replay.h"

namespace qp {
namespace {

// UTF-8 copy for failure messages, which are streamed as std::string.
std::string utf8(const QString& text) { return text.toStdString(); }

// Every lookup test starts with the root view mounted and English in force, and leaves the
// application-wide state as it found it.
class TranslateTest : public ::testing::Test {
  protected:
    // Both old values are read before either is changed, since TearDown has to write back what
    // held before the test.
    void SetUp() override {
        m_savedLanguage = CurrentLanguage::value();
        m_savedMounted = TranslationScope::isRootViewMounted();
        TranslationScope::setRootViewMounted(true);
        CurrentLanguage::set(SupportedLanguage::english);
    }
    // Also runs after a failed ASSERT, so a test that unmounts the root view cannot turn off
    // translation for the tests after it.
    void TearDown() override {
        CurrentLanguage::set(m_savedLanguage);
        TranslationScope::setRootViewMounted(m_savedMounted);
    }

  private:
    // Empty when no language was in force, and put back that way.
    std::optional<SupportedLanguage> m_savedLanguage;
    bool m_savedMounted = false;
};

// A key is an identifier and not the English text: "Data Error" reads "Network or data
// abnormality" in English, and some keys are Chinese. English is therefore looked up like the
// other languages.
TEST_F(TranslateTest, LooksUpTheCurrentLanguage) {
    struct Case {
        SupportedLanguage language;
        const char* key;
        const char* expected;
    };
    // Placeholders pass through translate unfilled, so Japanese "%s" comes back as "%s 件".
    const Case cases[] = {
        {SupportedLanguage::english, "Data Error", "Network or data abnormality"},
        {SupportedLanguage::german, "Data Error", "Netzwerk- oder Datenfehler"},
        {SupportedLanguage::english, "Quillet Pro", "Quillet Pro"},
        {SupportedLanguage::chinese, "Quillet Pro", "奎莱"},
        {SupportedLanguage::traditionalChinese, "Quillet Pro", "奎萊"},
        {SupportedLanguage::english, "正常", "Normal"},  // a Chinese key
        {SupportedLanguage::chinese, "正常", "正常"},
        {SupportedLanguage::english, "No data available", "No content yet ~"},
        {SupportedLanguage::thai, "No data available", "ยังไม่มีเนื้อหา ~"},
        {SupportedLanguage::portuguesePortugal, "Restore", "Restaurar predefinições"},
        {SupportedLanguage::hebrew, "Search template name, size", "חיפוש תוכן קשור"},
        {SupportedLanguage::english, "每次最多可导入%s张图片，超出部分将不会被添加哦？",
         "You can import up to %s images at a time. Any additional images will not be added.\n"},
        {SupportedLanguage::japanese, "%s", "%s 件"},
        {SupportedLanguage::english, "%s/%s", "%s/%s"},
    };
    for (const Case& c : cases) {
        CurrentLanguage::set(c.language);
        EXPECT_EQ(translate(QString::fromUtf8(c.key)), QString::fromUtf8(c.expected))
            << toString(c.language).toStdString() << " " << c.key;
    }
}

// The same key is looked up three times under different languages, so a text kept from an earlier
// call would show up as a failure.
TEST_F(TranslateTest, SwitchingTheLanguageSwitchesTheText) {
    EXPECT_EQ(translate("Close"), "Close");
    CurrentLanguage::set(SupportedLanguage::french);
    EXPECT_EQ(translate("Close"), "Fermer");
    CurrentLanguage::set(std::nullopt);  // none in force reads as English
    EXPECT_EQ(translate("Close"), "Close");
}

// A miss returns the key itself. German is used because a wrong match would then be visible:
// "close" taken for "Close" would come back as "Schließen", while in English some mistakes would
// look right.
TEST_F(TranslateTest, KeysAreMatchedExactly) {
    CurrentLanguage::set(SupportedLanguage::german);
    for (const char* notAKey :
         {"close", "Close ", " Close", "CLOSE", "Network or data abnormality", "", "Don't save"}) {
        EXPECT_EQ(translate(QString::fromUtf8(notAKey)), QString::fromUtf8(notAKey)) << '"' << notAKey << '"';
    }
    // Proves that German really was in force during the loop, so the unchanged strings above were
    // true misses.
    EXPECT_EQ(translate("Close"), "Schließen");
}

// The getter tells which entry a repeated key reached. Text found through the key must equal text
// found through that getter in every language, or the two routes would disagree.
TEST_F(TranslateTest, RepeatedKeyReachesTheLaterEntry) {
    const StringTable& strings = StringTable::instance();
    const StringTable::Entry* entry = strings.findKey("Threshold");
    // An ASSERT, because the pointer is dereferenced next.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->getter, "thresholdValue");
    for (SupportedLanguage language : SupportedLanguageExt::values()) {
        CurrentLanguage::set(language);
        EXPECT_EQ(translate("Threshold"), AppLocalizations::current().text(u"thresholdValue"))
            << utf8(toString(language));
    }
}

// While the root view is not mounted, translateWithArgs returns its key without filling it,
// whether or not the table knows the key. Once mounted, the same call with 5 is both translated
// and filled.
TEST_F(TranslateTest, BeforeTheRootViewKeysComeBackUnchangedAndUnfilled) {
    TranslationScope::setRootViewMounted(false);
    CurrentLanguage::set(SupportedLanguage::german);
    EXPECT_EQ(translate("Close"), "Close");
    EXPECT_EQ(translateWithArgs("Matched %s rows", {5}), "Matched %s rows");
    EXPECT_EQ(translateWithArgs("Not a key %s", {5}), "Not a key %s");
    TranslationScope::setRootViewMounted(true);
    EXPECT_EQ(translateWithArgs("Matched %s rows", {5}), "5 Zeilen gefunden");
}

// Each argument in turn replaces the first "%s" still in the text, including one that an earlier
// argument brought in. For "%s/%s" with "%s" and "x", the first step leaves "%s/%s" and the second
// gives "x/%s". In "%%s" the match starts at the second percent sign, which gives "%x".
TEST_F(TranslateTest, TranslateWithArgsFillsPlaceholdersLiterallyInOrder) {
    struct Case {
        SupportedLanguage language;
        const char* key;
        // Numbers and strings may be mixed; they are inserted as plain text, 3 as "3" and 1.5 as
        // "1.5".
        QVariantList args;
        const char* expected;
    };
    // Arguments go into the translated text and not into the key. They are matched by position
    // only, so a translation has to keep its placeholders in the order of the key.
    const Case cases[] = {
        {SupportedLanguage::english, "Print rows %s / %s", {3}, "Print rows 3 / %s"},  // missing argument stays "%s"
        {SupportedLanguage::english, "Print rows %s / %s", {3, 10}, "Print rows 3 / 10"},
        {SupportedLanguage::german, "Print rows %s / %s", {3, 10}, "Zeile 3 / 10 drucken"},
        {SupportedLanguage::korean, "Print rows %s / %s", {3, 10}, "3 / 10 줄 인쇄"},
        {SupportedLanguage::english, "%s", {"a", "b"}, "a"},  // surplus argument ignored
        {SupportedLanguage::german, "%s", {7}, "7 Dateien"},
        {SupportedLanguage::english, "%s/%s", {"%s", "x"}, "x/%s"},  // the second fills the first's "%s"
        {SupportedLanguage::english, "Print rows %s / %s", {}, "Print rows %s / %s"},
        {SupportedLanguage::english, "Close", {1, 2}, "Close"},
        {SupportedLanguage::english,
         "Missing %s key %s",
         {"a", 2},
         "Missing a key 2"},                                         // not in the table: still filled
        {SupportedLanguage::english, "%d %s %1", {"x"}, "%d x %1"},  // no printf or %1 formats
        {SupportedLanguage::english, "%s", {"100%d \\1 $1 %1"}, "100%d \\1 $1 %1"},
        {SupportedLanguage::english, "%%s", {"x"}, "%x"},
        {SupportedLanguage::english, "%s", {1.5}, "1.5"},
        {SupportedLanguage::chinese, "Sending %s of %s", {1, 3}, "正在发送第 1 份，共 3 份"},
    };
    for (const Case& c : cases) {
        CurrentLanguage::set(c.language);
        EXPECT_EQ(translateWithArgs(QString::fromUtf8(c.key), c.args), QString::fromUtf8(c.expected))
            << toString(c.language).toStdString() << " " << c.key;
    }
}

// The shipped string file: complete, consistent and loaded without problems.
TEST(StringTableTest, ShippedFileIsComplete) {
    QFile file(":/l10n/strings.json");
    (void)StringTable::instance();  // makes sure the resource is registered
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Parsed afresh instead of read from instance(), because only parse hands back the list of
    // problems.
    QStringList problems;
    const StringTable strings = StringTable::parse(file.readAll(), &problems);
    EXPECT_TRUE(problems.isEmpty()) << utf8(problems.join("\n"));
    ASSERT_FALSE(strings.entries().empty());
    EXPECT_EQ(strings.entries().size(), StringTable::instance().entries().size());
    EXPECT_EQ(strings.entries().front().getter, "appName");
    EXPECT_EQ(strings.entries().front().number, 1);
    for (const StringTable::Entry& entry : strings.entries()) {
        // Every text needs as many placeholders as its key. One too few would drop an argument
        // without notice, and one too many would leave a "%s" on screen: "Print rows %s / %s"
        // needs two in each language.
        const qsizetype placeholders = entry.key.count("%s");
        for (const auto& row : kLocalizationTables.entries) {
            // The texts are indexed by the numeric value of LocalizationTable, so the enum and
            // this array have to stay in step.
            const QString& text = entry.texts[std::size_t(row.value)];
            EXPECT_FALSE(text.isEmpty()) << entry.number << " " << row.name;
            EXPECT_EQ(text.count("%s"), placeholders) << entry.number << " " << row.name;
        }
    }
    EXPECT_EQ(AppLocalizations(LocalizationTable::zhTw).appName(), QString::fromUtf8("奎萊"));
    EXPECT_EQ(AppLocalizations(LocalizationTable::en).searchTemplateNameSize(), "Search related content");
    EXPECT_EQ(AppLocalizations(LocalizationTable::en).text(u"noSuchGetter"), "");
}

// Damage is reported and parsing keeps what it can. Unreadable JSON or a missing list gives no
// entries; an entry with a missing or unknown language is kept; one without a getter, with a
// repeated getter or with a number not above the one before is left out.
TEST(StringTableTest, ParseReportsDamagedFiles) {
    // A complete set of texts, one "t" per language. Built from the table list, so it still covers
    // every language when one is added.
    const QString allTexts = [] {
        QStringList parts;
        for (const auto& row : kLocalizationTables.entries) {
            // The code is passed with its length, so it need not end in a zero byte.
            parts.append(QStringLiteral("\"%1\": \"t\"").arg(QString::fromLatin1(row.code.data(), row.code.size())));
        }
        return parts.join(",");
    }();
    // The three strings are filled in by a single arg call, so a percent marker inside one of them
    // is not taken for the place of the next.
    auto entry = [&](int number, const char* key, const char* getter, const QString& texts) {
        return QStringLiteral(R"({"entry": %1, "key": "%2", "getter": "%3", "texts": {%4}})")
            .arg(number)
            .arg(QString::fromUtf8(key), QString::fromUtf8(getter), texts);
    };
    // Wraps the entries in the top-level object the parser expects; the "[]" case below is valid
    // JSON without it.
    auto file = [](const QStringList& entries) {
        return QStringLiteral("{\"entries\": [%1]}").arg(entries.join(",")).toUtf8();
    };

    struct Case {
        const char* name;
        QByteArray json;
        // Number of entries that must survive parsing, not the number written.
        std::size_t entries;
        const char* problem;  // a word the problem must contain, empty for none
    };
    // The valid row repeats the key "A" on purpose: only getters have to be unique. In the last
    // row a second "en" holding the number 3 follows the good one, and it has to count as a
    // missing text.
    const Case cases[] = {
        {"valid", file({entry(1, "A", "a", allTexts), entry(2, "A", "b", allTexts)}), 2, ""},
        {"not json", "{\"entries\": [", 0, "JSON"},
        {"no entries", "[]", 0, "entries"},
        {"missing language", file({entry(1, "A", "a", "\"en\": \"t\"")}), 1, "no text for ar"},
        {"unknown language", file({entry(1, "A", "a", allTexts + ",\"fa\": \"t\"")}), 1, "unknown language fa"},
        {"out of order", file({entry(2, "A", "a", allTexts), entry(2, "B", "b", allTexts)}), 1, "not after"},
        {"repeated getter", file({entry(1, "A", "a", allTexts), entry(2, "B", "a", allTexts)}), 1,
         "repeats the getter"},
        {"no getter", file({entry(1, "A", "", allTexts)}), 0, "lacks"},
        {"text not a string", file({entry(1, "A", "a", allTexts + ",\"en\": 3")}), 1, "no text for en"},
    };
    for (const Case& c : cases) {
        QStringList problems;
        const StringTable strings = StringTable::parse(c.json, &problems);
        EXPECT_EQ(strings.entries().size(), c.entries) << c.name;
        // Input without an expected problem must leave the list empty, so a needless report fails
        // as well.
        if (*c.problem == '\0') {
            EXPECT_TRUE(problems.isEmpty()) << c.name << ": " << utf8(problems.join("; "));
        } else {
            EXPECT_TRUE(problems.join("\n").contains(QString::fromUtf8(c.problem)))
                << c.name << ": " << utf8(problems.join("; "));
        }
    }
    // A repeated key reaches the later entry; a missing text gives no text, so lookups fall back to the key.
    const StringTable strings =
        StringTable::parse(file({entry(1, "A", "a", allTexts), entry(2, "A", "b", "\"en\": \"second\"")}));
    EXPECT_EQ(strings.findKey("A")->getter, "b");
    EXPECT_EQ(AppLocalizations(LocalizationTable::en, strings).textForKey("A"), QString("second"));
    // Key "A" leads to the later entry, which has no German text. The lookup must then give
    // nothing and not go back to the earlier entry, whose German text is "t".
    EXPECT_EQ(AppLocalizations(LocalizationTable::de, strings).textForKey("A"), std::nullopt);
}

// The lower bound makes the test fail if the stored inputs are not found, where a loop over
// nothing would pass.
TEST(StringTableTest, FuzzCorpusReplays) {
    EXPECT_GE(test::replayFuzzInputs(QStringLiteral("string_table"), fuzz::readStringTable), 8);
}

}  // namespace

// Arabic and Hebrew texts read right to left from their first letter on, and every character of
// every text is drawn by the interface font or a font the system falls back to (no empty box).
TEST(StringTableTest, ShippedTextsReadInTheirDirectionAndHaveGlyphs) {
    // Families are named explicitly so that the result does not hang on the default font of the
    // machine; characters they lack are left to the system's font fallback.
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("DejaVu Sans")});
    // True if at least one letter is Hebrew (DirR) or Arabic (DirAL). Texts made up of
    // placeholders, digits or Latin names have no such letter and are not held to a direction.
    auto hasRightToLeftLetter = [](const QString& text) {
        for (const QChar c : text) {
            const auto direction = c.direction();
            if (direction == QChar::DirR || direction == QChar::DirAL) {
                return true;
            }
        }
        return false;
    };
    for (const StringTable::Entry& entry : StringTable::instance().entries()) {
        for (const auto& row : kLocalizationTables.entries) {
            const QString& text = entry.texts[std::size_t(row.value)];
            const std::string where = std::to_string(entry.number) + " " + std::string(row.code);
            // isRightToLeft goes by the first character with a strong direction. The "s" of a
            // leading "%s" is a Latin letter and would make the text count as left to right; the
            // digit put in its place has no strong direction, so the first real letter decides.
            if ((row.value == LocalizationTable::ar || row.value == LocalizationTable::he) &&
                hasRightToLeftLetter(text)) {
                // As shown: a placeholder is a number by then.
                EXPECT_TRUE(QString(text).replace(QStringLiteral("%s"), QStringLiteral("1")).isRightToLeft())
                    << where << ": " << utf8(text);
            }
            QTextLayout layout(text, font);
            layout.beginLayout();
            // Glyph runs cover only text that has been put into lines, so lines are created until
            // an invalid one shows that the text is used up.
            while (layout.createLine().isValid()) {
            }
            layout.endLayout();
            for (const QGlyphRun& run : layout.glyphRuns()) {
                for (const quint32 glyph : run.glyphIndexes()) {
                    // Glyph 0 is the glyph a font shows for a character it does not have, so
                    // finding it here means that fallback failed as well.
                    EXPECT_NE(glyph, 0u) << where << ": " << utf8(text) << " has a character no installed font draws";
                }
            }
        }
    }
}

// A live switch re-texts Qt's own controls where Qt ships the language, leaves them English where
// it does not, and re-texts the accessible names of the views that are open.
TEST_F(TranslateTest, LiveSwitchRetextsQtControlsAndAccessibleNames) {
    EXPECT_EQ(LocalizationHelper::qtTranslationName(SupportedLanguage::chinese), "zh_CN");
    EXPECT_EQ(LocalizationHelper::qtTranslationName(SupportedLanguage::portuguesePortugal), "pt_BR");
    EXPECT_EQ(LocalizationHelper::qtTranslationName(SupportedLanguage::english), "");

    // The same widget lives through all the switches, so its names have to be updated in place and
    // not merely be right at construction.
    PageIndicator indicator(PageIndicatorData{2, 10}, [](int) {});
    // Asks the accessibility interface, as a screen reader would. Without a first-page entry it
    // returns an empty name, so the comparison fails instead of a null pointer being used.
    auto firstPageName = [&] {
        for (const auto& entry : indicator.entries()) {
            if (entry.kind == PageIndicator::EntryKind::first) {
                return QAccessible::queryAccessibleInterface(entry.button)->text(QAccessible::Name);
            }
        }
        return QString();
    };
    // Builds a new line edit and menu on each call, because the menu takes its texts when it is
    // created. The caller owns the menu, and being declared after the edit it is deleted before
    // it. Cutting at the tab turns "&Undo" plus tab and shortcut into "&Undo".
    auto undoText = [] {
        QLineEdit edit;
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        // The first entry is Undo; its shortcut follows a tab.
        return menu->actions().value(0) ? menu->actions().value(0)->text().section(QLatin1Char('\t'), 0, 0) : QString();
    };
    // The language is set before it is applied, so that text looked up while the widgets refresh
    // is already in the new language.
    auto apply = [](SupportedLanguage language) {
        CurrentLanguage::set(language);
        LanguageBuilder::applyLanguage(language);
    };
    apply(SupportedLanguage::english);
    const QString englishUndo = undoText();
    EXPECT_EQ(englishUndo, "&Undo");
    EXPECT_EQ(firstPageName(), "First page");

    apply(SupportedLanguage::german);
    EXPECT_EQ(undoText(), QString::fromUtf8("&Rückgängig"));
    EXPECT_EQ(firstPageName(), "Erste Seite");

    apply(SupportedLanguage::greek);  // Qt ships no Greek: its controls fall back to English
    // German was applied just before, so this also shows that its Qt texts were taken out again
    // and not left in place.
    EXPECT_EQ(undoText(), englishUndo);
    EXPECT_EQ(firstPageName(), QString::fromUtf8("Πρώτη σελίδα"));

    // TearDown resets the current language but does not call applyLanguage, so the test itself
    // brings the widgets back to English.
    apply(SupportedLanguage::english);
    EXPECT_EQ(undoText(), englishUndo);
    EXPECT_EQ(firstPageName(), "First page");
}

}  // namespace qp

namespace qp {
namespace {

// A window whose language handler frees another window.
class FreeingWindow : public QWidget {
  public:
    // QPointer becomes null when the window it points to is destroyed, so neither window is left
    // with a dangling pointer.
    QPointer<QWidget> other;
    // Counts the LanguageChange events this window received.
    int changes = 0;

  protected:
    // Deletes the other window at once, in the middle of the switch, so a sender that walks a list
    // of plain pointers taken beforehand would reach freed memory. On a later event the pointer is
    // null and the delete does nothing.
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LanguageChange) {
            ++changes;
            delete other.data();
        }
        QWidget::changeEvent(event);
    }
};

// A window freed by another window's language handler during a live switch gets no event after
// it is gone, whichever of the two is reached first.
TEST_F(TranslateTest, LiveSwitchSkipsAWindowFreedByAnotherWindowsHandler) {
    // Both live on the heap because either one may be deleted by the other; each points at its
    // peer, so the outcome does not depend on which is reached first.
    auto* first = new FreeingWindow;
    auto* second = new FreeingWindow;
    first->other = second;
    second->other = first;
    // These watch from outside the windows: the one that was freed reads as null afterwards.
    const QPointer<FreeingWindow> a(first);
    const QPointer<FreeingWindow> b(second);
    CurrentLanguage::set(SupportedLanguage::german);
    LanguageBuilder::applyLanguage(SupportedLanguage::german);
    // Exactly one has to be left. The ASSERT also keeps the survivor pointer below from being
    // null.
    ASSERT_EQ(bool(a) + bool(b), 1) << "the first one reached frees the other";
    FreeingWindow* survivor = a ? a.data() : b.data();
    // The survivor must get the event once, neither skipped nor repeated because its peer
    // vanished.
    EXPECT_EQ(survivor->changes, 1);
    // Applied while the survivor is still open, so it gets a second switch, this time with no
    // window left to free.
    CurrentLanguage::set(SupportedLanguage::english);
    LanguageBuilder::applyLanguage(SupportedLanguage::english);
    // It has no parent and its peer is gone, so the test has to free it.
    delete survivor;
}

}  // namespace
}  // namespace qp
