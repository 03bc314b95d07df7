// What screens of every part of the application do from a view: reach the application-wide state
// holders, open and replace pages in the nearest page navigator, place pop-ups, and print label
// sizes, paper kinds and printer names the same way everywhere.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <any>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "fluxon_component/models/canvas_geometry.h"
#include "fluxon_component/text/text_style.h"
#include "norvo_printer/enums/paper_type.h"
#include "quillet_pro_pc/core/navigation/root_navigator.h"
#include "ui_kit/overlay/completion.h"
#include "ui_kit/palette/palette.h"

class QWidget;

namespace qp {

class AnimationController;
class LanguageBloc;
class MainTabBloc;
class PrinterBloc;
class UnitBloc;
class UserBloc;
struct PrinterDeviceModel;

// No state holder of the asked type is provided above a view.
class ProviderNotFoundException : public std::runtime_error {
  public:
    explicit ProviderNotFoundException(const std::string& type)
        : std::runtime_error("Could not find the correct Provider<" + type + "> above this widget") {}
};

// The nearest holders provided above `context` (the application's, for a view outside any root
// view), read without following their changes. Raise ProviderNotFoundException when there is none.
namespace ContextBlocExt {
UserBloc& userBloc(const QWidget* context);
UnitBloc& unitBloc(const QWidget* context);
MainTabBloc& mainTabBloc(const QWidget* context);
PrinterBloc& printerBloc(const QWidget* context);
LanguageBloc& languageBloc(const QWidget* context);
}  // namespace ContextBlocExt

namespace ContextNavigatorExt {
// The nearest page navigator holding `context`, or null.
PageNavigator* navigatorOf(const QWidget* context);
// Pushes the page onto the nearest navigator; completes with the value the page was closed with
// (`pop`), or an empty value when it went otherwise (or when there is no navigator).
Completion<std::any> pushTo(QWidget* context, PageBuilder page);
// Replaces the page on top of the nearest navigator by a new one that fades in (200 ms, ease-out
// cubic) while growing from 98 % to full size, and fades out the same way when it goes (160 ms,
// ease-in cubic).
Completion<std::any> replaceFadeTo(QWidget* context, PageBuilder page);
// Whether the nearest navigator can go back.
bool canPop(const QWidget* context);
// Closes the page on top of the nearest navigator with `result`.
bool pop(QWidget* context, std::any result = {});
}  // namespace ContextNavigatorExt

// The look of a page coming in or going out with replaceFadeTo: opacity and scale of a progress.
class FadeScaleTransition : public QObject {
    Q_OBJECT
  public:
    static constexpr int kForwardMs = 200;
    static constexpr int kReverseMs = 160;
    static constexpr double kBeginScale = 0.98;

    static double easeOutCubic(double t);
    static double easeInCubic(double t);
    // The opacity and scale at a linear progress from 0 (hidden) to 1 (shown): ease-out cubic on the
    // way in, ease-in cubic on the way out.
    static double opacityAt(double progress, bool reverse);
    static double scaleAt(double progress, bool reverse);

    // Runs the way in on `page`, and the way out on a picture of it once it leaves its navigator.
    static FadeScaleTransition* attach(QWidget* page);

    double opacity() const { return opacity_; }
    double scale() const { return scale_; }
    bool isRunning() const;
    // The picture that fades out after the page left (null when none).
    QWidget* ghost() const { return ghost_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit FadeScaleTransition(QWidget* page);
    void apply(double progress, bool reverse);
    void goOut();

    QPointer<QWidget> page_;
    QPointer<QWidget> ghost_;
    AnimationController* forward_;
    AnimationController* reverse_ = nullptr;
    double opacity_ = 0;
    double scale_ = kBeginScale;
};

namespace ContextExt {
// The distance from the bottom edge of the view to the bottom of the root view; none when either
// has no size or the view sits exactly at the root's origin (not laid out yet).
std::optional<double> heightToGlobalBottom(const QWidget* context);
// Where a pop-up attached below the view goes: (vertical offset, height).
std::pair<double, double> getSafeAttachHeight(const QWidget* context, double maxHeight, double minHeight);
// The same from a measured space below the view.
std::pair<double, double> safeAttachHeight(std::optional<double> space, double maxHeight, double minHeight);
}  // namespace ContextExt

// A size in millimetres as text.
namespace SizeUnitExt {
QString widthNumStrInMM(QSizeF size);
QString heightNumStrInMM(QSizeF size);
QString widthNumStrInInch(QSizeF size);
QString heightNumStrInInch(QSizeF size);
QString sizeStrWithMultiInMM(QSizeF size);    // "50*30"
QString sizeStrWithMultiInInch(QSizeF size);  // "1.97*1.18"
QString sizeStrWithMultiAndUnitInMM(QSizeF size);
QString sizeStrWithMultiAndUnitInInch(QSizeF size);
// In the stored display unit.
QString unitStrShow(QSizeF size);
// A circle shows only its width, in the current display unit; other shapes as unitStrShow.
QString unitStrShowWithShape(QSizeF size, CanvasShape shape);
// `text` as it is drawn: in a right-to-left layout a text of numbers, units and symbols sits in a
// left-to-right isolate, so that "60*40mm" reads the same as in a left-to-right one.
QString ltrIsolated(const QString& text);
}  // namespace SizeUnitExt

namespace PaperTypeExt {
// "Gap", "Continuous", "Black Mark" or "Tattoo", translated.
QString showText(PaperType type);
}  // namespace PaperTypeExt

namespace PrinterDeviceModelNameExt {
// The device's own name when it has one, else the model's displayed name, else its customer name.
QString nameOrTemplateName(const PrinterDeviceModel& device);
}  // namespace PrinterDeviceModelNameExt

namespace TextStyleExt {
inline constexpr QRgb kSelectedColor = Palette::kPrimary;
TextStyle withSelectedColor(TextStyle style, bool selected);
}  // namespace TextStyleExt

}  // namespace qp
