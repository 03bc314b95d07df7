/*
 * Builds the working area of the image page: a drop zone while there is nothing to show, and a
 * preview above a thumbnail grid once there are items. The main views keep no document data of
 * their own; they reach a shared ImageState through ImageScope, call it on user input and redraw
 * when the values they listen to change. A click on a thumbnail therefore reaches the preview
 * through the state, not through a direct call. The preview and the thumbnails call ImageScope::of
 * in their constructors, so a scope must already be reachable from the parent they are given.
 * Crop, close and delete run as coroutines that wait for a dialog, and those that touch their
 * widget afterwards check first that it still exists.
 */
#include "quillet_pro_pc/pages/image/image_workspace.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <cmath>

#include "fluxon_component/extensions/kw_geometry.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/core/square_loading_widget.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/image/image_scope.h"
#include "quillet_pro_pc/pages/image/pdf_state_dy.h"
#include "quillet_pro_pc/utils/drop_target_guard.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/canvas_scale_widget.h"
#include "quillet_pro_pc/widgets/context_menu/menu_container.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {
constexpr QRgb kLightGrey = Palette::kTileGround;
constexpr QRgb kBorderGrey = Palette::kBorderStrong;
constexpr QRgb kTextGrey = Palette::kTextGrey;

// Returns the round mark shared by the thumbnails and the "select all" button, so both show the
// same two states: accent when selected, grey when not.
QPixmap checkIcon(bool selected) {
    return MaterialIcon::pixmap(selected ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"),
                                18, QColor::fromRgba(selected ? ImagePageViews::kAccent : kTextGrey));
}
}  // namespace

// ---------------------------------------------------------------- label drawing

CanvasImageView::CanvasImageView(QSize size, CanvasShape shape, ImageBoxFit boxFit, QByteArray image, QWidget* parent)
    : QWidget(parent), shape_(shape), boxFit_(boxFit) {
    // The view lies on top of a thumbnail cell, so it must let the mouse through or the cell would
    // never see clicks on its picture.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setLook(size, shape, boxFit, std::move(image));
}

void CanvasImageView::setLook(QSize size, CanvasShape shape, ImageBoxFit boxFit, QByteArray image) {
    // Decoding is the costly step, so it runs only when the bytes change. Resizes and shape
    // changes reuse decoded_. Empty or undecodable bytes leave decoded_ null, and the next call
    // then tries them again.
    if (image != bytes_ || decoded_.isNull()) {
        bytes_ = std::move(image);
        decoded_ = QImage::fromData(bytes_);
    }
    size_ = size;
    shape_ = shape;
    boxFit_ = boxFit;
    // The widget is exactly as large as the label, which lets callers centre it by its own width
    // and height.
    setFixedSize(size_);
    update();
}

// Gives the whole-pixel size of a label fitted into a box. An empty label or box yields an invalid
// QSize, so callers must replace it with at least 1x1 before they use it as a widget size.
QSize CanvasImageView::fitLabel(QSizeF label, QSizeF box) {
    if (label.isEmpty() || box.isEmpty()) {
        return QSize();
    }
    const QSizeF fitted = KWSize::kwContainIn(label, box);
    // The small addition absorbs floating-point error before rounding down: 299.9999999 becomes
    // 300, while a real fraction such as 299.7 still becomes 299 and stays inside the box.
    return QSize(int(std::floor(fitted.width() + 1e-6)), int(std::floor(fitted.height() + 1e-6)));
}

// Says where the picture lies on the label. Only fill, or a missing picture, takes the whole box;
// the other modes use the fitted size and differ in where they anchor it.
QRectF CanvasImageView::imageRect() const {
    const QRectF box(QPointF(0, 0), QSizeF(size_));
    if (decoded_.isNull() || boxFit_ == ImageBoxFit::fill) {
        return box;
    }
    const QSizeF fitted = KWSize::kwContainIn(QSizeF(decoded_.size()), box.size());
    if (boxFit_ == ImageBoxFit::containTopLeft) {
        return QRectF(box.topLeft(), fitted);
    }
    // Centres the fitted picture: in a 200x100 box a 100x100 picture starts at (100 - 50, 50 - 50)
    // = (50, 0), with 50 pixels free on each side.
    return QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

// Draws the label for both the screen and render(), so the two cannot drift apart. It paints from
// (0, 0) in the size_ coordinate space, whatever device the painter is on.
void CanvasImageView::paintLabel(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath outline;
    const QRectF box(QPointF(0, 0), QSizeF(size_));
    if (shape_ == CanvasShape::circle) {
        outline.addEllipse(box);
    } else {
        outline.addRect(box);
    }
    // White goes down first, so transparent parts of a picture and the space around a fitted one
    // look like paper.
    painter.fillPath(outline, Qt::white);
    // Without the clip the corners of a picture would stick out of a circular label.
    painter.setClipPath(outline);
    if (!decoded_.isNull()) {
        painter.drawImage(imageRect(), decoded_);
    }
}

QImage CanvasImageView::render() const {
    QImage image(size_, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. Clearing it also keeps the corners outside a circular
    // label transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintLabel(painter);
    return image;
}

void CanvasImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintLabel(painter);
}

// ---------------------------------------------------------------- drop zone

FileDropZone::FileDropZone(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FileDropZone"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(120);
    new FileDropArea(this, QString::fromLatin1(kOwnerId), [this](const QList<DropItem>& files) {
        // The highlight is cleared before the files are taken on, so it does not stay lit while
        // they are processed.
        setDraggingOver(false);
        ImagePageViews::startQuietly(ImageStateManager::dragSource(ImageScope::maybeOf(this), this, files), this);
    });
    // Installed after the drop area, so it sees the drag first.
    installEventFilter(this);
    // Another owner can become active in the middle of a drag. The zone then gives up its
    // highlight at once instead of waiting for a leave event.
    DropTargetGuard::activeOwner().listen(this, [this](const auto&) {
        if (!acceptsDrops()) {
            setDraggingOver(false);
        }
        update();
    });
    // Name and description are callbacks, so a screen reader gets the current wording for image or
    // PDF, for a running drag and for the current language.
    AccessibleDescriptor::of(this)
        .role(QAccessible::Button)
        .name([this] { return firstLine(); })
        .description([this] { return secondLine(); })
        .action(QAccessibleActionInterface::pressAction(), [this] { pick(); });
}

bool FileDropZone::acceptsDrops() const {
    // The home screen shows only the page of its selected entry: a zone on another entry's page (or
    // behind a label tab) is hidden.
    return isVisible() && DropTargetGuard::canAccept(QString::fromLatin1(kOwnerId));
}

// Supplies both the painted title and the accessible name. Without a state the wording for images
// is used.
QString FileDropZone::firstLine() const {
    if (draggingOver_) {
        return translate(QStringLiteral("释放文件进行上传"));
    }
    const std::shared_ptr<ImageState> state = ImageScope::maybeOf(this);
    return translate(state && state->isPdf() ? QStringLiteral("点击或拖拽PDF文件到此处")
                                             : QStringLiteral("点击或拖拽图片到此处"));
}

QString FileDropZone::secondLine() const { return translate(QStringLiteral("支持从资源管理器直接拖拽文件到此处")); }

// Screens drag events before the drop area handles them. Returning true with the event ignored
// refuses the drag and ends its handling here; the other paths fall through to the base class and
// let it continue.
bool FileDropZone::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this) {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove:
                if (!acceptsDrops()) {
                    event->ignore();
                    return true;
                }
                // Only a drag that carries local files lights the zone, so dragged text or a link
                // leaves it unchanged. The cast is valid because QDragEnterEvent derives from
                // QDropEvent.
                if (event->type() == QEvent::DragEnter &&
                    !DropTargetGuard::localFiles(static_cast<QDropEvent*>(event)->mimeData()).isEmpty()) {
                    setDraggingOver(true);
                }
                break;
            case QEvent::DragLeave:
                setDraggingOver(false);
                break;
            case QEvent::Drop:
                // This comes before the check so that a refused drop also removes the highlight.
                // Acceptance is tested again because it may have changed since the drag entered.
                setDraggingOver(false);
                if (!acceptsDrops()) {
                    event->ignore();
                    return true;
                }
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Repaints only on a real change, so callers may clear the flag as often as they like.
void FileDropZone::setDraggingOver(bool value) {
    if (draggingOver_ != value) {
        draggingOver_ = value;
        update();
    }
}

// The single route to the file picker for mouse, keyboard and screen reader.
void FileDropZone::pick() {
    ImagePageViews::startQuietly(ImageStateManager::pickSource(ImageScope::maybeOf(this), this), this);
}

void FileDropZone::mouseReleaseEvent(QMouseEvent* event) {
    // The release must fall inside the zone, so a user can press, move away and let go to cancel.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        pick();
    }
}

void FileDropZone::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        pick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FileDropZone::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // The texts are translated while painting, so a repaint is enough to change the language.
        update();
    }
    QWidget::changeEvent(event);
}

void FileDropZone::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = QColor::fromRgba(ImagePageViews::kAccent);
    // ground is a colour of its own: lowering its alpha during a drag tints only the fill, while
    // border and text keep the full accent.
    QColor ground = draggingOver_ ? accent : QColor::fromRgba(kLightGrey);
    if (draggingOver_) {
        ground.setAlphaF(0.1);
    }
    QPen border(draggingOver_ ? accent : QColor::fromRgba(kBorderGrey), hasFocus() ? 2 : 1, Qt::DashLine);
    painter.setPen(border);
    painter.setBrush(ground);
    // The inset of one pixel keeps the 2 pixel focus border within the widget, since a pen is
    // centred on its outline and would otherwise lose its outer half.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    // The text block is 120 pixels high, like the minimum height of the zone, and is centred
    // vertically. In a zone 200 pixels high it starts at 40, which puts the first line at 70 to 98
    // and the second at 102 to 126.
    const QRectF block(0, (height() - 120) / 2.0, width(), 120);
    QFont first = font();
    first.setPixelSize(14);
    painter.setFont(first);
    painter.setPen(draggingOver_ ? accent : QColor::fromRgba(kTextGrey));
    painter.drawText(QRectF(block.left(), block.top() + 30, block.width(), 28), Qt::AlignCenter, firstLine());
    QFont second = font();
    second.setPixelSize(12);
    painter.setFont(second);
    painter.setPen(QColor::fromRgba(Palette::kTextFaint));
    painter.drawText(QRectF(block.left(), block.top() + 62, block.width(), 24), Qt::AlignCenter, secondLine());
}

// ---------------------------------------------------------------- menus

namespace {
constexpr QRgb kToolDark = Palette::kToolIcon;

AppButton* toolEntry(const QString& icon, std::function<void()> onTap, const QString& objectName) {
    AppButton* entry =
        AppButton::lightIconButton(MaterialIcon::pixmap(icon, 16, QColor::fromRgba(kToolDark)), std::move(onTap));
    entry->setObjectName(objectName);
    return entry;
}

// Changes only the icon: the current configuration is copied, given the recoloured pixmap and set
// again, so the other settings of the entry carry over.
void tintEntry(AppButton* entry, const QString& icon, bool selected) {
    AppButton::Config config = entry->config();
    config.icon = MaterialIcon::pixmap(icon, 16, QColor::fromRgba(selected ? ImagePageViews::kAccent : kToolDark));
    entry->setConfig(config);
}

// The line has no parent yet. The layout it is added to gives it one, and with it an owner.
QWidget* entryDivider() {
    auto* line = new QWidget();
    line->setFixedSize(20, 1);
    line->setStyleSheet(QStringLiteral("background: #E6E6E6;"));
    return line;
}

// The small "AI" mark over the top right corner of the white-border panel, sticking out of it.
class AiBadge : public QWidget {
  public:
    explicit AiBadge(MenuContainer* panel) : QWidget(panel), panel_(panel) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(18, 12);
        // The badge follows its panel through an event filter because no layout manages it.
        panel->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == panel_ && event->type() == QEvent::Resize) {
            const QRect box = panel_->box();
            // right() is the last pixel inside the box. With right() at 40 and top() at 10 the
            // badge goes to (29, 5) and covers x 29 to 46, so it sticks out by 6 pixels. Qt clips
            // children to their parent, so this shows only as far as the panel extends beyond its
            // box.
            move(box.right() + 7 - width(), box.top() - 5);
            raise();
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(ImagePageViews::kAccent));
        p.drawRoundedRect(QRectF(rect()), 4, 4);
        QFont f = font();
        f.setPixelSize(8);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("AI"));
    }

  private:
    MenuContainer* panel_;
};
}  // namespace

ToolMenu::ToolMenu(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ToolMenu"));
    // The crop entry is created before the branch below because both forms of the menu use it,
    // either alone in a panel or in a column with the turns.
    crop_ = toolEntry(
        QStringLiteral("crop"), [this] { openCropTool(); }, QStringLiteral("ImageCropEntry"));
    AccessibleDescriptor::of(crop_).name([this] {
        const std::shared_ptr<ImageState> state = ImageScope::maybeOf(this);
        return translate(state && state->isPdf() ? QStringLiteral("PDF Editing") : QStringLiteral("Image Editor"));
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const std::shared_ptr<ImageState> state = ImageScope::maybeOf(this);
    // The type of the state selects the form of the menu, once, at construction. A state that is
    // not a PdfState gets the crop entry alone, and the PDF members stay unused.
    auto* pdf = qobject_cast<PdfState*>(state.get());
    if (!pdf) {
        layout->addWidget(new MenuContainer(crop_));
        return;
    }
    // The PDF workspace: the trim alone, then the crop and the two turns.
    QPointer<PdfState> pages(pdf);
    whiteBorder_ = toolEntry(
        QStringLiteral("crop_free"),
        [pages] { ImagePageViews::startQuietly(PdfStateDy::toggleAiCropSafe(pages), pages.data()); },
        QStringLiteral("PdfWhiteBorderEntry"));
    AccessibleDescriptor::of(whiteBorder_)
        .name([] { return translate(QStringLiteral("Ai去白边")); })
        .state([pages](QAccessible::State& s) {
            s.checkable = true;
            s.checked = pages && pages->isAiCropValue();
        });
    auto* trimPanel = new MenuContainer(whiteBorder_);
    new AiBadge(trimPanel);
    layout->addWidget(trimPanel);

    auto* column = new QWidget();
    auto* entries = new QVBoxLayout(column);
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setSpacing(4);
    entries->addWidget(crop_);
    cropDivider_ = entryDivider();
    entries->addWidget(cropDivider_, 0, Qt::AlignHCenter);
    // A PdfState can report that it holds no PDF. The turn entries are then not created, and
    // rotateLeft_ later serves as the test for whether both of them exist.
    if (pdf->isPdf()) {
        rotateLeft_ = toolEntry(
            QStringLiteral("rotate_left"),
            [pages] {
                if (pages) {
                    PdfStateDy::toggleAiRotateLeftSafe(*pages);
                }
            },
            QStringLiteral("PdfRotateLeftEntry"));
        rotateRight_ = toolEntry(
            QStringLiteral("rotate_right"),
            [pages] {
                if (pages) {
                    PdfStateDy::toggleAiRotateRightSafe(*pages);
                }
            },
            QStringLiteral("PdfRotateRightEntry"));
        // Builds the accessible state for one direction. Both entries compare against the same
        // value, so at most one of them can read as checked.
        const auto turnState = [pages](RotateOptions option) {
            return [pages, option](QAccessible::State& s) {
                s.checkable = true;
                s.checked = pages && pages->rotateOptionsValue() == option;
            };
        };
        AccessibleDescriptor::of(rotateLeft_)
            .name([] { return translate(QStringLiteral("Rotate left")); })
            .state(turnState(RotateOptions::counterClockwise90));
        AccessibleDescriptor::of(rotateRight_)
            .name([] { return translate(QStringLiteral("Rotate right")); })
            .state(turnState(RotateOptions::clockwise90));
        entries->addWidget(rotateLeft_);
        entries->addWidget(entryDivider(), 0, Qt::AlignHCenter);
        entries->addWidget(rotateRight_);
    }
    layout->addWidget(new MenuContainer(column));

    // The state may change from elsewhere too, so the entries are recoloured from its values and
    // not in the tap handlers.
    pdf->isAiCrop().listen(this, [this](const bool&) { refreshPdfEntries(); });
    pdf->rotateOptions().listen(this, [this](const auto&) { refreshPdfEntries(); });
    pdf->fnskuTypeObservable().listen(this, [this](const auto&) { refreshPdfEntries(); });
    refreshPdfEntries();
}

// Brings icon colours and the crop entry in line with the state. It may run at any time after the
// constructor has built the PDF form, and does nothing without a PdfState.
void ToolMenu::refreshPdfEntries() {
    auto* pdf = qobject_cast<PdfState*>(ImageScope::maybeOf(this).get());
    if (!pdf) {
        return;
    }
    tintEntry(whiteBorder_, QStringLiteral("crop_free"), pdf->isAiCropValue());
    if (rotateLeft_) {
        tintEntry(rotateLeft_, QStringLiteral("rotate_left"), pdf->isRotateLeft());
        tintEntry(rotateRight_, QStringLiteral("rotate_right"), pdf->isRotateRight());
    }
    // The crop would be lost when the pages are cut by a layout: it is offered only without one.
    const bool cropShown = !pdf->hasFnskuType();
    // Focus has to be read before hiding, because Qt takes it away from a widget that gets hidden.
    const bool hadFocus = crop_->hasFocus();
    crop_->setVisible(cropShown);
    // The divider separates the crop from the turns, so it needs both neighbours: it goes when the
    // crop is hidden or when there are no turn entries.
    cropDivider_->setVisible(cropShown && rotateLeft_);
    if (hadFocus && !cropShown) {
        (rotateLeft_ ? rotateLeft_ : whiteBorder_)->setFocus();
    }
}

// Opens the crop dialog on the original image and hands the answer to the state. Nothing happens
// without a state or with an empty one.
void ToolMenu::openCropTool() {
    std::shared_ptr<ImageState> state = ImageScope::maybeOf(this);
    if (!state || state->isEmpty()) {
        return;
    }
    // Image and kind are copied before the dialog opens, so the answer is applied to the picture
    // the user was shown even if the current item changes meanwhile.
    const NpFileImage original = state->originalImage();
    const bool pdf = state->isPdf();
    QPointer<ToolMenu> self(this);
    // The lambda captures nothing and takes everything as parameters. Parameters are copied into
    // the coroutine frame, while captures would live in run, which is gone once this function
    // returns with the dialog still open. The shared_ptr parameter also keeps the state alive
    // until the crop has finished.
    auto run = [](QPointer<ToolMenu> self, std::shared_ptr<ImageState> state, NpFileImage original,
                  bool pdf) -> QCoro::Task<void> {
        auto editing = AppNavigator::showImageEditorDialogToResult(
            self, original.fileBytes, false, std::nullopt, pdf,
            pdf ? QStringLiteral("PDF Editing") : QStringLiteral("Image Editor"));
        const std::optional<CropImageResult> result = co_await std::move(editing);
        // No result means there is nothing to apply, and the image stays as it was.
        if (!result) {
            co_return;
        }
        CropResult crop;
        try {
            // Turning the answer into a crop may throw. The error is logged and the crop dropped
            // before cropImage is reached, so the state is untouched.
            crop = result->cropResult(original);
        } catch (const std::exception& error) {
            AppLogger::error(QStringLiteral("The crop dialog's answer could not be applied"), &error);
            co_return;
        }
        auto cropping = state->cropImage(std::move(crop));
        co_await std::move(cropping);
    };
    ImagePageViews::startQuietly(run(self, std::move(state), original, pdf), this);
}

CloseMenu::CloseMenu(std::function<void()> afterClose, QWidget* parent)
    : QWidget(parent), afterClose_(std::move(afterClose)) {
    setObjectName(QStringLiteral("CloseMenu"));
    close_ = AppButton::lightIconButton(
        MaterialIcon::pixmap(QStringLiteral("close"), 16, QColor::fromRgba(Palette::kCloseIcon)), [this] {
            // As in the crop tool, the widget is passed as a guarded parameter, because the
            // coroutine outlives the lambda that starts it.
            auto ask = [](QPointer<CloseMenu> self) -> QCoro::Task<void> {
                YesNoOptions options;
                options.barrierDismissible = false;
                auto asking = PDialog::showCancelConfirmDialog(
                    self, translate(QStringLiteral("确定要关闭当前页面吗？")), options);
                const bool confirmed = co_await std::move(asking);
                // The menu may have been destroyed while the question was open, so it is tested
                // before its scope is looked up.
                if (!confirmed || !self) {
                    co_return;
                }
                if (std::shared_ptr<ImageState> state = ImageScope::maybeOf(self)) {
                    state->close();
                }
                // Closing the state can tear down the page this menu belongs to, so the pointer is
                // tested a second time before afterClose_ is read from it.
                if (self && self->afterClose_) {
                    self->afterClose_();
                }
            };
            ImagePageViews::startQuietly(ask(this), this);
        });
    close_->setObjectName(QStringLiteral("ImageCloseEntry"));
    AccessibleDescriptor::of(close_).name([] { return translate(QStringLiteral("Close")); });
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QWidget();
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(8);
    rowLayout->addWidget(close_);
    text_ = new QLabel(translate(QStringLiteral("Close")));
    text_->setObjectName(QStringLiteral("ImageCloseText"));
    rowLayout->addWidget(text_);
    layout->addWidget(new MenuContainer(row));
}

void CloseMenu::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // The label holds a translated string and must be set again, unlike the accessible name,
        // which is translated whenever it is asked for.
        text_->setText(translate(QStringLiteral("Close")));
    }
    QWidget::changeEvent(event);
}

// ---------------------------------------------------------------- preview

ImageCanvasView::ImageCanvasView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ImageCanvasView"));
    ImageState& state = ImageScope::of(this);
    // The ground is created before the tools, zoom, close and loading widgets, so it lies beneath
    // them. It is also the parent of the paper and fills the whole view from (0, 0), which makes
    // positions in the view valid for the paper too.
    ground_ = new QWidget(this);
    ground_->setAutoFillBackground(true);
    QPalette palette = ground_->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(Palette::kWorkspaceGround));
    ground_->setPalette(palette);
    paper_ = new CanvasImageView(QSize(1, 1), state.paperShapeTypeValue(), state.imageBoxFitValue(), {}, ground_);
    paper_->setObjectName(QStringLiteral("ImagePaper"));
    tools_ = new ToolMenu(this);
    // The buttons only change the scale in the state, by 0.2 a step or back to 1.0. The new size
    // comes back through the showScale listener below.
    zoom_ = new CanvasScaleWidget(
        100, [this] { ImageScope::of(this).setShowScale(ImageScope::of(this).showScaleValue() + 0.2); },
        [this] { ImageScope::of(this).setShowScale(ImageScope::of(this).showScaleValue() - 0.2); },
        [this] { ImageScope::of(this).setShowScale(1.0); }, true, true, this);
    close_ = new CloseMenu([] {}, this);
    loading_ = new SquareLoadingWidget(QString(), this);
    AccessibleDescriptor::of(ground_).role(QAccessible::Graphic).name([] {
        return translate(QStringLiteral("Print Preview"));
    });
    // One handler serves all the values, because a change in any of them can alter the size, the
    // content or an overlay of the preview, and refresh() recomputes them together.
    auto redraw = [this](const auto&) { refresh(); };
    state.paperSize().listen(this, redraw);
    state.paperShapeType().listen(this, redraw);
    state.imageBoxFit().listen(this, redraw);
    state.imageItems().listen(this, redraw);
    state.currentIndex().listen(this, redraw);
    state.showScale().listen(this, redraw);
    state.isLoading().listen(this, redraw);
    refresh();
}

void ImageCanvasView::refresh() {
    ImageState& state = ImageScope::of(this);
    // The percentage is truncated to an int, so a tiny amount is added first: a product of
    // 159.9999999999 shows as 160 and not as 159.
    zoom_->setScale(int(state.showScaleValue() * 100 + 1e-9), true, true);
    loading_->setVisible(state.isLoadingValue());
    place();
}

// Positions every child by hand, since the view has no layout. It therefore has to run after each
// change of size, content or menu entries, which is why the refresh, resize, show and layout
// request handlers all call it.
void ImageCanvasView::place() {
    ImageState& state = ImageScope::of(this);
    ground_->setGeometry(rect());
    // Leaves at least 15 pixels on each side of the paper at 100 percent. A larger zoom may use up
    // this margin.
    const QSizeF area = QSizeF(rect().size()) - QSizeF(30, 30);
    const QSize fitted = CanvasImageView::fitLabel(state.paperSizeValue(), area);
    const double zoom = state.showScaleValue();
    // Zoom is applied after fitting, so 100 percent means "fits the view": a fitted 300x200 at 1.2
    // becomes 360x240. The lower bound of 1 covers a view too small for any paper, where the
    // fitted size is invalid.
    const QSize shown(std::max(1, int(fitted.width() * zoom)), std::max(1, int(fitted.height() * zoom)));
    // With no items the bytes stay empty and a blank sheet is drawn; imageItem() is asked only
    // when there is one.
    QByteArray bytes;
    if (!state.isEmpty()) {
        bytes = state.imageItem().showViewImage().fileBytes;
    }
    paper_->setLook(shown, state.paperShapeTypeValue(), state.imageBoxFitValue(), bytes);
    // The extra pixel makes up for QRect::center() rounding down. In a view 400 pixels wide the
    // centre is 199, so a sheet of 300 starts at 199 - 150 + 1 = 50 and leaves 50 on both sides.
    paper_->move(rect().center() - QPoint(shown.width() / 2, shown.height() / 2) + QPoint(1, 1));
    const QSize toolSize = tools_->sizeHint();
    tools_->setGeometry(20, height() - 20 - toolSize.height(), toolSize.width(), toolSize.height());
    const QSize closeSize = close_->sizeHint();
    const QSize zoomSize = zoom_->sizeHint();
    // Close has to be placed before zoom, whose position is measured from it. In a view 1000 wide,
    // a close menu of 100 starts at 880 and a zoom control of 150 at 880 - 12 - 150 = 718.
    close_->setGeometry(width() - 20 - closeSize.width(), height() - 20 - closeSize.height(), closeSize.width(),
                        closeSize.height());
    zoom_->setGeometry(close_->x() - 12 - zoomSize.width(), height() - 20 - zoomSize.height(), zoomSize.width(),
                       zoomSize.height());
    const QSize dots = loading_->sizeHint();
    loading_->setGeometry(QRect(rect().center() - QPoint(dots.width() / 2, dots.height() / 2), dots));
    loading_->raise();
}

bool ImageCanvasView::event(QEvent* event) {
    // A menu that shows or hides an entry asks for its new size.
    if (event->type() == QEvent::LayoutRequest) {
        place();
    }
    return QWidget::event(event);
}

void ImageCanvasView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void ImageCanvasView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    place();
}

// ---------------------------------------------------------------- thumbnails

ImageThumbnailCell::ImageThumbnailCell(PictureContentItem item, QWidget* parent)
    : QWidget(parent), item_(std::move(item)) {
    setObjectName(QStringLiteral("ImageThumbnailCell"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    label_ = new CanvasImageView(QSize(1, 1), CanvasShape::rectangle, ImageBoxFit::containCenter, {}, this);
    AccessibleDescriptor::of(this)
        .role(QAccessible::ListItem)
        .name([this] {
            const QList<PictureContentItem>& items = state().imageItems().value();
            // The position is looked up by id each time the name is read, so it stays right after
            // items are added or removed.
            int index = 0;
            for (int i = 0; i < items.size(); ++i) {
                if (items[i].id() == item_.id()) {
                    index = i;
                }
            }
            return translateWithArgs(QStringLiteral("Current %s/%s Page"), {index + 1, int(items.size())}).trimmed();
        })
        .state([this](QAccessible::State& s) {
            s.selectable = true;
            s.selected = isSelected();
            s.active = isCurrent();
            s.checkable = true;
            s.checked = isSelected();
        })
        .action(QAccessibleActionInterface::pressAction(), [this] { state().selectItem(item_); })
        .action(QAccessibleActionInterface::toggleAction(), [this] { state().toggleImageSelection(item_); });
}

ImageState& ImageThumbnailCell::state() const { return ImageScope::of(this); }

// The panel reuses cells by position, so a cell may receive a different item during its life. The
// picture is decoded again only if its bytes differ.
void ImageThumbnailCell::setItem(PictureContentItem item) {
    item_ = std::move(item);
    refresh();
}

bool ImageThumbnailCell::isCurrent() const { return state().isCurrentItem(item_); }
bool ImageThumbnailCell::isSelected() const { return state().isSelectedItem(item_); }
// Decides both whether the mark is painted and whether a click on it counts, so an invisible mark
// cannot be hit.
bool ImageThumbnailCell::markShown() const { return state().shouldShowSelectionIndicator(item_); }

// The mark covers pixels 9 to 26 in both directions. The click test and the widget that draws it
// both take the area from here, which keeps them in step.
QRect ImageThumbnailCell::markRect() const { return QRect(9, 9, 18, 18); }

void ImageThumbnailCell::refresh() {
    ImageState& s = state();
    // Keeps 9 pixels free around the label, so a cell of 120 offers 102. A cell of 18 pixels or
    // less leaves no room, and the label then falls back to 1x1.
    const QSize inner = size() - QSize(18, 18);
    const QSize fitted = CanvasImageView::fitLabel(s.paperSizeValue(), QSizeF(inner));
    label_->setLook(fitted.isEmpty() ? QSize(1, 1) : fitted, s.paperShapeTypeValue(), s.imageBoxFitValue(),
                    item_.showViewImage().fileBytes);
    label_->move(QPoint(width() / 2 - label_->width() / 2, height() / 2 - label_->height() / 2));
    update();
}

void ImageThumbnailCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refresh();
}

void ImageThumbnailCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool current = isCurrent();
    painter.setPen(QPen(QColor::fromRgba(current ? ImagePageViews::kAccent : kBorderGrey), hasFocus() ? 2 : 1));
    painter.setBrush(QColor::fromRgba(kLightGrey));
    // Moving the outline in by half a pixel puts a 1 pixel pen on whole pixels, so the border
    // stays sharp with antialiasing on.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

void ImageThumbnailCell::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        return;
    }
    // The mark is tested first because it lies inside the cell. While it is hidden, the same spot
    // acts like the rest of the cell.
    if (markShown() && markRect().contains(event->position().toPoint())) {
        state().toggleImageSelection(item_);
        return;
    }
    state().selectItem(item_);
}

void ImageThumbnailCell::keyPressEvent(QKeyEvent* event) {
    // Enter does what a click on the cell does, and Space what a click on the mark does, except
    // that Space works even while the mark is hidden.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        state().selectItem(item_);
        return;
    }
    if (event->key() == Qt::Key_Space) {
        state().toggleImageSelection(item_);
        return;
    }
    QWidget::keyPressEvent(event);
}

void ImageThumbnailCell::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // The cell only reports the hover. The panel listens to this value and repaints the marks.
    state().setHoveredImageItem(item_);
}

void ImageThumbnailCell::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Qt sends the leave event before the next widget's enter event, so this does not wipe the
    // hover that a neighbouring cell is about to set.
    state().setHoveredImageItem(std::nullopt);
}

namespace {
// The selection mark drawn over a cell.
class SelectionMark : public QWidget {
  public:
    // A separate widget is needed because a child is painted over its parent: a mark drawn by the
    // cell itself would vanish behind the picture. It ignores the mouse, so the cell handles the
    // click.
    explicit SelectionMark(ImageThumbnailCell* cell) : QWidget(cell), cell_(cell) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(cell->markRect());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        // The widget stays in place and paints nothing while the mark is off, so every change of
        // selection or hover needs an update() on it.
        if (cell_->markShown()) {
            QPainter(this).drawPixmap(rect(), checkIcon(cell_->isSelected()));
        }
    }

  private:
    ImageThumbnailCell* cell_;
};
}  // namespace

ImageThumbnailPanel::ImageThumbnailPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ImageThumbnailPanel"));
    ImageState& state = ImageScope::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget();
    header->setFixedHeight(35);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(12);
    // The unchecked icon here and the empty texts of the header are only a start; refreshHeader()
    // fills in the real values at the end of the constructor.
    selectAll_ = AppButton::lightIconButton(checkIcon(false), [this] { ImageScope::of(this).toggleSelectAll(); });
    selectAll_->setObjectName(QStringLiteral("ImageSelectAll"));
    AccessibleDescriptor::of(selectAll_).name([] { return translate(QStringLiteral("Select All")); });
    row->addWidget(selectAll_);
    auto* selectAllText = new QLabel();
    selectAllText->setObjectName(QStringLiteral("ImageSelectAllText"));
    row->addWidget(selectAllText);
    delete_ = AppButton::textBlack([this] { deleteSelected(); }, QString());
    delete_->setObjectName(QStringLiteral("ImageDeleteSelected"));
    delete_->setStyleSheet(QStringLiteral("color: #FF4D4D;"));
    row->addWidget(delete_);
    row->addStretch(1);
    counter_ = new QLabel();
    counter_->setObjectName(QStringLiteral("ImagePageCounter"));
    row->addWidget(counter_);
    column->addWidget(header);
    auto* divider = new QWidget();
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #E6E6E6;"));
    column->addWidget(divider);

    scroll_ = new QScrollArea();
    scroll_->setObjectName(QStringLiteral("ImageThumbnailGrid"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    // The area itself takes no focus, so the Tab key goes straight to the cells.
    scroll_->setFocusPolicy(Qt::NoFocus);
    gridBody_ = new QWidget();
    // The number of columns depends on the width, so resizes of the body are caught in
    // eventFilter().
    gridBody_->installEventFilter(this);
    scroll_->setWidget(gridBody_);
    AccessibleDescriptor::of(scroll_)
        .role(QAccessible::List)
        .name([] { return translate(QStringLiteral("Picture Title")); })
        .children([this] {
            QList<QWidget*> list;
            for (ImageThumbnailCell* cell : cells_) {
                list << cell;
            }
            return list;
        });
    column->addWidget(scroll_, 1);

    state.imageItems().listen(this, [this](const auto&) {
        refreshCells();
        refreshHeader();
    });
    state.selectedItems().listen(this, [this](const auto&) {
        refreshHeader();
        for (ImageThumbnailCell* cell : cells_) {
            cell->update();
            // The marks are not kept in a member, so the direct children of the cell are walked to
            // reach them.
            for (QWidget* mark : cell->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                mark->update();
            }
        }
    });
    // Hover affects only the marks. The border of a cell depends on the current item and on focus,
    // so the cells themselves are not repainted here.
    state.hoveredImageItem().listen(this, [this](const auto&) {
        for (ImageThumbnailCell* cell : cells_) {
            for (QWidget* mark : cell->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                mark->update();
            }
        }
    });
    state.currentIndex().listen(this, [this](const auto&) {
        refreshHeader();
        for (ImageThumbnailCell* cell : cells_) {
            cell->update();
        }
    });
    // A change of paper alters how each picture fits its cell but not the cells' own size, so no
    // new grid layout is needed.
    auto relabel = [this](const auto&) {
        for (ImageThumbnailCell* cell : cells_) {
            cell->refresh();
        }
    };
    state.paperSize().listen(this, relabel);
    state.paperShapeType().listen(this, relabel);
    state.imageBoxFit().listen(this, relabel);
    refreshCells();
    refreshHeader();
}

void ImageThumbnailPanel::refreshHeader() {
    ImageState& state = ImageScope::of(this);
    // An empty list shows the unchecked icon whatever isAllSelected() answers for it.
    const bool all = !state.isEmpty() && state.isAllSelected();
    selectAll_->setConfig([&] {
        AppButton::Config config = selectAll_->config();
        config.icon = checkIcon(all);
        return config;
    }());
    // The label is found by its object name, so the name must match the one set in the
    // constructor.
    if (auto* text = findChild<QLabel*>(QStringLiteral("ImageSelectAllText"))) {
        text->setText(translate(QStringLiteral("Select All")));
    }
    delete_->setText(translate(QStringLiteral("Delete")));
    delete_->setVisible(!state.selectedItems().value().isEmpty());
    // The index counts from 0 and the display from 1: index 2 of 5 items reads as 3/5.
    counter_->setText(QStringLiteral(" ") +
                      translateWithArgs(QStringLiteral("Current %s/%s Page"),
                                        {state.currentIndexValue() + 1, int(state.imageItems().value().size())}));
}

// Matches the cells to the items by position: surplus cells are removed, the rest are given their
// new item, and missing ones are added. Going from 5 items to 3 deletes the last two cells,
// whichever items were removed.
void ImageThumbnailPanel::refreshCells() {
    const QList<PictureContentItem>& items = ImageScope::of(this).imageItems().value();
    // Focus is recorded before any cell is deleted, since afterwards there is no way to tell where
    // it was.
    const bool focusInside = QApplication::focusWidget() && gridBody_->isAncestorOf(QApplication::focusWidget());
    int focused = -1;
    for (int i = 0; i < cells_.size(); ++i) {
        if (cells_[i]->hasFocus()) {
            focused = i;
        }
    }
    while (cells_.size() > items.size()) {
        delete cells_.takeLast();
    }
    for (int i = 0; i < items.size(); ++i) {
        if (i < cells_.size()) {
            cells_[i]->setItem(items[i]);
        } else {
            auto* cell = new ImageThumbnailCell(items[i], gridBody_);
            // The mark is created after the picture inside the cell, which places it on top.
            new SelectionMark(cell);
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            cell->show();
            cells_ << cell;
        }
    }
    layoutCells();
    // A removed cell hands the keyboard to its neighbour.
    if (focusInside && focused >= cells_.size()) {
        if (!cells_.isEmpty()) {
            cells_.back()->setFocus();
        } else {
            selectAll_->setFocus();
        }
    }
}

void ImageThumbnailPanel::layoutCells() {
    const int width = std::max(1, scroll_->viewport()->width() - 2 * kMargin);
    // Counts how many full-size cells fit, adding one spacing because the last column has none
    // after it. If kCellMax were 100 and kSpacing 10, a width of 320 would give 330 / 110 = 3
    // columns.
    const int columns = std::max(1, (width + kSpacing) / (kCellMax + kSpacing));
    // Since the columns are counted at full size, a cell shrinks only when not even one fits: with
    // the same numbers a width of 90 gives one column and a side of 90.
    const int side = std::min(kCellMax, (width - (columns - 1) * kSpacing) / columns);
    for (int i = 0; i < cells_.size(); ++i) {
        const int r = i / columns;
        const int c = i % columns;
        cells_[i]->setGeometry(kMargin + c * (side + kSpacing), kMargin + r * (side + kSpacing), side, side);
    }
    // Rounds up, so 7 cells in 3 columns need (7 + 2) / 3 = 3 rows. No cells give 0 rows, and the
    // max() below then keeps the spacing from turning negative.
    const int rows = (int(cells_.size()) + columns - 1) / columns;
    // The scroll area resizes its body to the viewport, so this minimum height is what makes long
    // lists scroll.
    gridBody_->setMinimumHeight(2 * kMargin + rows * side + std::max(0, rows - 1) * kSpacing);
}

bool ImageThumbnailPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == gridBody_ && event->type() == QEvent::Resize) {
        layoutCells();
    }
    return QWidget::eventFilter(watched, event);
}

void ImageThumbnailPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        refreshHeader();
    }
    QWidget::changeEvent(event);
}

void ImageThumbnailPanel::deleteSelected() {
    auto ask = [](QPointer<ImageThumbnailPanel> self) -> QCoro::Task<void> {
        DeleteConfirmOptions options;
        options.barrierDismissible = false;
        options.message = translate(QStringLiteral("确定要删除当前选中的内容吗？"));
        auto asking = PDialog::showDeleteConfirmDialog(self, options);
        const bool confirmed = co_await std::move(asking);
        // Both a refusal and a panel destroyed during the question end here, with nothing removed.
        if (!confirmed || !self) {
            co_return;
        }
        ImageScope::of(self).removeSelectedItems();
        // Removing the items normally hides the delete button, which may have held the focus, so
        // "select all" takes it. If the panel itself is no longer visible, the focus is left to
        // ImageWorkspace::refresh().
        if (self && !self->delete_->isVisible() && self->isVisible()) {
            self->selectAll_->setFocus();
        }
    };
    ImagePageViews::startQuietly(ask(this), this);
}

// ---------------------------------------------------------------- main area

ImageWorkspace::ImageWorkspace(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ImageWorkspace"));
    // Both pages are built up front and only switched later, so the hidden one keeps listening to
    // the state and is up to date when it appears.
    stack_ = new QStackedLayout(this);
    placeholder_ = new QWidget(this);
    placeholder_->setObjectName(QStringLiteral("ImageEmptyPlaceholder"));
    auto* margins = new QVBoxLayout(placeholder_);
    margins->setContentsMargins(20, 30, 20, 30);
    dropZone_ = new FileDropZone(placeholder_);
    margins->addWidget(dropZone_);
    stack_->addWidget(placeholder_);

    split_ = new QSplitter(Qt::Vertical, this);
    split_->setObjectName(QStringLiteral("ImageContentLayout"));
    // Neither part can be dragged shut. With the minimum heights of 520 and 240 and the handle of
    // 8, the split view needs at least 768 pixels of height.
    split_->setChildrenCollapsible(false);
    split_->setHandleWidth(8);
    stack_->addWidget(split_);
    canvas_ = new ImageCanvasView(split_);
    canvas_->setMinimumHeight(520);
    split_->addWidget(canvas_);
    thumbnails_ = new ImageThumbnailPanel(split_);
    thumbnails_->setMinimumHeight(240);
    split_->addWidget(thumbnails_);
    split_->setStretchFactor(0, 740);
    split_->setStretchFactor(1, 300);

    ImageScope::of(this).imageItems().listen(this, [this](const auto&) { refresh(); });
    refresh();
}

void ImageWorkspace::refresh() {
    QWidget* wanted = ImageScope::of(this).isEmpty() ? placeholder_ : static_cast<QWidget*>(split_);
    // Most changes to the list do not change the page. Leaving early keeps them from moving the
    // keyboard focus.
    if (stack_->currentWidget() == wanted) {
        return;
    }
    QWidget* focus = QApplication::focusWidget();
    // Read before the switch, because hiding the old page takes the focus away from the widgets
    // inside it.
    const bool hadFocus = focus && stack_->currentWidget() && stack_->currentWidget()->isAncestorOf(focus);
    stack_->setCurrentWidget(wanted);
    // The keyboard moves with the view instead of falling to nothing.
    if (hadFocus) {
        if (wanted == placeholder_) {
            dropZone_->setFocus();
        } else if (!thumbnails_->cells().isEmpty()) {
            thumbnails_->cells().front()->setFocus();
        }
    }
}

}  // namespace qp
