// The template-compatibility lab's configuration, which the host application installs at start-up,
// and the simulated template readers the lab can switch the whole application to.
//
// The lab knows nothing of its host: every value and function it needs from the application (its
// version, device id, inspection policy, uploads, deletes, toasts, opening a record) comes through
// the installed configuration. Everything here runs on the UI thread.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <any>
#include <functional>
#include <optional>
#include <stdexcept>

#include "fluxon_component/async/observable.h"
#include "template_compat_core/template_compat.h"
#include "template_open_policy/template_reader_policy.h"

class QWidget;

namespace qp {

struct PaperPreset {
    double width = 0;   // mm
    double height = 0;  // mm

    bool operator==(const PaperPreset&) const = default;
};

// One template to put into the user's cloud template list, sent exactly as it is.
struct TemplateUploadRequest {
    QString name;
    QByteArray templateBytes;
    QByteArray thumbnailBytes;
    double width = 0;   // mm
    double height = 0;  // mm
    QString shapeType;
    QString version;
    QString minReaderVersion;
    QStringList requiredFeatures;
    QString writerApp;
    QString appVersion;
    QString deviceId;
};

struct TemplateUploadResult {
    bool ok = false;
    QString id;  // the new template's cloud id; empty when not ok
    std::optional<QString> message;
    // The host's created template row when ok (the lab only hands it back to the host).
    std::any data;
};

struct TemplateCompatDebugConfig {
    QString formatVersion;
    TemplateWriterApp hostWriterApp = TemplateWriterApp::label;
    QString appVersion;
    QString deviceId;
    QString currentProfileLabel;
    std::function<TemplateVersionPolicy()> inspectPolicy;
    // Empty when the host offers no reader simulation.
    std::function<void(const std::optional<TemplateVersionPolicy>&)> setInspectPolicy;
    std::function<QCoro::Task<TemplateUploadResult>(TemplateUploadRequest)> upload;
    std::function<QCoro::Task<bool>(QStringList)> deleteCloud;
    std::function<void(const QString&)> toast;
    // Opens an uploaded template row (TemplateUploadResult::data) in an editor tab.
    std::function<QCoro::Task<void>(QWidget*, std::any)> openCloudRecord;
    QList<PaperPreset> paperPresets;
    QStringList writerApps;
    QStringList knownFeatures;
};

// Thrown by every lab operation that needs the configuration before one was installed.
class TemplateCompatDebugNotConfigured : public std::logic_error {
  public:
    TemplateCompatDebugNotConfigured();
};

namespace TemplateCompatDebug {
inline const QString kNotConfiguredMessage =
    QStringLiteral("TemplateCompatDebug 尚未 configure；请在宿主启动早期注入配置");

// Installs the configuration (once per run; the dependency container's reset forgets it).
void configure(TemplateCompatDebugConfig config);
// The installed configuration; throws TemplateCompatDebugNotConfigured when there is none.
const TemplateCompatDebugConfig& config();
bool isConfigured();
// Shows the text with the configuration's toast function (nothing when it has none).
void toast(const QString& text);
// Forgets the configuration and the reader selection (tests).
void resetForTesting();
}  // namespace TemplateCompatDebug

// A new list of the three simulated readers on every call: "next-1x", "v2", "old".
QList<TemplateCompatReaderProfile> templateCompatReaderProfiles();

namespace TemplateReaderSimulator {
inline const QString kCurrent = QStringLiteral("current");

// The id of the active selection, "current" for the application's own reader. Not stored.
Observable<QString>& profileId();
std::optional<TemplateCompatReaderProfile> activeProfile();
// The active profile's label, else the configuration's current-reader label.
QString activeLabel();
// A profile is active and the host supports simulation.
bool isSimulating();
// Makes the profile with that id active (an unknown id selects "current") and hands its policy, or
// none, to the host's inspection override when the host has one.
void setProfile(const QString& id);
}  // namespace TemplateReaderSimulator

}  // namespace qp
