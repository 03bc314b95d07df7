// The lab's catalogue of fixture templates: byte-exact template files that walk through the format's
// compatibility rules, each with the outcome a tester should observe and the values its upload sends.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "template_compat_core/template_compat.h"

namespace qp {

enum class TemplateFixtureLayer { core, extended };

// "core" or "extended", as the upload log records it.
QString templateFixtureLayerName(TemplateFixtureLayer layer);

struct TemplateCompatFixture {
    QString id;
    QString title;
    QString expected;
    QString artifact;
    QByteArray bytes;    // the template file, as an upload sends it
    double width = 50;   // mm, sent with an upload
    double height = 33;  // mm, sent with an upload
    QString version;
    QString minReader;
    QStringList features;
    QString note;
    TemplateFixtureLayer layer = TemplateFixtureLayer::core;
    QString group;
    QString priority;

    // The level the application's own reader assigns: the lab configuration's inspection policy
    // (the simulated reader's while one is active). Needs the configuration.
    std::optional<TemplateCompatResult> currentCompat() const;
    // The level a fixed old reader assigns: the default policy with reader and capability version
    // 1.1.0 and only "pattern.rotationBaseBox" supported.
    std::optional<TemplateCompatResult> simulatedReaderCompat() const;
    // None when the bytes are no UTF-8 JSON object or the inspection fails.
    std::optional<TemplateCompatResult> inspectCompat(const TemplateVersionPolicy* policy,
                                                      const TemplateInspectOverrides& overrides = {}) const;
};

// "L0" to "L3" by level; "—" for no result.
QString templateCompatLevelLabel(const std::optional<TemplateCompatResult>& result);

// A new list of the 21 fixtures: "01" to "12", then "E01" to "E09".
QList<TemplateCompatFixture> templateCompatFixtures();

}  // namespace qp
