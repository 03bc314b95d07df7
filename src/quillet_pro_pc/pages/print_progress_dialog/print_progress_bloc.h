// The state holder of the "Printing" dialog: it follows the states of the job runner it is given
// (never running the job itself) and hands the user's Cancel to it.
#pragma once

#include <QObject>
#include <QPointer>

#include "quillet_pro_pc/printing/print_job_runner.h"

namespace qp {

class PrintProgressBloc : public QObject {
    Q_OBJECT
  public:
    explicit PrintProgressBloc(PrintJobRunner* runner, QObject* parent = nullptr);

    // The runner's latest state (kept after the runner is gone).
    const PrintProgressState& state() const { return state_; }
    PrintJobRunner* runner() const { return runner_; }
    void cancel();

  signals:
    void stateChanged(const qp::PrintProgressState& state);

  private:
    QPointer<PrintJobRunner> runner_;
    PrintProgressState state_;
};

}  // namespace qp
