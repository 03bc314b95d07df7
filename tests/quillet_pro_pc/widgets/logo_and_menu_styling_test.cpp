// The product logo and copyright caption, and the tool strips' panel and icon entry.
#include <QLabel>

#include "quillet_pro_pc/core/localization/language_builder.h"
#include "quillet_pro_pc/l10n/current_language.h"
#include "quillet_pro_pc/widgets/buttons/p_button.h"
#include "quillet_pro_pc/widgets/context_menu/menu_container.h"
#include "quillet_pro_pc/widgets/logo_widget.h"
#include "widget_test_support.h"

namespace qp::test {
namespace {

// Puts back the language a test switched to live, with all that the switch changed: Qt's own translation
// of its controls (key names such as "Backspace" among them), the default locale and the layout direction.
class LanguageGuard {
  public:
    LanguageGuard() : language_(CurrentLanguage::value()), locale_(QLocale()) {}
    ~LanguageGuard() {
        CurrentLanguage::set(language_);
        LanguageBuilder::applyLanguage(language_.value_or(SupportedLanguage::english));
        QLocale::setDefault(locale_);
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

  private:
    std::optional<SupportedLanguage> language_;
    QLocale locale_;
};

void switchLanguage(SupportedLanguage language) {
    CurrentLanguage::set(language);
    LanguageBuilder::applyLanguage(language);
}

// The width a picture has when fitted to a height, from the asset file itself.
int widthAtHeight(const QString& assetPath, int height) {
    const QImage source(QStringLiteral(":/") + assetPath);
    EXPECT_FALSE(source.isNull()) << assetPath.toStdString();
    return qRound(qreal(source.width()) * height / source.height());
}

TEST(LogoWidgetTest, FittedByHeightAndFollowsTheLanguageLive) {
    LanguageGuard guard;
    switchLanguage(SupportedLanguage::english);
    QWidget host;
    auto* logo = new LogoWidget(&host);
    const QString international = QStringLiteral("assets/common/quillet_logo.png");
    const QString chinese = QStringLiteral("assets/common/quillet_logo_cn.png");
    EXPECT_EQ(logo->assetPath(), international);
    EXPECT_EQ(logo->height(), 40);
    EXPECT_EQ(logo->pixmap().deviceIndependentSize().height(), 40);
    EXPECT_EQ(logo->width(), widthAtHeight(international, 40));
    const QImage before = render(*logo);

    // A language change reaches the logo through its window, without building it again.
    switchLanguage(SupportedLanguage::chinese);
    EXPECT_EQ(logo->assetPath(), chinese);
    EXPECT_EQ(logo->width(), widthAtHeight(chinese, 40));
    EXPECT_EQ(logo->pixmap().deviceIndependentSize().height(), 40);
    EXPECT_NE(render(*logo), before);

    const std::pair<SupportedLanguage, QString> cases[] = {
        {SupportedLanguage::traditionalChinese, international},
        {SupportedLanguage::japanese, international},
        {SupportedLanguage::chinese, chinese},
        {SupportedLanguage::arabic, international},
    };
    for (const auto& [language, path] : cases) {
        switchLanguage(language);
        EXPECT_EQ(logo->assetPath(), path) << SupportedLanguageExt::code(language).toStdString();
    }
    // A logo built while Chinese is in force starts with the Chinese picture.
    switchLanguage(SupportedLanguage::chinese);
    LogoWidget later;
    EXPECT_EQ(later.assetPath(), chinese);
}

TEST(IcpCopyrightWidgetTest, TheYearIsReadFromTheClockWhenBuilt) {
    const auto realClock = IcpCopyrightWidget::clock();
    IcpCopyrightWidget::clock() = [] { return QDate(2031, 12, 31); };
    IcpCopyrightWidget first;
    IcpCopyrightWidget::clock() = [] { return QDate(2032, 1, 1); };
    IcpCopyrightWidget second;
    IcpCopyrightWidget::clock() = realClock;
    IcpCopyrightWidget now;

    EXPECT_TRUE(first.firstLine()->text().contains(QStringLiteral("2031")));
    EXPECT_FALSE(first.firstLine()->text().contains(QStringLiteral("2032")));  // built before the new year
    EXPECT_TRUE(second.firstLine()->text().contains(QStringLiteral("2032")));
    EXPECT_TRUE(now.firstLine()->text().contains(QString::number(QDate::currentDate().year())));
    for (QLabel* line : {first.firstLine(), first.secondLine()}) {
        EXPECT_FALSE(line->text().isEmpty());
        EXPECT_TRUE(line->alignment() & Qt::AlignHCenter);
    }
    // Small grey type: every drawn pixel is a grey, none is black.
    first.resize(first.sizeHint());
    const QImage image = render(first);
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200) {
                ++drawn;
                EXPECT_LE(std::abs(c.red() - c.blue()), 8);
                EXPECT_GE(c.red(), 0x60);
            }
        }
    }
    EXPECT_GT(drawn, 0);
}

TEST(MenuContainerTest, WhitePanelWithInsetsRoundedCornersAndShadow) {
    auto* child = new QWidget;
    child->setFixedSize(100, 30);
    MenuContainer container(child);
    container.adjustSize();
    const int e = MenuContainer::kShadowExtent;
    EXPECT_EQ(container.box().size(), QSize(100 + 18, 30 + 16));
    EXPECT_EQ(container.size(), QSize(100 + 18 + 2 * e, 30 + 16 + 2 * e));
    EXPECT_EQ(child->geometry().topLeft(), container.box().topLeft() + QPoint(9, 8));

    const QImage image = render(container);
    const QRect box = container.box();
    EXPECT_EQ(image.pixelColor(box.topLeft() + QPoint(5, 5)), QColor(Qt::white));
    EXPECT_LT(image.pixelColor(box.topLeft()).alpha(), 128);  // corner cut by the radius
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    // The stronger shadow falls down and to the right.
    const int right = image.pixelColor(box.right() + 6, box.center().y()).alpha();
    const int left = image.pixelColor(box.left() - 6, box.center().y()).alpha();
    EXPECT_GT(right, 0);
    EXPECT_GT(right, left);
}

TEST(MenuItemTest, IconSelectionTintDividerAndTap) {
    int taps = 0;
    MenuItem item({.icon = Assets::radioUnselected(),
                   .selectedIcon = Assets::radioSelected(),
                   .onTap = [&taps] { ++taps; },
                   .showDivider = true});
    item.adjustSize();
    EXPECT_EQ(item.inkWell()->size(), QSize(30, 30));
    ASSERT_NE(item.divider(), nullptr);
    EXPECT_EQ(item.divider()->size(), QSize(20, 1));
    EXPECT_EQ(item.divider()->palette().color(QPalette::Window), QColor::fromRgba(MenuItem::kDividerColor));
    EXPECT_EQ(item.size(), QSize(30, 31));

    auto image = [](const QPixmap& pm) { return pm.toImage().convertToFormat(QImage::Format_ARGB32); };
    EXPECT_EQ(image(item.shownIcon()), image(Assets::radioUnselected().hqImage(16, 16)));
    item.setSelected(true);
    EXPECT_EQ(image(item.shownIcon()), image(Assets::radioSelected().hqImage(16, 16)));
    EXPECT_EQ(item.shownIcon().deviceIndependentSize(), QSizeF(16, 16));

    // Tinted: every visible pixel takes the colour.
    item.setIconColor(QColor::fromRgba(0xFF00CC55));
    const QImage tinted = image(item.shownIcon());
    int visible = 0;
    for (int y = 0; y < tinted.height(); ++y) {
        for (int x = 0; x < tinted.width(); ++x) {
            const QColor c = tinted.pixelColor(x, y);
            if (c.alpha() == 255) {
                ++visible;
                EXPECT_EQ(c.rgb(), QColor::fromRgba(0xFF00CC55).rgb());
            }
        }
    }
    EXPECT_GT(visible, 0);

    // The picture sits 7 in from every side of the tap area.
    const QImage drawn = render(*item.inkWell());
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(drawn.pixelColor(i, 3).alpha(), 0);
        EXPECT_EQ(drawn.pixelColor(3, i).alpha(), 0);
    }
    click(item.inkWell());
    EXPECT_EQ(taps, 1);

    MenuItem plain({.icon = Assets::radioUnselected(), .selectedIcon = Assets::radioSelected()});
    EXPECT_EQ(plain.divider(), nullptr);
    click(plain.inkWell());  // no action: nothing happens
}

}  // namespace
}  // namespace qp::test
