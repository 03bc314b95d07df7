/*
 * Wraps a single-line or multi-line Qt editor in a painted box with optional clear, password and
 * suffix widgets. What the user types passes through the formatters, then into the controller,
 * then to onChanged; a change made on the controller comes back through onControllerChanged, which
 * updates the editor without formatters or onChanged. lastText_ holds the last accepted text and
 * syncing_ marks the field's own writes to the editor, which together stop the two directions from
 * feeding each other. The editing-complete callback lives in a shared cell, so that a delayed call
 * can outlive the field.
 */
#include "quillet_pro_pc/widgets/text_field/app_text_field.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <cmath>

#include "fluxon_component/timing/timer_source.h"
#include "quillet_pro_pc/gen/assets.h"
#include "quillet_pro_pc/widgets/accessible_text.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/accessibility/keyboard_focus.h"
#include "ui_kit/palette/palette.h"

namespace qp {

// Counts grapheme clusters, not UTF-16 units: an "e" followed by a combining accent is two units
// but counts as one.
int characterCount(const QString& text) {
    if (text.isEmpty()) {
        return 0;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

namespace {

// Cuts only at cluster boundaries, so a composed character is kept whole or dropped whole. A text
// with fewer than n characters comes back complete, since pos has then reached its end.
QString firstCharacters(const QString& text, int n) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype pos = 0;
    while (count < n) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1) {
            break;
        }
        pos = next;
        ++count;
    }
    return text.left(pos);
}

// Masked characters show as "•".
class BulletPasswordStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) {
            return 0x2022;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Only observes: eventFilter returns false whatever the callback does, so the watched objects
// still get their events.
class PressWatcher : public QObject {
  public:
    PressWatcher(QObject* parent, std::function<void(QObject*, QEvent*)> onEvent)
        : QObject(parent), onEvent_(std::move(onEvent)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        onEvent_(watched, event);
        return false;
    }

  private:
    std::function<void(QObject*, QEvent*)> onEvent_;
};

// One style serves all password fields. QWidget::setStyle takes no ownership, so the application
// owns it; the QPointer turns null when the application deletes it, and the next call then makes a
// new one.
QStyle* bulletStyle() {
    static QPointer<QStyle> style;
    if (!style) {
        style = new BulletPasswordStyle();
        style->setParent(qApp);
    }
    return style;
}

}  // namespace

// A negative limit means no limit. A field that is already full refuses the edit: with a limit of
// 5, an X typed into "hello" as "heXllo" gives back "hello", where cutting would give "heXll" and
// lose the last letter. A field not yet full takes what fits: "abc" growing to "abcdefg" by a
// paste becomes "abcde".
TextInputFormatter lengthLimitingFormatter(int maxLength) {
    return [maxLength](const QString& oldText, const QString& newText) -> QString {
        if (maxLength < 0 || characterCount(newText) <= maxLength) {
            return newText;
        }
        if (characterCount(oldText) == maxLength) {
            return oldText;
        }
        return firstCharacters(newText, maxLength);
    };
}

AppTextField::AppTextField(bool showClearButton, AppTextFieldConfig config, QWidget* parent)
    : QWidget(parent),
      config_(std::move(config)),
      editingComplete_(std::make_shared<std::function<void()>>(config_.onEditingComplete)) {
    // Masking is an echo mode of QLineEdit, which buildEditor creates only for one line.
    if (config_.isPassword) {
        config_.maxLines = 1;
    }
    // Appended last, so the limit applies to what the caller's own formatters produce.
    if (config_.maxLength) {
        config_.inputFormatters.append(lengthLimitingFormatter(*config_.maxLength));
    }
    controller_ = config_.controller;
    if (!controller_) {
        controller_ = new TextEditingController(QString(), this);
        ownsController_ = true;
    }
    focusNode_ = config_.focusNode;
    if (!focusNode_) {
        focusNode_ = new FocusNode(this);
        ownsFocusNode_ = true;
    }
    // Has to come before buildEditor, which copies the controller's text, and before the
    // connection to textChanged, whose handler needs an existing editor. The initial text replaces
    // what a caller's controller held and does not pass through the formatters.
    if (config_.initialText) {
        controller_->setText(*config_.initialText);
    }
    lastText_ = controller_->text();
    setAttribute(Qt::WA_Hover);

    auto* row = new QHBoxLayout(this);
    row->setSpacing(0);
    const QMargins pad = config_.contentPadding;
    row->setContentsMargins(0, pad.top(), 0, pad.bottom());
    if (config_.prefix) {
        row->addSpacing(8);
        row->addWidget(config_.prefix, 0, Qt::AlignVCenter);
    }
    row->addSpacing(pad.left());
    buildEditor();
    row->addWidget(editor(), 1);
    buildTrailing(showClearButton);
    // With trailing widgets, suffixEndSpacing takes the place of the right padding.
    if (trailing_) {
        row->addWidget(trailing_, 0, Qt::AlignVCenter | Qt::AlignRight);
        row->addSpacing(static_cast<int>(std::lround(config_.suffixEndSpacing)));
    } else {
        row->addSpacing(pad.right());
    }

    focusNode_->attach(editor());
    connect(focusNode_, &FocusNode::focusChanged, this, &AppTextField::onFocusChanged);
    connect(controller_, &TextEditingController::textChanged, this, &AppTextField::onControllerChanged);
    editor()->installEventFilter(this);
    applyEditorPalette();
    refreshClearIcon();
}

AppTextField::~AppTextField() {
    // The watcher's callback uses this field, so it must stop receiving application events before
    // the members go.
    if (outsideWatcher_) {
        qApp->removeEventFilter(outsideWatcher_);
    }
    // Stop listening before the widget parts go: the focus moves away while QWidget tears down,
    // and a caller's controller and node stay with the caller.
    if (controller_) {
        disconnect(controller_, nullptr, this, nullptr);
    }
    if (focusNode_) {
        disconnect(focusNode_, nullptr, this, nullptr);
    }
}

// One of the two editors exists, and only once buildEditor has run; code that calls this has to
// come after it.
QWidget* AppTextField::editor() const {
    return lineEdit_ ? static_cast<QWidget*>(lineEdit_) : static_cast<QWidget*>(plainEdit_);
}

void AppTextField::buildEditor() {
    QFont f = font();
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(config_.fontSize))));
    const int lineHeight = static_cast<int>(std::ceil(config_.fontSize * 1.5));
    if (config_.maxLines <= 1) {
        lineEdit_ = new QLineEdit(this);
        lineEdit_->setFrame(false);
        lineEdit_->setFont(f);
        lineEdit_->setTextMargins(0, 0, 0, 0);
        lineEdit_->setFixedHeight(lineHeight);
        lineEdit_->setText(controller_->text());
        lineEdit_->setPlaceholderText(config_.hintText.value_or(QString()));
        lineEdit_->setEnabled(config_.enabled);
        if (config_.isPassword) {
            lineEdit_->setStyle(bulletStyle());
            lineEdit_->setEchoMode(QLineEdit::Password);
        }
        if (config_.keyboardType) {
            lineEdit_->setInputMethodHints(*config_.keyboardType);
        }
        // QLineEdit sends textEdited for user edits only, so setEditorText does not come back
        // through here and needs no guard.
        connect(lineEdit_, &QLineEdit::textEdited, this, &AppTextField::onEditorEdited);
        connect(lineEdit_, &QLineEdit::returnPressed, this, &AppTextField::onReturnPressed);
    } else {
        plainEdit_ = new QPlainTextEdit(this);
        reportFocusOnFieldOnly(plainEdit_);
        plainEdit_->setFrameShape(QFrame::NoFrame);
        plainEdit_->setFont(f);
        plainEdit_->document()->setDocumentMargin(0);
        plainEdit_->setFixedHeight(lineHeight * config_.maxLines);
        // Filled before textChanged is connected, so the starting text is not taken for an edit.
        plainEdit_->setPlainText(controller_->text());
        plainEdit_->setPlaceholderText(config_.hintText.value_or(QString()));
        plainEdit_->setEnabled(config_.enabled);
        plainEdit_->viewport()->setAutoFillBackground(false);
        // Unlike textEdited, this signal also fires when the program sets the text; syncing_
        // filters out the writes of setEditorText.
        connect(plainEdit_, &QPlainTextEdit::textChanged, this, [this] {
            if (!syncing_) {
                onEditorEdited(plainEdit_->toPlainText());
            }
        });
    }
    editor()->setAutoFillBackground(false);
}

// Leaves trailing_ unset when there is nothing to show, which makes the constructor use the right
// padding. A disabled field gets no clear button, but the password toggle and the suffix do not
// depend on that.
void AppTextField::buildTrailing(bool showClearButton) {
    const bool clear = showClearButton && config_.enabled;
    if (!clear && !config_.isPassword && !config_.suffix) {
        return;
    }
    trailing_ = new QWidget(this);
    auto* row = new QHBoxLayout(trailing_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (clear) {
        AppButtonDarkIconOptions options;
        options.backgroundColor = Qt::transparent;
        options.hoverColor = Qt::transparent;
        options.highlightColor = Qt::transparent;
        options.iconSize = 20;
        clearButton_ = AppButton::darkIconButton(
            Assets::clearForbidden().hqImage(20, 20), [this] { onClear(); }, options, trailing_);
        AccessibleDescriptor::of(clearButton_).name(translatedText(QStringLiteral("Clear")));
        row->addWidget(clearButton_);
    }
    if (config_.isPassword) {
        AppButtonDarkIconOptions options;
        options.iconSize = 20;
        options.hoverIcon = Assets::hidePwdHover().hqImage(20, 20);
        options.pressedIcon = options.hoverIcon;
        passwordToggle_ = AppButton::darkIconButton(
            Assets::hidePwd().hqImage(20, 20), [this] { togglePassword(); }, options, trailing_);
        // A toggle button for assistive technology: checked while the password is shown.
        AccessibleDescriptor::of(passwordToggle_)
            .name(translatedText(QStringLiteral("Show password")))
            .state([this](QAccessible::State& s) {
                s.checkable = true;
                s.checked = passwordVisible_;
            });
        row->addWidget(passwordToggle_);
    }
    if (config_.suffix) {
        row->addWidget(config_.suffix);
    }
}

// The config is a copy of the button's current one, so the hover and pressed icons must be emptied
// explicitly or those of the filled state would remain. The button itself stays active on an empty
// field; onClear ignores the click.
void AppTextField::refreshClearIcon() {
    if (!clearButton_) {
        return;
    }
    AppButton::Config c = clearButton_->config();
    if (controller_->text().isEmpty()) {
        c.icon = Assets::clearForbidden().hqImage(20, 20);
        c.hoverIcon = QPixmap();
        c.pressedIcon = QPixmap();
    } else {
        c.icon = Assets::clearDefault().hqImage(20, 20);
        c.hoverIcon = Assets::clearHover().hqImage(20, 20);
        c.pressedIcon = Assets::clearActive().hqImage(20, 20);
    }
    clearButton_->setConfig(std::move(c));
}

QString AppTextField::editorText() const { return lineEdit_ ? lineEdit_->text() : plainEdit_->toPlainText(); }

// Equal text returns early, because setting it again would reset the undo history and move the
// cursor. On one line the cursor keeps its place within the new length: position 6 in a text cut
// to 5 becomes 5. With several lines it goes to the end.
void AppTextField::setEditorText(const QString& text) {
    if (editorText() == text) {
        return;
    }
    syncing_ = true;
    if (lineEdit_) {
        const int cursor = lineEdit_->cursorPosition();
        lineEdit_->setText(text);
        lineEdit_->setCursorPosition(std::min<int>(cursor, text.size()));
    } else {
        plainEdit_->setPlainText(text);
        plainEdit_->moveCursor(QTextCursor::End);
    }
    syncing_ = false;
}

// Each formatter gets the last accepted text as the old one and the previous formatter's result as
// the new one. When a limit of 5 turns "hellox" back into "hello", the editor is corrected first,
// and the match with lastText_ then ends the call without touching the controller or onChanged.
void AppTextField::onEditorEdited(const QString& proposed) {
    QString text = proposed;
    for (const auto& formatter : config_.inputFormatters) {
        if (formatter) {
            text = formatter(lastText_, text);
        }
    }
    if (text != proposed) {
        setEditorText(text);
    }
    if (text == lastText_) {
        return;
    }
    // Recorded before the controller changes, and the controller before onChanged, so that the
    // callback finds the new text in both.
    lastText_ = text;
    controller_->setText(text);
    if (config_.onChanged) {
        config_.onChanged(text);
    }
}

// Here lastText_ must be updated as well, or the next edit would be formatted against an outdated
// old text.
void AppTextField::onControllerChanged(const QString& text) {
    lastText_ = text;
    setEditorText(text);
    refreshClearIcon();
    update();
}

void AppTextField::onFocusChanged(bool hasFocus) {
    if (!hasFocus && *editingComplete_) {
        // Runs even when this field is gone by then: the timer owns itself and the callback cell.
        KitTimer* timer = TimerSource::current().createTimer().release();
        timer->setParent(QCoreApplication::instance());
        // The timer shares the cell, not the callback, so a callback replaced by
        // setOnEditingComplete during the delay is the one that runs, and one removed in that time
        // is not called.
        auto cell = editingComplete_;
        connect(timer, &KitTimer::timeout, timer, [timer, cell] {
            timer->deleteLater();
            if (*cell) {
                // Called through a copy, because the callback may replace the cell's content while
                // it runs.
                auto callback = *cell;
                callback();
            }
        });
        timer->start(kEditingCompleteDelayMs, true);
    }
    if (config_.onFocusChange) {
        config_.onFocusChange(hasFocus);
    }
    if (config_.onTapOutside) {
        if (!outsideWatcher_) {
            // Made once, on the first focus change with onTapOutside set. As a filter on the
            // application it sees the events of all its objects, hence the narrow tests, and it is
            // installed only around the time the field has focus.
            outsideWatcher_ = new PressWatcher(this, [this](QObject* watched, QEvent* event) {
                if (event->type() != QEvent::MouseButtonPress || !config_.onTapOutside) {
                    return;
                }
                auto* target = qobject_cast<QWidget*>(watched);
                QWidget* e = editor();
                // A press reaches the window first and then the widget under the pointer: take the latter.
                if (target && !target->isWindow() && target != e && !e->isAncestorOf(target)) {
                    config_.onTapOutside(static_cast<QMouseEvent*>(event));
                }
            });
        }
        if (hasFocus && !watchingOutside_) {
            qApp->installEventFilter(outsideWatcher_);
            watchingOutside_ = true;
        } else if (!hasFocus && watchingOutside_) {
            // A press outside moves the focus before it is delivered: stop watching only after it.
            watchingOutside_ = false;
            // Focus may return before this runs, so the flag is checked again; otherwise the
            // filter of a newly focused field would be removed. With the watcher as context, the
            // call is dropped if the watcher is gone by then.
            QTimer::singleShot(0, outsideWatcher_, [this] {
                if (!watchingOutside_) {
                    qApp->removeEventFilter(outsideWatcher_);
                }
            });
        }
    }
    applyEditorPalette();
    update();
}

// Connected for the single-line editor only. An editing-complete callback replaces the default of
// passing the focus on, and runs at once here, without the delay used on focus loss. The text is
// read first and the field checked afterwards, since the callback may change the text or delete
// the field.
void AppTextField::onReturnPressed() {
    const QString text = controller_->text();
    QPointer<AppTextField> self(this);
    if (*editingComplete_) {
        auto callback = *editingComplete_;
        callback();
    } else if (editor()) {
        passFocusToScope(editor());
    }
    if (self && config_.onSubmitted) {
        config_.onSubmitted(text);
    }
}

// Clearing through the controller bypasses onEditorEdited, so onChanged is called here by hand.
// Both callbacks are copied to locals beforehand, and no member is used after clear(), because a
// handler may delete the field.
void AppTextField::onClear() {
    if (controller_->text().isEmpty()) {
        return;
    }
    QPointer<AppTextField> self(this);
    auto onChanged = config_.onChanged;
    auto cell = editingComplete_;
    controller_->clear();
    if (onChanged) {
        onChanged(QString());
    }
    if (*cell) {
        auto callback = *cell;
        callback();
    }
}

void AppTextField::togglePassword() {
    // Flipped first: the echo mode, the icons and the accessible state are all derived from it.
    passwordVisible_ = !passwordVisible_;
    if (lineEdit_) {
        lineEdit_->setEchoMode(passwordVisible_ ? QLineEdit::Normal : QLineEdit::Password);
    }
    if (passwordToggle_) {
        AppButton::Config c = passwordToggle_->config();
        const auto normal = passwordVisible_ ? Assets::showPwd() : Assets::hidePwd();
        const auto hover = passwordVisible_ ? Assets::showPwdHover() : Assets::hidePwdHover();
        c.icon = normal.hqImage(20, 20);
        c.hoverIcon = hover.hqImage(20, 20);
        c.pressedIcon = c.hoverIcon;
        passwordToggle_->setConfig(std::move(c));
        QAccessible::State changed;
        // True whichever way the toggle went: it marks which state changed, while the state
        // callback from buildTrailing supplies the value.
        changed.checked = true;
        AccessibleDescriptor::notifyStateChanged(passwordToggle_, changed);
    }
}

// Writes into the existing cell instead of making a new one, so timers already running see the
// change. The config gets its copy first, as the move leaves the argument unusable.
void AppTextField::setOnEditingComplete(std::function<void()> callback) {
    config_.onEditingComplete = callback;
    *editingComplete_ = std::move(callback);
}

void AppTextField::setSuppressHoverStyle(bool suppress) {
    if (config_.suppressHoverStyle != suppress) {
        config_.suppressHoverStyle = suppress;
        update();
    }
}

bool AppTextField::isMasked() const { return config_.isPassword && !passwordVisible_; }

// A maxLines of 0 or less also builds the single-line editor, so the answer is then 1.
int AppTextField::lineCount() const { return lineEdit_ ? 1 : config_.maxLines; }

// Focus wins over hover: a focused field stays white under the pointer.
QColor AppTextField::fillColor() const {
    if (focusNode_->hasFocus()) {
        return Qt::white;
    }
    if (hovered_ && !config_.suppressHoverStyle) {
        return QColor::fromRgba(Palette::kControlHover);
    }
    return QColor::fromRgba(Palette::kBarGround);
}

// Same order as in fillColor, but a disabled field is decided first and keeps the plain line
// colour.
QColor AppTextField::outlineColor() const {
    if (!config_.enabled) {
        return QColor::fromRgba(Palette::kLine);
    }
    if (focusNode_->hasFocus()) {
        return QColor::fromRgba(Palette::kPrimary);
    }
    if (hovered_ && !config_.suppressHoverStyle) {
        return QColor::fromRgba(Palette::kBorderHover);
    }
    return QColor::fromRgba(Palette::kLine);
}

QColor AppTextField::currentTextColor() const { return config_.enabled ? config_.textColor : config_.hintColor; }

// Colours are stored per group, so all three are set to look the same with or without an active
// window. The transparent ground lets the box from paintEvent show through; the viewport of the
// multi-line editor is a widget of its own and gets the palette too.
void AppTextField::applyEditorPalette() {
    QWidget* e = editor();
    QPalette pal = e->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, Qt::transparent);
        pal.setColor(group, QPalette::Window, Qt::transparent);
        pal.setColor(group, QPalette::Text, currentTextColor());
        pal.setColor(group, QPalette::PlaceholderText, config_.hintColor);
    }
    e->setPalette(pal);
    if (plainEdit_) {
        plainEdit_->viewport()->setPalette(pal);
    }
}

void AppTextField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the box shrinks by half the width: a border of 1 is inset
    // by 0.5 and isn't cut at the edges.
    const qreal half = config_.borderWidth / 2;
    const QRectF box = QRectF(rect()).adjusted(half, half, -half, -half);
    // A QPen of width 0 would still draw a hairline, so no border needs NoPen.
    p.setPen(config_.borderWidth > 0 ? QPen(outlineColor(), config_.borderWidth) : QPen(Qt::NoPen));
    p.setBrush(fillColor());
    p.drawRoundedRect(box, config_.borderRadius, config_.borderRadius);
}

void AppTextField::enterEvent(QEnterEvent* event) {
    if (config_.enabled) {
        hovered_ = true;
        update();
    }
    QWidget::enterEvent(event);
}

// Clears the flag even when disabled, while enterEvent sets it only for an enabled field.
void AppTextField::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

// A filter runs ahead of the watched object, so onTap is called before the editor handles the
// release, which is then passed on as usual.
bool AppTextField::eventFilter(QObject* watched, QEvent* event) {
    QWidget* e = editor();
    if (event->type() == QEvent::MouseButtonRelease && watched == e && config_.onTap) {
        config_.onTap();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qp
