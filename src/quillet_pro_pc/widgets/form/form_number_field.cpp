/*
 * Edits a decimal number between two bounds, by typing, arrow keys or step buttons, and couples
 * two such fields into a range. The text in controller_ is the field's value; the number is parsed
 * from it when needed. Typing goes through filterEdit() and then onTyped(), which reports values
 * in range and leaves the text alone. Losing focus queues commit(), which clamps and reformats;
 * both it and the steps end in setValue(). The range field keeps start no greater than end, feeds
 * each value to the other field as a bound, and reports the pair once edits pause.
 */
#include "quillet_pro_pc/widgets/form/form_number_field.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <stdexcept>
#include <utility>

#include "fluxon_component/extensions/kw_string.h"
#include "fluxon_component/values/number_text.h"
#include "quillet_pro_pc/gen/assets.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/text_field/app_text_field.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/focus/focus_actions.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {

constexpr int kIconWidth = 20;
constexpr int kIconHeight = 10;

Decimal requireDecimal(const QString& text, const char* what) {
    auto value = Decimal::parse(text);
    // Bad bounds throw out of the constructor or setConfig() instead of giving a field without
    // limits.
    if (!value) {
        throw std::invalid_argument(std::string("number field ") + what + " is not a number: " + text.toStdString());
    }
    return *value;
}

// Pads the integer part of `text` with leading zeros to `width` characters.
QString padIntegerPart(const QString& text, int width) {
    // For width 3, 8.5 becomes 008.5; an integer part already that long stays as it is. A minus
    // sign would count as a character, so setValue() pads only values that are not negative.
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString integer = point < 0 ? text : text.left(point);
    const QString rest = point < 0 ? QString() : text.mid(point);
    if (integer.size() < width) {
        integer = QString(width - integer.size(), QLatin1Char('0')) + integer;
    }
    return integer + rest;
}

}  // namespace

// ---- FormNumberField

FormNumberField::Bounds FormNumberField::boundsOf(const FormNumberFieldConfig& config) {
    Bounds b{requireDecimal(config.min, "min"), requireDecimal(config.max, "max"), std::nullopt, Decimal::fromInt(1)};
    if (config.defaultOnParseFailure) {
        b.onParseFailure = requireDecimal(*config.defaultOnParseFailure, "defaultOnParseFailure");
    }
    // The step is taken from the double's shortest decimal text, so 0.1 adds exactly 0.1 and
    // repeated steps gather no binary error. A step that does not convert becomes 0.
    b.step = Decimal::fromDoubleShortest(config.step).value_or(Decimal::fromInt(0));
    return b;
}

// Returns the text to keep: newText accepts the edit, oldText undoes it. The range is not checked,
// since with bounds 10 to 50 the user must pass through 5 to type 50; nor are fraction digits
// counted, which setValue() rounds later.
QString FormNumberField::filterEdit(const QString& oldText, const QString& newText, const Decimal& min, int digits) {
    if (newText.isEmpty()) {
        return newText;
    }
    // A lone minus is not a number yet but must be allowed as the first key of a negative one.
    if (newText == QLatin1String("-") && min < Decimal::fromInt(0)) {
        return newText;
    }
    if (newText.endsWith(QLatin1Char('.')) && digits == 0) {
        return oldText;
    }
    // Starts of a fraction, let through before the parse below. With digits 0 the check above has
    // already turned them down.
    if (newText == QLatin1String(".") || newText == QLatin1String("0.")) {
        return newText;
    }
    if (newText.count(QLatin1Char('.')) > 1) {
        return oldText;
    }
    if (!Decimal::parse(newText)) {
        return oldText;
    }
    return newText;
}

FormNumberField::FormNumberField(FormNumberFieldConfig config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)), bounds_(boundsOf(config_)) {
    controller_ = new TextEditingController(QString(), this);
    focusNode_ = new FocusNode(this);
    connect(focusNode_, &FocusNode::focusChanged, this, &FormNumberField::onFocusChanged);
    connect(controller_, &TextEditingController::textChanged, this, &FormNumberField::refreshStepButtons);
    // initialText() reads the focus node and the controller, so both must exist by now.
    controller_->setText(initialText());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setFixedHeight(kHeight);
    buildField();
}

FormNumberField::~FormNumberField() {
    // The text field goes before the controller and node it listens to, and hears nothing more.
    if (field_) {
        stepColumn_->removeEventFilter(this);
        field_->lineEdit()->removeEventFilter(this);
        // field_ is null before the delete starts, so calls arriving during it take their no-field
        // path.
        delete std::exchange(field_, nullptr);
        stepColumn_ = nullptr;
        plus_ = minus_ = nullptr;
    }
    // Fields replaced by a rebuild whose deferred delete has not run yet listen to the same
    // controller and node: they go now, before the children list deletes the controller first.
    for (AppTextField* replaced : findChildren<AppTextField*>(Qt::FindDirectChildrenOnly)) {
        delete replaced;
    }
    // The node and controller are children, deleted by the QWidget base after this class's own
    // part is gone; their signals must not call its slots then.
    disconnect(focusNode_, nullptr, this, nullptr);
    disconnect(controller_, nullptr, this, nullptr);
    FormFocusNodeManager::instance().unregisterFocusNode(focusNode_);
}

QString FormNumberField::text() const { return controller_->text(); }

std::optional<Decimal> FormNumberField::currentValue() const { return Decimal::parse(controller_->text()); }

QLineEdit* FormNumberField::lineEdit() const { return field_ ? field_->lineEdit() : nullptr; }

void FormNumberField::buildField() {
    // Runs from the constructor and again when enabled changes. The controller and focus node are
    // handed to the replacement, so the text carries over; the old widgets stay alive until their
    // deferred delete.
    if (field_) {
        stepColumn_->removeEventFilter(this);
        field_->lineEdit()->removeEventFilter(this);
    }
    stepColumn_ = new QWidget;
    stepColumn_->setAttribute(Qt::WA_Hover);
    stepColumn_->installEventFilter(this);
    auto* column = new QVBoxLayout(stepColumn_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto makeButton = [this](bool plus) {
        AppButtonLightIconOptions o;
        const AssetGenImage hover = plus ? Assets::addNumberHover() : Assets::subNumberHover();
        o.hoverIcon = hover.hqImage(kIconWidth, kIconHeight);
        o.pressedIcon = o.hoverIcon;
        o.iconWidth = kIconWidth;
        o.iconHeight = kIconHeight;
        o.padding = QMargins(2, 0, 2, 0);
        o.borderRadiusGeometry = plus ? CornerRadii{2, 2, 0, 0} : CornerRadii{0, 0, 2, 2};
        const AssetGenImage icon = plus ? Assets::addNumber() : Assets::subNumber();
        QPointer<FormNumberField> self(this);
        auto* button = AppButton::lightIconButton(
            icon.hqImage(kIconWidth, kIconHeight),
            [self, plus] {
                if (self) {
                    plus ? self->stepUp() : self->stepDown();
                }
            },
            o, stepColumn_);
        // Not a Tab stop (Up and Down step the field); named for pointer users of screen readers.
        button->keepOutOfTabOrder();
        // The name is worked out when the lambda runs, so a label set later needs no new buttons.
        AccessibleDescriptor::of(button).name([self, plus] {
            const QString label = self ? self->label_ : QString();
            if (label.isEmpty()) {
                return plus ? translate(QStringLiteral("Increase")) : translate(QStringLiteral("Decrease"));
            }
            return plus ? translateWithArgs(QStringLiteral("Increase %s"), {label})
                        : translateWithArgs(QStringLiteral("Decrease %s"), {label});
        });
        return button;
    };
    plus_ = makeButton(true);
    minus_ = makeButton(false);
    column->addWidget(plus_);
    column->addWidget(minus_);

    AppTextFieldConfig c;
    c.controller = controller_;
    c.focusNode = focusNode_;
    c.textColor = QColor::fromRgba(Palette::kTextDark);
    c.hintColor = QColor::fromRgba(Palette::kHint);
    c.borderRadius = 4;
    c.borderWidth = 1;
    c.fontSize = 12;
    // 12 at the start and 6 at the end; the single line centred in the 32-pixel box.
    c.contentPadding = QMargins(12, 7, 6, 7);
    c.suffixEndSpacing = 6;
    c.suffix = stepColumn_;
    c.maxLines = 1;
    c.enabled = config_.enabled;
    c.keyboardType = Qt::ImhFormattedNumbersOnly;
    c.suppressHoverStyle = stepButtonsHovered_;
    QPointer<FormNumberField> self(this);
    c.inputFormatters.append([self](const QString& oldText, const QString& newText) {
        return self ? filterEdit(oldText, newText, self->bounds_.min, self->config_.digits) : oldText;
    });
    c.onChanged = [self](const QString& text) {
        if (self) {
            self->onTyped(text);
        }
    };
    // Finishing the edit only drops focus; the focus loss then queues commit(). A second call
    // finds no focus and does nothing.
    c.onEditingComplete = [self] {
        if (self) {
            self->giveUpFocus();
        }
    };
    c.onSubmitted = [self](const QString&) {
        if (self) {
            self->giveUpFocus();
        }
    };
    auto* fresh = new AppTextField(false, std::move(c), this);
    fresh->setFixedHeight(kHeight);
    if (field_) {
        // replaceWidget() returns the old layout item, which the caller has to delete; the widget
        // itself is left alone.
        delete layout()->replaceWidget(field_, fresh);
        field_->hide();
        field_->deleteLater();
    } else {
        layout()->addWidget(fresh);
    }
    field_ = fresh;
    field_->lineEdit()->installEventFilter(this);
    if (!label_.isEmpty()) {
        field_->lineEdit()->setAccessibleName(label_);
    }
    refreshStepButtons();
}

QString FormNumberField::initialText() const {
    // The given string wins over the number and is shown as it is, so its leading zeros survive.
    if (config_.initNumberStr && !config_.initNumberStr->isEmpty()) {
        return *config_.initNumberStr;
    }
    if (!config_.initNumber) {
        return QString();
    }
    const bool focused = focusNode_->hasFocus();
    const QString current = controller_->text();
    // Typing 1.0 reports 1, and the owner may send 1 straight back; reformatting it now would
    // change the text while the user is typing.
    if (focused) {
        const auto typed = Decimal::parse(current);
        // The owner's echo of what is being typed leaves the typing alone, and so does a rebuild
        // while the text is still a lone sign, point or nothing.
        if (!typed || typed->toDouble() == *config_.initNumber) {
            return current;
        }
    }
    const auto exact = Decimal::fromDoubleExact(*config_.initNumber);
    QString text = exact ? exact->toFixed(config_.digits) : QString();
    // The point check keeps the zeros of whole numbers such as 100 from being stripped.
    if (config_.removeTrailingZeros && !focused && text.contains(QLatin1Char('.'))) {
        text = KWString::kwToRemoveTrailingZero(text);
    }
    return text;
}

void FormNumberField::setConfig(FormNumberFieldConfig config) {
    // Parsed first: if a bound throws, the old config and bounds are still in place.
    Bounds bounds = boundsOf(config);
    const bool enabledChanged = config.enabled != config_.enabled;
    config_ = std::move(config);
    bounds_ = std::move(bounds);
    const QString text = initialText();
    if (text != controller_->text()) {
        controller_->setText(text);
    }
    // The enabled flag is passed to the text field when it is built, so a change needs a new one.
    // Otherwise the buttons are refreshed by hand, because the bounds can change while the text,
    // and so textChanged, does not.
    if (enabledChanged) {
        buildField();
    } else {
        refreshStepButtons();
    }
}

void FormNumberField::onTyped(const QString& text) {
    const auto value = Decimal::parse(text);
    // Text out of range is neither reported nor corrected while typing: with bounds 10 to 50, 5 is
    // silent and 50 is reported. commit() settles what is left at focus loss.
    if (!value || *value < bounds_.min || *value > bounds_.max) {
        return;
    }
    QPointer<FormNumberField> self(this);
    if (config_.onChanged) {
        // Run from a copy, since the owner may call setConfig() inside it and replace the stored
        // function; FormNumberRangeField does so. It may also delete this field, hence the check
        // of self before config_ is read again.
        auto onChanged = config_.onChanged;
        onChanged(value->toDouble());
    }
    if (self && config_.supportLeadingZero && config_.onChangedWithLeadingZero) {
        auto onChangedWithLeadingZero = config_.onChangedWithLeadingZero;
        onChangedWithLeadingZero(text);
    }
}

void FormNumberField::onFocusChanged(bool hasFocus) {
    if (hasFocus) {
        FormFocusNodeManager::instance().registerFocusNode(focusNode_);
    } else {
        FormFocusNodeManager::instance().unregisterFocusNode(focusNode_);
    }
    // A repeated signal without focus is no loss and must not commit again.
    const bool lost = !hasFocus && hadFocus_;
    hadFocus_ = hasFocus;
    if (lost) {
        // On the next turn of the event loop: a focus loss can come from the window or a parent
        // being torn down, and then neither this field nor its owner may be there to hear it.
        QMetaObject::invokeMethod(this, &FormNumberField::commit, Qt::QueuedConnection);
    }
}

void FormNumberField::commit() {
    const auto parsed = Decimal::parse(controller_->text());
    // With bounds 1 to 10, 25 becomes 10, and an empty or unfinished text becomes the fallback or,
    // without one, 1. The fallback is clamped too.
    const Decimal value = parsed ? *parsed : bounds_.onParseFailure.value_or(bounds_.min);
    // Passing true strips trailing zeros even if focus has returned before the queued call ran.
    setValue(value.clamped(bounds_.min, bounds_.max), true);
}

void FormNumberField::setValue(const Decimal& raw, bool ignoreFocus) {
    // What the field shows and reports is the clamped value rounded to its digits.
    const Decimal value = raw.clamped(bounds_.min, bounds_.max).rounded(config_.digits);
    QString text = value.toFixed(config_.digits);
    if (config_.supportLeadingZero) {
        // Keep the width of an integer part typed with leading zeros ("007" stepped up is "008").
        const QString current = controller_->text();
        // A plain 0 or 0.5 was not typed with padding, so it sets no width.
        if (current.startsWith(QLatin1Char('0')) && current.size() > 1 && !current.startsWith(QLatin1String("0."))) {
            const qsizetype point = current.indexOf(QLatin1Char('.'));
            const QString integer = point < 0 ? current : current.left(point);
            // A run of zeros sets no width either: 000 stepped up by 1 shows 1, not 001.
            const bool zerosOnly = std::all_of(integer.begin(), integer.end(), [](QChar c) { return c == u'0'; });
            const int typedLength = zerosOnly ? 0 : static_cast<int>(integer.size());
            if (typedLength > 0 && !value.isNegative()) {
                text = padIntegerPart(text, typedLength);
            }
        }
    }
    // While the field has focus, steps keep the full digits, so with two digits 1.50 stays 1.50
    // until commit().
    if (config_.removeTrailingZeros && (ignoreFocus || !focusNode_->hasFocus()) && text.contains(QLatin1Char('.'))) {
        text = KWString::kwToRemoveTrailingZero(text);
    }
    // Set before the callbacks, so that an owner reading text() or calling setConfig() meets the
    // new text.
    controller_->setText(text);
    QPointer<FormNumberField> self(this);
    if (config_.onChanged) {
        auto onChanged = config_.onChanged;
        onChanged(value.toDouble());
    }
    if (self && config_.supportLeadingZero && config_.onChangedWithLeadingZero) {
        auto onChangedWithLeadingZero = config_.onChangedWithLeadingZero;
        onChangedWithLeadingZero(text);
    }
}

bool FormNumberField::canStepUp() const {
    // Text that is not a number falls back to the bound itself and so compares as not below it;
    // canStepDown() does the same with min, so stepping is off both ways until a number is there.
    return config_.enabled && currentValue().value_or(bounds_.max) < bounds_.max;
}

bool FormNumberField::canStepDown() const {
    return config_.enabled && currentValue().value_or(bounds_.min) > bounds_.min;
}

void FormNumberField::stepUp() {
    if (!canStepUp()) {
        return;
    }
    Decimal value = currentValue().value_or(bounds_.min) + bounds_.step;
    // A step that overshoots lands on the bound: from 8 with step 4 and max 10, 12 becomes 10.
    if (value > bounds_.max) {
        value = bounds_.max;
    }
    setValue(value, false);
}

void FormNumberField::stepDown() {
    if (!canStepDown()) {
        return;
    }
    // Text typed above max can be stepped down: 99 with max 10 and step 1 gives 98, which
    // setValue() clamps to 10.
    Decimal value = currentValue().value_or(bounds_.min) - bounds_.step;
    if (value < bounds_.min) {
        value = bounds_.min;
    }
    setValue(value, false);
}

void FormNumberField::refreshStepButtons() {
    // The constructor sets the text before buildField() has made the buttons, and that change
    // already arrives here.
    if (!plus_ || !minus_) {
        return;
    }
    plus_->setButtonEnabled(canStepUp());
    minus_->setButtonEnabled(canStepDown());
}

void FormNumberField::giveUpFocus() {
    if (focusNode_->hasFocus()) {
        focusNode_->unfocus();
    }
}

void FormNumberField::setStepButtonsHovered(bool hovered) {
    if (hovered == stepButtonsHovered_) {
        return;
    }
    // The step column is the text field's suffix, so the field's own hover style is held back
    // while the pointer is on the buttons.
    stepButtonsHovered_ = hovered;
    if (field_) {
        field_->setSuppressHoverStyle(hovered);
    }
}

bool FormNumberField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == stepColumn_) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::HoverEnter) {
            setStepButtonsHovered(true);
        } else if (event->type() == QEvent::Leave || event->type() == QEvent::HoverLeave) {
            setStepButtonsHovered(false);
        }
    } else if (field_ && watched == field_->lineEdit() && event->type() == QEvent::KeyPress) {
        // The arrow keys step like the buttons.
        auto* key = static_cast<QKeyEvent*>(event);
        // Consumed even at a bound or with no number, so Up and Down do not reach the line edit.
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            key->key() == Qt::Key_Up ? stepUp() : stepDown();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FormNumberField::setFormLabel(const QString& label) {
    // Kept for the button names and for line edits built later.
    label_ = label;
    if (field_) {
        field_->lineEdit()->setAccessibleName(label);
    }
}

// ---- FormNumberRangeField

FormNumberRangeField::FormNumberRangeField(Range initialRange, Range startBounds, Range endBounds,
                                           std::function<void(Range)> onChanged, QWidget* parent)
    : QWidget(parent),
      start_(initialRange.first),
      end_(initialRange.second),
      startBounds_(startBounds),
      endBounds_(endBounds),
      onChanged_(std::move(onChanged)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    startField_ = new FormNumberField(startConfig(), this);
    auto* dash = new QWidget(this);
    dash->setFixedSize(10, 1);
    dash->setAutoFillBackground(true);
    QPalette pal = dash->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(Palette::kTextFaint));
    dash->setPalette(pal);
    endField_ = new FormNumberField(endConfig(), this);
    row->addWidget(startField_, 1);
    row->addWidget(dash, 0, Qt::AlignVCenter);
    row->addWidget(endField_, 1);
}

FormNumberRangeField::~FormNumberRangeField() = default;

FormNumberFieldConfig FormNumberRangeField::startConfig() {
    FormNumberFieldConfig c;
    c.digits = 0;
    // The other end's current value is the limit here, so start cannot be set past end;
    // endConfig() mirrors it.
    c.max = NumberText::shortest(end_);
    c.min = NumberText::shortest(startBounds_.first);
    c.step = 1;
    c.initNumber = start_;
    c.onChanged = [this](double v) { onStart(v); };
    return c;
}

FormNumberFieldConfig FormNumberRangeField::endConfig() {
    FormNumberFieldConfig c;
    c.digits = 0;
    c.max = NumberText::shortest(endBounds_.second);
    c.min = NumberText::shortest(start_);
    c.step = 1;
    c.initNumber = end_;
    c.onChanged = [this](double v) { onEnd(v); };
    return c;
}

void FormNumberRangeField::onStart(double value) {
    start_ = value;
    // The pair stays ordered: a start beyond the end pulls the end along.
    if (end_ < value) {
        end_ = value;
    }
    // Both fields take new bounds: with start moved from 5 to 8, the end field's min is now 8.
    // This runs inside the start field's own callback.
    rebuildFields();
    restartDebounce();
}

void FormNumberRangeField::onEnd(double value) {
    end_ = value;
    if (start_ > value) {
        start_ = value;
    }
    rebuildFields();
    restartDebounce();
}

void FormNumberRangeField::rebuildFields() {
    startField_->setConfig(startConfig());
    endField_->setConfig(endConfig());
}

void FormNumberRangeField::restartDebounce() {
    if (!debounce_) {
        debounce_ = TimerSource::current().createTimer();
        connect(debounce_.get(), &KitTimer::timeout, this, [this] {
            // The pair is read when the timer fires, so several quick edits give one report with
            // the last values.
            if (onChanged_) {
                auto onChanged = onChanged_;
                onChanged({start_, end_});
            }
        });
    }
    debounce_->stop();
    debounce_->start(kDebounceMs, true);
}

// False until the first edit, when no timer exists yet.
bool FormNumberRangeField::debouncePending() const { return debounce_ && debounce_->isActive(); }

void FormNumberRangeField::setFieldLabels(const QString& start, const QString& end) {
    startField_->setFormLabel(start);
    endField_->setFormLabel(end);
}

}  // namespace qp
