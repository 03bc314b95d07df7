// The native end of the channel "com.quilletpro/security_bookmark": creates and resolves
// bookmarks of user-chosen files and keeps the set of files whose access this process started.
#pragma once

#include <QMap>
#include <QString>
#include <memory>

#include "fluxon_component/channel/method_channel.h"
#include "runner/security_bookmark_platform.h"

namespace qp {

class SecurityBookmarkChannel {
  public:
    static constexpr const char* kChannelName = "com.quilletpro/security_bookmark";

    // The one instance, created on first use and kept for the life of the process.
    static SecurityBookmarkChannel& shared();

    explicit SecurityBookmarkChannel(
        std::unique_ptr<SecurityBookmarkPlatform> platform = std::make_unique<LinuxSecurityBookmarkPlatform>());

    // Installs the channel's handler on the messenger.
    void registerOn(BinaryMessenger* messenger);
    void handle(const MethodCall& call, MethodResult& result);
    // Ends every open access.
    void stopAll();

    // Path (exactly as sent) → the path whose access was started.
    const QMap<QString, QString>& accessingURLs() const { return accessingURLs_; }

  private:
    std::unique_ptr<SecurityBookmarkPlatform> platform_;
    QMap<QString, QString> accessingURLs_;
};

}  // namespace qp
