/*
 * Mirrors a job runner: the constructor copies its current state, then stores each later change
 * before re-emitting it, so listeners find state() already updated.
 */
#include "quillet_pro_pc/pages/print_progress_dialog/print_progress_bloc.h"

namespace qp {

PrintProgressBloc::PrintProgressBloc(PrintJobRunner* runner, QObject* parent) : QObject(parent), runner_(runner) {
    if (!runner_) {
        return;
    }
    state_ = runner_->state();
    connect(runner_, &PrintJobRunner::stateChanged, this, [this](const PrintProgressState& state) {
        state_ = state;
        emit stateChanged(state_);
    });
}

void PrintProgressBloc::cancel() {
    if (runner_) {
        runner_->cancel();
    }
}

}  // namespace qp
