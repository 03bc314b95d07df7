// The application-wide printer state holder. The printer subsystem fills it in; the shell only
// provides it.
#pragma once

#include <QObject>

namespace qp {

class PrinterBloc : public QObject {
    Q_OBJECT
  public:
    explicit PrinterBloc(QObject* parent = nullptr) : QObject(parent) {}
};

}  // namespace qp
