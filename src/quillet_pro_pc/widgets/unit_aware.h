// A view whose content is built again whenever the display unit changes.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "quillet_pro_pc/core/unit/supported_unit.h"

namespace qp {

class UnitBloc;

// The display unit as the unit state holder of `context`'s root view holds it (the stored setting
// when there is none).
SupportedUnit displayUnitOf(const QWidget* context);

class UnitAware : public QWidget {
    Q_OBJECT
  public:
    // `builder` makes the content; it runs now and after every unit change of `bloc`.
    UnitAware(UnitBloc* bloc, std::function<QWidget*()> builder, QWidget* parent = nullptr);
    QWidget* content() const { return content_; }
    int buildCount() const { return buildCount_; }

  private:
    void rebuild();
    std::function<QWidget*()> builder_;
    QPointer<QWidget> content_;
    int buildCount_ = 0;
};

}  // namespace qp
