/*
 * Builds the form widgets and field settings for a label size that callers hold in millimetres.
 * Inches exist only between a field and its user: the value is divided by 25.4 on the way in and
 * multiplied on the way out. The shape radios are built once and later updated in place through
 * the list filled while building them. Background editing runs as a coroutine that hands its
 * result to a callback, so the function starting it does not wait for the editor.
 */
#include "quillet_pro_pc/panels/label_size_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

#include "fluxon_component/values/number_text.h"
#include "quillet_pro_pc/core/app_blocs.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/core/unit/default_value_utils.h"
#include "quillet_pro_pc/core/unit/unit_bloc.h"
#include "quillet_pro_pc/document/canvas_info_lists.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/widgets/form/form_item_container.h"
#include "quillet_pro_pc/widgets/form/form_radio.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "ui_kit/palette/palette.h"

namespace qp::LabelSizeForm {

std::function<void(const CanvasInfoData&)> recordLabelSize = [](const CanvasInfoData& row) {
    (void)CanvasInfoSaveUtil::addCanvasInfoModel(row);
};

namespace {

// The property holding a shape radio's caption key.
constexpr const char* kShapeRadioKey = "qp_shape_radio_key";

// Parameters are taken by value because the coroutine outlives the call that starts it; references
// could dangle once it suspends.
QCoro::Task<void> runEditor(QPointer<QWidget> context, QByteArray picked, bool circle, double ratio,
                            std::function<void(QByteArray)> onEdited) {
    auto editing = AppNavigator::showImageEditorDialog(context, std::move(picked), circle, ratio);
    const std::optional<QByteArray> edited = co_await std::move(editing);
    // The widget may be destroyed while the editor is open. The QPointer is then null and the
    // callback, which may use that widget, is not run.
    if (edited && context) {
        onEdited(*edited);
    }
}
}  // namespace

FormItemContainer* formRow(QWidget* child, QWidget* trailing, std::optional<QString> subTitle) {
    FormItemContainerConfig config;
    config.child = child;
    config.trailing = trailing;
    config.subTitle = std::move(subTitle);
    return new FormItemContainer(std::move(config));
}

// A null context, or one without its own state holder, falls back to the global one.
bool isInch(const QWidget* context) {
    AppBlocs* blocs = context != nullptr ? AppBlocs::of(context) : nullptr;
    if (blocs == nullptr) {
        blocs = AppBlocs::global();
    }
    return blocs != nullptr && blocs->unitBloc().state().unit == SupportedUnit::inch;
}

// With `inch` set, 50.8 mm is shown as 2, and typing 3 reports 76.2 mm. The closure keeps the unit
// given here, so a unit change needs a new config.
FormNumberFieldConfig sizeFieldConfig(double mm, bool inch, std::function<void(double)> onChanged) {
    const SupportedUnit unit = inch ? SupportedUnit::inch : SupportedUnit::mm;
    FormNumberFieldConfig config;
    config.digits = inch ? 2 : 1;
    config.min = NumberText::shortest(DefaultValueUtils::canvasMinWidth(unit));
    config.max = NumberText::shortest(DefaultValueUtils::canvasMaxWidth(unit));
    config.step = DefaultValueUtils::sizeAdjustStep();
    config.initNumber = inch ? mm / kMmPerInch : mm;
    config.onChanged = [inch, onChanged = std::move(onChanged)](double v) { onChanged(inch ? v * kMmPerInch : v); };
    return config;
}

QString fieldTitle(const QString& caption, bool inch, bool spaced) {
    const QString unit = inch ? QStringLiteral("inch") : QStringLiteral("mm");
    return translate(caption) + (spaced ? QStringLiteral(" (") : QStringLiteral("(")) + unit + QStringLiteral(")");
}

// Appends to `radios` without clearing it, in display order. Each radio also stores its
// untranslated caption, from which setShapeRadios can translate again.
QWidget* shapeRadios(CanvasShape current, std::function<void(CanvasShape)> onChosen, QList<FormRadioBase*>* radios) {
    QList<QWidget*> entries;
    for (const auto& [caption, shape] :
         {std::pair{trKey("Rectangle"), CanvasShape::rectangle}, std::pair{trKey("Circle"), CanvasShape::circle}}) {
        FormRadio<CanvasShape>::Config config;
        config.label = translate(QString::fromLatin1(caption));
        config.value = shape;
        config.groupValue = current;
        config.onChanged = [onChosen](std::optional<CanvasShape> chosen) {
            if (chosen) {  // a choice of none is ignored
                onChosen(*chosen);
            }
        };
        auto* radio = new FormRadio<CanvasShape>(config);
        radio->setObjectName(QStringLiteral("ShapeRadio_") + QString::fromLatin1(caption));
        radio->setProperty(kShapeRadioKey, QString::fromLatin1(caption));
        entries.append(radio);
        if (radios != nullptr) {
            radios->append(radio);
        }
    }
    return new FormRadioGroup(entries);
}

// The cast is unchecked, so the list may hold only radios made by shapeRadios.
void setShapeRadios(const QList<FormRadioBase*>& radios, CanvasShape current) {
    for (FormRadioBase* base : radios) {
        auto* radio = static_cast<FormRadio<CanvasShape>*>(base);
        radio->setGroupValue(current);
        // Named in the language in force.
        radio->setLabel(translate(radio->property(kShapeRadioKey).toString()));
    }
}

// `text` must not be null, as it is written unconditionally. The placeholder has no parent yet, so
// the caller has to place it in a layout or own it.
QWidget* backgroundPlaceholder(const QString& icon, QLabel** text) {
    auto* placeholder = new QWidget();
    auto* row = new QHBoxLayout(placeholder);
    row->setContentsMargins(8, 0, 8, 0);
    auto* addIcon = new QLabel();
    addIcon->setPixmap(MaterialIcon::pixmap(icon, 16, QColor(Palette::kTextGrey)));
    *text = new QLabel();
    (*text)->setStyleSheet(QStringLiteral("QLabel { font-size: 12px; color: #808080; }"));
    row->addWidget(addIcon);
    row->addWidget(*text, 1);
    return placeholder;
}

// Dropping the task does not cancel it: QCoro lets a started coroutine run to its end. `onEdited`
// is never called if the editor yields nothing.
void editBackground(QWidget* context, QByteArray picked, bool circle, double ratio,
                    std::function<void(QByteArray)> onEdited) {
    (void)runEditor(context, std::move(picked), circle, ratio, std::move(onEdited));
}

}  // namespace qp::LabelSizeForm
