/*
 * Edits one element of a draft directly in the draft's JSON, without a separate save step.
 * bindItem() points item_ at the element and fills the controls; each edit writes through item_
 * and ends in afterEdit(), which copies the element to shadow_, notifies the draft and refreshes
 * title and banners. When the draft goes away or loses the element, item_ is switched to
 * detached_, filled from shadow_, so later writes stay in the page's own memory. The text fields
 * and drop-downs listen to signals that Qt sends for user input only, so filling them from code
 * writes nothing back.
 */
#include "quillet_pro_pc/debug/template_compat/template_compat_item_edit_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <climits>

#include "fluxon_component/values/outside_json.h"
#include "quillet_pro_pc/core/extensions/context_ext.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_form.h"
#include "template_compat_debug/draft/compat_item_schema.h"
#include "template_compat_debug/draft/template_compat_draft.h"

namespace qp {
namespace {

namespace form = TemplateCompatForm;

// Decides which control rebuildKindSection() creates and how its input is stored: text as typed,
// number as a double, integer as a 64-bit whole number, choice as the entry's index, toggle as a
// boolean. fontRef and excelMark write a whole object, and note shows text without editing
// anything.
enum class FieldType { text, number, integer, choice, toggle, fontRef, excelMark, note };

// One control of a kind's section: what it edits and how it shows the stored value.
struct KindField {
    FieldType type;
    QString label;
    // Dotted path from the element's root, also the key under which kindControl() finds the
    // control. Notes have none.
    QString path;
    QString hint;         // the placeholder of a text field; the subtitle of a switch
    QStringList entries;  // a drop-down's entries
    int fallback = 0;     // the entry a drop-down shows, or the state a switch shows, when the key is absent
};

// The position in the list is the value written to the element, so the entries must stay in the
// order of their leading numbers. The same holds for the other drop-down lists below.
const QStringList kBarCodeTypes{
    QStringLiteral("0 QR 二维码"), QStringLiteral("1 PDF417"),  QStringLiteral("2 DataMatrix"),
    QStringLiteral("3 Aztec"),     QStringLiteral("4 Code128"), QStringLiteral("5 Code39"),
    QStringLiteral("6 Code93"),    QStringLiteral("7 EAN8"),    QStringLiteral("8 EAN13"),
    QStringLiteral("9 Codabar"),   QStringLiteral("10 UPC-A"),  QStringLiteral("11 ITF-25")};

// The stored kind is 64 bits wide while the type table takes an int. Without the range test a
// value such as 4294967296 would be cut down to 0 and shown under the label of kind 0.
QString kindLabel(qint64 kind) {
    return kind >= INT_MIN && kind <= INT_MAX ? compatEditTypeInfo(static_cast<int>(kind)).label
                                              : QString::number(kind) + QStringLiteral(" 未知类型");
}

// The table behind the kind section: adding a field here is enough to get a control that reads and
// writes its path. Kinds that share a model share a case, and a kind without a case gets a note
// pointing to the advanced JSON.
QList<KindField> kindFields(qint64 kind) {
    const QString content = QStringLiteral("content（textItem.content）");
    switch (kind) {
        case 0:
        case 6: {
            QList<KindField> fields{
                {FieldType::text, QStringLiteral("content"), QStringLiteral("textItem.content")},
                {FieldType::choice,
                 QStringLiteral("sizeCalcMode"),
                 QStringLiteral("textItem.sizeCalcMode"),
                 {},
                 {QStringLiteral("0 legacy（旧口径）"), QStringLiteral("1 scaled（等比缩放）")}},
                {FieldType::choice,
                 QStringLiteral("textOrientation"),
                 QStringLiteral("textItem.textOrientation"),
                 {},
                 {QStringLiteral("0 横排"), QStringLiteral("1 横排旋转"), QStringLiteral("2 竖排"),
                  QStringLiteral("3 弧线")}},
                {FieldType::fontRef, QStringLiteral("fontRef 名称"), QStringLiteral("textItem.fontRef.name"),
                 QStringLiteral("留空=不写 fontRef")},
                {FieldType::number, QStringLiteral("fontSize"), QStringLiteral("textItem.textStyle.fontSize")}};
            // Kinds 0 and 6 have the same text fields; only 6 adds the binding mark.
            if (kind == 6) {
                fields.append({FieldType::excelMark, QStringLiteral("绑定 excelDataItem 标记"),
                               QStringLiteral("textItem.excelDataItem"),
                               QStringLiteral("写入最小 ExcelDataItem，触发 text.excelBinding 能力")});
            }
            return fields;
        }
        case 1:
        case 2:
            // The content of a code is kept in textItem, not in codeItem, which holds the code's
            // type.
            return {{FieldType::text, content, QStringLiteral("textItem.content")},
                    {FieldType::choice,
                     QStringLiteral("barCodeType"),
                     QStringLiteral("codeItem.barCodeType"),
                     {},
                     kBarCodeTypes},
                    {FieldType::note, kind == 2 ? QStringLiteral("二维码：宽高强制相等")
                                                : QStringLiteral("一维码：高度影响条码可读性")}};
        case 3:
            return {{FieldType::text, content, QStringLiteral("textItem.content")},
                    {FieldType::text, QStringLiteral("prefixStr"), QStringLiteral("serialNumberItem.prefixStr")},
                    {FieldType::text, QStringLiteral("suffixStr"), QStringLiteral("serialNumberItem.suffixStr")},
                    {FieldType::text, QStringLiteral("startNumber"), QStringLiteral("serialNumberItem.startNumber")},
                    {FieldType::integer, QStringLiteral("interval"), QStringLiteral("serialNumberItem.interval")}};
        case 4:
            // The last value is what the switch shows while the key is absent: showYmd and
            // isRealTime then appear on, showHms off. Showing the fallback does not write it.
            return {
                {FieldType::toggle, QStringLiteral("showYmd"), QStringLiteral("dateItem.showYmd"), {}, {}, 1},
                {FieldType::toggle, QStringLiteral("showHms"), QStringLiteral("dateItem.showHms"), {}, {}, 0},
                {FieldType::text, QStringLiteral("ymdFormat"), QStringLiteral("dateItem.ymdFormat")},
                {FieldType::text, QStringLiteral("hmsFormat"), QStringLiteral("dateItem.hmsFormat")},
                {FieldType::toggle, QStringLiteral("isRealTime"), QStringLiteral("dateItem.isRealTime"), {}, {}, 1}};
        case 5:
            // Unlike the other drop-downs, this one falls back to entry 1, so an element without
            // shapeType shows "1 矩形".
            return {{FieldType::choice,
                     QStringLiteral("shapeType"),
                     QStringLiteral("shapeItem.shapeType"),
                     {},
                     {QStringLiteral("0 线"), QStringLiteral("1 矩形"), QStringLiteral("2 圆角矩形"),
                      QStringLiteral("3 圆"), QStringLiteral("4 椭圆"), QStringLiteral("5 三角")},
                     1},
                    {FieldType::text, QStringLiteral("dashValues"), QStringLiteral("shapeItem.dashValues"),
                     QStringLiteral("1,1,1,1 表示非虚线")},
                    {FieldType::number, QStringLiteral("roundedCorner"), QStringLiteral("shapeItem.roundedCorner")},
                    {FieldType::number, QStringLiteral("strokeWidth"), QStringLiteral("shapeItem.strokeWidth")},
                    {FieldType::toggle, QStringLiteral("isDash"), QStringLiteral("shapeItem.isDash"), {}, {}, 0}};
        case 7:
        case 9:
            return {{FieldType::integer, QStringLiteral("material id"), QStringLiteral("materialItem.id")},
                    {FieldType::integer, QStringLiteral("typeId"), QStringLiteral("materialItem.typeId")},
                    {FieldType::text, QStringLiteral("name"), QStringLiteral("materialItem.name")},
                    {FieldType::text, QStringLiteral("imagePath"), QStringLiteral("materialItem.imagePath")}};
        case 8:
            return {{FieldType::text, QStringLiteral("imagePath"), QStringLiteral("pictureItem.imagePath"),
                     QStringLiteral("历史字段，可留空")},
                    {FieldType::integer, QStringLiteral("imageModel.ditherAlg"),
                     QStringLiteral("pictureItem.imageModel.ditherAlg"),
                     QStringLiteral("留空=不写（写入后触发 picture.filter 能力）")}};
        default:
            return {{FieldType::note,
                     kindLabel(kind) +
                         QStringLiteral(" 没有专属模型字段，通用字段见上方；需要额外字段时用下面的高级 JSON 兜底。")}};
    }
}

// Empty for none, whole numbers without decimals, others in their shortest decimal form.
QString numText(const std::optional<double>& value) { return value ? compatNumberText(*value) : QString(); }

// The value at the path as a field's first text: a text as it is, a number in its JSON form.
QString pathText(const TemplateJson& item, const QString& path) {
    // A missing path and a value that is neither text nor number, such as an object or a boolean,
    // both give an empty field. The stored value stays as it is until the user edits the field.
    const TemplateJson* value = compatReadPath(item, path);
    if (!value) {
        return {};
    }
    if (value->is_string()) {
        return QString::fromStdString(value->get<std::string>());
    }
    return value->is_number() ? QString::fromStdString(value->dump()) : QString();
}

// Reads the number in the C locale whatever the system's settings: " 2.5 " gives 2.5, while "1,5"
// and blank text give nothing.
std::optional<double> parseDecimal(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// A missing value counts as not positive, so an element without a size is reported like one with
// size 0.
bool notPositive(const std::optional<double>& value) { return !value || *value <= 0; }

// Returns the holder for the caller to place and hands the new row back through the reference, so
// the same variable can be used again for each pair of fields.
QWidget* pairRow(QWidget* parent, QHBoxLayout*& row) {
    auto* holder = new QWidget(parent);
    row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    return holder;
}

}  // namespace

// Builds all controls first, then connects to the draft, and calls bindItem() last, because that
// fills and refreshes the controls created here. The index counts from 0 within the draft's items;
// a null draft or an index out of range leads to an element of the page's own.
TemplateCompatItemEditPage::TemplateCompatItemEditPage(TemplateCompatDraft* draft, qsizetype index, QWidget* parent)
    : QWidget(parent), draft_(draft), index_(index) {
    setObjectName(QStringLiteral("TemplateCompatItemEditPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 8, 8, 8);
    title_ = new QLabel(bar);
    title_->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    barRow->addWidget(title_, 1);
    duplicate_ = form::iconButton(QStringLiteral("content_copy"), QStringLiteral("复制元素"), bar);
    delete_ = form::iconButton(QStringLiteral("delete_outline"), QStringLiteral("删除元素"), bar);
    connect(duplicate_, &QToolButton::clicked, this, [this] { duplicateItem(); });
    connect(delete_, &QToolButton::clicked, this, [this] { deleteItem(); });
    barRow->addWidget(duplicate_);
    barRow->addWidget(delete_);
    outer->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Keeps the scroll area itself out of the tab order, so Tab goes straight from one control to
    // the next.
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll, 1);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(8);
    scroll->setWidget(content);

    errors_ = form::banner(form::BannerTone::error, content);
    warnings_ = form::banner(form::BannerTone::warning, content);
    hint_ = form::banner(form::BannerTone::hint, content);
    column->addWidget(errors_);
    column->addWidget(warnings_);
    column->addWidget(hint_);

    // The entries follow compatEditTypes(), so the chosen position leads back to the type through
    // the same list. refresh() relies on the same order when it looks for the entry to show.
    QStringList labels;
    for (const CompatEditTypeInfo& info : compatEditTypes()) {
        labels << info.label;
    }
    auto* kindRow = new QVBoxLayout;
    editType_ = form::choice(QStringLiteral("editType"), labels, kindRow, content);
    column->addLayout(kindRow);
    // activated is sent for a choice by the user only. refresh() sets the current index after each
    // edit, and with currentIndexChanged that could run changeEditType() and replace the element.
    connect(editType_, &QComboBox::activated, this, [this](int at) {
        if (at >= 0 && at < compatEditTypes().size()) {
            changeEditType(compatEditTypes()[at].editType);
        }
    });
    unknown_ = form::note({}, content, QStringLiteral("#e64a19"));
    column->addWidget(unknown_);

    QHBoxLayout* row = nullptr;
    column->addWidget(pairRow(content, row));
    id_ = form::field(QStringLiteral("id"), row, content);
    angle_ = form::field(QStringLiteral("angle"), row, content);
    column->addWidget(pairRow(content, row));
    width_ = form::field(QStringLiteral("宽 w (mm)"), row, content);
    height_ = form::field(QStringLiteral("高 h (mm)"), row, content);
    column->addWidget(pairRow(content, row));
    x_ = form::field(QStringLiteral("x (mm)"), row, content);
    y_ = form::field(QStringLiteral("y (mm)"), row, content);
    // The hint only suggests a numeric on-screen keyboard; other text can still be typed, and
    // parseDecimal() sorts it out.
    for (QLineEdit* number : {angle_, width_, height_, x_, y_}) {
        number->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    }
    connect(id_, &QLineEdit::textEdited, this,
            [this](const QString& text) { writeValue(QStringLiteral("id"), TemplateJson(text.toStdString())); });
    connect(angle_, &QLineEdit::textEdited, this,
            [this](const QString& text) { writeNumber(QStringLiteral("angle"), text); });
    connect(x_, &QLineEdit::textEdited, this,
            [this](const QString& text) { writeNumber(QStringLiteral("origin.x"), text); });
    connect(y_, &QLineEdit::textEdited, this,
            [this](const QString& text) { writeNumber(QStringLiteral("origin.y"), text); });
    // A two-dimensional code keeps equal sides while it is edited here.
    connect(width_, &QLineEdit::textEdited, this, [this](const QString& text) {
        compatWritePath(*item_, QStringLiteral("size.width"), parseDecimal(text));
        if (kind() == 2) {
            height_->setText(text);
            compatWritePath(*item_, QStringLiteral("size.height"), parseDecimal(text));
        }
        afterEdit();
    });
    connect(height_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (kind() == 2) {
            width_->setText(text);
            compatWritePath(*item_, QStringLiteral("size.width"), parseDecimal(text));
        }
        compatWritePath(*item_, QStringLiteral("size.height"), parseDecimal(text));
        afterEdit();
    });

    kindSection_ = new QWidget(content);
    kindColumn_ = new QVBoxLayout(kindSection_);
    kindColumn_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(kindSection_);

    advancedToggle_ = new QToolButton(content);
    advancedToggle_->setText(QStringLiteral("高级 JSON（元素整体，兜底）"));
    advancedToggle_->setAccessibleName(advancedToggle_->text());
    advancedToggle_->setCheckable(true);
    advancedToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    advancedToggle_->setArrowType(Qt::RightArrow);
    advancedToggle_->setAutoRaise(true);
    advancedToggle_->setFocusPolicy(Qt::StrongFocus);
    column->addWidget(advancedToggle_);
    advancedBody_ = new QWidget(content);
    auto* advancedColumn = new QVBoxLayout(advancedBody_);
    advancedColumn->setContentsMargins(0, 0, 0, 0);
    advanced_ = new QPlainTextEdit(advancedBody_);
    advanced_->setAccessibleName(advancedToggle_->text());
    advanced_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Room for about 14 lines of text; longer JSON scrolls inside the editor.
    advanced_->setFixedHeight(advanced_->fontMetrics().lineSpacing() * 14 + 12);
    // Tab moves on to the buttons instead of typing a tab into the JSON.
    advanced_->setTabChangesFocus(true);
    advancedColumn->addWidget(advanced_);
    advancedError_ = form::note({}, advancedBody_, QStringLiteral("#c62828"));
    advancedError_->hide();
    advancedColumn->addWidget(advancedError_);
    auto* advancedButtons = pairRow(advancedBody_, row);
    generate_ = new QPushButton(QStringLiteral("从当前字段生成"), advancedButtons);
    apply_ = new QPushButton(QStringLiteral("应用 JSON"), advancedButtons);
    row->addWidget(generate_);
    row->addWidget(apply_);
    row->addStretch(1);
    advancedColumn->addWidget(advancedButtons);
    advancedBody_->hide();
    column->addWidget(advancedBody_);
    connect(advancedToggle_, &QToolButton::toggled, this, [this](bool open) {
        advancedToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        advancedBody_->setVisible(open);
    });
    // Replaces whatever was typed in the editor by the element's present state and drops the old
    // error with it.
    connect(generate_, &QPushButton::clicked, this, [this] {
        refillAdvanced();
        setAdvancedError({});
    });
    connect(apply_, &QPushButton::clicked, this, [this] { applyAdvanced(); });

    done_ = new QPushButton(QStringLiteral("完成"), content);
    // Nothing has to be saved here: the edits were written to the element as they were made.
    connect(done_, &QPushButton::clicked, this, [this] { ContextNavigatorExt::pop(this); });
    column->addWidget(done_);
    column->addStretch(1);

    // item_ points into the draft's own data, so the page has to hear of changes to the list and
    // of the draft's end. Both handlers fall back to shadow_, the last state this page wrote or
    // bound.
    if (draft_) {
        connect(draft_, &TemplateCompatDraft::changed, this, [this] { followDraft(); });
        // A page closed after its draft goes on with a copy of its item.
        connect(draft_, &QObject::destroyed, this, [this] {
            detached_ = shadow_;
            item_ = &detached_;
        });
    }
    bindItem();
}

// Read from the element each time and not cached, so it follows a change through the advanced JSON
// too. An editType that is absent or unreadable counts as 0.
qint64 TemplateCompatItemEditPage::kind() const {
    return compatReadInt(compatReadPath(*item_, QStringLiteral("editType"))).value_or(0);
}

QStringList TemplateCompatItemEditPage::itemErrors(const TemplateJson& item) {
    QStringList errors;
    if (notPositive(compatReadNum(item, QStringLiteral("size.width")))) {
        errors << QStringLiteral("宽度必须大于 0");
    }
    if (notPositive(compatReadNum(item, QStringLiteral("size.height")))) {
        errors << QStringLiteral("高度必须大于 0");
    }
    return errors;
}

// Needs both sides of the element, otherwise there is nothing to compare and itemErrors() already
// reports the missing size. The origin is optional: without x only the width is held against the
// paper. On paper 50 wide, x 40 with width 20 reaches 60 and warns, while x 30 with width 20 ends
// exactly at 50 and does not.
QStringList TemplateCompatItemEditPage::itemWarnings(const TemplateJson& item, qint64 kind, double paperWidth,
                                                     double paperHeight) {
    const auto w = compatReadNum(item, QStringLiteral("size.width"));
    const auto h = compatReadNum(item, QStringLiteral("size.height"));
    const auto x = compatReadNum(item, QStringLiteral("origin.x"));
    const auto y = compatReadNum(item, QStringLiteral("origin.y"));
    if (!w || !h) {
        return {};
    }
    // Written as a negated comparison so that NaN is caught along with zero and negative sizes.
    // The page passes 0 when it has no draft, which ends here as well.
    if (!(paperWidth > 0) || !(paperHeight > 0)) {
        return {QStringLiteral("纸张宽高未设置，先回自定义页修正纸张")};
    }
    QStringList warnings;
    if (*w > paperWidth || (x && *x + *w > paperWidth)) {
        warnings << QStringLiteral("横向超出纸张（纸宽 ") + compatNumberText(paperWidth) + QStringLiteral("mm）");
    }
    if (*h > paperHeight || (y && *y + *h > paperHeight)) {
        warnings << QStringLiteral("纵向超出纸张（纸高 ") + compatNumberText(paperHeight) + QStringLiteral("mm）");
    }
    if (kind == 2 && *w != *h) {
        warnings << QStringLiteral("二维码宽高不一致，宽度/高度会互相同步");
    }
    return warnings;
}

// Sets item_, which must never be null once this has run, because the other methods dereference it
// without a test. The order matters: the element first, then shadow_, then the controls that read
// from it.
void TemplateCompatItemEditPage::bindItem() {
    item_ = nullptr;
    if (draft_) {
        const std::vector<TemplateJson*> items = draft_->items();
        if (index_ >= 0 && index_ < static_cast<qsizetype>(items.size())) {
            item_ = items[static_cast<size_t>(index_)];
        }
    }
    if (!item_) {
        // No draft or no element at this index: the page works on a fresh element of kind 0 that
        // belongs to it alone.
        detached_ = compatNewItem(0, QStringLiteral("item"));
        item_ = &detached_;
    }
    shadow_ = *item_;
    id_->setText(compatReadString(*item_, QStringLiteral("id")));
    angle_->setText(numText(compatReadNum(*item_, QStringLiteral("angle"))));
    refillCommonFields();
    refillAdvanced();
    rebuildKindSection();
    refresh();
}

// Covers size and origin only; bindItem() and applyAdvanced() fill id and angle themselves.
void TemplateCompatItemEditPage::refillCommonFields() {
    width_->setText(numText(compatReadNum(*item_, QStringLiteral("size.width"))));
    height_->setText(numText(compatReadNum(*item_, QStringLiteral("size.height"))));
    x_->setText(numText(compatReadNum(*item_, QStringLiteral("origin.x"))));
    y_->setText(numText(compatReadNum(*item_, QStringLiteral("origin.y"))));
}

// Ordinary field edits do not refresh this text. It is rewritten on binding, on a change of type
// and by the generate button, so JSON being typed is not overwritten by an edit elsewhere.
void TemplateCompatItemEditPage::refillAdvanced() { advanced_->setPlainText(QString::fromStdString(item_->dump(2))); }

// An empty text clears the error and hides its label. The text is also set as the editor's
// description, so a screen reader can report it there.
void TemplateCompatItemEditPage::setAdvancedError(const QString& text) {
    advancedError_->setText(text);
    advancedError_->setVisible(!text.isEmpty());
    advanced_->setAccessibleDescription(text);
}

// Replaces the controls below the common fields by those of the present kind and fills them from
// *item_, so the element must already hold its new state when this is called.
void TemplateCompatItemEditPage::rebuildKindSection() {
    // The focus stays on the same control of the rebuilt section.
    QWidget* focused = focusWidget();
    const bool focusInside = focused && kindSection_->isAncestorOf(focused);
    // The widgets are hidden at once because deleteLater() leaves them in the section until
    // control returns to the event loop, where they would show beside the new ones.
    while (QLayoutItem* entry = kindColumn_->takeAt(0)) {
        if (QWidget* widget = entry->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete entry;
    }
    // Emptied before the refill so that kindControl() and kindNotes() do not reach controls that
    // are about to be deleted.
    kindControls_.clear();
    kindNotes_.clear();
    const qint64 code = kind();
    for (const KindField& fieldDef : kindFields(code)) {
        auto* holder = new QWidget(kindSection_);
        auto* line = new QVBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        const QString path = fieldDef.path;
        switch (fieldDef.type) {
            case FieldType::note: {
                QLabel* text = form::note(fieldDef.label, holder);
                line->addWidget(text);
                kindNotes_ << text;
                break;
            }
            case FieldType::text:
            case FieldType::number:
            case FieldType::integer:
            case FieldType::fontRef: {
                // The control is filled before its handler is connected, and it shows the stored
                // value, not a default: an absent key gives an empty field with its hint.
                QLineEdit* edit = form::field(fieldDef.label, line, holder, fieldDef.hint);
                edit->setText(pathText(*item_, path));
                if (fieldDef.type == FieldType::number || fieldDef.type == FieldType::integer) {
                    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
                }
                const FieldType type = fieldDef.type;
                connect(edit, &QLineEdit::textEdited, this, [this, path, type](const QString& text) {
                    if (type == FieldType::text) {
                        writeValue(path, TemplateJson(text.toStdString()));
                    } else if (type == FieldType::number) {
                        writeNumber(path, text);
                    } else if (type == FieldType::integer) {
                        // Whole numbers only: "3" is written as 3, while "2.5" and blank text fail
                        // to parse and pass no value.
                        bool ok = false;
                        const qint64 value = text.trimmed().toLongLong(&ok);
                        writeValue(path, ok ? std::optional(TemplateJson(value)) : std::nullopt);
                    } else {
                        // The field shows textItem.fontRef.name but replaces the whole fontRef:
                        // the typed name goes into both name and fileName with the source
                        // "upload", and other keys of the former object are not kept. Blank text
                        // passes no value for fontRef.
                        const QString name = text.trimmed();
                        writeValue(QStringLiteral("textItem.fontRef"),
                                   name.isEmpty() ? std::nullopt
                                                  : std::optional(TemplateJson{{"source", "upload"},
                                                                               {"name", name.toStdString()},
                                                                               {"fileName", name.toStdString()}}));
                    }
                });
                kindControls_.insert(path, edit);
                break;
            }
            case FieldType::choice: {
                QComboBox* box = form::choice(fieldDef.label, fieldDef.entries, line, holder);
                // An absent key and a bad value are told apart. With the six entries of shapeType,
                // an absent key shows fallback 1, while a stored 9 is out of range and gives -1,
                // an empty drop-down, so the page does not pretend the element holds a known
                // value.
                const TemplateJson* stored = compatReadPath(*item_, path);
                const std::optional<qint64> at =
                    stored ? compatReadInt(stored) : std::optional<qint64>(fieldDef.fallback);
                box->setCurrentIndex(at && *at >= 0 && *at < fieldDef.entries.size() ? static_cast<int>(*at) : -1);
                // activated is also sent when the user picks the entry already shown, so a
                // fallback can be written explicitly by choosing it.
                connect(box, &QComboBox::activated, this,
                        [this, path](int chosen) { writeValue(path, TemplateJson(chosen)); });
                kindControls_.insert(path, box);
                break;
            }
            case FieldType::toggle:
            case FieldType::excelMark: {
                auto* box = new QCheckBox(fieldDef.label, holder);
                box->setAccessibleName(fieldDef.label);
                line->addWidget(box);
                if (fieldDef.type == FieldType::toggle) {
                    // Set before toggled is connected; the other way round, showing a state that
                    // is on would already write it to the element and notify the draft.
                    box->setChecked(compatReadBool(*item_, path).value_or(fieldDef.fallback != 0));
                    connect(box, &QCheckBox::toggled, this,
                            [this, path](bool on) { writeValue(path, TemplateJson(on)); });
                } else {
                    // The tick tells only whether something is stored at the path, not what.
                    // Ticking writes the fixed sample below, and unticking passes no value.
                    box->setChecked(compatReadPath(*item_, path) != nullptr);
                    box->setAccessibleDescription(fieldDef.hint);
                    line->addWidget(form::note(fieldDef.hint, holder));
                    connect(box, &QCheckBox::toggled, this, [this, path](bool on) {
                        writeValue(path, on ? std::optional(TemplateJson{
                                                  {"fileId", "debug-excel-file"},
                                                  {"sheetName", {{"originName", "Sheet1"}, {"displayName", "Sheet1"}}},
                                                  {"cellName", {{"originName", "A1"}, {"displayName", "A1"}}},
                                                  {"showCellName", true}})
                                            : std::nullopt);
                    });
                }
                kindControls_.insert(path, box);
                break;
            }
        }
        kindColumn_->addWidget(holder);
        // The section may already be on screen, and a child added then stays hidden until it is
        // shown.
        holder->show();
    }
    // Focus that was inside the old section goes to the editType drop-down, which lies outside it
    // and is not rebuilt.
    if (focusInside) {
        editType_->setFocus();
    }
}

// Gives null when the present kind has no control for the path. The pointer holds only until the
// section is rebuilt.
QWidget* TemplateCompatItemEditPage::kindControl(const QString& path) const { return kindControls_.value(path); }

QStringList TemplateCompatItemEditPage::kindNotes() const {
    QStringList texts;
    for (QLabel* label : kindNotes_) {
        texts << label->text();
    }
    return texts;
}

// Derives title, banners and the editType drop-down from the element alone and writes nothing to
// it, so it can run after each edit. It leaves the text fields as they are, which keeps the cursor
// and half-typed numbers intact.
void TemplateCompatItemEditPage::refresh() {
    const qint64 code = kind();
    title_->setText(QStringLiteral("元素 ") + QString::number(index_ + 1) + QStringLiteral("：") + kindLabel(code));
    form::showBanner(errors_, itemErrors(*item_));
    const double paperWidth = draft_ ? draft_->paperWidth() : 0;
    const double paperHeight = draft_ ? draft_->paperHeight() : 0;
    form::showBanner(warnings_, itemWarnings(*item_, code, paperWidth, paperHeight));
    // The same range test as in kindLabel(): a kind that does not fit an int has no hint.
    const auto hint = code >= INT_MIN && code <= INT_MAX ? compatFixedSizeHint(static_cast<int>(code)) : std::nullopt;
    form::showBanner(hint_, hint ? QStringList{*hint} : QStringList());
    const QList<CompatEditTypeInfo>& kinds = compatEditTypes();
    // Stays -1 when the kind is not in the list. The drop-down is then empty and the note with the
    // raw number appears.
    int shown = -1;
    for (int i = 0; i < kinds.size(); ++i) {
        shown = kinds[i].editType == code ? i : shown;
    }
    editType_->setCurrentIndex(shown);
    unknown_->setText(QStringLiteral("当前 editType=") + QString::number(code) +
                      QStringLiteral(" 不在已知列表里（未知类型兜底）"));
    unknown_->setVisible(shown < 0);
}

// The common end of the edits. shadow_ is copied before the draft is notified, since followDraft()
// may need it as the fallback, and refresh() comes last so that the banners judge the new state.
void TemplateCompatItemEditPage::afterEdit() {
    shadow_ = *item_;
    if (draft_) {
        draft_->notify();
    }
    refresh();
}

void TemplateCompatItemEditPage::writeValue(const QString& path, const std::optional<TemplateJson>& value) {
    compatWritePath(*item_, path, value);
    afterEdit();
}

// Text that is not a number passes no value instead of 0, so a cleared width is reported as
// missing and does not become a real size.
void TemplateCompatItemEditPage::writeNumber(const QString& path, const QString& text) {
    const auto value = parseDecimal(text);
    writeValue(path, value ? std::optional(TemplateJson(*value)) : std::nullopt);
}

// Starts from a fresh element of the new type, so the models of the former type, such as textItem
// or shapeItem, do not linger unless the new type brings its own. The result is moved into *item_,
// not put in its place in the list: the element keeps its address, and followDraft() still
// recognises it.
void TemplateCompatItemEditPage::changeEditType(int code) {
    const TemplateJson old = *item_;
    TemplateJson next = compatNewItem(code, compatReadString(old, QStringLiteral("id"), QStringLiteral("item")));
    // Keys that do not depend on the type are carried over when present; an absent one keeps what
    // the fresh element has.
    for (const char* key : {"origin", "angle", "color", "locked", "scaleMode", "reverseWrite"}) {
        if (old.is_object() && old.contains(key)) {
            next[key] = old[key];
        }
    }
    // A type with a default size uses it and the old size is dropped. For one without, an element
    // of 20 by 10 stays 20 by 10.
    if (!compatEditTypeInfo(code).defaultSize && old.is_object() && old.contains("size")) {
        next["size"] = old["size"];
    }
    *item_ = std::move(next);
    // The controls are refilled after the element has been replaced and before afterEdit() tells
    // the draft. The section has to be rebuilt because its fields depend on the new kind.
    refillCommonFields();
    refillAdvanced();
    setAdvancedError({});
    rebuildKindSection();
    afterEdit();
    if (const auto hint = compatFixedSizeHint(code)) {
        form::toast(*hint);
    }
}

// Replaces the whole element by the typed JSON. Parsing goes into a local first, so text that
// fails to parse or is not an object leaves the element, the fields and the draft untouched and
// only shows the error. On success the value moves into the existing element, whose address
// followDraft() compares. The editor keeps the text as the user laid it out.
void TemplateCompatItemEditPage::applyAdvanced() {
    TemplateJson parsed;
    try {
        parsed = OutsideJson::parse(advanced_->toPlainText().toStdString());
    } catch (const TemplateJson::exception& error) {
        setAdvancedError(QStringLiteral("JSON 解析失败：") + QString::fromUtf8(error.what()));
        return;
    }
    // Valid JSON such as 5 or [1] parses but is refused, because the fields address the element by
    // its keys.
    if (!parsed.is_object()) {
        setAdvancedError(kMustBeObject);
        return;
    }
    *item_ = std::move(parsed);
    // The typed JSON may change anything, the kind included, so the fields and the kind section
    // are all read again.
    id_->setText(compatReadString(*item_, QStringLiteral("id")));
    angle_->setText(numText(compatReadNum(*item_, QStringLiteral("angle"))));
    refillCommonFields();
    rebuildKindSection();
    setAdvancedError({});
    afterEdit();
    form::toast(QStringLiteral("已应用元素 JSON"));
}

// Replaces this page by one for the copy, so going back does not pass through the original's page.
// Without a draft the index is kept and the new page starts with an element of its own.
void TemplateCompatItemEditPage::duplicateItem() {
    const qsizetype copy = draft_ ? draft_->duplicateItemAt(index_) : index_;
    // Captured as a QPointer because the page is built by a callback: if the draft has gone by
    // then, the constructor receives null, which it accepts.
    QPointer<TemplateCompatDraft> draft = draft_;
    ContextNavigatorExt::replaceFadeTo(
        this, [draft, copy](const PageContext&) -> QWidget* { return new TemplateCompatItemEditPage(draft, copy); });
}

void TemplateCompatItemEditPage::deleteItem() {
    // The object goes with the list element: this page stops writing into it first.
    detached_ = shadow_;
    item_ = &detached_;
    // item_ already points at detached_, so a change signal sent during the removal makes
    // followDraft() return at once.
    if (draft_) {
        draft_->removeItemAt(index_);
    }
    ContextNavigatorExt::pop(this);
}

// Compares addresses only and never reads through item_, which may already point to freed memory.
// Once detached, the page stays detached, hence the first test.
void TemplateCompatItemEditPage::followDraft() {
    if (item_ == &detached_ || !draft_) {
        return;
    }
    for (TemplateJson* held : draft_->items()) {
        if (held == item_) {
            return;
        }
    }
    // The list moved or lost the element (another page changed it): keep editing a copy of what
    // this page last showed, so that no write lands in freed or foreign memory.
    detached_ = shadow_;
    item_ = &detached_;
}

}  // namespace qp
