// Opens the login dialog for views outside the account pages; the task completes once the dialog is
// gone. The default, the account pages' own login dialog, is defined with those pages.
#pragma once

#include <qcoro/qcorotask.h>

#include "fluxon_component/async/container_hook.h"

class QWidget;

namespace qp {

struct LoginDialogHook : ContainerHook<QCoro::Task<void>(QWidget* context)> {
    static Function makeDefault();
};

}  // namespace qp
