#include "quillet_pro_pc/widgets/logo_widget.h"

#include <QEvent>
#include <QVBoxLayout>

#include "fluxon_component/async/container_hook.h"
#include "quillet_pro_pc/config/app_config.h"
#include "quillet_pro_pc/gen/assets.h"
#include "quillet_pro_pc/l10n/current_language.h"

namespace qp {

LogoWidget::LogoWidget(QWidget* parent) : QLabel(parent) {
    setFixedHeight(kHeight);
    setAlignment(Qt::AlignCenter);
    refresh();
}

QString LogoWidget::assetPathFor(SupportedLanguage language) {
    return language == SupportedLanguage::chinese ? Assets::quilletLogoCn().path() : Assets::quilletLogo().path();
}

void LogoWidget::refresh() {
    const QString path = assetPathFor(CurrentLanguage::valueOrDefault());
    // All languages but Chinese share one asset, so switching between two of them stops here
    // without loading or resizing.
    if (path == assetPath_) {
        return;
    }
    assetPath_ = path;
    const QPixmap logo = AssetGenImage(path).hqImage(std::nullopt, kHeight);
    setPixmap(logo);
    // The width is taken in logical pixels: a pixmap 200 pixels wide at ratio 2 takes up 100.
    setFixedWidth(qRound(logo.deviceIndependentSize().width()));
}

void LogoWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        refresh();
    }
    // The base class gets the event in either case, since QLabel does its own handling of changes.
    QLabel::changeEvent(event);
}

namespace {
struct IcpCopyrightWidgetClockHook : ContainerHook<QDate()> {
    static Function makeDefault() {
        return [] { return QDate::currentDate(); };
    }
};
}  // namespace

std::function<QDate()>& IcpCopyrightWidget::clock() { return containerHook<IcpCopyrightWidgetClockHook>(); }

IcpCopyrightWidget::IcpCopyrightWidget(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    const QString style =
        QStringLiteral("color: %1; font-size: 12px;").arg(QColor::fromRgba(AppTheme::kTextGrey).name());
    const auto& now = clock();
    // An empty clock function falls back to the system date. The year is read only here, so a
    // clock has to be set before the widget is constructed.
    const int year = (now ? now() : QDate::currentDate()).year();
    first_ = new QLabel(QStringLiteral("Copyright © %1 Quillet Pro").arg(year), this);
    second_ = new QLabel(QStringLiteral("All Rights Reserved."), this);
    for (QLabel* line : {first_, second_}) {
        line->setAlignment(Qt::AlignHCenter);
        line->setStyleSheet(style);
        column->addWidget(line);
    }
}

}  // namespace qp
