/*
 * Builds the palette of a label tab and the pop-ups for shapes and materials.
 * PatternItemsSideModel::entries() describes the buttons; a press either runs the entry's own
 * action or goes through labelAddItem(), which opens a pop-up for kinds that need a choice first
 * and hands the others to the draw manager. The material pop-up loads in two stages, first the
 * categories and then the items of a category when its page is first shown. A chosen material is
 * put on the label asynchronously, and the tab is held weakly until then, so a closed tab ends the
 * work quietly.
 */
#include "quillet_pro_pc/pages/edit_main/panels/pattern_items_side.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "quillet_pro_pc/config/server_config.h"
#include "quillet_pro_pc/core/storage/app_setting_storage_service.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/edit_main/canvas_manager/canvas_manager.h"
#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"
#include "quillet_pro_pc/pages/edit_main/edit_main_screen.h"
#include "quillet_pro_pc/pages/edit_main/excel/excel_data_dialog.h"
#include "quillet_pro_pc/pages/edit_main/label_tab.h"
#include "quillet_pro_pc/services/apis/record_services.h"
#include "quillet_pro_pc/widgets/async/refreshable_async_builder.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "quillet_pro_pc/widgets/image/network_cache_image.h"
#include "quillet_pro_pc/widgets/side_tab/side_tab_view.h"
#include "ui_kit/layout/caption_label.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {

using CategoriesAnswer = ApiResponse<std::vector<VEKMaterialTypeItem>>;
using MaterialsAnswer = ApiResponse<std::vector<VEKMaterialItem>>;

// Fills the fields the entries have in common and leaves action unset. A kind of std::nullopt
// suits an entry that works through an action, because press() does nothing for an entry with
// neither.
PatternItemsSideModel entry(std::optional<EditType> kind, const QString& title, const QString& icon,
                            bool corner = false) {
    PatternItemsSideModel model;
    model.editType = kind;
    model.title = title;
    model.icon = icon;
    model.cornerMark = corner;
    return model;
}

// A row of a pop-up list drawn with a hover ground.
class HoverRow : public PressableWidget {
  public:
    // An empty callback is allowed; pressing the row then does nothing.
    explicit HoverRow(std::function<void()> onTap, QWidget* parent = nullptr)
        : PressableWidget(parent), onTap_(std::move(onTap)) {}
    void press() override {
        if (onTap_) {
            // Called through a copy because the callback may close the pop-up and destroy this
            // row, and with it the stored function, while it is still running.
            auto onTap = onTap_;
            onTap();
        }
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (highlighted()) {
            QPainter painter(this);
            painter.fillRect(rect(), QColor::fromRgba(Palette::kItemHoverGround));
        }
    }

  private:
    std::function<void()> onTap_;
};

}  // namespace

// ---- entries -----------------------------------------------------------------------------------------------

PatternItemsSideModel PatternItemsSideModel::text() {
    // In this and the following entries the title is a translation key, not the shown text. It is
    // also part of the button's object name, so changing it affects both.
    return entry(EditType::text, QStringLiteral("Text"), QStringLiteral("text_fields"));
}
PatternItemsSideModel PatternItemsSideModel::qrCode() {
    return entry(EditType::twoCode, QStringLiteral("Two Code"), QStringLiteral("qr_code_2"));
}
PatternItemsSideModel PatternItemsSideModel::oneCode() {
    return entry(EditType::oneCode, QStringLiteral("One Code"), QStringLiteral("view_week"));
}
PatternItemsSideModel PatternItemsSideModel::date() {
    return entry(EditType::date, QStringLiteral("Time"), QStringLiteral("schedule"));
}
PatternItemsSideModel PatternItemsSideModel::material() {
    // The entry stands for the decal kind, and labelAddItem() opens the material sheet for it.
    return entry(EditType::decal, QStringLiteral("Material"), QStringLiteral("category"));
}
PatternItemsSideModel PatternItemsSideModel::image() {
    return entry(EditType::picture, QStringLiteral("Image"), QStringLiteral("image"));
}
PatternItemsSideModel PatternItemsSideModel::serialNumber() {
    return entry(EditType::serialNumber, QStringLiteral("Serial Number"), QStringLiteral("format_list_numbered"));
}
PatternItemsSideModel PatternItemsSideModel::border() {
    return entry(EditType::border, QStringLiteral("Border"), QStringLiteral("border_outer"));
}
PatternItemsSideModel PatternItemsSideModel::shape() {
    // The corner mark is set for this entry alone. Material and Border open a sheet as well but
    // carry no mark.
    return entry(EditType::shape, QStringLiteral("Shape"), QStringLiteral("crop_square"), true);
}
PatternItemsSideModel PatternItemsSideModel::excel() {
    PatternItemsSideModel model = entry(std::nullopt, QStringLiteral("Excel"), QStringLiteral("table_chart"));
    // The pressed button is passed as context, and the tab is looked up from it.
    // shared_from_this() requires that the tab is already owned by a shared pointer; otherwise it
    // throws.
    model.action = [](QWidget* context) {
        (void)ExcelDataDialog::show(context, LabelTabIDProvider::tab(context).shared_from_this());
    };
    return model;
}

// The list order is the order of the buttons from top to bottom. There are nine fixed entries, and
// Excel follows as the tenth unless the feature is hidden.
QList<PatternItemsSideModel> PatternItemsSideModel::entries() {
    QList<PatternItemsSideModel> list{text(),  qrCode(),       oneCode(), date(), material(),
                                      image(), serialNumber(), border(),  shape()};
    if (!FeatureToggleConfig::isHidden(u"excel")) {
        list << excel();
    }
    return list;
}

namespace ShapeTypePresentation {
// Returns a translation key. The switch has no default, so compilers that check enum switches can
// point out a new shape type without a title; the return after it covers values outside the
// enumerators.
QString title(ShapeType type) {
    switch (type) {
        case ShapeType::line:
            return QStringLiteral("Line");
        case ShapeType::rectangle:
            return QStringLiteral("Rectangle");
        case ShapeType::roundedRectangle:
            return QStringLiteral("Rounded Rectangle");
        case ShapeType::circle:
            return QStringLiteral("Circle");
        case ShapeType::ellipse:
            return QStringLiteral("Ellipse");
        case ShapeType::triangle:
            return QStringLiteral("Triangle");
    }
    return {};
}
QString icon(ShapeType type) {
    switch (type) {
        case ShapeType::line:
            return QStringLiteral("horizontal_rule");
        case ShapeType::rectangle:
            return QStringLiteral("crop_square");
        case ShapeType::roundedRectangle:
            return QStringLiteral("check_box_outline_blank");
        case ShapeType::circle:
            return QStringLiteral("circle");
        case ShapeType::ellipse:
            return QStringLiteral("panorama_fish_eye");
        case ShapeType::triangle:
            return QString();
    }
    return {};
}
// The shapes of the pop-up in row order, built once and shared. Triangle has a title above but is
// not listed, so the pop-up shows no row for it. A shape added here needs both a title and an
// icon.
const QList<ShapeType>& offered() {
    static const QList<ShapeType> list{ShapeType::line, ShapeType::circle, ShapeType::ellipse, ShapeType::rectangle,
                                       ShapeType::roundedRectangle};
    return list;
}
}  // namespace ShapeTypePresentation

// ---- adding --------------------------------------------------------------------------------------------------

void labelAddItem(LabelTab& tab, EditType kind, QWidget* context) {
    const auto& canvas = tab.canvasManager();
    // These three kinds cannot be added without knowing which shape or material is meant, so a
    // sheet is opened and the item is added from the choice made there.
    switch (kind) {
        case EditType::shape:
        case EditType::decal:
        case EditType::border:
            (void)canvas->showSheet(kind, context);
            return;
        default:
            break;
    }
    (void)tab.drawManager()->bottomBarAction(
        [weak = tab.weak_from_this(), kind] {
            // The callback holds the tab weakly, so it neither keeps a closed tab alive nor
            // touches one that is gone. Text is the one kind that goes on to open its sheet here.
            if (const std::shared_ptr<LabelTab> open = weak.lock(); open && kind == EditType::text) {
                (void)open->canvasManager()->showSheet(EditType::text);
            }
        },
        context, kind);
}

// ---- palette buttons -------------------------------------------------------------------------------------------

PatternItemsSideButton::PatternItemsSideButton(PatternItemsSideModel model, QWidget* parent)
    : PressableWidget(parent), model_(std::move(model)) {
    // Named after the untranslated title, for example "PaletteEntry_Two Code", so the name stays
    // the same in each language.
    setObjectName(QStringLiteral("PaletteEntry_") + model_.title);
    setFixedWidth(PatternItemsSide::kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 8, 4, 8);
    column->setSpacing(4);
    auto* icon = new QLabel();
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(MaterialIcon::pixmap(model_.icon, 24, QColor::fromRgba(Palette::kIcon)));
    icon->setStyleSheet(QStringLiteral("background: #F5F5F5; border-radius: 8px;"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    if (model_.cornerMark) {
        // A child of the icon label and outside any layout, so its place has to be set by hand.
        auto* corner = new QLabel(icon);
        corner->setObjectName(QStringLiteral("CornerMark"));
        corner->setPixmap(MaterialIcon::pixmap(QStringLiteral("south_east"), 10, QColor::fromRgba(Palette::kTextGrey)));
        corner->setFixedSize(10, 10);
        // With the icon fixed at 40 x 40 the mark goes to (28, 28) and, being 10 wide, ends at 38,
        // which leaves 2 pixels to the right and bottom edges. The icon's size must be set before
        // this line.
        corner->move(icon->width() - 12, icon->height() - 12);
        corner_ = corner;
    }
    // The caption breaks between words only and shrinks to fit a long one (a Japanese or German
    // word in the narrow column).
    title_ = new CaptionLabel(translate(model_.title), 0.7);
    title_->setAlignment(Qt::AlignCenter);
    QFont captionFont = title_->font();
    captionFont.setPointSizeF(10);
    title_->setFont(captionFont);
    QPalette captionColours = title_->palette();
    captionColours.setColor(QPalette::WindowText, QColor(0x4D, 0x4D, 0x4D));
    title_->setPalette(captionColours);
    column->addWidget(title_);
    // Lets mouse events on icon, mark and caption reach the button itself. The search covers
    // nested children too, but just those that exist now, so it has to come after all of them are
    // created.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    setAccessibleName(title_->caption());
}

// Finds the tab by walking up the parents to the palette, so the button needs no reference of its
// own. Outside a palette an entry with a kind does nothing, while an entry with an action still
// works.
void PatternItemsSideButton::press() {
    LabelTab* tab = nullptr;
    for (QWidget* w = this; w != nullptr; w = w->parentWidget()) {
        if (auto* side = qobject_cast<PatternItemsSide*>(w)) {
            tab = &side->tab();
            break;
        }
    }
    // An action takes precedence over the edit type, and the two are not combined.
    if (model_.action) {
        model_.action(this);
        return;
    }
    if (model_.editType && tab != nullptr) {
        labelAddItem(*tab, *model_.editType, this);
    }
}

void PatternItemsSideButton::paintEvent(QPaintEvent*) {
    if (highlighted()) {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(Palette::kItemHoverGround));
    }
}

void PatternItemsSideButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // The model keeps the translation key, so the caption can be translated again in place.
        // The accessible name is read from the caption and therefore has to follow it.
        title_->setCaption(translate(model_.title));
        setAccessibleName(title_->caption());
    }
    QWidget::changeEvent(event);
}

// Builds the column once; entries() is read here, so a feature hidden or shown later does not
// change an existing palette.
PatternItemsSide::PatternItemsSide(LabelTab& tab, QWidget* parent) : QWidget(parent), tab_(tab) {
    setObjectName(QStringLiteral("PatternItemsSide"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* scroll = new QScrollArea();
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside; the area follows
    scroll->setFrameShape(QFrame::NoFrame);
    // The column scrolls by wheel and keyboard focus; when its entries are taller than the window
    // leaves room for, a scroll bar shows that they go on, and the column widens by its width.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    // The starting width, which holds as long as no scroll range is reported.
    scroll->setFixedWidth(kWidth);
    QScrollBar* bar = scroll->verticalScrollBar();
    // A maximum above 0 means the entries do not fit. If the bar asks for 14 pixels, the area
    // becomes kWidth + 14 wide and the buttons keep their full width; when the maximum returns to
    // 0, so does the width to kWidth.
    connect(bar, &QScrollBar::rangeChanged, scroll, [scroll, bar](int, int maximum) {
        scroll->setFixedWidth(kWidth + (maximum > 0 ? bar->sizeHint().width() : 0));
    });
    auto* list = new QWidget();
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(4);
    for (const PatternItemsSideModel& model : PatternItemsSideModel::entries()) {
        column->addWidget(new PatternItemsSideButton(model));
    }
    // Takes up the spare height, so the buttons stay together at the top of a tall window.
    column->addStretch(1);
    scroll->setWidget(list);
    row->addWidget(scroll);
    // Sits next to the scroll area, not inside it, so the line stays in place while the entries
    // scroll.
    auto* divider = new QWidget();
    divider->setFixedWidth(1);
    divider->setStyleSheet(QStringLiteral("background: #E8E8E8;"));
    row->addWidget(divider);
}

// The buttons are not direct children, since the layout gave them to the list widget inside the
// scroll area; the recursive search still finds them.
QList<PatternItemsSideButton*> PatternItemsSide::buttons() const { return findChildren<PatternItemsSideButton*>(); }

// ---- shape pop-up ------------------------------------------------------------------------------------------------

ShapeAttachWidget::ShapeAttachWidget(std::function<void(ShapeType)> onSelected, double maxHeight, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ShapeAttachWidget"));
    setStyleSheet(QStringLiteral("ShapeAttachWidget { background: white; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea();
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside; the area follows
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The fraction is cut off, so 300.7 becomes 300 and the pop-up does not exceed the height it
    // was given. More rows than fit are reached by scrolling.
    scroll->setMaximumHeight(int(maxHeight));
    auto* list = new QWidget();
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(0);
    for (ShapeType type : ShapeTypePresentation::offered()) {
        // Each row keeps its own copy of the callback and its own shape type, so the rows do not
        // depend on the constructor's arguments.
        auto* row = new HoverRow([onSelected, type] {
            if (onSelected) {
                onSelected(type);
            }
        });
        // rows() finds the rows by this prefix. The untranslated title keeps the name independent
        // of the language, as in "ShapeRow_Circle".
        row->setObjectName(QStringLiteral("ShapeRow_") + ShapeTypePresentation::title(type));
        row->setAccessibleName(translate(ShapeTypePresentation::title(type)));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 16, 8);
        auto* icon = new QLabel();
        icon->setPixmap(MaterialIcon::pixmap(ShapeTypePresentation::icon(type), 20, QColor::fromRgba(Palette::kIcon)));
        auto* title = new QLabel(translate(ShapeTypePresentation::title(type)));
        title->setStyleSheet(QStringLiteral("color: #1A1A1A; font-size: 12pt;"));
        line->addWidget(icon);
        line->addWidget(title, 1);
        // Without this the labels would be under the pointer instead of the row, and the row is
        // what handles the press.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(row);
    }
    column->addStretch(1);
    scroll->setWidget(list);
    outer->addWidget(scroll);
}

// Searches by name because HoverRow has no Q_OBJECT of its own, so a search by type could not tell
// it from another PressableWidget.
QList<QWidget*> ShapeAttachWidget::rows() const {
    QList<QWidget*> rows;
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w->objectName().startsWith(QStringLiteral("ShapeRow_"))) {
            rows << w;
        }
    }
    return rows;
}

// ---- material pop-up ----------------------------------------------------------------------------------------------

MaterialPreviewWidget::MaterialPreviewWidget(VEKMaterialItem item, std::function<void()> onTap, QWidget* parent)
    : PressableWidget(parent), item_(std::move(item)), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("MaterialPreviewWidget"));
    setMinimumSize(48, 48);
    // A material without a name is announced with the general word, so the tile is not left
    // unnamed for assistive tools.
    setAccessibleName(item_.name.isEmpty() ? translate(QStringLiteral("Material")) : item_.name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* image = new NetworkCacheImage(item_.imagePath, BoxFit::contain, nullptr, ImageFormat::svg);
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(image);
}

void MaterialPreviewWidget::press() {
    if (onTap_) {
        // A copy for the same reason as in HoverRow: adding the material can dismiss the pop-up
        // that holds this tile.
        auto onTap = onTap_;
        onTap();
    }
}

void MaterialPreviewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(highlighted() ? QColor::fromRgba(Palette::kPrimary) : QColor::fromRgba(Palette::kLine), 1));
    painter.setBrush(QColor::fromRgba(Palette::kCardGround));
    // The half pixel inset puts the 1 pixel pen on whole pixels. A tile of 100 x 64 is outlined
    // from (0.5, 0.5) to (99.5, 63.5), so the line covers the outermost pixels and is not cut off
    // at the edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

// Finds the category opened last by its id, which is stored as text. With ids 3, 8 and 12 a stored
// "8" gives 1. A missing value, an id that is no longer offered, or an empty list gives 0.
int MaterialAttachWidget::initialIndex(const std::vector<VEKMaterialTypeItem>& categories,
                                       const std::optional<QString>& stored) {
    if (stored) {
        for (size_t i = 0; i < categories.size(); ++i) {
            if (QString::number(categories[i].id) == *stored) {
                return int(i);
            }
        }
    }
    return 0;
}

// Starts loading the categories through a loader widget, so the tabs do not exist when the
// constructor returns. The size given is the starting size, and the height is also the upper
// limit.
MaterialAttachWidget::MaterialAttachWidget(EditType editType, double maxHeight, std::weak_ptr<LabelTab> tab,
                                           double width, QWidget* parent)
    : QWidget(parent), editType_(editType), tab_(std::move(tab)) {
    setObjectName(QStringLiteral("MaterialAttachWidget"));
    setStyleSheet(QStringLiteral("MaterialAttachWidget { background: white; }"));
    resize(int(width), int(maxHeight));
    setMaximumHeight(int(maxHeight));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    RefreshableAsyncBuilder<CategoriesAnswer>::Config config;
    // The captured value belongs to the lambda object, not to the coroutine, and is therefore read
    // before the first co_await. The service is a local of the coroutine and lives on until the
    // answer has arrived.
    config.fetch = [editType]() -> QCoro::Task<std::optional<CategoriesAnswer>> {
        EditService service;
        auto fetching = service.getTypeList(editType);
        CategoriesAnswer answer = co_await std::move(fetching);
        co_return answer;
    };
    // An answer without data is treated like one with an empty list, so buildTabs() is meant to
    // receive at least one category.
    config.isEmpty = [](const CategoriesAnswer& answer) { return !answer.data || answer.data->empty(); };
    config.builder = [this](const CategoriesAnswer& answer) {
        return buildTabs(answer.data.value_or(std::vector<VEKMaterialTypeItem>{}));
    };
    loader_ = new RefreshableAsyncBuilder<CategoriesAnswer>(config);
    layout->addWidget(loader_);
}

// Null until the loader has built the tabs, so callers have to expect that.
SideTabView* MaterialAttachWidget::tabs() const { return loader_ ? loader_->findChild<SideTabView*>() : nullptr; }

// Adds one title and one page per category in the same pass, which keeps both lists at equal
// indexes. The initial index and the index reported on a change refer to this order.
QWidget* MaterialAttachWidget::buildTabs(const std::vector<VEKMaterialTypeItem>& categories) {
    SideTabViewConfig config;
    for (const VEKMaterialTypeItem& category : categories) {
        config.titles << category.typeName;
        config.tabPages << buildPage(category);
    }
    config.initialIndex = initialIndex(categories, AppSettingStorageService::getMaterialOrBorderLastTypeId(editType_));
    const EditType kind = editType_;
    // Keeps its own copy of the categories, because the answer they came from is just a reference
    // during the build. It captures no pointer to the pop-up either.
    config.onChanged = [categories, kind](int index) {
        // An index of -1 or one past the end is ignored. With three categories, 0 to 2 are
        // accepted, and the id at that place is stored for initialIndex() to find next time.
        if (index >= 0 && size_t(index) < categories.size()) {
            (void)AppSettingStorageService::setMaterialOrBorderLastTypeId(kind, QString::number(categories[index].id));
        }
    };
    return new SideTabView(config);
}

// Prepares the loading of one category but does not start it; the page returned at the end creates
// the loader. Kind and id are copied so that the fetch does not refer to this widget or to the
// category.
QWidget* MaterialAttachWidget::buildPage(const VEKMaterialTypeItem& category) {
    RefreshableAsyncBuilder<MaterialsAnswer>::Config config;
    const EditType kind = editType_;
    const qint64 typeId = category.id;
    config.fetch = [kind, typeId]() -> QCoro::Task<std::optional<MaterialsAnswer>> {
        EditService service;
        auto fetching = service.getList(kind, typeId);
        MaterialsAnswer answer = co_await std::move(fetching);
        co_return answer;
    };
    // A category without items still reaches the builder and appears as an empty grid.
    config.isEmpty = [](const MaterialsAnswer&) { return false; };
    config.builder = [tab = tab_](const MaterialsAnswer& answer) -> QWidget* {
        auto* scroll = new QScrollArea();
        scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside; the area follows
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto* grid = new QWidget();
        grid->setObjectName(QStringLiteral("MaterialGrid"));
        auto* layout = new QGridLayout(grid);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->setSpacing(8);
        const std::vector<VEKMaterialItem> items = answer.data.value_or(std::vector<VEKMaterialItem>{});
        for (size_t i = 0; i < items.size(); ++i) {
            const VEKMaterialItem item = items[i];
            auto* tile = new MaterialPreviewWidget(item, [tab, item] {
                // The tab and the item are parameters and not captures, because a coroutine keeps
                // copies of its parameters while captures stay in the lambda object. That object
                // is a local of the tap handler and is gone once the handler returns, possibly
                // before the material is placed.
                auto task = [](std::weak_ptr<LabelTab> tab, VEKMaterialItem item) -> QCoro::Task<void> {
                    // Holds the tab for the rest of the coroutine, so it stays alive across the
                    // wait even if it is closed meanwhile.
                    const std::shared_ptr<LabelTab> open = tab.lock();
                    if (!open) {
                        co_return;
                    }
                    const auto& draw = open->drawManager();
                    const qsizetype before = draw->allDrawList().size();
                    auto putting = draw->putMaterial(item);
                    co_await std::move(putting);
                    // The item count tells whether the material was really added. Going from 4 to
                    // 5 items closes the pop-up; if the count stays at 4, the pop-up remains open
                    // for another try.
                    if (draw->allDrawList().size() > before) {
                        // Looked up after the wait, because the pop-up that was open at the tap
                        // may have been closed by then.
                        if (AttachedPopup* popup = open->canvasManager()->currentPopup()) {
                            popup->dismiss();
                        }
                    }
                };
                (void)task(tab, item);
            });
            tile->setFixedHeight(64);
            // Fills row by row. With four columns, the item at index 5 lands in row 1, column 1,
            // both counted from 0.
            layout->addWidget(tile, int(i) / kColumns, int(i) % kColumns);
        }
        // Gives each column the same share of the width, also those left without a tile when there
        // are fewer items than columns.
        for (int c = 0; c < kColumns; ++c) {
            layout->setColumnStretch(c, 1);
        }
        // Rounds up to the number of rows used, which is also the index of the first free row.
        // With four columns and 5 items, (5 + 3) / 4 gives 2, so rows 0 and 1 hold tiles and row 2
        // takes the spare height. Without items it is row 0.
        layout->setRowStretch(int(items.size() + kColumns - 1) / kColumns, 1);
        scroll->setWidget(grid);
        return scroll;
    };
    // Each category loads its items when its tab is first shown.
    class LazyPage : public QWidget {
      public:
        // Sets up an empty layout, which showEvent() relies on when it adds the loader.
        explicit LazyPage(RefreshableAsyncBuilder<MaterialsAnswer>::Config config) : config_(std::move(config)) {
            setObjectName(QStringLiteral("MaterialPage"));
            auto* layout = new QVBoxLayout(this);
            layout->setContentsMargins(0, 0, 0, 0);
        }

      protected:
        void showEvent(QShowEvent* event) override {
            QWidget::showEvent(event);
            // A show event comes each time the user returns to the tab. The flag limits the loader
            // to one per page, so the items stay in place and are not stacked a second time.
            if (!loaded_) {
                loaded_ = true;
                layout()->addWidget(new RefreshableAsyncBuilder<MaterialsAnswer>(config_));
            }
        }

      private:
        RefreshableAsyncBuilder<MaterialsAnswer>::Config config_;
        bool loaded_ = false;
    };
    return new LazyPage(config);
}

}  // namespace qp
