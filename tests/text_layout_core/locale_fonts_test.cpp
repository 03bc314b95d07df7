// Text with a locale is drawn in the face the system's font configuration picks for that language:
// the family is checked against fc-match, and a Han character shared by Japanese and Chinese is drawn
// differently under each (the JP and SC faces of the Noto CJK collection).
#include <gtest/gtest.h>

#include <QProcess>
#include <QTextLayout>

#include "support/qstring_print.h"
#include "text_layout_core/text_fonts.h"
#include "text_test_support.h"

namespace qp {
namespace {

QString fcMatchFamily(const QString& language) {
    QProcess process;
    process.start(QStringLiteral("fc-match"),
                  {QStringLiteral("-f"), QStringLiteral("%{family[0]}"), QStringLiteral(":lang=") + language});
    if (!process.waitForFinished(30000)) {
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QImage drawn(const TextStyle& style, const QString& text) {
    QImage image = test::transparentImage(120, 120);
    QPainter painter(&image);
    painter.setFont(TextStyleFont::toQFont(style, 80));
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, 120, 120), Qt::AlignCenter, text);
    return image;
}

TEST(LocaleFontFamily, MatchesTheFontConfigurationPerLanguage) {
    const QList<std::pair<QLocale, QString>> cases{
        {QLocale(QStringLiteral("ja_JP")), QStringLiteral("ja")},
        {QLocale(QStringLiteral("zh_Hans_CN")), QStringLiteral("zh-cn")},
        {QLocale(QStringLiteral("zh_TW")), QStringLiteral("zh-tw")},
        {QLocale(QStringLiteral("zh_Hant_HK")), QStringLiteral("zh-hk")},
        {QLocale(QStringLiteral("de_DE")), QStringLiteral("de")},
    };
    for (const auto& [locale, language] : cases) {
        EXPECT_EQ(LocaleFontFamily::forLocale(locale), fcMatchFamily(language)) << language.toStdString();
    }
    EXPECT_EQ(LocaleFontFamily::forLocale(QLocale::c()), QString());
}

TEST(LocaleFontFamily, HanCharacterDrawsInTheLanguagesFace) {
    const QString han = QStringLiteral("直");
    TextStyle japanese = test::dejaVu(80);
    japanese.locale = QLocale(QStringLiteral("ja_JP"));
    TextStyle chinese = test::dejaVu(80);
    chinese.locale = QLocale(QStringLiteral("zh_Hans_CN"));
    // The style's own family stays first; the language's face comes before the other fallbacks.
    chinese.fontFamilyFallback = {QStringLiteral("Noto Sans CJK JP")};
    EXPECT_EQ(TextStyleFont::toQFont(chinese, 10).families(),
              (QStringList{QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC"),
                           QStringLiteral("Noto Sans CJK JP")}));
    TextStyle noFamily;
    noFamily.locale = QLocale(QStringLiteral("ja_JP"));
    EXPECT_EQ(TextStyleFont::toQFont(noFamily, 10).families().value(1), QStringLiteral("Noto Sans CJK JP"));

    const QImage ja = drawn(japanese, han);
    const QImage zh = drawn(chinese, han);
    EXPECT_FALSE(test::pixelBounds(ja, [](QRgb p) { return qAlpha(p) > 128; }).isNull());
    EXPECT_NE(ja, zh);
    // Latin text keeps the style's own face whatever the locale.
    EXPECT_EQ(drawn(japanese, QStringLiteral("A")), drawn(chinese, QStringLiteral("A")));
}

}  // namespace
}  // namespace qp
