/*
 * Builds the shortcut models, compares key presses with key sets and paints the caps that show
 * single keys. Each getter hands a source name and its key sets to make(), which translates the
 * name at that moment, so a model kept across a language change keeps its old text. The models
 * only describe shortcuts: a caller pairs them with intents through toShortcutMap() or tests
 * events with keySetMatches(). KeyWidget draws one key, so a combination needs one cap for each of
 * its keys.
 */
#include "quillet_pro_pc/core/main_tab/shortcuts_model.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>

#include "quillet_pro_pc/l10n/translate_keys.h"
#include "ui_kit/palette/palette.h"

namespace qp {

// Key and modifiers must both be equal, so Ctrl+Shift+Z matches redo() and not undo(), although
// both use Key_Z. The event must not be null.
bool keySetMatches(const KeySet& keySet, const QKeyEvent* event) {
    // Qt can also set KeypadModifier, on macOS even for the arrow keys. Without this mask such an
    // Up press would differ from KeySet(Qt::Key_Up).
    const Qt::KeyboardModifiers relevant = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    int key = event->key();
    // Shift+Tab arrives as Backtab.
    if (key == Qt::Key_Backtab) {
        // The event still carries ShiftModifier, so the press compares as Shift+Tab. Write such a
        // key set with Key_Tab: one written with Key_Backtab would never match.
        key = Qt::Key_Tab;
    }
    return key == keySet.key() && (event->modifiers() & relevant) == (keySet.keyboardModifiers() & relevant);
}

namespace {
constexpr auto kCmd = Qt::ControlModifier;
constexpr auto kShift = Qt::ShiftModifier;
// The name is the text translate() looks up, so rewording it in a getter also changes which
// translation is asked for.
ShortcutsModel make(const char* name, QList<KeySet> keys) {
    return {translate(QString::fromUtf8(name)), std::move(keys)};
}
}  // namespace

ShortcutsModel EditMainShortcuts::labelMoveUp() { return make("Raise", {KeySet(Qt::Key_Up)}); }
ShortcutsModel EditMainShortcuts::labelMoveDown() { return make("Move down", {KeySet(Qt::Key_Down)}); }
ShortcutsModel EditMainShortcuts::labelMoveLeft() { return make("Shift Left", {KeySet(Qt::Key_Left)}); }
ShortcutsModel EditMainShortcuts::labelMoveRight() { return make("Shift Right", {KeySet(Qt::Key_Right)}); }
ShortcutsModel EditMainShortcuts::labelMoveUpQuick() { return make("Raise Quickly", {KeySet(kShift, Qt::Key_Up)}); }
ShortcutsModel EditMainShortcuts::labelMoveDownQuick() {
    return make("Move Down Quickly", {KeySet(kShift, Qt::Key_Down)});
}
ShortcutsModel EditMainShortcuts::labelMoveLeftQuick() {
    return make("Shift Left Quickly", {KeySet(kShift, Qt::Key_Left)});
}
ShortcutsModel EditMainShortcuts::labelMoveRightQuick() {
    return make("Shift Right Quickly", {KeySet(kShift, Qt::Key_Right)});
}
// The two key sets are alternatives: toShortcutMap() turns them into two pairs with the same
// intent.
ShortcutsModel EditMainShortcuts::labelDelete() {
    return make("Delete", {KeySet(Qt::Key_Backspace), KeySet(Qt::Key_Delete)});
}
ShortcutsModel EditMainShortcuts::labelSelectAll() { return make("Select All", {KeySet(kCmd, Qt::Key_A)}); }
// The insert shortcuts are bare letters, so ordinary typing produces the same key events.
// keySetMatches() knows nothing of focus; that decision lies with whoever handles the event.
ShortcutsModel EditMainShortcuts::labelAddText() { return make("Text", {KeySet(Qt::Key_T)}); }
ShortcutsModel EditMainShortcuts::labelAddQRCode() { return make("Two Code", {KeySet(Qt::Key_Q)}); }
ShortcutsModel EditMainShortcuts::labelAddOneCode() { return make("One Code", {KeySet(Qt::Key_O)}); }
ShortcutsModel EditMainShortcuts::labelAddDate() { return make("Date", {KeySet(Qt::Key_D)}); }
ShortcutsModel EditMainShortcuts::labelAddDecal() { return make("Material", {KeySet(Qt::Key_M)}); }
ShortcutsModel EditMainShortcuts::labelAddPicture() { return make("Picture", {KeySet(Qt::Key_P)}); }
ShortcutsModel EditMainShortcuts::labelAddSerialNumber() { return make("Serial Number", {KeySet(Qt::Key_S)}); }
ShortcutsModel EditMainShortcuts::labelAddBorder() { return make("Border", {KeySet(Qt::Key_B)}); }
ShortcutsModel EditMainShortcuts::labelAddShape() { return make("Shape", {KeySet(Qt::Key_U)}); }
ShortcutsModel EditMainShortcuts::undo() { return make("Undo", {KeySet(kCmd, Qt::Key_Z)}); }
ShortcutsModel EditMainShortcuts::redo() { return make("Redo", {KeySet(kCmd | kShift, Qt::Key_Z)}); }
ShortcutsModel EditMainShortcuts::canvasSetting() { return make("Settings", {KeySet(kCmd, Qt::Key_K)}); }
ShortcutsModel EditMainShortcuts::print() { return make("Print", {KeySet(kCmd, Qt::Key_P)}); }
ShortcutsModel EditMainShortcuts::saveAs() { return make("Save As", {KeySet(kCmd | kShift, Qt::Key_S)}); }
ShortcutsModel EditMainShortcuts::save() { return make("Save", {KeySet(kCmd, Qt::Key_S)}); }
ShortcutsModel EditMainShortcuts::textReverse() { return make("Reverse color", {KeySet(kCmd | kShift, Qt::Key_I)}); }
ShortcutsModel EditMainShortcuts::textUnderline() { return make("Underline", {KeySet(kCmd, Qt::Key_U)}); }
ShortcutsModel EditMainShortcuts::textItalic() { return make("Italic", {KeySet(kCmd, Qt::Key_I)}); }
ShortcutsModel EditMainShortcuts::textBold() { return make("Bold", {KeySet(kCmd, Qt::Key_B)}); }

// The list is written out by hand, so a new getter has to be added here as well. Each call builds
// and translates every entry again.
QList<ShortcutsModel> EditMainShortcuts::all() {
    return {labelMoveUp(),
            labelMoveDown(),
            labelMoveLeft(),
            labelMoveRight(),
            labelMoveUpQuick(),
            labelMoveDownQuick(),
            labelMoveLeftQuick(),
            labelMoveRightQuick(),
            labelDelete(),
            labelSelectAll(),
            labelAddText(),
            labelAddQRCode(),
            labelAddOneCode(),
            labelAddDate(),
            labelAddDecal(),
            labelAddPicture(),
            labelAddSerialNumber(),
            labelAddBorder(),
            labelAddShape(),
            undo(),
            redo(),
            canvasSetting(),
            print(),
            saveAs(),
            save(),
            textReverse(),
            textUnderline(),
            textItalic(),
            textBold()};
}

// These two tab shortcuts are not part of EditMainShortcuts::all().
ShortcutsModel MainTabShortcuts::newTab() { return make("Create", {KeySet(kCmd, Qt::Key_N)}); }
ShortcutsModel MainTabShortcuts::closeTab() { return make("Close label", {KeySet(kCmd, Qt::Key_W)}); }

KeyWidget::KeyWidget(Qt::Key key, QWidget* parent) : QWidget(parent), key_(key) {}

// Takes keys, not modifiers: the Ctrl part of a key set has to be passed as Qt::Key_Control, not
// as Qt::ControlModifier.
QString KeyWidget::keyLabel(Qt::Key key) {
    switch (key) {
        case Qt::Key_Control:
            return QStringLiteral("Ctrl");  // Control plays the Command key's role here
        case Qt::Key_Shift:
            return QStringLiteral("⇧");
        case Qt::Key_Up:
            return QStringLiteral("↑");
        case Qt::Key_Down:
            return QStringLiteral("↓");
        case Qt::Key_Left:
            return QStringLiteral("←");
        case Qt::Key_Right:
            return QStringLiteral("→");
        case Qt::Key_Delete:
            return QStringLiteral("Delete");  // the platform's short form would be "Del"
        default:
            return QKeySequence(key).toString(QKeySequence::NativeText);
    }
}

// The 16 pixels are the space beside the label, 8 on each side as the text is centred. A 12 pixel
// label gives 28 and is raised to 35; a 40 pixel label gives 56.
QSize KeyWidget::sizeHint() const {
    const int text = fontMetrics().horizontalAdvance(keyLabel(key_)) + 16;
    return {std::max(35, text), 35};
}

void KeyWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor::fromRgba(Palette::kLine));
    // A one pixel pen is centred on its path. The half pixel inset puts the line on whole pixels
    // inside the widget, so the border is neither blurred nor cut off at the edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.setPen(QColor::fromRgba(Palette::kTextDark));
    p.drawText(rect(), Qt::AlignCenter, keyLabel(key_));
}

}  // namespace qp
