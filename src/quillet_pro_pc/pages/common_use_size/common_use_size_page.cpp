/*
 * Offers label sizes to pick from and lets the user's own sizes be renamed and deleted. The type
 * list loads first; choosing a type, changing the search text or retrying after an error starts a
 * numbered size load, and only an answer carrying the latest number may change the pane. Accepted
 * rows are filtered, kept in shownSizes_ and turned into cards, which are laid out by hand in a
 * grid. The state object arrives through a shared pointer and holds the chosen type, the search
 * text, the own sizes and the changed flag, so closing only has to pack it with the picked size.
 */
#include "quillet_pro_pc/pages/common_use_size/common_use_size_page.h"

#include <QEnterEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>
#include <cmath>

#include "quillet_pro_pc/config/app_config.h"
#include "quillet_pro_pc/core/app_blocs.h"
#include "quillet_pro_pc/core/extensions/context_ext.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/core/network/api_service_callback_util.h"
#include "quillet_pro_pc/core/storage/app_setting_storage_service.h"
#include "quillet_pro_pc/core/unit/unit_bloc.h"
#include "quillet_pro_pc/document/canvas_info_ext.h"
#include "quillet_pro_pc/document/canvas_info_lists.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/render/canvas_size_preview.h"
#include "quillet_pro_pc/services/apis/template_services.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/widgets/async/circular_progress_indicator.h"
#include "quillet_pro_pc/widgets/async/empty_widget.h"
#include "quillet_pro_pc/widgets/async/load_error.h"
#include "quillet_pro_pc/widgets/buttons/more_actions_button.h"
#include "quillet_pro_pc/widgets/context_menu/app_context_menu.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "quillet_pro_pc/widgets/unit_aware.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/overlay/kw_smart_dialog_utils.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {

constexpr QRgb kText = Palette::kTextDark;
constexpr QRgb kCaption = Palette::kTextGrey;
constexpr QRgb kSelectedGround = Palette::kSelectedGround;
constexpr QRgb kHoverGround = Palette::kHoverGround;

// One entry of the type list: the name centred, green while selected.
class SizeTypeEntry : public PointerLookWidget {
  public:
    SizeTypeEntry(QString name, std::function<void()> onTap, QWidget* parent)
        : PointerLookWidget(parent), name_(std::move(name)), onTap_(std::move(onTap)) {
        setFixedHeight(44);
        updateCursor();
        // The name and state callbacks read the members when asked, so a later setSelected needs
        // no update here. The press action runs the same handler as a tap.
        AccessibleDescriptor::of(this)
            .role(QAccessible::PageTab)
            .name([this] { return name_; })
            .state([this](QAccessible::State& s) {
                s.selectable = true;
                s.selected = selected_;
            })
            .action(QAccessibleActionInterface::pressAction(), [this] { onTapCompleted(); });
    }
    void setSelected(bool selected) {
        selected_ = selected;
        update();
    }
    bool selected() const { return selected_; }

  protected:
    void onTapCompleted() override {
        if (onTap_) {
            onTap_();
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Selection wins over hover and focus: a selected entry keeps the selected ground while
        // the pointer is on it, and focus alone gives the hover ground.
        if (selected_ || look() != ButtonLook::normal || hasFocus()) {
            p.fillRect(rect(), QColor::fromRgba(selected_ ? kSelectedGround : kHoverGround));
        }
        QFont f = font();
        f.setPixelSize(14);
        f.setWeight(selected_ ? QFont::Medium : QFont::Normal);
        p.setFont(f);
        p.setPen(QColor::fromRgba(selected_ ? AppTheme::kPrimary : kText));
        // The 8 px inset on both sides matches the width - 16 given to the elision, so a long name
        // is cut before it reaches the edges.
        p.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignCenter,
                   QFontMetrics(f).elidedText(name_, Qt::ElideRight, width() - 16));
    }

  private:
    QString name_;
    std::function<void()> onTap_;
    bool selected_ = false;
};

}  // namespace

// Each column takes at least 170 px plus the 13 px gap, hence 183; adding one gap to the width
// makes up for the last column having none. A width of 640 gives floor(613 / 183) = 3, and 393
// gives exactly 2. The lower bound of 1 also keeps layoutCards from dividing by zero when the
// viewport has no width yet.
int CommonUseSizeGrid::columnsFor(double width) {
    const int n = int(std::floor((width - 2 * kMargin + kSpacing) / 183));
    return std::max(1, n);
}

// Shares the width left after margins and gaps evenly between the columns, so cards grow until
// another column fits. At 640 that is (600 - 26) / 3 = 191.33; at 210, the first width with a full
// column, it is 170. The column count is worked out here without the lower bound of 1, because n <
// 1 marks the narrow case; the formula must stay in step with columnsFor.
double CommonUseSizeGrid::cardWidthFor(double width) {
    const int n = int(std::floor((width - 2 * kMargin + kSpacing) / 183));
    if (n < 1) {
        // Narrower than one card: one column as wide as the pane less its margins.
        return std::max(0.0, width - 2 * kMargin);
    }
    return (width - 2 * kMargin - (n - 1) * kSpacing) / n;
}

// ---- card ---------------------------------------------------------------------------------------------

ConvasInfoCard::ConvasInfoCard(CanvasInfoData size, bool mine, std::function<void()> onTap,
                               std::function<void()> onRename, std::function<void()> onDelete, QWidget* parent)
    : PointerLookWidget(parent),
      size_(std::move(size)),
      onTap_(std::move(onTap)),
      onRename_(std::move(onRename)),
      onDelete_(std::move(onDelete)) {
    setFixedHeight(kHeight);
    setReactiveFocusPolicy(Qt::StrongFocus);
    updateCursor();
    preview_ = new CanvasSizePreview(CanvasInfoDataExt::geometry(size_), this);
    preview_->setShowText(false);
    // The preview and the shade cover the upper part of the card, so both let mouse events
    // through; otherwise they would be the target of a press meant for the card.
    preview_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The slight shade over the preview while the pointer is on the card.
    shade_ = new QWidget(this);
    shade_->setAttribute(Qt::WA_TransparentForMouseEvents);
    shade_->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 20);"));
    shade_->hide();
    // Only own sizes get a menu. For the others menu_ stays null, which rebuildMenu, resizeEvent
    // and paintEvent each test.
    if (mine) {
        menu_ = MoreActionsButton::withMenu(24, this, &menuButton_);
        rebuildMenu();
    }
    // The title depends on the display unit but is read while painting, so a repaint is enough
    // when the unit changes. The connection ends with the card.
    if (AppBlocs* blocs = AppBlocs::of(parent)) {
        connect(&blocs->unitBloc(), &UnitBloc::stateChanged, this, [this] { update(); });
    }
}

// Falls back to the plain name in inches when no inch name is set, so the title is not blank just
// because that one is missing.
QString ConvasInfoCard::titleText() const {
    if (displayUnitOf(this) == SupportedUnit::inch && !size_.nameInch.isEmpty()) {
        return size_.nameInch;
    }
    return size_.name;
}

QString ConvasInfoCard::captionText() const {
    return SizeUnitExt::unitStrShowWithShape(QSizeF(size_.width, size_.height), size_.shapeType);
}

// Makes the items anew with the stored callbacks. Called once from the constructor and again on a
// language change, and does nothing on a card without a menu.
void ConvasInfoCard::rebuildMenu() {
    if (menu_) {
        menu_->setItems({PatternContextMenuItems::rename(onRename_), PatternContextMenuItems::remove(onDelete_)});
    }
}

void ConvasInfoCard::onTapCompleted() {
    if (onTap_) {
        onTap_();
    }
}

// The child widgets are placed by hand, as the card has no layout. The menu sits just under the
// preview, level with the title that paintEvent draws.
void ConvasInfoCard::resizeEvent(QResizeEvent* event) {
    preview_->setGeometry(0, 0, width(), kPreviewHeight);
    shade_->setGeometry(0, 0, width(), kPreviewHeight);
    if (menu_) {
        menu_->setGeometry(width() - 26, kPreviewHeight + 6, 24, 24);
    }
    PointerLookWidget::resizeEvent(event);
}

// The shade follows enter and leave events, not the button look. Moving onto a child of the card
// is not a leave in Qt, so the shade stays while the pointer is over the menu button.
void ConvasInfoCard::enterEvent(QEnterEvent* event) {
    shade_->show();
    PointerLookWidget::enterEvent(event);
}

void ConvasInfoCard::leaveEvent(QEvent* event) {
    shade_->hide();
    PointerLookWidget::leaveEvent(event);
}

void ConvasInfoCard::paintEvent(QPaintEvent*) {
    const int w = width();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool hot = look() != ButtonLook::normal;
    p.fillRect(QRect(0, 0, w, kPreviewHeight), QColor(0xF5, 0xF5, 0xF5));
    QFont f = font();
    f.setPixelSize(14);
    p.setFont(f);
    p.setPen(hot || hasFocus() ? QColor::fromRgba(AppTheme::kPrimary) : QColor::fromRgba(kText));
    // Keeps the title clear of the menu: on a 191 px card the text ends at 161 and the menu begins
    // at 191 - 26 = 165. Without a menu the title may use the whole width.
    const int textWidth = w - (menu_ ? 30 : 0);
    p.drawText(QRect(0, kPreviewHeight + 6, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(titleText(), Qt::ElideRight, textWidth));
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(QColor::fromRgba(kCaption));
    p.drawText(QRect(0, kPreviewHeight + 28, w, 20), Qt::AlignLeft | Qt::AlignVCenter, captionText());
    if (hasFocus()) {
        // A 2 px pen is centred on its path, so the rectangle is inset by 1 px to keep the whole
        // focus frame inside the card.
        p.setPen(QPen(QColor::fromRgba(AppTheme::kPrimary), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void ConvasInfoCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        rebuildMenu();
    }
    PointerLookWidget::changeEvent(event);
}

// ---- page -----------------------------------------------------------------------------------------------

CommonUseSizePage::CommonUseSizePage(DialogContext dialogContext, CanvasInfoEnterType enterType,
                                     std::shared_ptr<CommonUseSizePageState> state, QWidget* parent)
    : QWidget(parent), dialog_(std::move(dialogContext)), enterType_(enterType), state_(std::move(state)) {
    setObjectName(QStringLiteral("CommonUseSizePage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    // Dragging the handle stops at a pane's minimum width instead of folding the pane away.
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(3);
    column->addWidget(splitter_);

    typeList_ = new QWidget(splitter_);
    typeList_->setMinimumWidth(80);
    typeList_->setMaximumWidth(350);
    auto* types = new QVBoxLayout(typeList_);
    types->setContentsMargins(0, 8, 0, 8);
    types->setSpacing(0);
    // The stretch stays behind the entries that rebuildTypes inserts and keeps them packed at the
    // top.
    types->addStretch(1);
    splitter_->addWidget(typeList_);

    pane_ = new QWidget(splitter_);
    auto* paneColumn = new QVBoxLayout(pane_);
    paneColumn->setContentsMargins(0, 0, 0, 0);
    paneColumn->setSpacing(0);
    search_ = new QLineEdit(pane_);
    search_->setPlaceholderText(translate(QStringLiteral("Please enter a label name or size")));
    search_->setAccessibleName(translate(QStringLiteral("Please enter a label name or size")));
    search_->setClearButtonEnabled(true);
    search_->setMinimumHeight(36);
    auto* searchRow = new QHBoxLayout();
    searchRow->setContentsMargins(20, 10, 20, 10);
    searchRow->addWidget(search_);
    paneColumn->addLayout(searchRow);
    // A search starts on Return, not on each keystroke, so typing or clearing the field sends no
    // request by itself.
    connect(search_, &QLineEdit::returnPressed, this, [this] { setSearchText(search_->text()); });
    paneColumn->addWidget(new DialogDivider(pane_));
    scroller_ = new QScrollArea(pane_);
    scroller_->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside; the area follows
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid is sized by hand, so the page must hear when the viewport changes; eventFilter
    // passes its resizes on to layoutCards.
    scroller_->viewport()->installEventFilter(this);
    grid_ = new QWidget();
    AccessibleDescriptor::of(grid_).role(QAccessible::List).name([] {
        return translate(QStringLiteral("Common Size"));
    });
    // The scroll area takes ownership of the grid, which was made without a parent. It is not set
    // to resize its widget, so layoutCards has to give the grid its size, and the scroll range
    // follows from that.
    scroller_->setWidget(grid_);
    paneColumn->addWidget(scroller_, 1);
    loading_ = new CircularProgressIndicator(pane_);
    paneColumn->addWidget(loading_, 0, Qt::AlignCenter);
    empty_ = new EmptyWidget(std::nullopt, {}, pane_);
    paneColumn->addWidget(empty_, 1);
    splitter_->addWidget(pane_);
    // Extra width goes to the size pane; the type list keeps its width when the window grows.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({160, 640});
    // Text already in the shared state is put back into the field. This sends nothing: the first
    // loadSizes reads the text from the state.
    search_->setText(state_->searchText);
    setShown(Shown::loading, loading_);
    loadTypes();
}

CommonUseSizePage::~CommonUseSizePage() = default;

QList<ConvasInfoCard*> CommonUseSizePage::cards() const { return cards_; }

int CommonUseSizePage::gridWidth() const { return scroller_->viewport()->width(); }

// Shows one view of the size pane and hides the rest, keeping shown_ in step; callers must pass a
// matching pair. error_ is null until a load has failed for the first time, hence the test.
void CommonUseSizePage::setShown(Shown shown, QWidget* view) {
    shown_ = shown;
    for (QWidget* w : {static_cast<QWidget*>(scroller_), loading_, empty_, error_}) {
        if (w) {
            w->setVisible(w == view);
        }
    }
}

// Runs from the constructor up to the first wait and then goes on by itself, so the page may be
// gone when the answer comes; self is tested before any member is touched.
QCoro::Task<void> CommonUseSizePage::loadTypes() {
    QPointer<CommonUseSizePage> self(this);
    CanvasInfoService service;
    auto request = service.getTypeList();
    ApiResponse<std::vector<SizeChooseTypeModel>> answer;
    try {
        answer = co_await std::move(request);
    } catch (const std::exception& error) {
        // A failed request is only logged. The answer then holds no types, and the code below goes
        // on with the built-in list, as it does for an empty reply.
        AppLogger::warning(QStringLiteral("尺寸类型加载失败: ") + QString::fromUtf8(error.what()));
    }
    if (!self) {
        co_return;
    }
    std::vector<SizeChooseTypeModel> list = answer.data.value_or(std::vector<SizeChooseTypeModel>{});
    if (list.empty()) {
        list = CanvasInfoService::builtInTypeList();
    }
    self->types_ = QList<SizeChooseTypeModel>(list.begin(), list.end());
    self->rebuildTypes();
    if (!self->state_->selectedType) {
        self->selectType(0);
    }
}

// Replaces the entries to match types_. Each one keeps its index for selectType, so types_ and the
// entries must change together.
void CommonUseSizePage::rebuildTypes() {
    auto* layout = static_cast<QVBoxLayout*>(typeList_->layout());
    for (QWidget* entry : std::as_const(typeEntries_)) {
        entry->deleteLater();
    }
    typeEntries_.clear();
    for (qsizetype i = 0; i < types_.size(); ++i) {
        auto* entry = new SizeTypeEntry(
            types_[i].typeName, [this, i] { selectType(int(i)); }, typeList_);
        entry->setSelected(state_->selectedType && *state_->selectedType == types_[i]);
        // Inserting at i instead of appending keeps the new entries in order and ahead of the
        // layout's stretch.
        layout->insertWidget(int(i), entry);
        typeEntries_.append(entry);
    }
}

// An index outside types_ is ignored, and so is a tap on the type already chosen, unless a load is
// still running; then the tap starts a new load that replaces it.
void CommonUseSizePage::selectType(int index) {
    if (index < 0 || index >= types_.size()) {
        return;
    }
    if (state_->selectedType && *state_->selectedType == types_[index] && shown_ != Shown::loading) {
        return;
    }
    state_->selectedType = types_[index];
    for (qsizetype i = 0; i < typeEntries_.size(); ++i) {
        static_cast<SizeTypeEntry*>(typeEntries_[i])->setSelected(i == index);
    }
    // The number is raised before the load begins, so every load already under way is out of date
    // from here on.
    loadSizes(++generation_);
}

// Stores the text before loading, since loadSizes reads it from the state. With no type chosen yet
// the text is only remembered, and the first load picks it up. Setting the field's text does not
// emit returnPressed, so this does not call itself.
void CommonUseSizePage::setSearchText(const QString& text) {
    if (text == state_->searchText) {
        return;
    }
    state_->searchText = text;
    if (search_->text() != text) {
        search_->setText(text);
    }
    if (state_->selectedType) {
        loadSizes(++generation_);
    }
}

// Needs a chosen type, which it reads without a test. Type and text are copied before the wait, as
// the user may change both meanwhile. If load 4 is waiting when another type starts load 5, the
// answer to 4 finds generation_ at 5 and returns without touching the pane, whichever arrives
// first. Failures pass the same test, so an old error cannot cover newer sizes.
QCoro::Task<void> CommonUseSizePage::loadSizes(int generation) {
    QPointer<CommonUseSizePage> self(this);
    const CanvasShape shape = state_->selectedType->shape;
    const QString text = state_->searchText;
    setShown(Shown::loading, loading_);
    QList<CanvasInfoData> loaded;
    std::optional<LoadError> failure;
    try {
        auto query = DrawSizeApis::useCanvasInfoList(shape, enterType_, text);
        loaded = co_await std::move(query);
    } catch (...) {
        failure = LoadError::fromException(std::current_exception());
    }
    if (!self || generation != self->generation_) {
        co_return;
    }
    if (failure) {
        // The earlier error view was hidden when this load showed the indicator. Its deletion is
        // deferred because the retry that started this load is called from it.
        if (self->error_) {
            self->error_->deleteLater();
        }
        self->error_ = new DefaultErrorTipWidget(
            *failure,
            [self] {
                if (self) {
                    // A retry is a new load with a number of its own, using the type and text in
                    // the state at that moment.
                    self->loadSizes(++self->generation_);
                }
            },
            std::nullopt, true, self->pane_);
        self->pane_->layout()->addWidget(self->error_);
        self->setShown(Shown::error, self->error_);
        co_return;
    }
    QList<CanvasInfoData> kept;
    for (const CanvasInfoData& size : loaded) {
        // The rows are checked once more against the text this load asked for, not against what
        // the field holds by now.
        if (CanvasInfoModelArg::filterQuery(size, text)) {
            kept.append(size);
        }
    }
    self->shownSizes_ = kept;
    // The shape none marks the user's own sizes. They are also kept in the state, so the result
    // can carry them even when another type is shown at closing.
    if (shape == CanvasShape::none) {
        self->state_->mySizes = kept;
    }
    self->showSizes();
}

// Builds every card again from shownSizes_ without asking the server; used after a load and after
// a rename or delete. An empty list, such as after deleting the last size, shows the empty view
// instead.
void CommonUseSizePage::showSizes() {
    for (ConvasInfoCard* card : std::as_const(cards_)) {
        // Deferred deletion lets code still running in a card finish; hiding it first keeps the
        // old card from showing among the new ones until then.
        card->hide();
        card->deleteLater();
    }
    cards_.clear();
    if (shownSizes_.isEmpty()) {
        setShown(Shown::empty, empty_);
        return;
    }
    const bool mine = state_->selectedType && state_->selectedType->shape == CanvasShape::none;
    QPointer<CommonUseSizePage> self(this);
    for (const CanvasInfoData& size : std::as_const(shownSizes_)) {
        auto* card = new ConvasInfoCard(
            size, mine,
            [self, size] {
                if (self) {
                    self->close(size);
                }
            },
            [self, size] {
                if (self) {
                    self->rename(size);
                }
            },
            [self, size] {
                if (self) {
                    self->remove(size);
                }
            },
            grid_);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        card->show();
        cards_.append(card);
    }
    setShown(Shown::grid, scroller_);
    // If the scroll area receives its final size only after becoming visible, the viewport's
    // resize event runs this layout again.
    layoutCards();
}

// Places the cards row by row. The start is rounded and the width floored: at 640 the three
// columns start at 20, 224 and 429, each 191 wide, so the last one ends at 620, exactly on the
// right margin.
void CommonUseSizePage::layoutCards() {
    const int width = scroller_->viewport()->width();
    const int columns = CommonUseSizeGrid::columnsFor(width);
    const double cardWidth = CommonUseSizeGrid::cardWidthFor(width);
    const int pitch = ConvasInfoCard::kHeight + CommonUseSizeGrid::kSpacing;
    for (qsizetype i = 0; i < cards_.size(); ++i) {
        const int row = int(i) / columns;
        const int column = int(i) % columns;
        const double x = CommonUseSizeGrid::kMargin + column * (cardWidth + CommonUseSizeGrid::kSpacing);
        QRect r(int(std::round(x)), 16 + row * pitch, int(std::floor(cardWidth)), ConvasInfoCard::kHeight);
        if (layoutDirection() == Qt::RightToLeft) {
            // Mirrors the card within the viewport. QRect::right() is left + width - 1, hence the
            // extra 1: at 640 a card at 20 with width 191 has right 210 and moves to 429.
            r.moveLeft(width - r.right() - 1);
        }
        cards_[i]->setGeometry(r);
    }
    // Rounds up to whole rows: 7 cards in 3 columns give 9 / 3 = 3 rows. With a pitch of 172 + 13
    // = 185 the grid is 32 + 555 = 587 high. No cards give 0 rows.
    const int rows = (int(cards_.size()) + columns - 1) / columns;
    grid_->resize(width, 32 + rows * pitch);
}

// Only observes: the event still goes on to the viewport. A scroll bar that appears can narrow the
// viewport too, and the cards then adapt through this same path.
bool CommonUseSizePage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroller_->viewport() && event->type() == QEvent::Resize) {
        layoutCards();
    }
    return QWidget::eventFilter(watched, event);
}

void CommonUseSizePage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // These texts are stored in the field as plain strings, so they must be set again. The
        // grid's accessible name is a callback that translates when asked.
        search_->setPlaceholderText(translate(QStringLiteral("Please enter a label name or size")));
        search_->setAccessibleName(translate(QStringLiteral("Please enter a label name or size")));
    }
    QWidget::changeEvent(event);
}

void CommonUseSizePage::close(std::optional<CanvasInfoData> selected) {
    dialog_.pop(state_->result(std::move(selected)));
}

// Takes the size by value because the coroutine outlives the card that called it, and showSizes
// may replace the list rows meanwhile. A cancelled or empty input ends it before anything is sent.
QCoro::Task<void> CommonUseSizePage::rename(CanvasInfoData size) {
    QPointer<CommonUseSizePage> self(this);
    InputDialogOptions options;
    options.initContent = displayUnitOf(this) == SupportedUnit::inch ? size.nameInch : size.name;
    options.maxLength = 100;
    auto asking = PDialog::showInputDialog(AppNavigator::globalNavigatorKey.currentContext(),
                                           translate(QStringLiteral("Rename")), options);
    const std::optional<QString> text = co_await std::move(asking);
    if (!self || !text || text->isEmpty()) {
        co_return;
    }
    (void)KWSmartDialogUtils::showLoading();
    try {
        CanvasInfoData named = size;
        // Both names get the new text, so the title reads the same whichever unit is displayed.
        named.name = *text;
        named.nameInch = *text;
        auto renaming = DrawSizeApis::renameMyDrawSize(*text, named);
        const std::optional<CanvasInfoData> renamed = co_await std::move(renaming);
        if (renamed) {
            // The toast appears even when the page has been closed in the meantime; only the list
            // updates need the page.
            AppToast::success(translate(QStringLiteral("Edit Success")));
            if (self) {
                for (CanvasInfoData& shown : self->shownSizes_) {
                    // Both ids must match for a row to count as this size. The row is replaced in
                    // place, so it keeps its position.
                    if (shown.localId == size.localId && shown.cloudId == size.cloudId) {
                        shown = *renamed;
                        break;
                    }
                }
                if (self->state_->mySizes) {
                    for (CanvasInfoData& own : *self->state_->mySizes) {
                        if (own.localId == size.localId && own.cloudId == size.cloudId) {
                            own = *renamed;
                            break;
                        }
                    }
                }
                self->state_->changed = true;
                self->showSizes();
            }
        } else {
            AppToast::error(translate(QStringLiteral("Edit Failed")));
        }
    } catch (...) {
        ApiServiceCallbackUtil::showErrorToast(std::current_exception());
    }
    (void)KWSmartDialogUtils::dismissLoading();
}

// Asks first, then deletes on the service and drops the row locally without a reload. Like rename,
// it takes the size by value and tests self after each wait.
QCoro::Task<void> CommonUseSizePage::remove(CanvasInfoData size) {
    QPointer<CommonUseSizePage> self(this);
    DeleteConfirmOptions options;
    options.barrierDismissible = false;
    options.barrierColor = QColor(Qt::transparent);
    options.message = translate(QStringLiteral("Are you sure you want to delete this size?"));
    auto asking = PDialog::showDeleteConfirmDialog(AppNavigator::globalNavigatorKey.currentContext(), options);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self) {
        co_return;
    }
    (void)KWSmartDialogUtils::showLoading();
    try {
        auto deleting = DrawSizeApis::deleteMyDrawSize(size);
        const bool deleted = co_await std::move(deleting);
        if (deleted) {
            AppToast::success(translate(QStringLiteral("Delete Success")));
            if (self) {
                // Only the entry of that size goes.
                const auto removeFirst = [&size](QList<CanvasInfoData>& rows) {
                    for (qsizetype i = 0; i < rows.size(); ++i) {
                        if (rows[i].localId == size.localId && rows[i].cloudId == size.cloudId) {
                            rows.removeAt(i);
                            return;
                        }
                    }
                };
                // shownSizes_ and mySizes are separate lists even when filled by the same load, so
                // the size has to leave both. mySizes is unset until own sizes have been loaded.
                removeFirst(self->shownSizes_);
                if (self->state_->mySizes) {
                    removeFirst(*self->state_->mySizes);
                }
                self->state_->changed = true;
                self->showSizes();
            }
        } else {
            AppToast::error(translate(QStringLiteral("Delete Failed")));
        }
    } catch (...) {
        // Catching here lets control reach the dismissLoading below on success, refusal and
        // failure alike; returning early from the try block would leave the loading display up.
        ApiServiceCallbackUtil::showErrorToast(std::current_exception());
    }
    (void)KWSmartDialogUtils::dismissLoading();
}

}  // namespace qp
