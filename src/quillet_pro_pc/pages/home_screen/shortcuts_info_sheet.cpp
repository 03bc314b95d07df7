/*
 * Builds the scrollable list of keyboard shortcuts and hands the dialog system a way to create it.
 * The constructor sets up one column inside a scroll area and fills it through addGroup, which
 * turns each shortcut into a row of name, key caps and joiners. keysOf settles the key order for
 * both the visible caps and the text that keysText composes for screen readers, so what is seen
 * and what is spoken cannot drift apart. The finished rows of both groups are collected in rows_.
 */
#include "quillet_pro_pc/pages/home_screen/shortcuts_info_sheet.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {
constexpr QRgb kDivider = Palette::kLine;
constexpr QRgb kSheetTitle = Palette::kTextDark;
constexpr QRgb kSecondary = Palette::kTextMid;

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    // The mask drops the alpha byte and the number is padded with zeros to six hex digits:
    // 0xFF00A0B0 becomes "#00a0b0". Without the padding the leading zeros would be lost and the
    // colour would be malformed.
    line->setStyleSheet(QStringLiteral("background: #%1;").arg(kDivider & 0xFFFFFF, 6, 16, QLatin1Char('0')));
    return line;
}

QLabel* joiner(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QPalette palette = label->palette();
    // fromRgba keeps the alpha byte of the constant, which the plain QColor(QRgb) constructor
    // would ignore.
    palette.setColor(QPalette::WindowText, QColor::fromRgba(kSecondary));
    label->setPalette(palette);
    return label;
}
}  // namespace

// Stores a factory, not a widget, so a new sheet is made whenever the factory runs. The sheet has
// no parent at that point, and the receiver has to take ownership.
void ShortcutsInfoSheet::registerDialog() {
    AppNavigator::setDialogContent(AppDialog::shortcutsInfo,
                                   [](const DialogContext&, const PageContext&) { return new ShortcutsInfoSheet(); });
}

QList<ShortcutsModel> ShortcutsInfoSheet::filesShortcuts() {
    return {MainTabShortcuts::newTab(), MainTabShortcuts::closeTab()};
}

// The order of this list is the order of the rows on screen.
QList<ShortcutsModel> ShortcutsInfoSheet::labelShortcuts() {
    using E = EditMainShortcuts;
    return {E::save(),
            E::saveAs(),
            E::textBold(),
            E::textItalic(),
            E::textUnderline(),
            E::textReverse(),
            E::undo(),
            E::redo(),
            E::print(),
            E::canvasSetting(),
            E::labelAddText(),
            E::labelAddQRCode(),
            E::labelAddOneCode(),
            E::labelAddDate(),
            E::labelAddBorder(),
            E::labelAddDecal(),
            E::labelAddPicture(),
            E::labelAddSerialNumber(),
            E::labelAddShape(),
            E::labelSelectAll(),
            E::labelDelete(),
            E::labelMoveUp(),
            E::labelMoveDown(),
            E::labelMoveLeft(),
            E::labelMoveRight(),
            E::labelMoveUpQuick(),
            E::labelMoveDownQuick(),
            E::labelMoveLeftQuick(),
            E::labelMoveRightQuick()};
}

QList<Qt::Key> ShortcutsInfoSheet::keysOf(const KeySet& keySet) {
    const Qt::KeyboardModifiers modifiers = keySet.keyboardModifiers();
    QList<Qt::Key> keys;
    // The position in this table decides the order of the caps, whatever the bit values of the
    // flags. A modifier that is not listed, such as the keypad flag, gets no cap.
    const std::pair<Qt::KeyboardModifier, Qt::Key> order[] = {{Qt::ControlModifier, Qt::Key_Control},
                                                              {Qt::MetaModifier, Qt::Key_Meta},
                                                              {Qt::AltModifier, Qt::Key_Alt},
                                                              {Qt::ShiftModifier, Qt::Key_Shift}};
    for (const auto& [modifier, key] : order) {
        if (modifiers.testFlag(modifier)) {
            keys.append(key);
        }
    }
    // The key itself is appended unconditionally, so the result is never empty: S with Control and
    // Shift gives Control, Shift, S, and a key without modifiers gives one entry.
    keys.append(keySet.key());
    return keys;
}

// Joins in two levels: the caps of one set with " + ", then the sets with " / ". Sets of Control,
// Y and Control, Shift, Z give three joined caps after the slash and two before it. A shortcut
// without key sets gives an empty text.
QString ShortcutsInfoSheet::keysText(const ShortcutsModel& shortcut) {
    QStringList sets;
    for (const KeySet& keySet : shortcut.keySets) {
        QStringList caps;
        for (const Qt::Key key : keysOf(keySet)) {
            caps.append(KeyWidget::keyLabel(key));
        }
        sets.append(caps.join(QStringLiteral(" + ")));
    }
    return sets.join(QStringLiteral(" / "));
}

ShortcutsInfoSheet::ShortcutsInfoSheet(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // With no horizontal bar the content has to follow the width of the viewport, otherwise
    // anything wider would be cut off with no way to reach it.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AccessibleDescriptor::of(scroll).name([] { return translate(QStringLiteral("Shortcuts")); });
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 8, 24, 16);
    column->setSpacing(0);
    addGroup(column, QStringLiteral("File"), filesShortcuts());
    addGroup(column, QStringLiteral("Label"), labelShortcuts());
    // Takes up the spare height, so that the rows stay packed at the top when the sheet is taller
    // than its content.
    column->addStretch(1);
    // Comes after the layout is in place, as QScrollArea requires, and gives the scroll area
    // ownership of the content.
    scroll->setWidget(content);
}

void ShortcutsInfoSheet::addGroup(QVBoxLayout* column, const QString& titleKey,
                                  const QList<ShortcutsModel>& shortcuts) {
    // The column must already be installed on a widget, because that widget becomes the parent of
    // everything added here.
    QWidget* content = column->parentWidget();
    auto* title = new QLabel(translate(titleKey), content);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    title->setFont(bold);
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(kSheetTitle));
    title->setPalette(palette);
    title->setContentsMargins(0, 16, 0, 8);
    AccessibleDescriptor::of(title).role(QAccessible::Heading);
    column->addWidget(title);

    for (qsizetype i = 0; i < shortcuts.size(); ++i) {
        const ShortcutsModel& shortcut = shortcuts.at(i);
        // Dividers go between rows only: two shortcuts get one line, and a group of one gets none.
        if (i > 0) {
            column->addWidget(divider(content));
        }
        auto* row = new QWidget(content);
        row->setMinimumHeight(48);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 6, 0, 6);
        line->setSpacing(6);
        auto* name = new QLabel(shortcut.name, row);
        // The expanding name absorbs the free width and pushes the caps to the right edge of the
        // row.
        name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        line->addWidget(name);
        for (qsizetype s = 0; s < shortcut.keySets.size(); ++s) {
            if (s > 0) {
                line->addWidget(joiner(QStringLiteral("/"), row));
            }
            const QList<Qt::Key> keys = keysOf(shortcut.keySets.at(s));
            for (qsizetype k = 0; k < keys.size(); ++k) {
                if (k > 0) {
                    line->addWidget(joiner(QStringLiteral("+"), row));
                }
                auto* cap = new KeyWidget(keys.at(k), row);
                cap->setAccessibleName(KeyWidget::keyLabel(keys.at(k)));
                line->addWidget(cap);
            }
        }
        // One item for assistive technology: "Save As, Ctrl + ⇧ + S".
        const QString spoken = shortcut.name + QStringLiteral(", ") + keysText(shortcut);
        // The text is captured by copy because the local string ends with this pass of the loop,
        // while the function may be called later.
        AccessibleDescriptor::of(row).role(QAccessible::ListItem).name([spoken] { return spoken; });
        column->addWidget(row);
        // The list runs on across groups: the two file rows take indexes 0 and 1, and the label
        // rows start at 2. It only refers to the rows, which belong to the content widget.
        rows_.append(row);
    }
}

}  // namespace qp
