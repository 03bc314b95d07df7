// SessionControllerRegistry: keeps the one controller of a page's working state under a fixed tag and
// registers it with the dependency container.
//
//     class PictureSessionManager : public qp::SessionControllerRegistry<PictureController, PictureConfig> {
//     public:
//         static PictureSessionManager& instance();
//         PictureSessionManager()
//             : SessionControllerRegistry(QStringLiteral("__picture_default__"),
//                   [](const PictureConfig& c, const QString& tag) { return std::make_shared<PictureController>(c,
//                   tag); }) {}
//     };
//     auto controller = PictureSessionManager::instance().create(config);   // the same one until dispose
//     co_await PictureSessionManager::instance().dispose();                  // awaits its onClose
//
// UI thread only.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "fluxon_component/async/dependency_container.h"

namespace qp {

template <typename Controller, typename Config>
class SessionControllerRegistry {
  public:
    using Factory = std::function<std::shared_ptr<Controller>(const Config& config, const QString& tag)>;

    SessionControllerRegistry(QString tag, Factory factory,
                              DependencyContainer& container = DependencyContainer::instance())
        : tag_(std::move(tag)), factory_(std::move(factory)), container_(&container) {}
    virtual ~SessionControllerRegistry() = default;

    const QString& tag() const { return tag_; }

    // The controller created under the tag; throws `MissingValueError` before `create`.
    std::shared_ptr<Controller> get() const {
        auto it = controllers_.find(tag_);
        if (it == controllers_.end()) {
            throw MissingValueError("No session controller created under \"" + tag_.toStdString() + "\"");
        }
        return it->second;
    }

    // The existing controller (the configuration is then ignored), or a new one built from `config`,
    // registered with the container under its type and the tag (running its onInit) and kept.
    std::shared_ptr<Controller> create(const Config& config) {
        if (auto it = controllers_.find(tag_); it != controllers_.end()) {
            return it->second;
        }
        auto controller = container_->put<Controller>(factory_(config, tag_), tag_);
        controllers_[tag_] = controller;
        return controller;
    }

    // Forgets the controller, then removes it from the container and awaits its close step.
    QCoro::Task<void> dispose() {
        DependencyContainer* container = container_;
        const QString tag = tag_;
        controllers_.erase(tag);
        co_await container->remove<Controller>(tag);
    }

  private:
    QString tag_;
    Factory factory_;
    DependencyContainer* container_;
    std::map<QString, std::shared_ptr<Controller>> controllers_;
};

}  // namespace qp
