/*
 * Builds the side panels for one-dimensional codes, two-dimensional codes and serial-number items,
 * and keeps them in step with the selected item. A panel decides in its constructor which controls
 * exist; setItem later only refreshes the values in them, and the layoutKey strings of the code
 * panels spell out the conditions behind that choice. Edits leave through the callbacks given to
 * the panel or go straight to the tab's draw manager, in the latter case as a changed copy of the
 * item's code settings. The new values reach the controls again when setItem is called with the
 * updated item.
 */
#include "quillet_pro_pc/pages/edit_main/panels/code_info_side.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "quillet_pro_pc/document/item_defaults.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"
#include "quillet_pro_pc/pages/edit_main/label_tab.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {

// Makes a styled single-line field with no parent; the caller puts it into a row, which places it
// in the panel. The title serves only as the accessible name here, as the visible caption comes
// from the row.
QLineEdit* lineField(const QString& text, const QString& title, std::function<void(const QString&)> onChanged) {
    auto* field = new QLineEdit(text);
    field->setPlaceholderText(translate(QStringLiteral("Double Click Edit")));
    field->setAccessibleName(translate(title));
    field->setFixedHeight(32);
    field->setStyleSheet(
        QStringLiteral("QLineEdit { background: #F5F5F5; border: 1px solid #E6E6E6; border-radius: 4px; "
                       "padding: 0 8px; font-size: 12pt; } QLineEdit:focus { border-color: #00CC55; }"));
    // textEdited fires for the user's typing but not for setText, so refreshing the field from the
    // item does not report a change back.
    QObject::connect(field, &QLineEdit::textEdited, field, [onChanged](const QString& value) {
        if (onChanged) {
            onChanged(value);
        }
    });
    return field;
}

// Leaves the field alone when the text already matches, so a refresh that echoes the user's own
// typing does not disturb the cursor or selection. Otherwise setText would put the cursor at the
// end, so the old position is restored, cut to the new length: a cursor at 6 with the new text
// "AB" ends at 2.
void setLineText(QLineEdit* field, const QString& text) {
    if (field->text() != text) {
        const int cursor = field->cursorPosition();
        field->setText(text);
        field->setCursorPosition(std::min(cursor, int(text.size())));
    }
}

}  // namespace

// ---- labels ----------------------------------------------------------------------------------------------

namespace CodeEncodingLabels {

// These names are shown untranslated and also serve setEncoding as the identity of a type, so no
// two types may share one. The switch has no default, which lets the compiler point out a type
// added without a name; such a value would get an empty string.
QString label(CodeEncodingType type) {
    switch (type) {
        case CodeEncodingType::qrCode:
            return QStringLiteral("QR_CODE");
        case CodeEncodingType::pdf417:
            return QStringLiteral("PDF417");
        case CodeEncodingType::dataMatrix:
            return QStringLiteral("DATA_MATRIX");
        case CodeEncodingType::aztec:
            return QStringLiteral("AZTEC");
        case CodeEncodingType::code128:
            return QStringLiteral("CODE128");
        case CodeEncodingType::code39:
            return QStringLiteral("CODE39");
        case CodeEncodingType::code93:
            return QStringLiteral("CODE93");
        case CodeEncodingType::ean8:
            return QStringLiteral("EAN8");
        case CodeEncodingType::ean13:
            return QStringLiteral("EAN13");
        case CodeEncodingType::codaBar:
            return QStringLiteral("CODABAR");
        case CodeEncodingType::upcA:
            return QStringLiteral("UPC-A");
        case CodeEncodingType::itf25:
            return QStringLiteral("ITF25");
    }
    return {};
}

// The order here is the order of the dropdown's entries. Together with twoDimensional it covers
// the twelve types that label names, with no type in both lists.
const QList<CodeEncodingType>& oneDimensional() {
    static const QList<CodeEncodingType> list{
        CodeEncodingType::code128, CodeEncodingType::code39,  CodeEncodingType::code93, CodeEncodingType::ean13,
        CodeEncodingType::ean8,    CodeEncodingType::codaBar, CodeEncodingType::upcA,   CodeEncodingType::itf25};
    return list;
}

const QList<CodeEncodingType>& twoDimensional() {
    static const QList<CodeEncodingType> list{CodeEncodingType::qrCode, CodeEncodingType::pdf417,
                                              CodeEncodingType::dataMatrix, CodeEncodingType::aztec};
    return list;
}

}  // namespace CodeEncodingLabels

namespace {

// Assembles the complete dropdown setup, used both for the first build and for later changes, so
// the two cannot drift apart. The handler is wrapped because the given callback may be empty, and
// calling an empty std::function throws.
FormDropdownSelector<CodeEncodingType>::Config encodingConfig(const QList<CodeEncodingType>& items,
                                                              CodeEncodingType value,
                                                              std::function<void(CodeEncodingType)> onChanged) {
    FormDropdownSelector<CodeEncodingType>::Config config;
    config.items = items;
    config.itemLabel = &CodeEncodingLabels::label;
    config.value = value;
    config.onChanged = [onChanged](const CodeEncodingType& type) {
        if (onChanged) {
            onChanged(type);
        }
    };
    return config;
}

FormDropdownSelector<CodeEncodingType>* encodingDropdown(const QList<CodeEncodingType>& items, CodeEncodingType value,
                                                         std::function<void(CodeEncodingType)> onChanged) {
    auto* dropdown = new FormDropdownSelector<CodeEncodingType>(encodingConfig(items, value, std::move(onChanged)));
    dropdown->setObjectName(QStringLiteral("EncodingDropdown"));
    return dropdown;
}

// Compares the name on display with the wanted one and replaces the configuration only if they
// differ. The configuration is replaced as a whole, so the items and the callback must be passed
// again along with the value.
void setEncoding(FormDropdownSelector<CodeEncodingType>* dropdown, const QList<CodeEncodingType>& items,
                 CodeEncodingType value, std::function<void(CodeEncodingType)> onChanged) {
    if (dropdown->comboBox()->currentText() != CodeEncodingLabels::label(value)) {
        dropdown->setConfig(encodingConfig(items, value, std::move(onChanged)));
    }
}

}  // namespace

// ---- serial switch ---------------------------------------------------------------------------------------

SerialNumberSwitchWidget::SerialNumberSwitchWidget(const DrawAttributeItem& item, LabelTab& tab, QWidget* parent)
    : FormSwitch(
          translate(QStringLiteral("Serial Number")), CodeContentBlock::isSerial(item),
          [this](bool on) {
              // The handler runs on a toggle, long after construction, so it sees the item most
              // recently given to setItem. Without code settings there is nothing to switch.
              if (!item_.codeItem) {
                  return;
              }
              // Works on a copy, so the panel's own item stays as it was until setItem brings the
              // updated one.
              VEKCodeItem code = *item_.codeItem;
              code.contentType = on ? CodeContentType::serial : CodeContentType::fixed;
              // Defaults are filled in only when no serial settings exist. Switching off changes
              // just the content type, so a prefix such as "A-" is still there when the switch is
              // turned on again.
              if (on && !code.serialNumberItem) {
                  code.serialNumberItem = ItemInit::serialNumberItemDef();
              }
              tab_.drawManager()->upDataBasic(item_, {.codeItem = code});
          },
          QColor::fromRgba(Palette::kTextDark), 12, parent),
      tab_(tab),
      item_(item) {
    setObjectName(QStringLiteral("SerialNumberSwitch"));
    setContentsMargins(16, 0, 16, 0);
}

// The stored item must be renewed along with the visible value: the toggle handler copies its code
// settings, and an old copy would write outdated fields back.
void SerialNumberSwitchWidget::setItem(const DrawAttributeItem& item) {
    item_ = item;
    setValue(CodeContentBlock::isSerial(item));
}

// ---- serial fields ------------------------------------------------------------------------------------------

SerialNumberConfigWidget::SerialNumberConfigWidget(const VEKSerialNumberItem& serial, SerialCallbacks callbacks,
                                                   std::optional<QString> startMaximum, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SerialNumberConfig"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    prefix_ = lineField(serial.prefixStr, QStringLiteral("Prefixes"), callbacks.prefix);
    prefix_->setObjectName(QStringLiteral("PrefixField"));
    column->addWidget(ItemInfoBaseSide::row(QStringLiteral("Prefixes"), prefix_));
    suffix_ = lineField(serial.suffixStr, QStringLiteral("Suffix"), callbacks.suffix);
    suffix_->setObjectName(QStringLiteral("SuffixField"));
    column->addWidget(ItemInfoBaseSide::row(QStringLiteral("Suffix"), suffix_));

    // The start number is handled as text throughout, so leading zeros survive: "007" is reported
    // as "007" and not as 7. That is why this field uses its own configuration and the
    // leading-zero callback instead of the numeric helper used for the interval.
    FormNumberFieldConfig start;
    start.digits = 0;
    start.min = QStringLiteral("0");
    start.max = startMaximum.value_or(kStartMaximum);
    start.step = 1;
    start.initNumberStr = serial.startNumber;
    start.supportLeadingZero = true;
    // The lambda keeps its own copy of the callback, because the callbacks parameter is gone once
    // the constructor returns.
    auto onStart = callbacks.start;
    start.onChangedWithLeadingZero = [onStart](const QString& text) {
        if (onStart) {
            onStart(text);
        }
    };
    start_ = new FormNumberField(start);
    start_->setObjectName(QStringLiteral("StartField"));
    auto onInterval = callbacks.interval;
    // The field reports a double while the interval is a whole number; the cast cuts any fraction,
    // so 2.9 would become 2.
    interval_ = ItemInfoBaseSide::numberField(QStringLiteral("1"), QStringLiteral("99999999"), 1, 0,
                                              double(serial.interval), [onInterval](double value) {
                                                  if (onInterval) {
                                                      onInterval(qint64(value));
                                                  }
                                              });
    interval_->setObjectName(QStringLiteral("IntervalField"));
    // Start and interval share one line, and their equal stretch factors split its width in half.
    auto* pair = new QWidget();
    auto* pairLayout = new QHBoxLayout(pair);
    pairLayout->setContentsMargins(0, 0, 0, 0);
    pairLayout->setSpacing(0);
    pairLayout->addWidget(ItemInfoBaseSide::row(QStringLiteral("Starts"), start_), 1);
    pairLayout->addWidget(ItemInfoBaseSide::row(QStringLiteral("Interval"), interval_), 1);
    column->addWidget(pair);
}

// Refreshes the fields in place, so focus and layout stay as they are.
void SerialNumberConfigWidget::setSerial(const VEKSerialNumberItem& serial) {
    setLineText(prefix_, serial.prefixStr);
    setLineText(suffix_, serial.suffixStr);
    // Start values are compared as strings, so "7" and "007" count as different and the leading
    // zeros get shown. The current configuration is copied and only its number replaced, which
    // keeps the limits and the change handler.
    if (start_->config().initNumberStr != serial.startNumber) {
        FormNumberFieldConfig config = start_->config();
        config.initNumberStr = serial.startNumber;
        start_->setConfig(config);
    }
    ItemInfoBaseSide::setNumber(interval_, double(serial.interval));
}

// ---- content block ------------------------------------------------------------------------------------------

bool CodeContentBlock::isSerial(const DrawAttributeItem& item) {
    // Being bound takes precedence: a bound item counts as not serial even if its content type
    // says serial. The switch, the block's layout and the layout keys all rely on this one test.
    return !ItemInfoBaseSide::isBound(item.id) && item.codeItem &&
           item.codeItem->contentType == CodeContentType::serial;
}

// Falls back to default settings for display without storing them in the item; they are written
// only once the user edits a field or turns the switch on.
VEKSerialNumberItem CodeContentBlock::serialOf(const DrawAttributeItem& item) {
    if (item.codeItem && item.codeItem->serialNumberItem) {
        return *item.codeItem->serialNumberItem;
    }
    return ItemInit::serialNumberItemDef();
}

// Builds one of two layouts. A serial code gets a preview and the serial fields, while other codes
// get a text field; the switch appears above either one unless the item is bound. The choice is
// made once, so an item whose bound or serial state changes needs a newly built block.
CodeContentBlock::CodeContentBlock(const DrawAttributeItem& item, LabelTab& tab,
                                   std::function<void(const QString&)> onContent, QWidget* parent)
    : QWidget(parent), tab_(tab), item_(item), serial_(serialOf(item)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (!ItemInfoBaseSide::isBound(item.id)) {
        switch_ = new SerialNumberSwitchWidget(item, tab_);
        column->addWidget(switch_);
    }
    // Leaving early means the preview and serial fields are not created, which is why setItem
    // tests the pointers. The content callback is used only in this branch, as serial codes have
    // no free text to edit.
    if (!isSerial(item)) {
        column->addWidget(ItemInfoBaseSide::buildTextContent(item.id, QStringLiteral("123456"),
                                                             item.textItem ? item.textItem->content : QString(),
                                                             std::move(onContent), &content_));
        return;
    }
    preview_ = new ExpandablePreviewWidget(serial_);
    column->addWidget(preview_);
    SerialCallbacks callbacks;
    // Each callback changes one field of the current settings. The copyWith arguments are
    // positional: interval is first, prefix third, start fourth and suffix fifth, with
    // std::nullopt in the places that are not being changed.
    callbacks.prefix = [this](const QString& text) {
        updateSerial(serial_.copyWith(std::nullopt, std::nullopt, text));
    };
    callbacks.suffix = [this](const QString& text) {
        updateSerial(serial_.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, text));
    };
    // An emptied start field is stored as "0", so the serial settings always receive a start
    // number from here.
    callbacks.start = [this](const QString& text) {
        updateSerial(
            serial_.copyWith(std::nullopt, std::nullopt, std::nullopt, text.isEmpty() ? QStringLiteral("0") : text));
    };
    callbacks.interval = [this](qint64 value) { updateSerial(serial_.copyWith(value)); };
    config_ = new SerialNumberConfigWidget(serial_, callbacks, SerialNumberConfigWidget::kStartMaximum);
    column->addWidget(config_);
}

// Sends a copy of the code settings with the new serial part to the draw manager. The block's own
// serial_ is not touched here; it follows when setItem delivers the updated item, and the next
// edit builds on that.
void CodeContentBlock::updateSerial(const VEKSerialNumberItem& serial) {
    if (!item_.codeItem) {
        return;
    }
    VEKCodeItem code = *item_.codeItem;
    code.serialNumberItem = serial;
    tab_.drawManager()->upDataBasic(item_, {.codeItem = code});
}

// Renews the stored item and serial settings before the controls, because the edit callbacks read
// both. Only controls that the constructor made are refreshed; none are added or removed.
void CodeContentBlock::setItem(const DrawAttributeItem& item) {
    item_ = item;
    serial_ = serialOf(item);
    if (switch_ != nullptr) {
        switch_->setItem(item);
    }
    if (content_ != nullptr) {
        content_->setStoredText(item.textItem ? item.textItem->content : QString());
    }
    if (preview_ != nullptr) {
        preview_->setSerial(serial_);
    }
    if (config_ != nullptr) {
        config_->setSerial(serial_);
    }
}

// ---- one-dimensional ----------------------------------------------------------------------------------------

std::optional<double> OneCodeInfoSide::shownFontSize(const DrawAttributeItem& item) {
    // An item without text, or with text but no font size set, shows 5.
    return item.textItem ? item.textItem->textStyle.fontSize.value_or(5) : 5;
}

// The result matches the order of the two style tabs: 0 for text below and 1 for no text. Other
// positions have no tab of their own and give -1.
int OneCodeInfoSide::styleIndex(PTextPosition position) {
    switch (position) {
        case PTextPosition::bottom:
            return 0;
        case PTextPosition::none:
            return 1;
        default:
            return -1;
    }
}

// Covers the three conditions that decide which controls the constructor creates: bound, serial
// and text shown. An unbound serial code with text below it gives "oneCode|0|1|1", and choosing
// "No text" turns that into "oneCode|0|1|0". A further condition that adds or drops a control
// there belongs in this key too.
QString OneCodeInfoSide::layoutKey(const DrawAttributeItem& item) {
    const bool text = item.codeItem && item.codeItem->textPosition != PTextPosition::none;
    return QStringLiteral("oneCode|%1|%2|%3")
        .arg(ItemInfoBaseSide::isBound(item.id))
        .arg(CodeContentBlock::isSerial(item))
        .arg(text);
}

// Lays out the part common to both kinds of code: title, spreadsheet section, content block and
// encoding. The derived constructors run afterwards and append their own controls below. The
// callbacks are moved into the member first, so everything in the body reads callbacks_ and not
// the parameter.
CodeInfoSideBase::CodeInfoSideBase(LabelTab& tab, const DrawAttributeItem& item, CodeCallbacks callbacks,
                                   const QString& title, QList<CodeEncodingType> encodings, QWidget* parent)
    : ItemInfoPanel(tab, parent), callbacks_(std::move(callbacks)), encodings_(std::move(encodings)) {
    column()->addWidget(ItemInfoBaseSide::buildTitleWithPadding(title));
    addDivider();
    // The builder may return null, in which case the panel simply has no such section.
    if (QWidget* excel = ExcelAssociationSection::build(item, this->tab())) {
        column()->addWidget(excel);
    }
    block_ = new CodeContentBlock(item, this->tab(), callbacks_.content);
    column()->addWidget(block_);
    addDivider();
    // An item without code settings shows the encoding of a default-constructed one; setCodeItem
    // uses the same fallback.
    encoding_ = encodingDropdown(encodings_, item.codeItem.value_or(VEKCodeItem{}).barCodeType, callbacks_.encoding);
    column()->addWidget(ItemInfoBaseSide::row(QStringLiteral("Encoding"), encoding_));
}

// The derived panel's setItem calls this for the shared controls. The encoding callback goes along
// because a changed value replaces the dropdown's whole configuration.
void CodeInfoSideBase::setCodeItem(const DrawAttributeItem& item) {
    block_->setItem(item);
    setEncoding(encoding_, encodings_, item.codeItem.value_or(VEKCodeItem{}).barCodeType, callbacks_.encoding);
}

OneCodeInfoSide::OneCodeInfoSide(LabelTab& tab, const DrawAttributeItem& item, CodeCallbacks callbacks, QWidget* parent)
    : CodeInfoSideBase(tab, item, std::move(callbacks), QStringLiteral("One Code"),
                       CodeEncodingLabels::oneDimensional(), parent) {
    setObjectName(QStringLiteral("OneCodeInfoSide"));
    const VEKCodeItem code = item.codeItem.value_or(VEKCodeItem{});
    addDivider();
    column()->addWidget(ItemInfoBaseSide::groupTitle(QStringLiteral("Style")));
    // Read from the base class, since the constructor's own callbacks parameter has already been
    // moved from.
    auto onPosition = this->callbacks().textPosition;
    style_ = ItemInfoBaseSide::iconTabs({QStringLiteral("vertical_align_bottom"), QStringLiteral("format_clear")},
                                        {trKey("Text below"), trKey("No text")}, styleIndex(code.textPosition),
                                        [onPosition](int index) {
                                            // Index 0 means text below and 1 means no text, the
                                            // reverse of styleIndex. Any other index is ignored,
                                            // so it cannot be mistaken for "No text".
                                            if (onPosition && (index == 0 || index == 1)) {
                                                onPosition(index == 0 ? PTextPosition::bottom : PTextPosition::none);
                                            }
                                        });
    style_->setObjectName(QStringLiteral("CodeStyleTabs"));
    style_->setAccessibleName(translate(QStringLiteral("Style")));
    column()->addWidget(ItemInfoBaseSide::row(QStringLiteral("Style"), style_));
    // Font size and alignment apply to the printed text, so they exist only when there is some.
    // This is the third condition in layoutKey.
    if (code.textPosition != PTextPosition::none) {
        column()->addWidget(
            ItemInfoBaseSide::buildFontSizeField(shownFontSize(item), this->callbacks().fontSize, &fontSize_));
        // The alignment's numeric value is used directly as the tab index, so the enum must keep
        // the order left, center, right, justify, the same as the icons, the names and the list in
        // the handler.
        align_ = ItemInfoBaseSide::iconTabs(
            {QStringLiteral("format_align_left"), QStringLiteral("format_align_center"),
             QStringLiteral("format_align_right"), QStringLiteral("format_align_justify")},
            {trKey("Left"), trKey("Center"), trKey("Right"), trKey("Justify")}, int(code.textAlignment),
            [&tab](int index) {
                static const QList<CodeTextAlignment> values{CodeTextAlignment::left, CodeTextAlignment::center,
                                                             CodeTextAlignment::right, CodeTextAlignment::justify};
                // Index 2 gives right, for example; an index outside 0 to 3 falls back to center,
                // which also keeps the list access in range. Unlike the style tabs, this change
                // goes directly to the draw manager, so the tab must outlive the panel.
                const CodeTextAlignment value = index >= 0 && index < 4 ? values[index] : CodeTextAlignment::center;
                tab.drawManager()->upDataCode(std::nullopt, std::nullopt, value);
            });
        align_->setObjectName(QStringLiteral("CodeAlignTabs"));
        align_->setAccessibleName(translate(QStringLiteral("Align")));
        column()->addWidget(ItemInfoBaseSide::row(QStringLiteral("Align"), align_));
    }
    equal_ = new EqualRatioStretchWidget(this->tab());
    column()->addWidget(equal_);
    // The stretch takes up the spare height, which keeps the controls together at the top.
    column()->addStretch(1);
}

// Shared controls are refreshed first, then the ones specific to one-dimensional codes. The
// alignment tabs are missing when the panel was built for a code without text.
void OneCodeInfoSide::setItem(const DrawAttributeItem& item) {
    const VEKCodeItem code = item.codeItem.value_or(VEKCodeItem{});
    setCodeItem(item);
    ItemInfoBaseSide::selectTab(style_, styleIndex(code.textPosition));
    ItemInfoBaseSide::setNumber(fontSize_, shownFontSize(item));
    if (align_ != nullptr) {
        ItemInfoBaseSide::selectTab(align_, int(code.textAlignment));
    }
    equal_->refresh();
}

// ---- two-dimensional --------------------------------------------------------------------------------------------

QString QrcodeInfoSide::layoutKey(const DrawAttributeItem& item) {
    // Has no part for text, because this panel offers no text style controls. A bound item always
    // gives "twoCode|1|0", as bound items do not count as serial.
    return QStringLiteral("twoCode|%1|%2")
        .arg(ItemInfoBaseSide::isBound(item.id))
        .arg(CodeContentBlock::isSerial(item));
}

// The base class supplies all the visible controls, and only the list of encodings and the title
// differ from the one-dimensional panel.
QrcodeInfoSide::QrcodeInfoSide(LabelTab& tab, const DrawAttributeItem& item, CodeCallbacks callbacks, QWidget* parent)
    : CodeInfoSideBase(tab, item, std::move(callbacks), QStringLiteral("Two Code"),
                       CodeEncodingLabels::twoDimensional(), parent) {
    setObjectName(QStringLiteral("QrcodeInfoSide"));
    column()->addStretch(1);
}

// ---- serial-number items ------------------------------------------------------------------------------------------

SerialNumberInfoSide::SerialNumberInfoSide(LabelTab& tab, const DrawAttributeItem& item,
                                           TextInfoCallbacks textCallbacks, SerialCallbacks callbacks, QWidget* parent)
    : ItemInfoPanel(tab, parent) {
    setObjectName(QStringLiteral("SerialNumberInfoSide"));
    // The settings come from the item itself here, not from its code settings as in
    // CodeContentBlock, and missing ones are shown as defaults.
    const VEKSerialNumberItem serial = item.serialNumberItem.value_or(ItemInit::serialNumberItemDef());
    column()->addWidget(ItemInfoBaseSide::buildTitleWithPadding(QStringLiteral("Serial Number")));
    addDivider();
    column()->addWidget(ItemInfoBaseSide::groupTitle(QStringLiteral("Serial Number")));
    preview_ = new ExpandablePreviewWidget(serial);
    column()->addWidget(preview_);
    // Edits go to the callbacks supplied by the panel's creator. No start maximum is passed, so
    // the start field uses the common limit.
    config_ = new SerialNumberConfigWidget(serial, std::move(callbacks));
    column()->addWidget(config_);
    addDivider();
    column()->addWidget(ItemInfoBaseSide::groupTitle(QStringLiteral("Text")));
    style_ = new FontStyleWidgets(this->tab(), item, std::move(textCallbacks));
    column()->addWidget(style_);
    column()->addStretch(1);
}

// The layout is the same for every serial-number item, so the controls can be refreshed without
// null checks. Preview and fields get the same settings, with the constructor's fallback to
// defaults, and so stay consistent.
void SerialNumberInfoSide::setItem(const DrawAttributeItem& item) {
    const VEKSerialNumberItem serial = item.serialNumberItem.value_or(ItemInit::serialNumberItemDef());
    preview_->setSerial(serial);
    config_->setSerial(serial);
    style_->setItem(item);
}

}  // namespace qp
