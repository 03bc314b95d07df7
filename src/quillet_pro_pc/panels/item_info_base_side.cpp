/*
 * Supplies the building blocks of the item property panels: titled rows, text and number fields,
 * style toggles, alignment and tab bars, the serial preview and a slot for a binding section. The
 * builders in ItemInfoBaseSide create a control, wrap it in a row with a translated title and can
 * hand the control back through an optional pointer. User input leaves a control through its
 * callback, while stored values come back through setters such as setStoredText, setOn, setNumber
 * and selectTab. The setters compare with what is already there first, so a value that returns
 * unchanged after an edit does not disturb the control.
 */
#include "quillet_pro_pc/panels/item_info_base_side.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <cmath>

#include "fluxon_component/async/container_hook.h"
#include "quillet_pro_pc/document/excel/excel_state.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "quillet_pro_pc/widgets/switch/p_switch.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/expandable_text/expandable_text.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {

// A tab's title: 12 pt where it fits, smaller down to 9 pt where a translation runs long, then on
// two lines broken between words (10 pt down to 8 pt, at a line height of 0.85; the tab bar grows to
// hold them), and cut with "…" (the whole title as its tooltip) only where even that is too wide.
// Only the tab's width decides, so the bar's growing never changes the title again.
class FittedTabLabel : public QLabel {
  public:
    // Applied as a percentage in the rich text of the two-line form, 0.85 becoming 85%; the
    // one-line form does not use it.
    static constexpr qreal kLineHeight = 0.85;

    FittedTabLabel(QString title, const char* color) : title_(std::move(title)) {
        setAlignment(Qt::AlignCenter);
        setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(color)));
        // The horizontal size hint is ignored so that a long title cannot widen its tab; the tab
        // sets the width and fit() adapts to it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setAccessibleName(title_);
        // There is no parent yet, so this first fit uses the label's own width; joining a tab fits
        // it again.
        fit();
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        fit();
    }
    // The title fits its tab: it is fitted again when the tab changes its size, also where the
    // label keeps its own (a title cut while the tab was narrow, shown whole once it widens).
    bool event(QEvent* event) override {
        // The event filter follows the label from parent to parent. During ParentAboutToChange
        // parentWidget() is still the old tab, so the filter can be taken off it; during
        // ParentChange it is already the new one.
        if (event->type() == QEvent::ParentAboutToChange && parentWidget() != nullptr) {
            parentWidget()->removeEventFilter(this);
        } else if (event->type() == QEvent::ParentChange && parentWidget() != nullptr) {
            parentWidget()->installEventFilter(this);
            fit();
        }
        return QLabel::event(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only watches the tab's size; the event itself is passed on and the tab still handles it.
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            fit();
        }
        return QLabel::eventFilter(watched, event);
    }

  private:
    void fit() {
        // The tab's room, which the title must not outgrow (the label itself takes the title's size).
        const int room = (parentWidget() != nullptr ? parentWidget()->width() : width()) - 4;
        // Starts from the current font, so family and weight stay and only the point size is
        // varied.
        QFont shown = font();
        QString text;
        bool oneLine = false;
        // Tries 12, 11.5 and so on down to 9 and keeps the first size that fits. Steps of 0.5 are
        // exact in floating point, so 9 itself is reached.
        for (qreal points = 12; points >= 9; points -= 0.5) {
            shown.setPointSizeF(points);
            if (QFontMetrics(shown).horizontalAdvance(title_) <= room) {
                oneLine = true;
                break;
            }
        }
        // Runs only when no single line fitted, and stops at the first size for which twoLines
        // returns a text. If none does, the font is left at 8 pt and the title is cut at that
        // size.
        for (qreal points = 10; !oneLine && text.isEmpty() && points >= 8; points -= 0.5) {
            shown.setPointSizeF(points);
            text = twoLines(QFontMetricsF(shown), room);
        }
        // The tooltip is cleared again once the title fits, since the same label can go from cut
        // to whole when its tab widens.
        setToolTip(oneLine || !text.isEmpty() ? QString() : title_);
        // Setting an equal font is skipped, as fit() runs on every resize and a font change
        // triggers further layout work.
        if (shown != font()) {
            setFont(shown);
        }
        if (text.isEmpty()) {
            // One line: the title itself, or cut with "…".
            setTextFormat(Qt::PlainText);
            // The room is negative while the tab has no width (0 - 4 = -4), so at least 1 is
            // passed for the cut.
            setText(oneLine ? title_ : QFontMetrics(shown).elidedText(title_, Qt::ElideRight, std::max(1, room)));
            return;
        }
        setTextFormat(Qt::RichText);
        // The title goes in with the last arg() call, so a "%1" inside a translation is shown as
        // it is and not replaced.
        setText(QStringLiteral("<div style=\"line-height:%1%\">%2</div>").arg(qRound(kLineHeight * 100)).arg(text));
    }

    // The title on two lines that fit `room`, broken at the word boundary nearest its middle
    // (a space before any other), or nothing.
    QString twoLines(const QFontMetricsF& metrics, int room) const {
        // Word boundaries rather than spaces are used, so that titles in scripts written without
        // spaces can be broken too.
        QTextBoundaryFinder words(QTextBoundaryFinder::Word, title_);
        QString best;
        qsizetype bestDistance = 0;
        // toNextBoundary() returns -1 after the last boundary, which ends the loop. The end of the
        // title is left out because it would leave the second line empty.
        for (qsizetype at = words.toNextBoundary(); at > 0 && at < title_.size(); at = words.toNextBoundary()) {
            const QString first = title_.left(at).trimmed();
            const QString second = title_.mid(at).trimmed();
            if (first.isEmpty() || second.isEmpty() || metrics.horizontalAdvance(first) > room ||
                metrics.horizontalAdvance(second) > room) {
                continue;
            }
            // A break that is not at a space costs an extra title length, more than any distance
            // from the middle, so a fitting space wins. "Data Source" has 11 characters and its
            // middle at 5: the space at 4 scores 1, the boundary at 5, before "S", scores 0 + 11.
            const qsizetype distance = std::abs(at - title_.size() / 2) + (title_.at(at).isSpace() ? 0 : title_.size());
            // On equal distances the earlier break stays.
            if (best.isEmpty() || distance < bestDistance) {
                // The halves are measured as plain text and escaped only here, because the result
                // is shown as rich text and "&" or "<" in a title must not be read as markup.
                best = first.toHtmlEscaped() + QStringLiteral("<br>") + second.toHtmlEscaped();
                bestDistance = distance;
            }
        }
        return best;
    }

    QString title_;
};

constexpr QRgb kIconColor = Palette::kIcon;
constexpr QRgb kAccent = Palette::kPrimary;

// The label has no parent; the caller has to give it one.
QLabel* iconView(const QString& name, QRgb color) {
    auto* label = new QLabel;
    label->setPixmap(MaterialIcon::pixmap(name, 18, QColor::fromRgba(color)));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QString iconOf(StyleToggleButton::Kind kind) {
    switch (kind) {
        case StyleToggleButton::Kind::bold:
            return QStringLiteral("format_bold");
        case StyleToggleButton::Kind::italic:
            return QStringLiteral("format_italic");
        case StyleToggleButton::Kind::underline:
            return QStringLiteral("format_underlined");
        case StyleToggleButton::Kind::reverse:
            return QStringLiteral("invert_colors");
    }
    return {};
}

// Returns the untranslated key. StyleToggleButton uses it as it is in its object name, which
// therefore does not change with the language, and translates it for the accessible name.
QString nameOf(StyleToggleButton::Kind kind) {
    switch (kind) {
        case StyleToggleButton::Kind::bold:
            return trKey("Bold");
        case StyleToggleButton::Kind::italic:
            return trKey("Italic");
        case StyleToggleButton::Kind::underline:
            return trKey("Underline");
        case StyleToggleButton::Kind::reverse:
            return trKey("Reverse");
    }
    return {};
}

// The position in this list is the tab index in AlignBar: 0 left, 1 centre, 2 right. The icons and
// names in AlignBar::configFor must keep the same order.
const QList<Alignment>& alignments() {
    static const QList<Alignment> list{Alignment::centerLeft(), Alignment::center(), Alignment::centerRight()};
    return list;
}

}  // namespace

// ---- panel base -------------------------------------------------------------------------------

ItemInfoPanel::ItemInfoPanel(LabelTab& tab, QWidget* parent) : QWidget(parent), tab_(tab) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 16);
    column_->setSpacing(12);
}

// Appends at the end of the column, so the order of calls is the order on the panel.
void ItemInfoPanel::addDivider() {
    auto* line = new QWidget();
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E8E8E8;"));
    column_->addWidget(line);
}

// ---- pressable views ------------------------------------------------------------------------------

PressableWidget::PressableWidget(QWidget* parent) : QWidget(parent) {
    // Strong focus lets the widget be reached with Tab as well as by click, which keyPressEvent
    // needs to receive its keys.
    setFocusPolicy(Qt::StrongFocus);
    // A button to assistive technology, named by its accessible name.
    AccessibleDescriptor::of(this).role(QAccessible::Button).action(QAccessibleActionInterface::pressAction(), [this] {
        press();
    });
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

// Acts on release and only inside the widget, so dragging off before letting go cancels the press.
// Other buttons and outside releases go to the base class.
void PressableWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        press();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// Return, the keypad's Enter and Space press the widget like a click; other keys go to the base
// class, so they can still reach the parent.
void PressableWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        press();
        return;
    }
    QWidget::keyPressEvent(event);
}

// No hover flag is kept here; entering and leaving only ask for a repaint.
void PressableWidget::enterEvent(QEnterEvent*) { update(); }

void PressableWidget::leaveEvent(QEvent*) { update(); }

// ---- content field ------------------------------------------------------------------------------

ContentTextField::ContentTextField(QString hint, QString text, bool bound,
                                   std::function<void(const QString&)> onChanged, QWidget* parent)
    : QPlainTextEdit(parent), onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("ContentTextField"));
    setFixedHeight(kHeight);
    // Tab moves to the next control instead of being typed into the content.
    setTabChangesFocus(true);
    // Set before textChanged is connected, so the initial text is not reported as an edit.
    setPlainText(text);
    moveCursor(QTextCursor::End);
    // The binding is applied here, at construction, as a disabled field with its own placeholder.
    // The placeholder shows only while the text is empty.
    setEnabled(!bound);
    setPlaceholderText(bound ? translate(QStringLiteral("Content is auto-generated from Excel data")) : hint);
    setAccessibleName(translate(QStringLiteral("Content")));
    reportFocusOnFieldOnly(this);
    setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: #F5F5F5; border: 1px solid #E6E6E6; border-radius: 4px; "
                       "font-size: 12pt; color: #1A1A1A; } QPlainTextEdit:focus { border-color: #00CC55; }"));
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // applying_ is set while setStoredText writes, which keeps a stored value from coming back
        // as a new edit.
        if (applying_ || !onChanged_) {
            return;
        }
        // Calls a copy, because the callback may lead to this field being replaced, and its member
        // function must not be destroyed while it runs.
        auto onChanged = onChanged_;
        onChanged(toPlainText());
    });
}

void ContentTextField::setStoredText(const QString& text) {
    // The usual case after typing: the text comes back from the store equal to what is shown.
    // Setting it again would lose the cursor, the selection and the undo history.
    if (toPlainText() == text) {
        return;
    }
    // Another text than the one typed (undo, a spreadsheet row): shown with the cursor kept where
    // it can stay.
    const int position = textCursor().position();
    applying_ = true;
    setPlainText(text);
    applying_ = false;
    QTextCursor cursor = textCursor();
    // With the cursor at 8 and a new text of 5 characters it lands at 5, the end; in a longer text
    // it stays at 8. A selection is not restored.
    cursor.setPosition(std::min(position, int(text.size())));
    setTextCursor(cursor);
}

// ---- style toggles --------------------------------------------------------------------------------

StyleToggleButton::StyleToggleButton(Kind kind, bool on, std::function<void(bool)> onChanged, QWidget* parent)
    : FormSelectButton(FormSelectButtonConfig{}, parent), kind_(kind), on_(on), onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("StyleToggle_") + nameOf(kind));
    setAccessibleName(translate(nameOf(kind)));
    setConfig(configFor(on));
}

FormSelectButtonConfig StyleToggleButton::configFor(bool on) {
    FormSelectButtonConfig config;
    config.selected = on;
    config.contentPadding = QMargins(12, 6, 12, 6);
    // Reports the opposite of the state at the time of the tap and leaves on_ alone: with on_
    // false the callback gets true, and on_ follows only when setOn(true) is called.
    config.onTap = [this] {
        if (onChanged_) {
            auto onChanged = onChanged_;
            onChanged(!on_);
        }
    };
    // One view per look, kept across rebuilds.
    const QString name = iconOf(kind_);
    // The three icon views are found again by object name among the direct children, so repeated
    // setOn calls do not pile up new labels. The first call creates all three together, which is
    // why testing "normal" is enough.
    QWidget* normal = findChild<QWidget*>(QStringLiteral("normal"), Qt::FindDirectChildrenOnly);
    if (normal == nullptr) {
        normal = iconView(name, Palette::kIconLight);
        normal->setObjectName(QStringLiteral("normal"));
        auto* hover = iconView(name, kIconColor);
        hover->setObjectName(QStringLiteral("hover"));
        auto* selected = iconView(name, kAccent);
        selected->setObjectName(QStringLiteral("selected"));
        for (QWidget* w : {normal, static_cast<QWidget*>(hover), static_cast<QWidget*>(selected)}) {
            w->setParent(this);
            // Clicks pass through the icons to the button beneath them.
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }
    config.icon = normal;
    config.hoverIcon = findChild<QWidget*>(QStringLiteral("hover"), Qt::FindDirectChildrenOnly);
    // Pressed and hovered share one view.
    config.pressedIcon = config.hoverIcon;
    config.selectedIcon = findChild<QWidget*>(QStringLiteral("selected"), Qt::FindDirectChildrenOnly);
    return config;
}

// Changes the look without calling onChanged_, so a stored value can be applied without being
// reported as an edit.
void StyleToggleButton::setOn(bool on) {
    if (on == on_) {
        return;
    }
    on_ = on;
    setConfig(configFor(on));
}

// ---- alignment bar ---------------------------------------------------------------------------------

AlignBar::AlignBar(const Alignment& alignment, std::function<void(Alignment)> onChanged, QWidget* parent)
    : FormTabsSelector(Config{}, parent), onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("AlignBar"));
    setAccessibleName(translate(QStringLiteral("Align")));
    setConfig(configFor(indexOf(alignment)));
}

// Gives -1 for an alignment outside the three horizontal ones, such as a top or bottom one.
int AlignBar::indexOf(const Alignment& alignment) { return int(alignments().indexOf(alignment)); }

FormTabsSelector::Config AlignBar::configFor(int index) {
    Config config;
    const QStringList icons{QStringLiteral("format_align_left"), QStringLiteral("format_align_center"),
                            QStringLiteral("format_align_right")};
    const QStringList names{QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")};
    for (int i = 0; i < icons.size(); ++i) {
        // The accent pixmap comes first and the grey one second, the same order as the selected
        // and unselected labels in textTabs.
        FormTabItemModel tab =
            FormIconTabItemModel::make(MaterialIcon::pixmap(icons[i], 18, QColor::fromRgba(kAccent)),
                                       MaterialIcon::pixmap(icons[i], 18, QColor::fromRgba(kIconColor)));
        tab.value = translate(names[i]);
        config.tabs << tab;
    }
    config.selectedIndex = index;
    config.onChanged = [this](int i) {
        // The index is checked against the list before it is turned back into an Alignment; index
        // 2, for example, reports centerRight.
        if (i >= 0 && i < alignments().size() && onChanged_) {
            auto onChanged = onChanged_;
            onChanged(alignments()[i]);
        }
    };
    return config;
}

void AlignBar::setAlignment(const Alignment& alignment) { ItemInfoBaseSide::selectTab(this, indexOf(alignment)); }

// ---- builders ---------------------------------------------------------------------------------------

namespace ItemInfoBaseSide {

// Takes the untranslated key; the accessible name is read back from the label and so is the
// translated text.
QWidget* buildTitleWithPadding(const QString& title) {
    auto* label = new QLabel(translate(title));
    label->setObjectName(QStringLiteral("PanelTitle"));
    label->setStyleSheet(
        QStringLiteral("QLabel { color: #1A1A1A; font-size: 14pt; font-weight: 600; padding: 16px 16px 0 16px; }"));
    label->setAccessibleName(label->text());
    return label;
}

// The title is translated here, so callers pass the key. The side margins of 16 line the row up
// with the panel title's padding.
FormItemContainer* row(const QString& title, QWidget* child, QWidget* trailing) {
    FormItemContainerConfig config;
    config.title = translate(title);
    config.child = child;
    config.trailing = trailing;
    auto* container = new FormItemContainer(config);
    container->setContentsMargins(16, 0, 16, 0);
    return container;
}

bool isBound(const QString& itemId) { return ExcelState::instance().bindingOf(itemId).has_value(); }

FormItemContainer* buildTextContent(const QString& itemId, const QString& hint, const QString& initialText,
                                    std::function<void(const QString&)> onChanged, ContentTextField** field) {
    // The binding is looked up once, when the row is built. A field made before its item was bound
    // keeps its editable state until it is built again.
    auto* edit = new ContentTextField(hint, initialText, isBound(itemId), std::move(onChanged));
    // The pointer handed back is for later setStoredText calls; callers that do not need it pass
    // null.
    if (field != nullptr) {
        *field = edit;
    }
    return row(QStringLiteral("Content"), edit);
}

// Shared by the size, spacing and line height rows below, which differ in range, step and object
// name.
FormNumberField* numberField(const QString& min, const QString& max, double step, int digits,
                             std::optional<double> value, std::function<void(double)> onChanged) {
    FormNumberFieldConfig config;
    config.digits = digits;
    config.min = min;
    config.max = max;
    config.step = step;
    config.initNumber = value;
    config.onChanged = [onChanged](double v) {
        // NaN and infinity are dropped here, so the callbacks of all number rows receive finite
        // values only.
        if (onChanged && std::isfinite(v)) {
            onChanged(v);
        }
    };
    return new FormNumberField(config);
}

void setNumber(FormNumberField* field, std::optional<double> value) {
    // Compares with the number in the field's config; two empty optionals count as equal.
    if (field == nullptr || field->config().initNumber == value) {
        return;
    }
    // The whole config is copied and only the number replaced, so range, step, digits and callback
    // survive the update.
    FormNumberFieldConfig config = field->config();
    config.initNumber = value;
    field->setConfig(config);
}

FormItemContainer* buildFontSizeField(std::optional<double> size, std::function<void(double)> onChanged,
                                      FormNumberField** field) {
    // From 1 to 110 in steps of 0.5 with one decimal, so one step up from 12 is 12.5. The size may
    // be empty, which leaves the field without an initial number.
    auto* number = numberField(QStringLiteral("1"), QStringLiteral("110"), 0.5, 1, size, std::move(onChanged));
    number->setObjectName(QStringLiteral("FontSizeField"));
    if (field != nullptr) {
        *field = number;
    }
    return row(QStringLiteral("Font Size"), number);
}

FormItemContainer* buildLetterSpacingField(double spacing, std::function<void(double)> onChanged,
                                           FormNumberField** field) {
    // The range reaches below zero, to -2, so letters can also be drawn closer together. The value
    // is a plain double, so unlike the font size it cannot be empty.
    auto* number = numberField(QStringLiteral("-2"), QStringLiteral("5"), 0.1, 1, spacing, std::move(onChanged));
    number->setObjectName(QStringLiteral("LetterSpacingField"));
    if (field != nullptr) {
        *field = number;
    }
    return row(QStringLiteral("Letter Spacing"), number);
}

FormItemContainer* buildLineHeightField(double lineHeight, std::function<void(double)> onChanged,
                                        FormNumberField** field) {
    // From 0 to 2 in steps of 0.1, shown with one decimal.
    auto* number = numberField(QStringLiteral("0"), QStringLiteral("2"), 0.1, 1, lineHeight, std::move(onChanged));
    number->setObjectName(QStringLiteral("LineHeightField"));
    if (field != nullptr) {
        *field = number;
    }
    return row(QStringLiteral("Line Height"), number);
}

FormItemContainer* buildAlignBar(const Alignment& alignment, std::function<void(Alignment)> onChanged, AlignBar** bar) {
    auto* tabs = new AlignBar(alignment, std::move(onChanged));
    if (bar != nullptr) {
        *bar = tabs;
    }
    return row(QStringLiteral("Align"), tabs);
}

// The flags and callbacks come in the order bold, italic, reverse, underline, while the buttons
// stand as bold, underline, italic, reverse. The arguments share their types, so a swapped pair
// would still compile and toggle the wrong style.
FormItemContainer* buildMorwActionsButton(bool bold, bool italic, bool reverse, bool underline,
                                          std::function<void(bool)> onBold, std::function<void(bool)> onItalic,
                                          std::function<void(bool)> onReverse, std::function<void(bool)> onUnderline,
                                          MoreButtons* buttons) {
    auto* line = new QWidget();
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    MoreButtons made;
    made.bold = new StyleToggleButton(StyleToggleButton::Kind::bold, bold, std::move(onBold));
    made.underline = new StyleToggleButton(StyleToggleButton::Kind::underline, underline, std::move(onUnderline));
    made.italic = new StyleToggleButton(StyleToggleButton::Kind::italic, italic, std::move(onItalic));
    made.reverse = new StyleToggleButton(StyleToggleButton::Kind::reverse, reverse, std::move(onReverse));
    for (StyleToggleButton* button : {made.bold, made.underline, made.italic, made.reverse}) {
        // Equal stretch gives the four buttons the same width, and adding them to the layout makes
        // the line their parent.
        layout->addWidget(button, 1);
    }
    // Handed back as plain pointers for later setOn calls; the buttons still belong to the line.
    if (buttons != nullptr) {
        *buttons = made;
    }
    return row(QStringLiteral("More"), line);
}

FormTabsSelector* textTabs(const QStringList& titles, int selected, std::function<void(int)> onChanged) {
    FormTabsSelector::Config config;
    for (const QString& title : titles) {
        // Each title gets two labels, green for the selected tab and grey for the others. Both fit
        // themselves by the same rule, so in a tab of one width they choose the same size and line
        // break.
        auto* on = new FittedTabLabel(translate(title), "#00CC55");
        auto* off = new FittedTabLabel(translate(title), "#4D4D4D");
        config.tabs << FormTabItemModel{on, off, translate(title)};
    }
    config.selectedIndex = selected;
    config.onChanged = std::move(onChanged);
    return new FormTabsSelector(config);
}

FormTabsSelector* iconTabs(const QStringList& icons, const QStringList& names, int selected,
                           std::function<void(int)> onChanged) {
    FormTabsSelector::Config config;
    for (int i = 0; i < icons.size(); ++i) {
        FormTabItemModel tab =
            FormIconTabItemModel::make(MaterialIcon::pixmap(icons[i], 18, QColor::fromRgba(kAccent)),
                                       MaterialIcon::pixmap(icons[i], 18, QColor::fromRgba(kIconColor)));
        // value(i) gives an empty string when there are fewer names than icons, where names[i]
        // would read past the end.
        tab.value = translate(names.value(i));
        config.tabs << tab;
    }
    config.selectedIndex = selected;
    config.onChanged = std::move(onChanged);
    return new FormTabsSelector(config);
}

// Brings a bar to a stored index without calling the config's onChanged itself.
// AlignBar::setAlignment comes through here too.
void selectTab(FormTabsSelector* bar, int index) {
    if (bar == nullptr) {
        return;
    }
    // Animates only on a real change; the cells below are set in any case, so their look matches
    // the index even when the controller is already there.
    if (bar->controller()->index() != index) {
        bar->controller()->animateTo(index);
    }
    for (int i = 0; i < bar->cells().size(); ++i) {
        // Exactly the cell at index is selected; for an index outside the bar, such as -1, none
        // is.
        bar->cells()[i]->setSelected(i == index);
    }
    bar->update();
}

QWidget* groupTitle(const QString& title) {
    auto* label = new QLabel(translate(title));
    label->setStyleSheet(
        QStringLiteral("QLabel { color: #1A1A1A; font-size: 13pt; font-weight: 600; padding: 0 16px; }"));
    return label;
}

FormSwitch* equalRatioSwitch(ScaleMode current, std::function<void(ScaleMode)> onChanged) {
    // The switch is on for ScaleMode::equal and off for any other mode; turning it off reports
    // nonEqual. The local name row hides the row() builder inside this function.
    auto* row = new FormSwitch(translate(QStringLiteral("Equal Radio Stretch")), current == ScaleMode::equal,
                               [onChanged](bool on) {
                                   if (onChanged) {
                                       onChanged(on ? ScaleMode::equal : ScaleMode::nonEqual);
                                   }
                               });
    row->setObjectName(QStringLiteral("EqualRatioStretch"));
    row->setContentsMargins(16, 0, 16, 0);
    return row;
}

}  // namespace ItemInfoBaseSide

// ---- binding section slot ---------------------------------------------------------------------------

namespace ExcelAssociationSection {
// The slot through which another part supplies the spreadsheet section, so the panels need not
// know its widget.
struct SectionBuilderHook : ContainerHook<QWidget*(const DrawAttributeItem&, LabelTab&)> {};
Builder& builder() { return containerHook<SectionBuilderHook>(); }
// Returns null while no builder is set, so callers have to test the result before adding it to a
// layout.
QWidget* build(const DrawAttributeItem& item, LabelTab& tab) { return builder() ? builder()(item, tab) : nullptr; }
}  // namespace ExcelAssociationSection

// ---- serial preview -------------------------------------------------------------------------------------

QString ExpandablePreviewWidget::previewText(const VEKSerialNumberItem& serial) {
    // The separator is the fullwidth colon U+FF1A, written as an escape and joined after the
    // translated words, so it is the same in every language.
    return translate(QStringLiteral("Preview Example")) + QStringLiteral("\uFF1A") +
           VekSerialNumberItemArg::previewString(serial);
}

ExpandablePreviewWidget::ExpandablePreviewWidget(const VEKSerialNumberItem& serial, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SerialPreview"));
    auto* layout = new QVBoxLayout(this);
    // The side margin of 26 leaves 10 pixels between the text and the frame that paintEvent draws
    // 16 pixels in.
    layout->setContentsMargins(26, 8, 26, 8);
    TextStyle style;
    style.fontSize = 12;
    style.color = QColor::fromRgba(Palette::kIcon);
    text_ = new ExpandableText(previewText(serial), style, 2);
    layout->addWidget(text_);
    setAccessibleName(text_->text());
}

void ExpandablePreviewWidget::setSerial(const VEKSerialNumberItem& serial) {
    const QString text = previewText(serial);
    // Two serial settings that give the same preview leave the text widget untouched. The
    // accessible name changes together with the text.
    if (text != text_->text()) {
        text_->setText(text);
        setAccessibleName(text);
    }
}

QString ExpandablePreviewWidget::text() const { return text_->text(); }

void ExpandablePreviewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(Palette::kLine), 1));
    painter.setBrush(Qt::NoBrush);
    // The half pixels put the 1-pixel pen on pixel centres, which keeps the antialiased line
    // sharp. A widget of 300 by 40 gets a frame from 16.5 to 283.5 across and from 0.5 to 39.5
    // down, so the line is not clipped at the top or bottom.
    painter.drawRoundedRect(QRectF(rect()).adjusted(16.5, 0.5, -16.5, -0.5), 4, 4);
}

}  // namespace qp
