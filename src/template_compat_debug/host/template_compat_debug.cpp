/*
 * Keeps the installed configuration and the selected reader id in the dependency container, each
 * under a private wrapper type. The selection is only an id: the active profile, its label and the
 * simulating flag are worked out from it on each call. Selecting a profile hands its policy to the
 * host and then publishes the id, and that needs an installed configuration.
 */
#include "template_compat_debug/host/template_compat_debug.h"

#include <memory>

#include "fluxon_component/async/dependency_container.h"

namespace qp {

namespace {

struct InstalledConfig {
    TemplateCompatDebugConfig config;
};

struct SimulatorState {
    Observable<QString> profileId{TemplateReaderSimulator::kCurrent};
};

// Both ends are included, so 12 gives the 14 codes from -1 to 12.
QSet<int> editTypesFromMinusOneTo(int last) {
    QSet<int> codes;
    for (int code = -1; code <= last; ++code) {
        codes.insert(code);
    }
    return codes;
}

// No value stands both for "current" and for an id that matches no profile, so callers treat the
// two alike.
std::optional<TemplateCompatReaderProfile> profileById(const QString& id) {
    if (id == TemplateReaderSimulator::kCurrent) {
        return std::nullopt;
    }
    for (const TemplateCompatReaderProfile& profile : templateCompatReaderProfiles()) {
        if (profile.id == id) {
            return profile;
        }
    }
    return std::nullopt;
}

}  // namespace

TemplateCompatDebugNotConfigured::TemplateCompatDebugNotConfigured()
    : std::logic_error(TemplateCompatDebug::kNotConfiguredMessage.toStdString()) {}

void TemplateCompatDebug::configure(TemplateCompatDebugConfig config) {
    DependencyContainer::instance().put(std::make_shared<InstalledConfig>(InstalledConfig{std::move(config)}));
}

// The reference points into the object held by the container, so fetch it again rather than keep
// it across a reset.
const TemplateCompatDebugConfig& TemplateCompatDebug::config() {
    const auto installed = DependencyContainer::instance().find<InstalledConfig>();
    if (!installed) {
        throw TemplateCompatDebugNotConfigured();
    }
    return installed->config;
}

bool TemplateCompatDebug::isConfigured() { return DependencyContainer::instance().find<InstalledConfig>() != nullptr; }

void TemplateCompatDebug::toast(const QString& text) {
    if (const auto& show = config().toast) {
        show(text);
    }
}

// Afterwards config() throws again, and the next profileId() call creates a new selection that
// starts at "current".
void TemplateCompatDebug::resetForTesting() {
    auto forgetting = DependencyContainer::instance().remove<InstalledConfig>();
    auto forgettingSelection = DependencyContainer::instance().remove<SimulatorState>();
}

QList<TemplateCompatReaderProfile> templateCompatReaderProfiles() {
    const QStringList all = TemplateCompat::supportedFeatures();
    // The "v2" reader also accepts code 99, which the other two lack, just as it alone lists the
    // feature "future.x".
    QSet<int> withUnknownKind = editTypesFromMinusOneTo(12);
    withUnknownKind.insert(99);
    return {
        {QStringLiteral("next-1x"), QStringLiteral("next-1x（1.2.0 全能力）"), QStringLiteral("1.2.0"),
         QStringLiteral("1.2.0"), all, editTypesFromMinusOneTo(12)},
        {QStringLiteral("v2"), QStringLiteral("v2（2.0.0 全能力+）"), QStringLiteral("2.0.0"), QStringLiteral("2.0.0"),
         all + QStringList{QStringLiteral("future.x")}, withUnknownKind},
        {QStringLiteral("old"),
         QStringLiteral("old（1.0.0 读取器 + 新版门禁）"),
         QStringLiteral("1.0.0"),
         QStringLiteral("1.0.0"),
         {QStringLiteral("pattern.rotationBaseBox")},
         editTypesFromMinusOneTo(12)},
    };
}

Observable<QString>& TemplateReaderSimulator::profileId() {
    return DependencyContainer::instance()
        .putIfAbsent<SimulatorState>({}, [] { return std::make_shared<SimulatorState>(); })
        ->profileId;
}

std::optional<TemplateCompatReaderProfile> TemplateReaderSimulator::activeProfile() {
    return profileById(profileId().value());
}

// The configuration is read only when no profile is active, so a simulated reader's label is
// available without one.
QString TemplateReaderSimulator::activeLabel() {
    if (const auto profile = activeProfile()) {
        return profile->label;
    }
    return TemplateCompatDebug::config().currentProfileLabel;
}

bool TemplateReaderSimulator::isSimulating() {
    // The profile is tested first, so with "current" selected this returns false even before a
    // configuration is installed.
    return activeProfile().has_value() && static_cast<bool>(TemplateCompatDebug::config().setInspectPolicy);
}

void TemplateReaderSimulator::setProfile(const QString& id) {
    const auto profile = profileById(id);
    // The policy goes to the host before the id changes, so a view reacting to the new id already
    // finds the matching policy in place. Without a configuration this line throws and the
    // selection stays as it was.
    if (const auto& install = TemplateCompatDebug::config().setInspectPolicy) {
        install(profile ? std::optional(profile->toPolicy()) : std::nullopt);
    }
    // Stores the resolved id, not the argument, so an unknown id never reaches the observable.
    profileId().setValue(profile ? profile->id : kCurrent);
}

}  // namespace qp
