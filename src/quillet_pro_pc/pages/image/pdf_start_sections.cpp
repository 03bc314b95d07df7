#include "quillet_pro_pc/pages/image/pdf_start_sections.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>

#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/core/storage/app_setting_storage_service.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/image/pdf_state_dy.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "ui_kit/accessibility/accessible_descriptor.h"

namespace qp {

namespace {
constexpr QRgb kBannerOrange = 0xFFFF8A00;
constexpr QRgb kBannerLightOrange = 0xFFFFF7EB;
constexpr QRgb kDropAccent = 0xFF00CC55;
}  // namespace

// ---------------------------------------------------------------- tutorial banner

TutorialSectionWidget::TutorialSectionWidget(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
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
    listener_ = notifier.addListener([self](const bool& enabled) {
        if (self) {
            self->setVisible(enabled);
        }
    });
}

TutorialSectionWidget::~TutorialSectionWidget() {
    AppSettingStorageService::pdfTutorialEnabledNotifier().removeListener(listener_);
}

void TutorialSectionWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(kBannerOrange), 1));
    p.setBrush(QColor::fromRgba(kBannerLightOrange));
    p.drawRoundedRect(QRectF(banner_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

// ---------------------------------------------------------------- drop zone

PdfAddSectionWidget::PdfAddSectionWidget(QPointer<PdfState> state, QWidget* parent)
    : QAbstractButton(parent), state_(std::move(state)) {
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(140);
    setText(translate(QStringLiteral("点击或拖拽PDF文件到此处")));
    AccessibleDescriptor::of(this).role(QAccessible::Button).name([this] { return text(); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (state_) {
            QCoro::connect(PdfStateDy::pickPdfFileSafe(state_, this), this, [] {});
        }
    });
}

void PdfAddSectionWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(20.5, 20.5, -20.5, -20.5);
    const bool active = dragOver_ || hasFocus() || underMouse();
    p.setPen(QPen(active ? QColor::fromRgba(kDropAccent) : QColor(0xBF, 0xBF, 0xBF), 1, Qt::DashLine));
    p.setBrush(dragOver_ ? QColor(0xE6, 0xFA, 0xEE) : QColor(0xFA, 0xFA, 0xFA));
    p.drawRoundedRect(box, 8, 8);
    const QPixmap icon = MaterialIcon::pixmap(QStringLiteral("upload_file"), 36, QColor::fromRgba(kDropAccent));
    const QPointF iconAt(box.center().x() - 18, box.center().y() - 36);
    p.drawPixmap(iconAt, icon);
    p.setPen(QColor(0x59, 0x59, 0x59));
    p.drawText(box.adjusted(8, 40, -8, 0), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, text());
}

void PdfAddSectionWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        dragOver_ = true;
        update();
        event->acceptProposedAction();
    }
}

void PdfAddSectionWidget::dragLeaveEvent(QDragLeaveEvent*) {
    dragOver_ = false;
    update();
}

void PdfAddSectionWidget::dropEvent(QDropEvent* event) {
    dragOver_ = false;
    update();
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    event->acceptProposedAction();
    if (state_ && !paths.isEmpty()) {
        QCoro::connect(PdfStateDy::addPdfFilesByPathsSafe(state_, this, paths), this, [] {});
    }
}

void PdfAddSectionWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

}  // namespace qp
