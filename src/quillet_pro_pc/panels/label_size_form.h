// What the label settings panel and the label size dialog share: the size fields in millimetres
// or inches within the label limits, the shape radios, the field titles with the unit, and the
// background picture cropped to the label's proportions.
#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "fluxon_component/models/canvas_geometry.h"
#include "quillet_pro_pc/core/database/canvas_info_data.h"
#include "quillet_pro_pc/widgets/form/form_number_field.h"

namespace qp {

class FormRadioBase;
}  // namespace qp
class QLabel;
namespace qp {

class FormItemContainer;

namespace LabelSizeForm {
// A titled form row (its title is set when the owner texts itself).
FormItemContainer* formRow(QWidget* child, QWidget* trailing = nullptr, std::optional<QString> subTitle = std::nullopt);

inline constexpr double kMmPerInch = 25.4;

// Records a label size in the user's list without waiting (the label-size store's recording
// unless replaced, as tests do).
extern std::function<void(const CanvasInfoData&)> recordLabelSize;

// The display unit of the view's unit state holder (millimetres without one).
bool isInch(const QWidget* context);
// A size field: the value in the shown unit, 1 or 2 decimals, limits 10–300 mm (in inches when
// shown in inches), step 1 or 0.01 by the application's current unit; reports millimetres.
FormNumberFieldConfig sizeFieldConfig(double mm, bool inch, std::function<void(double mm)> onChanged);
// "Width (mm)", "Height (inch)"; `spaced` false gives "Diameter(mm)".
QString fieldTitle(const QString& caption, bool inch, bool spaced = true);
// The two radios "Rectangle" and "Circle" in a group; the returned radios are updated by the caller.
QWidget* shapeRadios(CanvasShape current, std::function<void(CanvasShape)> onChosen,
                     QList<FormRadioBase*>* radios = nullptr);
void setShapeRadios(const QList<FormRadioBase*>& radios, CanvasShape current);
// The background selector's placeholder: an icon and a grey text (returned in `text`, texted by
// the owner).
QWidget* backgroundPlaceholder(const QString& icon, QLabel** text);
// Opens the image editor on picked bytes with the crop fixed to the label (round for a circle);
// the edited bytes, or none when the editor was closed.
void editBackground(QWidget* context, QByteArray picked, bool circle, double ratio,
                    std::function<void(QByteArray edited)> onEdited);
}  // namespace LabelSizeForm

}  // namespace qp
