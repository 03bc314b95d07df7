// The application's side of the template-compatibility lab: the configuration it installs at start-up
// (its version, device id, inspection policies, uploads and deletes through the template service,
// toasts), and opening an uploaded template in an editor tab.
#pragma once

#include <qcoro/qcorotask.h>

#include <QStringList>
#include <any>

#include "template_compat_debug/host/template_compat_debug.h"

class QWidget;

namespace qp {

class PcTemplateCompatConfig {
  public:
    // The configuration; the version and device id are read now. The simulation hook is set only
    // when the build target is not release.
    static TemplateCompatDebugConfig build();
    // Builds and installs the configuration; start-up calls it once, after the services started.
    static TemplateCompatDebugConfig apply();

    // Sends the request as a multipart form to the user's cloud template list; never throws.
    static QCoro::Task<TemplateUploadResult> upload(TemplateUploadRequest request);
    // Deletes cloud templates by id; false on any failure.
    static QCoro::Task<bool> deleteCloud(QStringList ids);
};

class PcTemplateCompatEditor {
  public:
    // Opens an uploaded template row (a PatternData) in an editor tab through the open gate, with
    // the loading overlay and the error toasts of the template list. Other values do nothing.
    static QCoro::Task<void> openCloudRecord(QWidget* context, std::any record);
};

}  // namespace qp
