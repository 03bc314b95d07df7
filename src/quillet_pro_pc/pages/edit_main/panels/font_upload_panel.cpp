/*
 * Lets a user handle uploaded fonts: the panel lists them as rows to choose from, and its bottom
 * bar opens a dialog for uploading, ticking and deleting. In both, reload() reads the account's
 * list into rows_ and refresh() builds a new list from it, taking over rows that are still
 * downloading. The dialog owns dragging_ and busy_ and passes them to the drop zone, which reports
 * input through callbacks. An upload goes through beginUpload(), which checks the login and sets
 * busy_, then handleResult(); the method that started it clears busy_ at the end.
 */
#include "quillet_pro_pc/pages/edit_main/panels/font_upload_panel.h"

#include <QAccessible>
#include <QApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <stdexcept>

#include "dash_border/dashed_border.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"
#include "quillet_pro_pc/pages/edit_main/label_tab.h"
#include "quillet_pro_pc/pages/edit_main/panels/font_picker.h"
#include "quillet_pro_pc/services/fonts/font_account_reconcile.h"
#include "quillet_pro_pc/services/fonts/font_catalogue_services.h"
#include "quillet_pro_pc/utils/drop_target_guard.h"
#include "quillet_pro_pc/utils/login_dialog_hook.h"
#include "quillet_pro_pc/widgets/async/circular_progress_indicator.h"
#include "quillet_pro_pc/widgets/async/empty_widget.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/overlay/kw_smart_dialog_utils.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {

constexpr QRgb kFontUploadGreen = Palette::kPrimary;
constexpr QRgb kRed = Palette::kErrorMark;
constexpr QRgb kFontUploadGrey = Palette::kFontQuotaGrey;
constexpr QRgb kFontUploadText = Palette::kTextDark;

// The account's uploaded fonts; none (with a warning in the log) when the list cannot be read.
QCoro::Task<std::vector<FontNameItemData>> uploadedFontsOrNone() {
    // Exceptions derived from std::exception become an empty list; others go on to the caller.
    try {
        auto listing = FontAccountList::list();
        co_return co_await std::move(listing);
    } catch (const std::exception& error) {
        qWarning("上传字体列表读取失败: %s", error.what());
    }
    co_return std::vector<FontNameItemData>{};
}

// The half pixel inset moves the outline in from the widget's edge, where its outer half would be
// cut off. A fill, when given, is painted first so that the dashes lie on top of it.
void paintDashedBox(QWidget* widget, QRgb color, std::optional<QRgb> fill = std::nullopt) {
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(*fill));
        painter.drawRoundedRect(box, 8, 8);
    }
    BorderSide side;
    side.color = QColor::fromRgba(color);
    DashedBorder::all(side, 4).paint(painter, box, BoxShape::rectangle, BorderRadius::circular(8));
}

// Labels made here let the mouse through to the widget beneath. A pointSize of 0 keeps the default
// font size, and the text is left to the caller.
QLabel* textLabel(QRgb color, qreal pointSize = 0) {
    auto* label = new QLabel;
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(color).name()));
    if (pointSize > 0) {
        QFont font = label->font();
        font.setPointSizeF(pointSize);
        label->setFont(font);
    }
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The area of a list: a centred loading mark, the empty view, or the rows built by `rows`.
QWidget* listArea(bool loading, bool empty, const std::function<void(QVBoxLayout*)>& rows) {
    // Loading wins over empty, so a list that has not been read yet shows the loading mark and not
    // the empty view.
    if (loading) {
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        layout->addWidget(new CircularProgressIndicator, 0, Qt::AlignCenter);
        return box;
    }
    if (empty) {
        return EmptyWidget::center();
    }
    auto* scroll = new QScrollArea;
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the rows inside
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);  // the page's own ground shows through
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The callback adds its rows straight to the layout; the stretch after them keeps a short list
    // at the top instead of spreading it out.
    rows(layout);
    layout->addStretch(1);
    scroll->setWidget(column);
    column->setAutoFillBackground(false);  // set by setWidget
    return scroll;
}

// Replaces the list in `layout`; the keyboard focus inside the old list moves to the widget of the
// same name in the new one, else to `fallback`.
void replaceList(QVBoxLayout* layout, QPointer<QWidget>& list, QWidget* fresh, QWidget* fallback) {
    QString focused;
    // The focus must be read before the old list is hidden, because hiding takes the focus away
    // from a widget inside it. With no focused widget the test is false.
    const bool hadFocus = list && list->isAncestorOf(QApplication::focusWidget());
    if (hadFocus) {
        focused = QApplication::focusWidget()->objectName();
    }
    if (list) {
        list->hide();
        // Deletion is delayed because the rebuild may have been started by a press on a tick
        // inside this very list.
        list->deleteLater();
    }
    list = fresh;
    layout->addWidget(fresh, 1);
    if (!hadFocus) {
        return;
    }
    // Widgets are matched by object name: if manage_tick_7 had the focus, the new manage_tick_7
    // gets it. Matches that cannot take the focus are passed over.
    for (QWidget* candidate : fresh->findChildren<QWidget*>(focused)) {
        if (candidate->focusPolicy() != Qt::NoFocus) {
            candidate->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    if (fallback != nullptr) {
        fallback->setFocus(Qt::OtherFocusReason);
    }
}

// The rows of a list whose file is being downloaded, by key. A rebuilt list takes them over, so that
// a download under way keeps its row and runs the row's action when it ends.
QHash<QString, FontNameItemWidget*> downloadingRows(const QPointer<QWidget>& list) {
    QHash<QString, FontNameItemWidget*> rows;
    if (list) {
        for (FontNameItemWidget* row : list->findChildren<FontNameItemWidget*>()) {
            if (row->isDownloading()) {
                // The object name serves as the key, so a row needs its name set before a later
                // rebuild can take it over.
                rows.insert(row->objectName(), row);
            }
        }
    }
    return rows;
}

// The management entry of the panel: a dashed bar that opens the dialog.
class ManageEntry : public PressableWidget {
  public:
    explicit ManageEntry(std::function<void()> onPress) : onPress_(std::move(onPress)) {
        setObjectName(QStringLiteral("FontManageEntry"));
        setFixedHeight(40);
    }
    void press() override {
        if (onPress_) {
            onPress_();
        }
    }

  protected:
    // Paints just the ground and the outline; the title, count and arrow are child labels that the
    // panel puts in.
    void paintEvent(QPaintEvent*) override {
        paintDashedBox(this, highlighted() ? kFontUploadGreen : kFontUploadGrey,
                       highlighted() ? std::optional<QRgb>(Palette::kHoverGround) : std::nullopt);
    }

  private:
    std::function<void()> onPress_;
};

}  // namespace

// ---- tick -------------------------------------------------------------------------------------------------

ExcelCheckbox::ExcelCheckbox(bool checked, std::function<void()> onTap, std::function<QString()> name, QWidget* parent)
    : PressableWidget(parent), checked_(checked) {
    setObjectName(QStringLiteral("ExcelCheckbox"));
    setFixedSize(sizeHint());
    // The widget draws itself, so its role, name and checked state are given to screen readers
    // here. The toggle action goes through press() as well, so it runs the same tap function.
    AccessibleDescriptor::of(this)
        .role(QAccessible::CheckBox)
        .name(std::move(name))
        .state([this](QAccessible::State& state) {
            state.checkable = true;
            state.checked = checked_;
        })
        .action(QAccessibleActionInterface::toggleAction(), [this] { press(); });
    setOnTap(std::move(onTap));
}

// An equal value returns early, so a refresh does not announce a change that did not happen.
void ExcelCheckbox::setChecked(bool checked) {
    if (checked_ == checked) {
        return;
    }
    checked_ = checked;
    QAccessible::State changed;
    // In the notice this says which flag changed, not its new value, so it is true for unticking
    // too.
    changed.checked = true;
    AccessibleDescriptor::notifyStateChanged(this, changed);
    update();
}

// An empty function disables the tick; the dialog uses this to turn off Select All when there are
// no fonts.
void ExcelCheckbox::setOnTap(std::function<void()> onTap) {
    onTap_ = std::move(onTap);
    setEnabled(static_cast<bool>(onTap_));
    setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ExcelCheckbox::press() {
    if (onTap_) {
        // The copy is needed: a tap on Select All leads through toggleAll() to refresh(), which
        // puts a new function into onTap_ while the old one is still running.
        auto tap = onTap_;
        tap();
    }
}

void ExcelCheckbox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Disabled wins over checked in the colour, though the icon still shows whether the tick is
    // set.
    const QColor color = !isEnabled() ? QColor::fromRgba(kFontUploadGrey)
                         : checked_   ? QColor::fromRgba(kFontUploadGreen)
                                      : QColor::fromRgba(Palette::kTextGrey);
    const QPixmap icon = MaterialIcon::pixmap(
        checked_ ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"), 18, color);
    painter.drawPixmap(QPoint((width() - 18) / 2, (height() - 18) / 2), icon);
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgba(kFontUploadGreen), 1));
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

// ---- the upload page --------------------------------------------------------------------------------------------

FontUploadPanel::FontUploadPanel(std::function<void(const FontNameItemData&)> onChosen,
                                 std::optional<QString> currentFontPath, LabelTab* tab, QWidget* parent)
    : QWidget(parent), onChosen_(std::move(onChosen)), currentPath_(std::move(currentFontPath)), tab_(tab) {
    setObjectName(QStringLiteral("FontUploadPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    tip_ = textLabel(kFontUploadGreen, 9);
    tip_->setObjectName(QStringLiteral("FontUploadLoginTip"));
    tip_->setWordWrap(true);
    column->addWidget(tip_);
    // The list has a layout of its own, so replacing it leaves the tip above and the entry below
    // in place.
    listLayout_ = new QVBoxLayout;
    listLayout_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(listLayout_, 1);

    entry_ = new ManageEntry([this] { (void)openManageDialog(); });
    auto* bar = new QHBoxLayout(entry_);
    bar->setContentsMargins(12, 0, 8, 0);
    entryTitle_ = textLabel(kFontUploadText);
    bar->addWidget(entryTitle_, 1);
    count_ = textLabel(kFontUploadGreen);
    count_->setObjectName(QStringLiteral("FontUploadCount"));
    bar->addWidget(count_);
    quota_ = textLabel(Palette::kTextGrey);
    bar->addWidget(quota_);
    auto* arrow = textLabel(Palette::kTextGrey);
    arrow->setPixmap(MaterialIcon::pixmap(QStringLiteral("chevron_right"), 18, QColor(Palette::kTextGrey),
                                          layoutDirection() == Qt::RightToLeft));
    bar->addWidget(arrow);
    AccessibleDescriptor::of(entry_)
        .name([] { return translate(QStringLiteral("Font Management")); })
        .description([this] {
            return FontUploadStrings::uploadedFontCountText(int(rows_.size()), FontUploadManager::maxUploadCount);
        });
    column->addWidget(entry_);

    // A font change notice starts another reload, which may overlap one still running;
    // loadCounter_ decides which of them may write.
    fontChangeNotifier().listen(this, [this](const quint64&) { (void)reload(); });
    // Fills the panel from the members' starting values. The first load waits for the event loop
    // and so begins after the constructor has returned.
    refresh();
    QTimer::singleShot(0, this, [this] { (void)reload(); });
}

QList<FontNameItemWidget*> FontUploadPanel::rowWidgets() const {
    return list_ ? list_->findChildren<FontNameItemWidget*>() : QList<FontNameItemWidget*>{};
}

// Loads the login state and the font list, then redraws. Each call takes the next number, and only
// the latest may write: if call 2 starts while call 1 waits, call 1 ends without touching rows_
// and leaves loading_ for call 2 to clear.
QCoro::Task<void> FontUploadPanel::reload() {
    QPointer<FontUploadPanel> self(this);
    const int load = ++loadCounter_;
    loading_ = true;
    refresh();
    auto checking = FontUploadManager::defaultLoggedIn();
    const bool loggedIn = co_await std::move(checking);
    std::vector<FontNameItemData> rows = co_await uploadedFontsOrNone();
    // One test after both waits is enough, because the lines between them touch no member.
    if (!self) {
        co_return;
    }
    // Counted before the test for a later load, so a load that was overtaken counts as finished
    // too.
    ++self->finishedLoads_;
    // A later load under way brings newer rows.
    if (self->loadCounter_ != load) {
        co_return;
    }
    self->rows_ = std::move(rows);
    self->loggedIn_ = loggedIn;
    self->loading_ = false;
    self->refresh();
}

// Looks first at the fonts named by the selected text items, when there is a tab, and then at the
// path the picker was opened with. A row without a path is not marked, so two empty paths do not
// count as a match.
bool FontUploadPanel::isSelectedByFontRef(const FontNameItemData& row) const {
    if (tab_ != nullptr && !row.fontPath.isEmpty()) {
        for (const DrawAttributeItem& item : tab_->drawManager()->selectedList()) {
            // One matching item is enough: with three selected texts in fonts A, B and A, the rows
            // of both A and B are marked.
            if (item.textItem && item.textItem->fontRef && item.textItem->fontRef->fileName == row.fontPath) {
                return true;
            }
        }
    }
    return !row.fontPath.isEmpty() && currentPath_ && row.fontPath == *currentPath_;
}

void FontUploadPanel::refresh() {
    tip_->setText(translate(QStringLiteral("Log in to use uploaded fonts")));
    tip_->setVisible(!loggedIn_);
    entryTitle_->setText(translate(QStringLiteral("Font Management")));
    const int used = int(rows_.size());
    count_->setText(QString::number(used));
    // The count turns red once the limit is reached: if the limit were 10, 9 would be green and 10
    // red.
    count_->setStyleSheet(
        QStringLiteral("color: %1;")
            .arg(QColor::fromRgba(used < FontUploadManager::maxUploadCount ? kFontUploadGreen : kRed).name()));
    quota_->setText(QStringLiteral("/%1").arg(FontUploadManager::maxUploadCount));
    AccessibleDescriptor::of(entry_).refreshTexts();
    // Collected from the old list before the new one is built. Adding such a row to the new layout
    // also moves it out of the old list, so it is not deleted along with that list.
    QHash<QString, FontNameItemWidget*> running = downloadingRows(list_);
    if (loading_ && !running.isEmpty()) {
        return;  // the rows stay while a download runs; the loaded ones replace them
    }
    QWidget* fresh = listArea(loading_, rows_.empty(), [this, &running](QVBoxLayout* layout) {
        for (const FontNameItemData& row : rows_) {
            const QString key = QStringLiteral("upload_%1").arg(row.id);
            // take() gives null when the row is not downloading, and a new one is then made. A row
            // taken over keeps the callback it was made with.
            FontNameItemWidget* widget = running.take(key);
            if (widget == nullptr) {
                auto onChosen = onChosen_;
                widget = FontNameItemWidget::forRow(row, isSelectedByFontRef(row), [onChosen, row] {
                    if (onChosen) {
                        onChosen(row);
                    }
                });
                // Uses the same key that the lookup above asks for; id 5 gives upload_5.
                widget->setObjectName(key);
            }
            layout->addWidget(widget);
        }
    });
    replaceList(listLayout_, list_, fresh, entry_);
}

void FontUploadPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Just the tip and the title are set again; the list is not rebuilt, so its rows and the focus
    // stay as they are.
    if (event->type() == QEvent::LanguageChange) {
        tip_->setText(translate(QStringLiteral("Log in to use uploaded fonts")));
        entryTitle_->setText(translate(QStringLiteral("Font Management")));
    }
}

// Asks for a login first when there is none, and opens the dialog only if the user is logged in
// afterwards. The panel reloads after the login step and again when the dialog closes, since fonts
// may have been added or deleted there.
QCoro::Task<void> FontUploadPanel::openManageDialog() {
    QPointer<FontUploadPanel> self(this);
    auto checking = FontUploadManager::defaultLoggedIn();
    if (!co_await std::move(checking)) {
        auto login = containerHook<LoginDialogHook>()(this);
        co_await std::move(login);
        if (!self) {
            co_return;
        }
        auto reloading = self->reload();
        co_await std::move(reloading);
        // The login dialog's own result is not used. The state is asked for again, so closing that
        // dialog without logging in ends here.
        auto again = FontUploadManager::defaultLoggedIn();
        const bool loggedIn = co_await std::move(again);
        if (!self || !loggedIn) {
            co_return;
        }
    }
    auto showing = FontManageDialog::show(self);
    co_await std::move(showing);
    if (!self) {
        co_return;
    }
    auto reloading = self->reload();
    co_await std::move(reloading);
}

// ---- the upload zone -------------------------------------------------------------------------------------------

FontUploadZone::FontUploadZone(std::function<void()> onPick, std::function<void(bool)> onDragging,
                               std::function<void(QList<DropItem>)> onDrop, QWidget* parent)
    : PressableWidget(parent),
      onPick_(std::move(onPick)),
      onDragging_(std::move(onDragging)),
      onDrop_(std::move(onDrop)) {
    setObjectName(QStringLiteral("FontUploadZone"));
    setAcceptDrops(true);
    setMinimumHeight(120);
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    title_ = textLabel(kFontUploadText, 11);
    title_->setAlignment(Qt::AlignCenter);
    column->addWidget(title_);
    hint_ = textLabel(Palette::kTextGrey, 9);
    hint_->setAlignment(Qt::AlignCenter);
    column->addWidget(hint_);
    column->addStretch(1);
    AccessibleDescriptor::of(this).name([this] { return title_->text(); }).description([] {
        return translate(QStringLiteral("Supports ttf / otf / ttc, up to 30 MB"));
    });
    // Both labels must exist by now, since retext() writes to them.
    retext();
}

// Sets texts, colours and cursor from dragging_ and busy_, so setState() stores both before
// calling it.
void FontUploadZone::retext() {
    title_->setText(dragging_ ? translate(QStringLiteral("释放文件进行上传"))
                              : translate(QStringLiteral("Click or drag a font file here")));
    hint_->setText(translate(QStringLiteral("Supports ttf / otf / ttc, up to 30 MB")));
    // Green while a file is dragged over the zone, faded while an upload runs.
    const auto paint = [this](QLabel* label, QRgb rgb) {
        QColor color = QColor::fromRgba(rgb);
        // The alpha goes into the style sheet in the form #AARRGGBB: 0.4 gives a leading 66, and
        // 1.0 gives ff.
        color.setAlphaF(busy_ ? 0.4 : 1.0);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
    };
    paint(title_, dragging_ ? kFontUploadGreen : kFontUploadText);
    paint(hint_, Palette::kTextGrey);
    setCursor(busy_ ? Qt::ArrowCursor : Qt::PointingHandCursor);
    AccessibleDescriptor::of(this).refreshTexts();
    update();
}

void FontUploadZone::setState(bool dragging, bool busy) {
    dragging_ = dragging;
    busy_ = busy;
    retext();
}

// A press while an upload runs does nothing, in keeping with the faded look.
void FontUploadZone::press() {
    if (!busy_ && onPick_) {
        onPick_();
    }
}

void FontUploadZone::paintEvent(QPaintEvent*) {
    paintDashedBox(this, dragging_ || hasFocus() ? kFontUploadGreen : kFontUploadGrey,
                   dragging_ ? std::optional<QRgb>(Palette::kDropGround) : std::nullopt);
}

// Takes a drag only when the dialog may receive drops at the moment and the drag holds at least
// one local file. The dragging state is reported after acceptance, so a refused drag does not turn
// the zone green.
void FontUploadZone::dragEnterEvent(QDragEnterEvent* event) {
    if (!DropTargetGuard::canAccept(FontManageDialog::kDropOwner) ||
        DropTargetGuard::localFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (onDragging_) {
        onDragging_(true);
    }
}

void FontUploadZone::dragMoveEvent(QDragMoveEvent* event) {
    // Whether the dialog may receive drops is asked again at each move, so the answer can change
    // while the drag is over the zone. The files are not looked at again.
    if (DropTargetGuard::canAccept(FontManageDialog::kDropOwner)) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void FontUploadZone::dragLeaveEvent(QDragLeaveEvent* event) {
    if (onDragging_) {
        onDragging_(false);
    }
    PressableWidget::dragLeaveEvent(event);
}

void FontUploadZone::dropEvent(QDropEvent* event) {
    if (!DropTargetGuard::canAccept(FontManageDialog::kDropOwner)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (onDrop_) {
        // The files are taken from the event now, because the upload goes on after this method has
        // returned and the event is gone. The dragging state is left to onDragDone(), which clears
        // it first.
        onDrop_(DropTargetGuard::localFiles(event->mimeData()));
    }
}

// ---- the management dialog ------------------------------------------------------------------------------------

QCoro::Task<void> FontManageDialog::show(QWidget* context) {
    // Takes over drops in the dialog's name while it is open. The returned function gives them
    // back, so it has to run on both ways out: the normal close and an exception.
    const std::function<void()> release = DropTargetGuard::push(kDropOwner);
    CustomDialogOptions options;
    options.dialogWidth = kWidth;
    options.dialogHeight = kHeight;
    options.titleKey = trKey(QStringLiteral("Font Management"));
    DialogBuilder builder = [](const DialogContext&, const PageContext&) -> QWidget* { return new FontManageDialog; };
    try {
        auto opening = PDialog::showCustomDialog<bool>(context, std::move(builder), options);
        co_await std::move(opening);
    } catch (...) {
        release();
        throw;
    }
    release();
}

FontManageDialog::FontManageDialog(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FontManageDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    // The zone holds no upload logic and only calls back into the dialog. The tasks started here
    // go on after the callback returns, and nothing waits for them.
    zone_ = new FontUploadZone([this] { (void)pick(); }, [this](bool dragging) { setDragging(dragging); },
                               [this](QList<DropItem> files) { (void)onDragDone(std::move(files)); });
    column->addWidget(zone_);

    auto* usageBar = new QHBoxLayout;
    usage_ = textLabel(kFontUploadText);
    usage_->setObjectName(QStringLiteral("FontUsage"));
    usageBar->addWidget(usage_, 1);
    AppButton::DangerOptions danger;
    // Starts disabled, as nothing is ticked yet; retext() enables it once ticked_ has an entry.
    danger.enabled = false;
    danger.size = AppButtonSize::min;
    delete_ = AppButton::danger([this] { (void)deleteSelected(); }, translate(QStringLiteral("Delete")), danger);
    delete_->setObjectName(QStringLiteral("FontDeleteButton"));
    usageBar->addWidget(delete_);
    column->addLayout(usageBar);

    auto* selectRow = new QHBoxLayout;
    selectRow->setContentsMargins(12, 8, 12, 8);
    // Made without a tap function and therefore disabled; refresh() gives it one when there are
    // fonts.
    selectAll_ = new ExcelCheckbox(false, {}, [] { return translate(QStringLiteral("Select All")); });
    selectAll_->setObjectName(QStringLiteral("FontSelectAll"));
    selectRow->addWidget(selectAll_);
    selectAllText_ = textLabel(kFontUploadText);
    selectRow->addWidget(selectAllText_, 1);
    column->addLayout(selectRow);
    column->addWidget(new DialogDivider);

    listLayout_ = new QVBoxLayout;
    listLayout_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(listLayout_, 1);
    refresh();
    QTimer::singleShot(0, this, [this] { (void)reload(); });
}

QList<FontNameItemWidget*> FontManageDialog::rowWidgets() const {
    return list_ ? list_->findChildren<FontNameItemWidget*>() : QList<FontNameItemWidget*>{};
}

// Sets the texts and states that need no new list, so changeEvent() can call it alone and leave
// the rows in place.
void FontManageDialog::retext() {
    zone_->setState(dragging_, busy_);
    usage_->setText(FontUploadStrings::uploadedFontCountText(int(rows_.size()), FontUploadManager::maxUploadCount));
    AppButton::Config config = delete_->config();
    config.text = translate(QStringLiteral("Delete"));
    config.enabled = !ticked_.isEmpty();
    delete_->setConfig(config);
    selectAllText_->setText(translate(QStringLiteral("Select All")));
}

// Runs after a tick changes and at both ends of a load. The rows are rebuilt here, so the ticks
// have to be kept in ticked_ and not in the widgets.
void FontManageDialog::refresh() {
    retext();
    // reload() drops ticks of fonts no longer listed, so equal sizes mean that all are ticked: 3
    // rows with 3 ticks give true, with 2 ticks false. An empty list does not count as all ticked.
    const bool all = !rows_.empty() && ticked_.size() == qsizetype(rows_.size());
    selectAll_->setChecked(all);
    if (rows_.empty()) {
        selectAll_->setOnTap({});
    } else {
        selectAll_->setOnTap([this] { toggleAll(); });
    }
    QHash<QString, FontNameItemWidget*> running = downloadingRows(list_);
    if (loading_ && !running.isEmpty()) {
        return;  // the rows stay while a download runs; the loaded ones replace them
    }
    QWidget* fresh = listArea(loading_, rows_.empty(), [this, &running](QVBoxLayout* layout) {
        bool first = true;
        for (const FontNameItemData& row : rows_) {
            if (!first) {
                layout->addWidget(new DialogDivider);
            }
            first = false;
            const qint64 id = row.id;
            // A row whose download is under way moves into the new list, and just its tick is
            // brought up to date. Its callback still fits, because it holds the font's id and no
            // place in the list.
            if (FontNameItemWidget* kept = running.take(QStringLiteral("manage_%1").arg(id))) {
                if (auto* tick = kept->findChild<ExcelCheckbox*>()) {
                    tick->setChecked(ticked_.contains(id));
                }
                layout->addWidget(kept);
                continue;
            }
            const QString name = row.name;
            auto* tick = new ExcelCheckbox(
                ticked_.contains(id), [this, id] { toggleSelection(id); }, [name] { return name; });
            tick->setObjectName(QStringLiteral("manage_tick_%1").arg(id));
            FontRowOptions options;
            options.management = true;
            options.trailing = tick;
            // Pressing the row toggles the tick too, but by way of the row's file check: a font
            // that is not here yet is downloaded first and ticked afterwards. The tick itself
            // switches at once.
            FontNameItemWidget* widget = FontNameItemWidget::forRow(
                row, false, [this, id] { toggleSelection(id); }, options);
            widget->setObjectName(QStringLiteral("manage_%1").arg(id));
            layout->addWidget(widget);
        }
    });
    // The upload zone takes the focus when the focused widget has no counterpart in the new list,
    // for example after its font was deleted.
    replaceList(listLayout_, list_, fresh, zone_);
}

void FontManageDialog::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && zone_ != nullptr) {
        retext();
    }
}

// Reads the account's fonts again and drops ticks whose font is gone. Ticks on 1, 2 and 3 with a
// new list of 2 and 3 leave 2 and 3, so the delete button and Select All agree with the list.
QCoro::Task<void> FontManageDialog::reload() {
    QPointer<FontManageDialog> self(this);
    loading_ = true;
    refresh();
    std::vector<FontNameItemData> rows = co_await uploadedFontsOrNone();
    if (!self) {
        co_return;
    }
    QSet<qint64> present;
    for (const FontNameItemData& row : rows) {
        present.insert(row.id);
    }
    // Ticks and rows change with no wait between them, so refresh() sees a matching pair. An
    // unreadable list arrives empty and so clears the ticks.
    self->ticked_.intersect(present);
    self->rows_ = std::move(rows);
    self->loading_ = false;
    self->refresh();
}

void FontManageDialog::toggleSelection(qint64 id) {
    // remove() reports whether the id was there, so this one call unticks a ticked font and also
    // shows that an unticked one must be added.
    if (!ticked_.remove(id)) {
        ticked_.insert(id);
    }
    refresh();
}

void FontManageDialog::toggleAll() {
    // Clears only when all fonts are ticked; with 2 of 3 ticked, the third is ticked as well.
    if (!rows_.empty() && ticked_.size() == qsizetype(rows_.size())) {
        ticked_.clear();
    } else {
        for (const FontNameItemData& row : rows_) {
            ticked_.insert(row.id);
        }
    }
    refresh();
}

// Asks for confirmation, deletes the ticked fonts and reloads. The fonts are gathered after the
// answer, from the ticks as they stand at that moment.
QCoro::Task<void> FontManageDialog::deleteSelected() {
    if (ticked_.isEmpty()) {
        co_return;
    }
    QPointer<FontManageDialog> self(this);
    DeleteConfirmOptions options;
    options.message = translate(QStringLiteral("Delete the selected fonts? This cannot be undone"));
    auto asking = PDialog::showDeleteConfirmDialog(this, options);
    // The order matters: the answer is awaited first, and self is then tested in case the dialog
    // was closed meanwhile.
    if (!co_await std::move(asking) || !self) {
        co_return;
    }
    std::vector<FontNameItemData> chosen;
    for (const FontNameItemData& row : self->rows_) {
        if (self->ticked_.contains(row.id)) {
            chosen.push_back(row);
        }
    }
    // Stays false when the deletion throws a standard exception, so that case and an answer of
    // false end with the same message and leave the ticks in place.
    bool deleted = false;
    try {
        auto deleting = FontUploadManager::instance().deleteFonts(std::move(chosen));
        deleted = co_await std::move(deleting);
    } catch (const std::exception& error) {
        qWarning("删除上传字体失败: %s", error.what());
    }
    if (!deleted) {
        AppToast::error(translate(QStringLiteral("Delete failed")));
        co_return;
    }
    // Shown before self is tested, because the fonts are deleted even if the dialog has been
    // closed.
    AppToast::success(translate(QStringLiteral("Deleted")));
    if (!self) {
        co_return;
    }
    self->ticked_.clear();
    auto reloading = self->reload();
    co_await std::move(reloading);
}

void FontManageDialog::setDragging(bool dragging) {
    // A drag cannot turn the zone green during an upload, but the end of a drag is accepted even
    // then, so the green state does not get stuck.
    if (dragging && busy_) {
        return;
    }
    dragging_ = dragging;
    zone_->setState(dragging_, busy_);
}

void FontManageDialog::setBusy(bool busy) {
    busy_ = busy;
    zone_->setState(dragging_, busy_);
}

// Reloads after the login dialog whatever its outcome, so the list fits the account in use
// afterwards.
QCoro::Task<void> FontManageDialog::ensureLogin() {
    QPointer<FontManageDialog> self(this);
    auto login = containerHook<LoginDialogHook>()(this);
    co_await std::move(login);
    if (self) {
        auto reloading = self->reload();
        co_await std::move(reloading);
    }
}

QCoro::Task<void> FontManageDialog::handleResult(FontUploadResult result) {
    QPointer<FontManageDialog> self(this);
    const QString message = FontUploadStrings::ofResult(result);
    if (result == FontUploadResult::cancelled) {
        co_return;
    }
    // The messages do not need the dialog, so they are shown even after it has closed; the reload
    // below tests self.
    if (result == FontUploadResult::success) {
        AppToast::success(message);
    } else if (!message.isEmpty()) {
        AppToast::error(message);
    }
    // A duplicate and a failed local save reload the list as well, although their messages are
    // shown as errors.
    const bool reloads = result == FontUploadResult::success || result == FontUploadResult::duplicate ||
                         result == FontUploadResult::localSaveFailed;
    if (reloads && self) {
        auto reloading = self->reload();
        co_await std::move(reloading);
    }
}

// Returns true only when the user is logged in and the dialog is free, and has then set busy_,
// which the caller must clear. Without a login it opens the login dialog and still returns false,
// so the upload has to be started again.
QCoro::Task<bool> FontManageDialog::beginUpload() {
    QPointer<FontManageDialog> self(this);
    auto checking = FontUploadManager::defaultLoggedIn();
    const bool loggedIn = co_await std::move(checking);
    if (!loggedIn) {
        if (self) {
            auto login = self->ensureLogin();
            co_await std::move(login);
        }
        co_return false;
    }
    // busy_ is tested after the wait because another pick or drop may have begun meanwhile. No
    // wait lies between this test and setBusy(true), so only one of them gets through.
    if (!self || self->busy_) {
        co_return false;
    }
    self->setBusy(true);
    co_return true;
}

QCoro::Task<void> FontManageDialog::pick() {
    if (busy_) {
        co_return;
    }
    QPointer<FontManageDialog> self(this);
    auto starting = beginUpload();
    if (!co_await std::move(starting)) {
        co_return;
    }
    // Shared with the callback, which sets it from inside the upload call. The overlay is
    // dismissed below only if it was shown.
    auto overlay = std::make_shared<bool>(false);
    // Stays empty when the upload throws, and handleResult() is then skipped.
    std::optional<FontUploadResult> result;
    try {
        auto uploading = FontUploadManager::instance().pickAndUpload([overlay] {
            (void)KWSmartDialogUtils::showLoading();
            *overlay = true;
        });
        result = co_await std::move(uploading);
    } catch (const std::exception& error) {
        // A failed upload after a pick shows no toast; the dialog becomes usable again.
        qWarning("上传字体失败: %s", error.what());
    }
    if (*overlay) {
        *overlay = false;
        // Runs before the result is handled, so the message and the reload do not wait behind the
        // overlay, and also when the dialog has been closed.
        auto dismissing = KWSmartDialogUtils::dismissLoading();
        co_await std::move(dismissing);
    }
    if (result && self) {
        auto handling = self->handleResult(*result);
        co_await std::move(handling);
    }
    // Released last, after the reload in handleResult(), so the zone takes no new upload before
    // the list is up to date.
    if (self) {
        self->setBusy(false);
    }
}

namespace {

// The dropped file's bytes: at most one byte more than an upload may have, so that a larger file is
// refused without reading it whole.
QByteArray readDroppedFont(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("the dropped file cannot be opened");
    }
    QByteArray bytes = file.read(FontUploadManager::kMaxUploadBytes + 1);
    // An empty result alone is no error, as the file may really be empty; it throws only when the
    // file also reports an error.
    if (bytes.isEmpty() && file.error() != QFileDevice::NoError) {
        throw std::runtime_error("the dropped file cannot be read");
    }
    return bytes;
}

}  // namespace

QCoro::Task<void> FontManageDialog::onDragDone(QList<DropItem> files) {
    QPointer<FontManageDialog> self(this);
    // Cleared before the first return, because a drop is not followed by a drag leave event that
    // would do it.
    setDragging(false);
    // A quick exit that also protects files.first() below from an empty list. beginUpload() tests
    // busy_ once more after its wait.
    if (busy_ || files.isEmpty()) {
        co_return;
    }
    auto starting = beginUpload();
    if (!co_await std::move(starting)) {
        co_return;
    }
    (void)KWSmartDialogUtils::showLoading();
    try {
        // Only the first dropped file is uploaded.
        const QString path = files.first().path;
        // Reading inside the try block makes a file that cannot be opened end with the same
        // message as a failed upload.
        const QByteArray bytes = readDroppedFont(path);
        auto uploading = FontUploadManager::instance().uploadBytes(bytes, QFileInfo(path).fileName());
        const FontUploadResult result = co_await std::move(uploading);
        if (self) {
            auto handling = self->handleResult(result);
            co_await std::move(handling);
        }
    } catch (const std::exception& error) {
        qWarning("上传拖入的字体失败: %s", error.what());
        AppToast::error(translate(QStringLiteral("Font upload failed")));
    }
    // Reached after success and after a caught error, so the overlay goes away and busy_ is
    // cleared in both cases. No flag is needed as in pick(), since the overlay was shown before
    // the upload began.
    auto dismissing = KWSmartDialogUtils::dismissLoading();
    co_await std::move(dismissing);
    if (self) {
        self->setBusy(false);
    }
}

}  // namespace qp
