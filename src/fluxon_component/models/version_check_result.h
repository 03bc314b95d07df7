// The server's answer to "is there a newer application?": the update the server asks for, the
// newest version it knows and where to download it. The version check of the settings and the
// template open gate read the same record.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace qp {

struct VersionCheckResult {
    // 1: forced update; 2: prompted update; 0 and any other value: no update dialog asked for.
    int updateCode = 0;
    std::optional<QString> latestVersion;
    std::optional<QString> downloadUrl;

    bool operator==(const VersionCheckResult&) const = default;

    // Reads the "data" object of the check-version answer: "code" (an integer, a number truncated,
    // or a text parsed as an integer; else 0); the version under "newestVersion", else "version";
    // the address under "downloadUrl", else "url", else "download" (the first non-blank text,
    // trimmed). Anything but an object gives code 0 and nothing else.
    static VersionCheckResult fromJson(const nlohmann::ordered_json& json);

    // The update code is not 0, or the latest version is greater than `currentVersion`.
    bool hasUpdateOver(const QString& currentVersion) const;

    // Lenient comparison of dotted versions: an optional leading "v"/"V", then dot-separated parts
    // of which the leading digits count ("1.2.3-beta" is 1.2.3); a part without a leading digit, or
    // a blank text, makes no version and the answer false. Missing parts count as 0.
    static bool isVersionGreater(const std::optional<QString>& a, const std::optional<QString>& b);

    // "VersionCheckResult(updateCode: 1, latestVersion: 2.0.0, downloadUrl: null)".
    QString toString() const;
};

}  // namespace qp
