/*
 * Draws a dashed, focusable box that opens a picture picker and hands the result to its owner
 * through callbacks. The widget does not change its own choice: pick() and clear() call onPick and
 * onClear, and the display changes when the owner answers with setConfig(), which runs rebuild().
 * Clicks, activation keys and the accessible press action end in pick(), which awaits the shared
 * picker in a coroutine and drops further requests until it finishes. retext() refits the shown
 * name after a rebuild, a resize or a language change.
 */
#include "quillet_pro_pc/widgets/form/form_file_selector.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "dash_border/dashed_border.h"
#include "fluxon_component/async/container_hook.h"
#include "quillet_pro_pc/gen/assets.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/widgets/form/decimal.h"
#include "quillet_pro_pc/widgets/image_picker/pc_image_picker_util.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/accessibility/keyboard_focus.h"

namespace qp {

namespace {

const QString kClearAction = QStringLiteral("clear");
// Larger files are not read: no picture the application prints comes near this.
constexpr qint64 kMaxPickedBytes = 64 * 1024 * 1024;

QCoro::Task<std::optional<PickedImage>> pickWithFileDialog() {
    const QString path = QFileDialog::getOpenFileName(nullptr, QString(), ImagePickerHandler::startFolder(),
                                                      QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp)"));
    if (path.isEmpty()) {
        co_return std::nullopt;
    }
    QFile file(path);
    // The size is checked before the file is opened, so an oversized file is not loaded; one of
    // exactly 64 MiB still passes. A file that fails to open gives the same empty result as a
    // cancelled dialog.
    if (file.size() > kMaxPickedBytes || !file.open(QIODevice::ReadOnly)) {
        co_return std::nullopt;
    }
    co_return PickedImage{file.readAll(), path};
}

struct FormImagePickerHook : ContainerHook<QCoro::Task<std::optional<PickedImage>>()> {};
ImagePickFunction& pickerCell() { return containerHook<FormImagePickerHook>(); }

// The parameters are taken by value so that they live in the coroutine frame: the picker may be a
// closure whose captures its task still uses, and references could dangle after the first
// suspension.
QCoro::Task<void> runPick(QPointer<FormFileSelector> self, ImagePickFunction picker,
                          std::function<void(std::optional<PickedImage>)> done) {
    std::optional<PickedImage> picked;
    // A picker can throw when it is called or while it is awaited; both become an empty result, so
    // done still runs and picking_ is released.
    try {
        QCoro::Task<std::optional<PickedImage>> task = picker();
        picked = co_await std::move(task);
    } catch (...) {
        picked.reset();
    }
    // The widget may have been deleted while the picker was open, and done uses it without a check
    // of its own.
    if (self) {
        done(std::move(picked));
    }
}

}  // namespace

void FormFileSelector::setImagePicker(ImagePickFunction picker) { pickerCell() = std::move(picker); }

ImagePickFunction FormFileSelector::imagePicker() {
    return pickerCell() ? pickerCell() : ImagePickFunction(&pickWithFileDialog);
}

QString FormFileSelector::sizeText(qint64 bytes) {
    // Appending e-3 divides by 1000 in decimal, without a binary fraction: 512 bytes give 0.512
    // and so 0.51KB, 12345 give 12.345 and so 12KB.
    const Decimal kb = *Decimal::parse(QString::number(bytes) + QStringLiteral("e-3"));
    const int digits = kb >= Decimal::fromInt(1) ? 0 : 2;
    return QStringLiteral(" (") + kb.toFixed(digits) + QStringLiteral("KB)");
}

FormFileSelector::FormFileSelector(FormFileSelectorConfig config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
    setFixedHeight(kHeight);
    // A button that picks; with a choice it also offers to clear it. The row's title names it, and
    // the choice describes it.
    AccessibleDescriptor::of(this)
        .role(QAccessible::Button)
        .name([this] { return accessibleName().isEmpty() ? shownName() : accessibleName(); })
        .description([this] { return shownName(); })
        .action(QAccessibleActionInterface::pressAction(), [this] { pick(); })
        .action(
            kClearAction, [this] { clear(); }, [this] { return hasChoice(); });
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The row must exist before rebuild(), which casts layout() to it.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(0);
    rebuild();
}

void FormFileSelector::setConfig(FormFileSelectorConfig config) {
    QWidget* oldPlaceholder = config_.placeholder;
    config_ = std::move(config);
    // Passing another pointer, or none, deletes the old placeholder, so an owner that wants to
    // keep it has to pass the same one again.
    if (oldPlaceholder && oldPlaceholder != config_.placeholder) {
        oldPlaceholder->hide();
        oldPlaceholder->deleteLater();
    }
    rebuild();
}

QString FormFileSelector::shownName() const {
    // The file wins when both are set: a path ending in /a.png shows a.png, and the bytes are not
    // looked at.
    if (config_.file) {
        return QFileInfo(*config_.file).fileName();
    }
    if (config_.bytes) {
        return translate(QStringLiteral("Picture")) + sizeText(config_.bytes->size());
    }
    return {};
}

void FormFileSelector::rebuild() {
    auto* row = static_cast<QHBoxLayout*>(layout());
    if (content_) {
        row->removeWidget(content_);
        content_->hide();
        // Deletion waits for the event loop because rebuild() can run inside the clear icon's own
        // release event: eventFilter() calls clear(), which calls onClear, and the owner may
        // answer with setConfig() at once.
        content_->deleteLater();
        content_ = nullptr;
        name_ = nullptr;
        clear_ = nullptr;
    }
    // Taken out first in either case, so that repeated rebuilds do not add it to the row twice.
    if (config_.placeholder) {
        row->removeWidget(config_.placeholder);
        config_.placeholder->hide();
    }
    if (!hasChoice()) {
        if (config_.placeholder) {
            config_.placeholder->setParent(this);
            row->addWidget(config_.placeholder, 1);
            config_.placeholder->show();
        }
        return;
    }
    content_ = new QWidget(this);
    auto* line = new QHBoxLayout(content_);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    name_ = new QLabel(content_);
    QFont f = name_->font();
    f.setPixelSize(12);
    name_->setFont(f);
    name_->setMinimumWidth(0);
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(name_, 1);
    auto* clearIcon = new QLabel(content_);
    clearIcon->setPixmap(Assets::clearInput().hqImage(kClearIconSize, kClearIconSize));
    clearIcon->setFixedSize(kClearIconSize, kClearIconSize);
    clearIcon->setCursor(Qt::PointingHandCursor);
    clearIcon->installEventFilter(this);
    clear_ = clearIcon;
    line->addWidget(clearIcon, 0, Qt::AlignVCenter);
    row->addWidget(content_, 1);
    content_->show();
    retext();
}

void FormFileSelector::retext() {
    if (!name_) {
        return;
    }
    const QString name = shownName();
    // The room left of the 6-pixel insets, the clear icon and its gap.
    const int room = std::max(0, width() - 12 - kClearIconSize - 4);
    // A width of 200 leaves 200 - 12 - 14 - 4 = 170 pixels for the text. The label's own width
    // could be stale here, since the layout may not have run since rebuild().
    name_->setText(name_->fontMetrics().elidedText(name, Qt::ElideRight, room));
    name_->setToolTip(name);
}

void FormFileSelector::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retext();
    }
}

void FormFileSelector::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    retext();
}

void FormFileSelector::pick() {
    if (picking_) {
        return;
    }
    picking_ = true;
    QPointer<FormFileSelector> self(this);
    runPick(self, imagePicker(), [self](std::optional<PickedImage> picked) {
        // Released before the callback, so that onPick may open the picker again.
        self->picking_ = false;
        if (picked && self->config_.onPick) {
            // The callback runs from a copy because it may call setConfig(), which replaces
            // config_.onPick while it is still executing.
            auto onPick = self->config_.onPick;
            onPick(picked->bytes, picked->filePath);
        }
    });
}

void FormFileSelector::clear() {
    if (hasChoice() && config_.onClear) {
        auto onClear = config_.onClear;
        onClear();
    }
}

void FormFileSelector::setFormLabel(const QString& label) { setAccessibleName(label); }

bool FormFileSelector::eventFilter(QObject* watched, QEvent* event) {
    // Both press and release on the icon are consumed; passed on, they would reach the box and
    // open the picker. Qt sends the release to the widget that was pressed, so a pointer dragged
    // off the icon before release clears nothing.
    if (watched == clear_ && isEnabled()) {
        if (event->type() == QEvent::MouseButtonPress) {
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && clear_->rect().contains(mouse->position().toPoint())) {
                clear();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FormFileSelector::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void FormFileSelector::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go outside the box cancels the pick.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        pick();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void FormFileSelector::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(event)) {
        event->accept();
        pick();
        return;
    }
    switch (event->key()) {
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            event->accept();
            clear();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void FormFileSelector::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Dashes 4 long with equal gaps and square ends, around the rounded box.
    BorderSide side;
    side.color = QColor::fromRgba(kDashColor);
    side.width = 1;
    DashedBorder::all(side, 4).paint(p, QRectF(rect()), BoxShape::rectangle, BorderRadius::circular(4));
    if (showsFocusRing(this)) {
        paintFocusRing(p, QRectF(rect()), 4);
    }
}

}  // namespace qp
