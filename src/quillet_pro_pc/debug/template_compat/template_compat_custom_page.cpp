/*
 * Builds the page where a template is put together as JSON, and the bottom sheet that picks the
 * kind of a new item. Input goes from a widget's handler to a setter on draft_; the draft's
 * changed signal then runs refresh(), which rereads the draft into the combo boxes, chips, banners
 * and item cards. The handlers use textEdited, activated and clicked, which programmatic updates
 * do not emit, so refresh() cannot loop back into the draft. Text fields are not rewritten by
 * refresh(), which leaves the cursor alone while typing.
 */
#include "quillet_pro_pc/debug/template_compat/template_compat_custom_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStringDecoder>
#include <QToolButton>
#include <QVBoxLayout>

#include "quillet_pro_pc/core/extensions/context_ext.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_form.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_item_edit_page.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_json_preview_page.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_page_frame.h"
#include "template_compat_debug/draft/compat_item_schema.h"
#include "template_compat_debug/draft/template_compat_draft.h"
#include "template_compat_debug/host/template_compat_debug.h"

namespace qp {
namespace {

namespace form = TemplateCompatForm;

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-weight: 600; padding-top: 8px;"));
    return label;
}

// The text is also data for feature chips: refresh() looks it up in the draft's feature set, so it
// must stay the bare id.
QPushButton* chip(const QString& text, QWidget* parent, bool checkable = false) {
    auto* button = new QPushButton(text, parent);
    button->setAccessibleName(text);
    button->setCheckable(checkable);
    return button;
}

// Chips flow in rows of up to `perRow`.
QWidget* chipRows(const QList<QPushButton*>& chips, int perRow, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* grid = new QGridLayout(holder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    for (int i = 0; i < chips.size(); ++i) {
        // Filled left to right: with six per row, index 7 lands in row 1, column 1. Adding a chip
        // also makes the holder its parent.
        grid->addWidget(chips[i], i / perRow, i % perRow);
    }
    // The empty column after the last chip takes the spare width, so the chips stay packed to the
    // left.
    grid->setColumnStretch(perRow, 1);
    return holder;
}

// Returns the holder for the page's column and passes its layout back through `row`. The
// constructor reuses one `row` variable, so a field belongs to the row made by the latest call.
QWidget* fieldRow(QWidget* parent, QHBoxLayout*& row) {
    auto* holder = new QWidget(parent);
    row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    return holder;
}

// Text that is not a whole number or decimal in C notation gives 0: " 12.5 " gives 12.5, while "",
// "abc" and "12,5" give 0. Clearing a size field therefore sets that size to 0 in the draft.
double decimalOrZero(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0;
}

}  // namespace

// ---- TemplateCompatKindSheet

TemplateCompatKindSheet::TemplateCompatKindSheet(QWidget* window, std::function<void(std::optional<int>)> done)
    : ModalOverlay(window), done_(std::move(done)) {
    setTitle([] { return kTitle; });
    setEscapeAction([this] {
        finish(std::nullopt);
        return true;
    });
    panel_ = new QFrame(this);
    panel_->setObjectName(QStringLiteral("templateCompatKindSheet"));
    panel_->setStyleSheet(
        QStringLiteral("#templateCompatKindSheet { background: white; border-top-left-radius: 12px; "
                       "border-top-right-radius: 12px; }"));
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(16, 12, 16, 12);
    list_ = new QListWidget(panel_);
    list_->setAccessibleName(kTitle);
    list_->setFrameShape(QFrame::NoFrame);
    for (const CompatEditTypeInfo& info : compatEditTypes()) {
        auto* entry = new QListWidgetItem(info.label, list_);
        // The kind's code travels with the entry, so picking does not depend on the row number.
        entry->setData(Qt::UserRole, info.editType);
    }
    // With a current row set, Return can pick as soon as open() gives the list the focus.
    list_->setCurrentRow(0);
    column->addWidget(list_);
    const auto pick = [this](QListWidgetItem* entry) {
        if (entry) {
            finish(entry->data(Qt::UserRole).toInt());
        }
    };
    // Where the platform activates items on a single click, one click emits both signals; finish()
    // lets only the first through.
    connect(list_, &QListWidget::itemActivated, this, pick);
    connect(list_, &QListWidget::itemClicked, this, pick);
    // No layout manages the sheet, so it watches the window and follows its size in eventFilter().
    window->installEventFilter(this);
    setGeometry(window->rect());
    place();
}

// Uses the anchor's top-level window so that the sheet covers all of it. The sheet deletes itself
// after finish(), so the returned pointer must not be kept beyond that.
TemplateCompatKindSheet* TemplateCompatKindSheet::open(QWidget* anchor, std::function<void(std::optional<int>)> done) {
    auto* sheet = new TemplateCompatKindSheet(anchor->window(), std::move(done));
    sheet->show();
    sheet->raise();
    sheet->list_->setFocus(Qt::PopupFocusReason);
    return sheet;
}

// Two thirds of the sheet's height, at most 520: a height of 600 gives 400, and 900 gives 520
// instead of 600. It reads the sheet's own size, so the geometry has to be set before this is
// called.
void TemplateCompatKindSheet::place() {
    const int height = std::min(this->height() * 2 / 3, 520);
    panel_->setGeometry(0, this->height() - height, width(), height);
}

// Ends the sheet once; later calls return at the flag. The callback comes last, when the sheet is
// already hidden and the focus restored, so it can open another page without the sheet in the way.
void TemplateCompatKindSheet::finish(std::optional<int> code) {
    if (finished_) {
        return;
    }
    finished_ = true;
    restoreFocus();
    hide();
    // Deferred because this can run inside a signal of the sheet's own list, which must survive
    // until that signal returns.
    deleteLater();
    if (done_) {
        done_(code);
    }
}

// Only the window's resize is acted on; every event still goes on to the base class.
bool TemplateCompatKindSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        place();
    }
    return ModalOverlay::eventFilter(watched, event);
}

void TemplateCompatKindSheet::mousePressEvent(QMouseEvent* event) {
    // Accepting the press keeps it from passing on to the window underneath.
    event->accept();
    // Presses on the panel's bare margins also arrive here, since a QFrame leaves them unhandled;
    // the test keeps those from closing the sheet.
    if (!panel_->geometry().contains(event->position().toPoint())) {
        finish(std::nullopt);
    }
}

void TemplateCompatKindSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Black at 138 of 255, about 54% opaque, dims the window; the panel is a child and paints on
    // top.
    painter.fillRect(rect(), QColor(0, 0, 0, 0x8A));
}

// ---- TemplateCompatCustomPage

TemplateCompatCustomPage::TemplateCompatCustomPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TemplateCompatCustomPage"));
    // Owned by the page and created first, since the fields below take their initial text from it.
    draft_ = new TemplateCompatDraft(this);
    const TemplateCompatDebugConfig& config = TemplateCompatDebug::config();

    const TemplateCompatPageFrame frame = buildTemplateCompatPageFrame(this, kTitle);
    QWidget* content = frame.content;
    QVBoxLayout* column = frame.column;

    QHBoxLayout* row = nullptr;
    column->addWidget(fieldRow(content, row));
    name_ = form::field(QStringLiteral("模板名称（中文）"), row, content);
    name_->setText(draft_->name());
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) { draft_->setName(text); });

    column->addWidget(fieldRow(content, row));
    version_ = form::field(QStringLiteral("version"), row, content);
    minReader_ = form::field(QStringLiteral("minReaderVersion"), row, content);
    version_->setText(draft_->version());
    minReader_->setText(draft_->minReaderVersion());
    connect(version_, &QLineEdit::textEdited, this, [this](const QString& text) { draft_->setVersion(text); });
    connect(minReader_, &QLineEdit::textEdited, this,
            [this](const QString& text) { draft_->setMinReaderVersion(text); });

    column->addWidget(fieldRow(content, row));
    writerApp_ = form::choice(QStringLiteral("writerApp"), config.writerApps, row, content);
    row->addStretch(1);
    // The row is mapped back to its name through the configuration's list. A row outside the list
    // falls back to the first name, and an empty list leaves the draft untouched.
    connect(writerApp_, &QComboBox::activated, this, [this](int at) {
        const QStringList& apps = TemplateCompatDebug::config().writerApps;
        if (!apps.isEmpty()) {
            draft_->setWriterApp(at >= 0 && at < apps.size() ? apps[at] : apps.first());
        }
    });

    column->addWidget(heading(QStringLiteral("纸张"), content));
    for (const PaperPreset& preset : config.paperPresets) {
        QPushButton* button =
            chip(compatNumberText(preset.width) + QStringLiteral("×") + compatNumberText(preset.height), content);
        // setText() does not emit textEdited, so the fields and the draft are both written here.
        // The fields are created further down; the handler reaches them through `this` at click
        // time. The preset is captured by value because the loop variable is a reference.
        connect(button, &QPushButton::clicked, this, [this, preset] {
            width_->setText(compatNumberText(preset.width));
            height_->setText(compatNumberText(preset.height));
            draft_->setPaperWidth(preset.width);
            draft_->setPaperHeight(preset.height);
        });
        paperChips_ << button;
    }
    column->addWidget(chipRows(paperChips_, 6, content));
    column->addWidget(fieldRow(content, row));
    width_ = form::field(QStringLiteral("纸张宽度 mm"), row, content);
    height_ = form::field(QStringLiteral("纸张高度 mm"), row, content);
    for (QLineEdit* size : {width_, height_}) {
        // Only a hint to input methods; other characters can still be typed, and decimalOrZero()
        // turns them into 0.
        size->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    }
    width_->setText(compatNumberText(draft_->paperWidth()));
    height_->setText(compatNumberText(draft_->paperHeight()));
    connect(width_, &QLineEdit::textEdited, this,
            [this](const QString& text) { draft_->setPaperWidth(decimalOrZero(text)); });
    connect(height_, &QLineEdit::textEdited, this,
            [this](const QString& text) { draft_->setPaperHeight(decimalOrZero(text)); });

    column->addWidget(fieldRow(content, row));
    shape_ = form::choice(QStringLiteral("纸张形状"), {QStringLiteral("矩形"), QStringLiteral("圆形")}, row, content);
    // Row and stored value differ: row 0, the rectangle, is stored as 2 and row 1, the circle, as
    // 1. refresh() applies the reverse mapping, so both must change together.
    connect(shape_, &QComboBox::activated, this, [this](int at) { draft_->setShapeType(at == 1 ? 1 : 2); });
    printBg_ = new QCheckBox(QStringLiteral("打印底纹"), content);
    printBg_->setAccessibleName(printBg_->text());
    connect(printBg_, &QCheckBox::clicked, this, [this](bool on) { draft_->setPrintBgImage(on); });
    row->addWidget(printBg_, 1, Qt::AlignBottom);
    paperErrors_ = form::banner(form::BannerTone::error, content);
    column->addWidget(paperErrors_);

    column->addWidget(heading(QStringLiteral("能力"), content));
    for (const QString& id : config.knownFeatures) {
        QPushButton* button = chip(id, content, true);
        connect(button, &QPushButton::clicked, this, [this, id](bool on) { draft_->setFeature(id, on); });
        featureChips_ << button;
    }
    column->addWidget(chipRows(featureChips_, 3, content));
    column->addWidget(fieldRow(content, row));
    extraFeature_ = form::field(QStringLiteral("额外能力 id（未知能力测试）"), row, content);
    connect(extraFeature_, &QLineEdit::textEdited, this,
            [this](const QString& text) { draft_->setExtraFeature(text); });

    column->addWidget(fieldRow(content, row));
    row->addWidget(heading(QStringLiteral("元素"), content));
    addItem_ = new QPushButton(form::icon(QStringLiteral("add")), QStringLiteral("新增元素"), content);
    addItem_->setAccessibleName(addItem_->text());
    addItem_->setFlat(true);
    connect(addItem_, &QPushButton::clicked, this, [this] { addItem(); });
    row->addWidget(addItem_);
    row->addStretch(1);
    column->addWidget(form::note(QStringLiteral("列表只显示类型/尺寸/位置，点进元素编辑页改字段。"), content));
    // The items have a box of their own so that rebuildItems() can empty it without touching the
    // rest of the column.
    itemsBox_ = new QWidget(content);
    itemsColumn_ = new QVBoxLayout(itemsBox_);
    itemsColumn_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(itemsBox_);
    itemErrors_ = form::banner(form::BannerTone::error, content);
    itemWarnings_ = form::banner(form::BannerTone::warning, content);
    column->addWidget(itemErrors_);
    column->addWidget(itemWarnings_);

    preview_ = new QPushButton(form::icon(QStringLiteral("data_object")), QStringLiteral("JSON 预览 / 上传"), content);
    preview_->setAccessibleName(preview_->text());
    // Reads the draft at click time, so the preview shows the state at that moment.
    connect(preview_, &QPushButton::clicked, this, [this] {
        openPreview(draft_->prettyJson(), draft_->name(),
                    QStringLiteral("当前草稿：") + QString::number(draft_->items().size()) +
                        QStringLiteral(" 个元素，上传走原样字节。"));
    });
    column->addWidget(preview_);

    column->addWidget(heading(QStringLiteral("从预设复制"), content));
    column->addWidget(form::note(QStringLiteral("点编号直接打开格式化 JSON 预览页，可一键上传。"), content));
    for (const TemplateCompatFixture& fixture : templateCompatFixtures()) {
        QPushButton* button = chip(fixture.id, content);
        // The fixture is copied into the handler, which runs long after the loop has ended.
        connect(button, &QPushButton::clicked, this, [this, fixture] { copyPreset(fixture); });
        fixtureChips_ << button;
    }
    column->addWidget(chipRows(fixtureChips_, 8, content));
    column->addStretch(1);

    // Connected only now because refresh() writes to widgets created all through this constructor;
    // the direct call then shows the initial state.
    connect(draft_, &TemplateCompatDraft::changed, this, [this] { refresh(); });
    refresh();
}

void TemplateCompatCustomPage::refresh() {
    const QStringList& apps = TemplateCompatDebug::config().writerApps;
    const qsizetype app = apps.indexOf(draft_->writerApp());
    // A writer app that is not in the list shows as the first row, while the draft keeps its own
    // value; an empty list shows no selection.
    writerApp_->setCurrentIndex(app >= 0 ? static_cast<int>(app) : (apps.isEmpty() ? -1 : 0));
    shape_->setCurrentIndex(draft_->shapeType() == 1 ? 1 : 0);
    printBg_->setChecked(draft_->printBgImage());
    const QSet<QString> features = draft_->features();
    for (QPushButton* button : featureChips_) {
        button->setChecked(features.contains(button->text()));
    }
    form::showBanner(paperErrors_, draft_->paperErrors());
    rebuildItems();
    form::showBanner(itemErrors_, draft_->itemErrors());
    form::showBanner(itemWarnings_, draft_->itemWarnings());
}

// Discards the cards and builds one per item of the draft. Buttons refer to items by index, which
// holds because a change to the draft leads back here through refresh().
void TemplateCompatCustomPage::rebuildItems() {
    // A rebuilt card keeps the keyboard focus its old one had.
    QWidget* focused = focusWidget();
    // The name holds the button's role and index, so focus returns to the same position rather
    // than the same item. With three items, deleting index 1 focuses the delete button of the item
    // that moved up to 1; deleting index 2 finds no match.
    const QString focusedName = focused && itemsBox_->isAncestorOf(focused) ? focused->objectName() : QString();
    while (QLayoutItem* entry = itemsColumn_->takeAt(0)) {
        if (QWidget* widget = entry->widget()) {
            // Hidden at once, since the widget remains a child of the box until its deferred
            // deletion. Deleting it directly could destroy a button whose click is still being
            // handled.
            widget->hide();
            widget->deleteLater();
        }
        // Frees the layout entry only; the widget it held is dealt with above.
        delete entry;
    }
    // These lists hold pointers into the discarded cards, so they are emptied before new ones are
    // added.
    cards_.clear();
    duplicates_.clear();
    deletes_.clear();
    empty_ = nullptr;
    const std::vector<TemplateJson*> items = draft_->items();
    if (items.empty()) {
        empty_ = form::note(QStringLiteral("暂无元素，先「新增元素」"), itemsBox_);
        itemsColumn_->addWidget(empty_);
        empty_->show();
    }
    for (qsizetype i = 0; i < static_cast<qsizetype>(items.size()); ++i) {
        const TemplateJson& item = *items[static_cast<size_t>(i)];
        auto* frame = new QFrame(itemsBox_);
        frame->setFrameShape(QFrame::StyledPanel);
        auto* line = new QHBoxLayout(frame);
        line->setContentsMargins(4, 4, 4, 4);
        const QString summary = compatItemSummary(item);
        const QString subtitle = QStringLiteral("id: ") + compatReadString(item, QStringLiteral("id"));
        auto* card = new QPushButton(summary + QLatin1Char('\n') + subtitle, frame);
        card->setObjectName(QStringLiteral("item-card-") + QString::number(i));
        card->setFlat(true);
        card->setStyleSheet(QStringLiteral("text-align: left; padding: 6px;"));
        card->setAccessibleName(summary);
        card->setAccessibleDescription(subtitle);
        connect(card, &QPushButton::clicked, this, [this, i] { openItem(i); });
        line->addWidget(card, 1);
        QToolButton* duplicate = form::iconButton(QStringLiteral("content_copy"), QStringLiteral("复制元素"), frame);
        duplicate->setObjectName(QStringLiteral("item-duplicate-") + QString::number(i));
        connect(duplicate, &QToolButton::clicked, this, [this, i] { draft_->duplicateItemAt(i); });
        QToolButton* remove = form::iconButton(QStringLiteral("delete"), QStringLiteral("删除元素"), frame);
        remove->setObjectName(QStringLiteral("item-delete-") + QString::number(i));
        connect(remove, &QToolButton::clicked, this, [this, i] { draft_->removeItemAt(i); });
        line->addWidget(duplicate);
        line->addWidget(remove);
        itemsColumn_->addWidget(frame);
        // A child added to a parent that is already visible starts hidden; without this the focus
        // search below would skip the new card.
        frame->show();
        cards_ << card;
        duplicates_ << duplicate;
        deletes_ << remove;
    }
    if (!focusedName.isEmpty()) {
        QWidget* again = nullptr;
        // Old and new buttons can share a name while the old ones await deletion, so only one
        // visible within the box counts.
        for (QWidget* widget : itemsBox_->findChildren<QWidget*>(focusedName)) {
            again = widget->isVisibleTo(itemsBox_) ? widget : again;
        }
        // The last item went: the add button takes the focus.
        (again ? again : static_cast<QWidget*>(addItem_))->setFocus(Qt::OtherFocusReason);
    }
}

void TemplateCompatCustomPage::addItem() {
    QPointer<TemplateCompatCustomPage> self(this);
    // The answer comes later, when the page may be gone, hence the guarded pointer. Choosing
    // nothing adds nothing.
    TemplateCompatKindSheet::open(this, [self](std::optional<int> code) {
        if (!self || !code) {
            return;
        }
        self->draft_->addItem(*code);
        // Opens the item at the end of the list: when the draft has grown from three items to
        // four, that is index 3.
        self->openItem(static_cast<qsizetype>(self->draft_->items().size()) - 1);
    });
}

void TemplateCompatCustomPage::openItem(qsizetype index) {
    // The edit page gets the draft and an index, not a pointer to the item; the guarded pointer
    // turns null if the draft goes away with this page.
    QPointer<TemplateCompatDraft> draft = draft_;
    ContextNavigatorExt::pushTo(
        this, [draft, index](const PageContext&) -> QWidget* { return new TemplateCompatItemEditPage(draft, index); });
}

void TemplateCompatCustomPage::openPreview(const QString& json, const QString& name, const QString& hint) {
    // Emitted before the push, so directly connected listeners run before the preview page is
    // requested.
    emit previewOpened(json, name, hint);
    (void)TemplateCompatJsonPreviewPage::push(this, json, name, hint);
}

// Sends a fixture's text straight to the preview; the draft and the fields of this page stay as
// they are.
void TemplateCompatCustomPage::copyPreset(const TemplateCompatFixture& fixture) {
    // Stateless makes a multi-byte character cut off at the end count as an error instead of being
    // held back for a further call.
    auto decode = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decode(fixture.bytes);
    // Meaningful only after the conversion to QString above, which does the decoding. Bytes that
    // are not valid UTF-8 end in a toast and no preview opens.
    if (decode.hasError()) {
        form::toast(QStringLiteral("预设 ") + fixture.id + QStringLiteral(" 不是可读文本"));
        return;
    }
    openPreview(text, fixture.title + QStringLiteral("-副本"),
                QStringLiteral("从预设 ") + fixture.id +
                    QStringLiteral(" 复制，已格式化为只读 JSON；可直接上传，也可开高级模式改。"));
}

}  // namespace qp
