/*
 * Provides the two upper parts of the PDF start view. The banner takes its visibility from a
 * stored setting: closing it only writes that setting, and a listener on the setting's notifier
 * shows or hides the widget. The drop zone section is only a frame that gives the zone its height
 * and margins.
 */
#include "quillet_pro_pc/pages/image/pdf_start_sections.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/core/storage/app_setting_storage_service.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/image/image_workspace.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {
constexpr QRgb kBannerOrange = Palette::kNotice;
constexpr QRgb kBannerLightOrange = Palette::kNoticeGround;
}  // namespace

// ---------------------------------------------------------------- tutorial banner

TutorialSectionWidget::TutorialSectionWidget(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    // No bottom margin: the 20 pixels below the banner are the top margin of the drop zone
    // section, which also keeps its distance when the banner is hidden.
    outer->setContentsMargins(20, 20, 20, 0);
    banner_ = new QWidget(this);
    auto* row = new QHBoxLayout(banner_);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(16);
    auto* text =
        new QLabel(translate(QStringLiteral("如何打印UPS、联邦快递、美国邮政服务、亚马逊等的货运标签?")), banner_);
    text->setWordWrap(true);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(kBannerOrange));
    text->setPalette(palette);
    row->addWidget(text, 1);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    close_ = AppButton::grey(
        [] {
            // Nothing is hidden here; that is left to the listener below. The application is the
            // context, so the write is not tied to the banner's life.
            QCoro::connect(AppSettingStorageService::setPdfTutorialEnabledSetting(false), QCoreApplication::instance(),
                           [](bool) {});
        },
        translate(QStringLiteral("Close")), {}, banner_);
    view_ = AppButton::primary([this] { QCoro::connect(AppNavigator::pdfTutorialDialog(this), this, [] {}); },
                               translate(QStringLiteral("查看教程")), {}, banner_);
    buttons->addWidget(close_);
    buttons->addWidget(view_);
    row->addLayout(buttons);
    outer->addWidget(banner_);

    auto& notifier = AppSettingStorageService::pdfTutorialEnabledNotifier();
    setVisible(notifier.value());
    QPointer<TutorialSectionWidget> self(this);
    // The value is read once above for the first display, and the listener follows it from then
    // on.
    listener_ = notifier.addListener([self](const bool& enabled) {
        if (self) {
            self->setVisible(enabled);
        }
    });
}

TutorialSectionWidget::~TutorialSectionWidget() {
    // The notifier is not owned by the banner and can outlive it, so the registration has to be
    // taken back.
    AppSettingStorageService::pdfTutorialEnabledNotifier().removeListener(listener_);
}

void TutorialSectionWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(kBannerOrange), 1));
    p.setBrush(QColor::fromRgba(kBannerLightOrange));
    // Painted on the parent, behind the transparent banner_. The half pixel inset puts the 1 pixel
    // pen on whole pixels: with the banner at x = 20 the left edge runs at 20.5 and covers 20 to
    // 21.
    p.drawRoundedRect(QRectF(banner_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

// ---------------------------------------------------------------- drop zone

PdfAddSectionWidget::PdfAddSectionWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PdfAddSectionWidget"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    zone_ = new FileDropZone(this);
    // With the margins above, the section is 20 + 120 + 20 = 160 pixels high.
    zone_->setFixedHeight(120);
    layout->addWidget(zone_);
}

}  // namespace qp
