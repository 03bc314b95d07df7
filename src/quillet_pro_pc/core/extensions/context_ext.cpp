/*
 * Gives views access to the application-wide blocs, to page navigation with a result, to an
 * animated page change, and to shared pop-up placement and display text. A page opened here
 * carries a child object for its result: pop stores the value there, and the waiting caller
 * receives it once the page is destroyed. replaceFadeTo also attaches a transition, which draws
 * the live page through an effect on the way in and a still picture of it on the way out. Both
 * painters read opacity and scale from the transition through plain pointers, so it must outlive
 * them.
 */
#include "quillet_pro_pc/core/extensions/context_ext.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "fluxon_component/extensions/kw_number.h"
#include "norvo_printer/models/printer_device_model.h"
#include "quillet_pro_pc/core/app_blocs.h"
#include "quillet_pro_pc/core/global_params.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/core/storage/app_setting_storage_service.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "ui_kit/animation/animation_controller.h"

namespace qp {

namespace {

// `type` only names the missing holder in the exception; the lookup itself is the same for every
// bloc.
AppBlocs& blocsOf(const QWidget* context, const char* type) {
    AppBlocs* blocs = AppBlocs::of(context);
    if (!blocs) {
        throw ProviderNotFoundException(type);
    }
    return *blocs;
}

// Completes a pushed page's result when the page goes.
class PageRouteResult : public QObject {
  public:
    explicit PageRouteResult(QWidget* page) : QObject(page) {}
    // The destructor body runs before the members are destroyed, so `value` is still intact here.
    // If pop never filled it, the caller gets an empty std::any.
    ~PageRouteResult() override { result.complete(value); }
    Completion<std::any> result;
    std::any value;
};

// The page owns the route object, so deleting the page is what completes the result. Nobody else
// may delete it earlier.
Completion<std::any> watchResult(QWidget* page) {
    auto* route = new PageRouteResult(page);
    return route->result;
}

// Already completed with an empty value, so a caller waiting on it continues instead of hanging
// when there is no navigator.
Completion<std::any> noRoute() {
    Completion<std::any> none;
    none.complete({});
    return none;
}

// Draws the page with the transition's opacity and scale about its centre.
class FadeScaleEffect : public QGraphicsEffect {
  public:
    explicit FadeScaleEffect(const FadeScaleTransition* transition) : transition_(transition) {}

  protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset);
        // Uses the logical size because the pixmap may hold more device pixels: 200x100 pixels at
        // a ratio of 2 cover 100x50 logical units, and the centre has to be in the painter's
        // units.
        const QPointF centre = QRectF(offset, picture.deviceIndependentSize()).center();
        painter->save();
        painter->setOpacity(transition_->opacity());
        // Moving the origin to the centre, scaling and moving back keeps the centre fixed, so the
        // page grows evenly towards all sides.
        painter->translate(centre);
        painter->scale(transition_->scale(), transition_->scale());
        painter->translate(-centre);
        painter->drawPixmap(offset, picture);
        painter->restore();
    }

  private:
    const FadeScaleTransition* transition_;
};

// A picture of a page that has left, drawn with the transition's look while it fades out.
class FadeGhost : public QWidget {
  public:
    FadeGhost(QPixmap picture, const FadeScaleTransition* transition, QWidget* parent)
        : QWidget(parent), picture_(std::move(picture)), transition_(transition) {
        // The ghost lies on top of the new page while it fades, so mouse events have to pass
        // through to the page below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QPointF centre = QRectF(rect()).center();
        painter.setOpacity(transition_->opacity());
        painter.translate(centre);
        painter.scale(transition_->scale(), transition_->scale());
        painter.translate(-centre);
        painter.drawPixmap(0, 0, picture_);
    }

  private:
    QPixmap picture_;
    const FadeScaleTransition* transition_;
};

}  // namespace

UserBloc& ContextBlocExt::userBloc(const QWidget* c) { return blocsOf(c, "UserBloc").userBloc(); }
UnitBloc& ContextBlocExt::unitBloc(const QWidget* c) { return blocsOf(c, "UnitBloc").unitBloc(); }
MainTabBloc& ContextBlocExt::mainTabBloc(const QWidget* c) { return blocsOf(c, "MainTabBloc").mainTabBloc(); }
PrinterBloc& ContextBlocExt::printerBloc(const QWidget* c) { return blocsOf(c, "PrinterBloc").printerBloc(); }
LanguageBloc& ContextBlocExt::languageBloc(const QWidget* c) { return blocsOf(c, "LanguageBloc").languageBloc(); }

// The walk starts at `context` itself, so a navigator passed in finds itself. The const_cast is
// needed only because callers change the navigator they get from a const view.
PageNavigator* ContextNavigatorExt::navigatorOf(const QWidget* context) {
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* navigator = qobject_cast<PageNavigator*>(const_cast<QWidget*>(w))) {
            return navigator;
        }
    }
    return nullptr;
}

Completion<std::any> ContextNavigatorExt::pushTo(QWidget* context, PageBuilder page) {
    PageNavigator* navigator = navigatorOf(context);
    if (!navigator) {
        return noRoute();
    }
    return watchResult(navigator->push(page));
}

Completion<std::any> ContextNavigatorExt::replaceFadeTo(QWidget* context, PageBuilder page) {
    PageNavigator* navigator = navigatorOf(context);
    if (!navigator) {
        return noRoute();
    }
    // Replace first, attach second: the transition picks its parent from the page when it is
    // constructed, and its way out works only if that parent is the navigator.
    QWidget* shown = navigator->replace(page);
    FadeScaleTransition::attach(shown);
    return watchResult(shown);
}

bool ContextNavigatorExt::canPop(const QWidget* context) {
    const PageNavigator* navigator = navigatorOf(context);
    return navigator && navigator->canPop();
}

bool ContextNavigatorExt::pop(QWidget* context, std::any result) {
    PageNavigator* navigator = navigatorOf(context);
    // Checked before the result is stored, so a page that has to stay does not keep a value from a
    // refused pop.
    if (!navigator || !navigator->canPop()) {
        return false;
    }
    if (QWidget* top = navigator->currentWidget()) {
        // The result slot has no meta-object of its own: it is told from the page's other children
        // (its layout, its controls) by its type.
        for (QObject* child : top->children()) {
            if (auto* route = dynamic_cast<PageRouteResult*>(child)) {
                // Has to happen before navigator->pop(), because the value is handed over when the
                // page is destroyed.
                route->value = std::move(result);
                break;
            }
        }
    }
    return navigator->pop();
}

double FadeScaleTransition::easeOutCubic(double t) { return 1 - std::pow(1 - t, 3); }
double FadeScaleTransition::easeInCubic(double t) { return t * t * t; }

// Progress is clamped to 0..1 before easing. At 0.5 the way in gives 1 - 0.5^3 = 0.875, while the
// way out gives 0.5^3 = 0.125.
double FadeScaleTransition::opacityAt(double progress, bool reverse) {
    const double t = std::clamp(progress, 0.0, 1.0);
    return reverse ? easeInCubic(t) : easeOutCubic(t);
}

// Scale follows the eased opacity rather than the raw progress, so the two stay in step: at 0.5 on
// the way in it is 0.98 + 0.02 * 0.875 = 0.9975.
double FadeScaleTransition::scaleAt(double progress, bool reverse) {
    return kBeginScale + (1 - kBeginScale) * opacityAt(progress, reverse);
}

FadeScaleTransition* FadeScaleTransition::attach(QWidget* page) { return new FadeScaleTransition(page); }

// The parent is the page's parent where there is one, so the transition can outlive the page and
// still run the way out. A page without a parent owns its transition, and goOut then does nothing.
FadeScaleTransition::FadeScaleTransition(QWidget* page)
    : QObject(page->parentWidget() ? static_cast<QObject*>(page->parentWidget()) : page), page_(page) {
    forward_ = new AnimationController(kForwardMs, 0, this);
    connect(forward_, &AnimationController::valueChanged, this, [this](double value) {
        apply(value, false);
        if (value >= 1 && page_) {
            page_->setGraphicsEffect(nullptr);  // shown as it is from now on
        }
    });
    page->setGraphicsEffect(new FadeScaleEffect(this));
    page->installEventFilter(this);
    // Sets the hidden look before the animation starts, so a paint ahead of the first tick does
    // not show the page at full opacity.
    apply(0, false);
    forward_->animateTo(1);
}

bool FadeScaleTransition::isRunning() const { return forward_->isAnimating() || (reverse_ && reverse_->isAnimating()); }

void FadeScaleTransition::apply(double progress, bool reverse) {
    opacity_ = opacityAt(progress, reverse);
    scale_ = scaleAt(progress, reverse);
    // The effect and the ghost read the stored values only while painting, so each change needs an
    // update. On the way out the page has lost its effect and only the ghost is repainted.
    if (page_ && !reverse) {
        page_->update();
    }
    if (ghost_) {
        ghost_->update();
    }
}

bool FadeScaleTransition::eventFilter(QObject* watched, QEvent* event) {
    // A page covered by another one is hidden too but keeps its index in the navigator. Only a
    // hidden page whose index is gone has really left.
    if (watched == page_ && event->type() == QEvent::Hide) {
        auto* navigator = qobject_cast<PageNavigator*>(parent());
        if (navigator && navigator->indexOf(page_) < 0) {
            goOut();
        }
    }
    return QObject::eventFilter(watched, event);
}

void FadeScaleTransition::goOut() {
    auto* navigator = qobject_cast<PageNavigator*>(parent());
    // A non-null reverse_ means the way out has already begun, which keeps a second Hide from
    // creating another ghost.
    if (!navigator || reverse_ || !page_) {
        return;
    }
    page_->removeEventFilter(this);
    // Removed before the grab so that the picture shows the plain page; the ghost applies opacity
    // and scale itself, and they would otherwise count twice.
    page_->setGraphicsEffect(nullptr);
    forward_->stop();
    // A page may leave before its way in has ended, so the way out starts from the linear progress
    // reached and not from 1.
    const double from = forward_->value();
    QPixmap picture = page_->grab();
    ghost_ = new FadeGhost(std::move(picture), this, navigator);
    ghost_->setGeometry(navigator->rect());
    ghost_->show();
    ghost_->raise();
    reverse_ = new AnimationController(kReverseMs, from, this);
    connect(reverse_, &AnimationController::valueChanged, this, [this](double value) {
        apply(value, true);
        if (value <= 0) {
            // Both deletions are deferred because this runs inside a signal of reverse_, a child
            // of this object. The ghost is queued first since it paints from this transition.
            if (ghost_) {
                ghost_->deleteLater();
            }
            deleteLater();
        }
    });
    apply(from, true);
    reverse_->animateTo(0);
}

// With a root 800 high and a view 40 high whose top is at 100, the result is 800 - 100 - 40 = 660.
// Without a root the root size stays 0x0, which leads to no value.
std::optional<double> ContextExt::heightToGlobalBottom(const QWidget* context) {
    const QWidget* root = AppNavigator::globalNavigatorKey.currentContext();
    if (!context) {
        return std::nullopt;
    }
    const QSizeF rootSize = root ? QSizeF(root->size()) : QSizeF(0, 0);
    QPointF topLeft(0, 0);
    if (root && (root == context || root->isAncestorOf(context))) {
        topLeft = context->mapTo(root, QPointF(0, 0));
    } else if (root) {
        // The view is not inside the root's widget tree, for instance in another window, so mapTo
        // cannot be used and the positions are compared in screen coordinates.
        topLeft = QPointF(context->mapToGlobal(QPoint(0, 0)) - root->mapToGlobal(QPoint(0, 0)));
    }
    const QSizeF size = context->size();
    if (rootSize.width() > 0 && rootSize.height() > 0 && size.width() > 0 && size.height() > 0 &&
        topLeft != QPointF(0, 0)) {
        return rootSize.height() - topLeft.y() - size.height();
    }
    return std::nullopt;
}

std::pair<double, double> ContextExt::safeAttachHeight(std::optional<double> measured, double maxHeight,
                                                       double minHeight) {
    // An unknown space counts as maxHeight, so a view that cannot be measured gets the full
    // height.
    const double space = measured.value_or(maxHeight);
    // Applied in this order, maxHeight wins if minHeight is larger than it.
    const double height = std::min(std::max(space, minHeight), maxHeight);
    // With minHeight 200 and maxHeight 300, a space of 250 gives {-50, 250}, while a space of 120
    // gives height 200 and offset -(200 - 120 + 10) = -90.
    const double offset = space >= minHeight ? -50.0 : -(minHeight - space + 10);
    return {offset, height};
}

std::pair<double, double> ContextExt::getSafeAttachHeight(const QWidget* context, double maxHeight, double minHeight) {
    return safeAttachHeight(heightToGlobalBottom(context), maxHeight, minHeight);
}

namespace {
QString mm(double value) { return NumToStringExt::toStringRemoveAdditionZeroAsFixed(value, 1); }
// Sizes are held in millimetres and 25.4 mm make an inch: 50 mm is 1.9685 inches, shown as 1.97.
QString inch(double value) { return NumToStringExt::toStringRemoveAdditionZeroAsFixed(value / 25.4, 2); }
}  // namespace

QString SizeUnitExt::widthNumStrInMM(QSizeF size) { return mm(size.width()); }
QString SizeUnitExt::heightNumStrInMM(QSizeF size) { return mm(size.height()); }
QString SizeUnitExt::widthNumStrInInch(QSizeF size) { return inch(size.width()); }
QString SizeUnitExt::heightNumStrInInch(QSizeF size) { return inch(size.height()); }

QString SizeUnitExt::sizeStrWithMultiInMM(QSizeF size) {
    return widthNumStrInMM(size) + QLatin1Char('*') + heightNumStrInMM(size);
}

QString SizeUnitExt::sizeStrWithMultiInInch(QSizeF size) {
    return widthNumStrInInch(size) + QLatin1Char('*') + heightNumStrInInch(size);
}

QString SizeUnitExt::sizeStrWithMultiAndUnitInMM(QSizeF size) { return sizeStrWithMultiInMM(size) + "mm"; }
QString SizeUnitExt::sizeStrWithMultiAndUnitInInch(QSizeF size) { return sizeStrWithMultiInInch(size) + "inch"; }

QString SizeUnitExt::unitStrShow(QSizeF size) {
    return AppSettingStorageService::getCurrentUnit() == SupportedUnit::mm ? sizeStrWithMultiAndUnitInMM(size)
                                                                           : sizeStrWithMultiAndUnitInInch(size);
}

QString SizeUnitExt::unitStrShowWithShape(QSizeF size, CanvasShape shape) {
    // A circle is described by one number, so 40x40 mm reads "40mm" and not "40*40mm".
    if (shape != CanvasShape::circle) {
        return unitStrShow(size);
    }
    return GlobalParams::currentUnit() == SupportedUnit::mm ? widthNumStrInMM(size) + QStringLiteral("mm")
                                                            : widthNumStrInInch(size) + QStringLiteral("inch");
}

QString SizeUnitExt::ltrIsolated(const QString& text) {
    if (!QGuiApplication::isRightToLeft() || text.isEmpty()) {
        return text;
    }
    // The two marks are invisible but are part of the string, so the result is meant for drawing
    // and not for comparing or parsing.
    return QChar(0x2066) + text + QChar(0x2069);  // LEFT-TO-RIGHT ISOLATE ... POP DIRECTIONAL ISOLATE
}

QString PaperTypeExt::showText(PaperType type) {
    switch (type) {
        case PaperType::gap:
            return translate(QStringLiteral("Gap"));
        case PaperType::noGap:
            return translate(QStringLiteral("Continuous"));
        case PaperType::blackMark:
            return translate(QStringLiteral("Black Mark"));
        case PaperType::tattoo:
            return translate(QStringLiteral("Tattoo"));
    }
    // Reached only by a value outside the listed kinds, such as one cast from a number; it falls
    // back to the gap text.
    return translate(QStringLiteral("Gap"));
}

QString PrinterDeviceModelNameExt::nameOrTemplateName(const PrinterDeviceModel& device) {
    // An own name that is present but empty counts as missing. A device with neither an own name
    // nor a template yields an empty string.
    if (const auto own = device.deviceName(); own && !own->isEmpty()) {
        return *own;
    }
    if (!device.printerInfoTemplate) {
        return {};
    }
    if (device.printerInfoTemplate->appDisplayedName) {
        return *device.printerInfoTemplate->appDisplayedName;
    }
    return device.printerInfoTemplate->customerName;
}

// Works on its own copy of the style; when not selected, the colour passed in is kept.
TextStyle TextStyleExt::withSelectedColor(TextStyle style, bool selected) {
    if (selected) {
        style.color = QColor::fromRgba(kSelectedColor);
    }
    return style;
}

}  // namespace qp
