/*
 * Checks how language codes, locale tags and the language in force are turned into one another,
 * into string tables and into a layout direction. Most tests walk a table of inputs and expected
 * results in one loop and stream the input into the failure message, so a broken row can be told
 * from the others. Tags usually pass through Locale::fromTag first, and the Locale it builds is
 * what the language and table lookups receive. The resolution tests also change the process-wide
 * current language, so they run on a fixture that puts the old value back.
 */
#include "quillet_pro_pc/l10n/supported_language.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QWidget>

#include "quillet_pro_pc/core/localization/localization_helper.h"
#include "quillet_pro_pc/l10n/current_language.h"
#include "quillet_pro_pc/l10n/generated/app_localizations.h"

namespace qp {
namespace {

using SupportedLanguageExt::fromCode;
using SupportedLanguageExt::fromLocale;

// Gives GoogleTest a UTF-8 std::string, which it can print and compare with the char pointers in
// the tables.
std::string str(const QString& text) { return text.toStdString(); }

// Round trip over the whole list: the code of a language, fed to fromCode, has to return that same
// language.
TEST(SupportedLanguageTest, RowsAreConsistent) {
    const QList<SupportedLanguage> all = SupportedLanguageExt::values();
    // Stops here on a wrong size, because first() and last() must not be called on an empty list.
    ASSERT_EQ(all.size(), 24);
    EXPECT_EQ(all.first(), SupportedLanguage::chinese);
    EXPECT_EQ(all.last(), SupportedLanguage::hebrew);
    QSet<QString> codes;
    for (SupportedLanguage language : all) {
        const QString code = SupportedLanguageExt::code(language);
        codes.insert(code);
        EXPECT_EQ(fromCode(code), language) << str(code);
        const QString nativeName = SupportedLanguageExt::nativeName(language);
        EXPECT_FALSE(nativeName.isEmpty());
        // Names have to be stored composed (NFC). An accented letter written as a base letter plus
        // combining marks would differ from its normalized copy and fail here.
        EXPECT_EQ(nativeName, nativeName.normalized(QString::NormalizationForm_C)) << str(nativeName);
        // The language tag names the same language as the code.
        EXPECT_TRUE(SupportedLanguageExt::languageTag(language).startsWith(
            SupportedLanguageExt::locale(language).languageCode()));
    }
    // A set drops duplicates, so 24 codes left after 24 insertions means that no two languages
    // share one.
    EXPECT_EQ(codes.size(), 24);
    // The language tag carries the script, while locale() leaves it out: traditional Chinese is
    // zh-Hant-TW here but zh plus TW in the next test.
    EXPECT_EQ(SupportedLanguageExt::languageTag(SupportedLanguage::traditionalChinese), "zh-Hant-TW");
    EXPECT_EQ(SupportedLanguageExt::languageTag(SupportedLanguage::chinese), "zh-Hans-CN");
    EXPECT_EQ(SupportedLanguageExt::nativeName(SupportedLanguage::vietnamese), QString::fromUtf8("Tiếng Việt"));
    EXPECT_EQ(SupportedLanguageExt::nativeName(SupportedLanguage::hebrew), QString::fromUtf8("עברית"));
    EXPECT_EQ(toString(SupportedLanguage::portuguesePortugal), "SupportedLanguage.portuguesePortugal");
}

// A code such as "zh-TW" splits into language and country with the script left empty; a one-part
// code has no country either.
TEST(SupportedLanguageTest, LocaleOfTwoPartCodes) {
    EXPECT_EQ(SupportedLanguageExt::locale(SupportedLanguage::traditionalChinese), Locale(u"zh", {}, u"TW"));
    EXPECT_EQ(SupportedLanguageExt::locale(SupportedLanguage::portuguesePortugal), Locale(u"pt", {}, u"PT"));
    EXPECT_EQ(SupportedLanguageExt::locale(SupportedLanguage::english), Locale(u"en"));
    EXPECT_TRUE(SupportedLanguageExt::locale(SupportedLanguage::english).countryCode().isEmpty());
}

// fromCode compares the whole string, so case, separator and a trailing space all count. "pt"
// fails because only "pt-PT" is listed, and the old code "iw" fails although fromLocale accepts it
// below.
TEST(SupportedLanguageTest, FromCodeIsExact) {
    const std::pair<const char*, std::optional<SupportedLanguage>> cases[] = {
        {"zh-TW", SupportedLanguage::traditionalChinese},
        {"zh-tw", std::nullopt},
        {"zh_TW", std::nullopt},
        {"pt", std::nullopt},
        {"pt-PT", SupportedLanguage::portuguesePortugal},
        {"he", SupportedLanguage::hebrew},
        {"iw", std::nullopt},
        {"EN", std::nullopt},
        {"en ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(fromCode(QString::fromUtf8(code)), expected) << code;
    }
}

// Language plus country is matched before the language alone. zh_TW hits "zh-TW"; zh-HK has no
// code of its own and falls to "zh"; pt_BR finds neither "pt-BR" nor "pt" and gives nothing.
TEST(SupportedLanguageTest, FromLocale) {
    const std::pair<const char*, std::optional<SupportedLanguage>> cases[] = {
        {"zh_TW", SupportedLanguage::traditionalChinese},
        {"zh-TW", SupportedLanguage::traditionalChinese},
        {"zh_CN", SupportedLanguage::chinese},
        {"zh-Hant-TW", SupportedLanguage::chinese},  // script present: matches no code, falls to "zh"
        {"zh-Hans-CN", SupportedLanguage::chinese},
        {"zh-HK", SupportedLanguage::chinese},
        {"en_US", SupportedLanguage::english},
        {"en", SupportedLanguage::english},
        {"pt_PT", SupportedLanguage::portuguesePortugal},
        {"pt-pt", SupportedLanguage::portuguesePortugal},
        {"pt_BR", std::nullopt},
        {"pt", std::nullopt},
        {"iw", SupportedLanguage::hebrew},
        {"iw-IL", SupportedLanguage::hebrew},
        {"in_ID", SupportedLanguage::indonesian},
        {"ms_MY", SupportedLanguage::malay},
        {"fr-CA", SupportedLanguage::french},
        {"de-CH-1996", SupportedLanguage::german},
        {"fa-IR", std::nullopt},
        {"sr-Latn", std::nullopt},
    };
    for (const auto& [tag, expected] : cases) {
        // Old codes succeed here because fromTag has already replaced them: iw-IL arrives as he
        // with country IL and then falls to "he".
        EXPECT_EQ(fromLocale(Locale::fromTag(QString::fromUtf8(tag))), expected) << tag;
    }
}

// Either separator is accepted and case is normalised: language lower, script capitalised, country
// upper. Withdrawn codes are replaced (iw by he, DD by DE, BU by MM), and whatever follows the
// country is dropped, as in en-US-POSIX or de_DE.UTF-8.
TEST(LocaleTest, ParsesAndCanonicalises) {
    struct Case {
        const char* tag;
        const char* language;
        const char* script;
        const char* country;
    };
    const Case cases[] = {
        {"en", "en", "", ""},
        {"zh_hant_tw", "zh", "Hant", "TW"},
        {"ZH-HANS-cn", "zh", "Hans", "CN"},
        {"iw_IL", "he", "", "IL"},
        {"in", "id", "", ""},
        {"mo-MD", "ro", "", "MD"},
        {"de-DD", "de", "", "DE"},
        {"fr-FX", "fr", "", "FR"},
        {"my-BU", "my", "", "MM"},
        {"es-419", "es", "", "419"},
        {"en-US-POSIX", "en", "", "US"},
        {"de_DE.UTF-8", "de", "", "DE"},
        {"ca_ES@valencia", "ca", "", "ES"},
        {"C", "c", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        const Locale locale = Locale::fromTag(QString::fromUtf8(c.tag));
        EXPECT_EQ(str(locale.languageCode()), c.language) << c.tag;
        EXPECT_EQ(str(locale.scriptCode()), c.script) << c.tag;
        EXPECT_EQ(str(locale.countryCode()), c.country) << c.tag;
    }
    // The separator of the input is not remembered: toLanguageTag writes hyphens and toString
    // underscores, whichever one was parsed.
    EXPECT_EQ(Locale::fromTag(u"zh_Hant_TW").toLanguageTag(), "zh-Hant-TW");
    EXPECT_EQ(Locale::fromTag(u"zh-Hant-TW").toString(), "zh_Hant_TW");
    EXPECT_EQ(Locale::fromTag(u"iw"), Locale(u"he"));
    EXPECT_EQ(Locale::fromQLocale(QLocale(QLocale::German, QLocale::Austria)), Locale(u"de", {}, u"AT"));
    EXPECT_EQ(Locale(u"pt", {}, u"PT").toQLocale().language(), QLocale::Portuguese);
}

// Table lookup is more lenient than fromLocale: pt-BR gets the pt table although no
// SupportedLanguage matches it. For Chinese the country decides and not the script, so zh-Hant-TW
// gets zhTw but zh-Hant gets zh.
TEST(AppLocalizationsLookupTest, TableForLocale) {
    const std::pair<const char*, LocalizationTable> cases[] = {
        {"zh_TW", LocalizationTable::zhTw}, {"zh-Hant-TW", LocalizationTable::zhTw}, {"zh-Hant", LocalizationTable::zh},
        {"zh-HK", LocalizationTable::zh},   {"zh", LocalizationTable::zh},           {"iw", LocalizationTable::he},
        {"in-ID", LocalizationTable::id},   {"pt-BR", LocalizationTable::pt},        {"pt-PT", LocalizationTable::pt},
        {"en-GB", LocalizationTable::en},   {"ar-EG", LocalizationTable::ar},
    };
    for (const auto& [tag, expected] : cases) {
        const AppLocalizations table = lookupAppLocalizations(Locale::fromTag(QString::fromUtf8(tag)));
        EXPECT_EQ(table.table(), expected) << tag;
        // isSupported has to agree with the lookup, which throws for a language that has no table.
        EXPECT_TRUE(AppLocalizationsDelegate::isSupported(Locale::fromTag(QString::fromUtf8(tag)))) << tag;
    }
    EXPECT_EQ(lookupAppLocalizations(Locale(u"zh", {}, u"TW")).className(), "AppLocalizationsZhTw");
    EXPECT_EQ(lookupAppLocalizations(Locale(u"en")).className(), "AppLocalizationsEn");
    for (const char* tag : {"fa", "ur-PK", "sr", "fil"}) {
        EXPECT_FALSE(AppLocalizationsDelegate::isSupported(Locale::fromTag(QString::fromUtf8(tag)))) << tag;
    }
    // A try block instead of EXPECT_THROW lets the message be checked too: it must name the locale
    // in its underscore form.
    try {
        lookupAppLocalizations(Locale(u"fa", {}, u"IR"));
        ADD_FAILURE() << "no table for Persian expected";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("fa_IR"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(AppLocalizationsDelegate::shouldReload());
}

// The current language is shared by the whole process. TearDown also runs after a failed
// assertion, so a language set by one test does not reach the next.
class CurrentLanguageFixture : public ::testing::Test {
  protected:
    void SetUp() override { m_saved = CurrentLanguage::value(); }
    void TearDown() override { CurrentLanguage::set(m_saved); }

  private:
    // Optional, so that "no language set" is restored as such and not replaced by some language.
    std::optional<SupportedLanguage> m_saved;
};

using LocaleResolutionTest = CurrentLanguageFixture;

// The language in force outranks the preferred locale as long as its own locale is on offer: with
// Hebrew set, no preference, en and fr_FR all resolve to he.
TEST_F(LocaleResolutionTest, CurrentLanguageDecides) {
    const QList<Locale> supported = LocalizationHelper::supportedLocales();
    // Guards the fixed indexes 1 and 20 below.
    ASSERT_EQ(supported.size(), 24);
    EXPECT_EQ(supported[1], Locale(u"zh", {}, u"TW"));
    EXPECT_EQ(supported[20], Locale(u"pt", {}, u"PT"));

    CurrentLanguage::set(SupportedLanguage::hebrew);
    for (const std::optional<Locale>& preferred : {std::optional<Locale>(), std::optional<Locale>(Locale(u"en")),
                                                   std::optional<Locale>(Locale(u"fr", {}, u"FR"))}) {
        EXPECT_EQ(LocalizationHelper::localeResolutionCallback(preferred, supported), Locale(u"he"));
    }
    CurrentLanguage::set(SupportedLanguage::traditionalChinese);
    EXPECT_EQ(LocalizationHelper::localeResolutionCallback(Locale(u"zh"), supported), Locale(u"zh", {}, u"TW"));
    CurrentLanguage::set(std::nullopt);  // none set: English
    EXPECT_EQ(LocalizationHelper::localeResolutionCallback(Locale(u"de"), supported), Locale(u"en"));
}

// Hebrew is in force but not offered, so the fallbacks apply in order: the exact preferred locale,
// then the first offered one with the same language, then English, even though en is not in this
// list.
TEST_F(LocaleResolutionTest, FallbacksWhenTheCurrentLocaleIsNotOffered) {
    CurrentLanguage::set(SupportedLanguage::hebrew);
    // The order matters: fr_CA stands before fr, so fr_BE resolves to fr_CA, while an exact fr
    // must skip past fr_CA.
    const QList<Locale> supported{Locale(u"de"), Locale(u"fr", {}, u"CA"), Locale(u"fr"), Locale(u"ja")};
    struct Case {
        std::optional<Locale> preferred;
        Locale expected;
    };
    const Case cases[] = {
        {Locale(u"fr"), Locale(u"fr")},                        // supported as it is
        {Locale(u"fr", {}, u"BE"), Locale(u"fr", {}, u"CA")},  // first with the same language
        {std::nullopt, Locale(u"en")},
        {Locale(u"ko"), Locale(u"en")},
        {Locale(u"iw"), Locale(u"en")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LocalizationHelper::localeResolutionCallback(c.preferred, supported), c.expected)
            << (c.preferred ? str(c.preferred->toString()) : "none");
    }
}

// Either condition is enough: a right-to-left direction, or a language written that way. Persian
// and Urdu count although they have no string table.
TEST(IsRTLTest, DirectionAndLanguage) {
    struct Case {
        Qt::LayoutDirection direction;
        std::optional<Locale> locale;
        bool expected;
    };
    const Case cases[] = {
        {Qt::LeftToRight, Locale(u"fa"), true},
        {Qt::LeftToRight, Locale(u"ar", {}, u"SA"), true},
        {Qt::LeftToRight, Locale(u"he"), true},
        {Qt::LeftToRight, Locale(u"iw"), true},
        {Qt::LeftToRight, Locale(u"ur"), true},
        {Qt::LeftToRight, Locale(u"en"), false},
        {Qt::LeftToRight, Locale(u"zh", {}, u"TW"), false},
        {Qt::LeftToRight, std::nullopt, false},
        {Qt::RightToLeft, Locale(u"en"), true},
        {Qt::RightToLeft, std::nullopt, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LocalizationHelper::isRTL(c.direction, c.locale), c.expected)
            << (c.locale ? str(c.locale->toString()) : "none") << " " << c.direction;
    }
}

TEST(IsRTLTest, Widgets) {
    QWidget persian;
    persian.setLocale(QLocale(QLocale::Persian, QLocale::Iran));
    // Set explicitly, so that the result can come only from the Persian locale.
    persian.setLayoutDirection(Qt::LeftToRight);
    EXPECT_TRUE(LocalizationHelper::isRTL(&persian));

    QWidget english;
    english.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    english.setLayoutDirection(Qt::LeftToRight);
    EXPECT_FALSE(LocalizationHelper::isRTL(&english));
    // The child takes both locale and direction from its parent, so after the parent is flipped
    // only the direction can make the result true. Declared after the parent, it is destroyed
    // first, as a child on the stack must be.
    QWidget child(&english);
    english.setLayoutDirection(Qt::RightToLeft);
    EXPECT_TRUE(LocalizationHelper::isRTL(&child));  // inherits the enclosing direction

    QWidget hebrew;
    hebrew.setLocale(QLocale(QLocale::Hebrew));
    hebrew.setLayoutDirection(Qt::LeftToRight);
    EXPECT_TRUE(LocalizationHelper::isRTL(&hebrew));
    // A null widget is allowed and counts as left to right.
    EXPECT_FALSE(LocalizationHelper::isRTL(nullptr));
}

}  // namespace
}  // namespace qp
