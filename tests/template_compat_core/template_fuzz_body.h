// One fuzz input for the template document steps: the bytes parsed as an outside JSON document, then
// inspected under the default policy and a narrow one, upgraded, normalised for the typed parse and
// given its write fields. None of these throws on any document; an upgraded document needs no
// second upgrade and a normalised one no second normalisation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fluxon_component/values/outside_json.h"
#include "template_compat_core/template_upgrade.h"

namespace qp::fuzz {

// Returns false when a step was not settled after one application.
inline bool readTemplateDocument(const uint8_t* data, size_t size) {
    const TemplateJson document =
        OutsideJson::parse(std::string_view(reinterpret_cast<const char*>(data), size), false);
    if (document.is_discarded()) {
        return true;
    }
    TemplateVersionPolicy narrow = TemplateCompat::defaultPolicy();
    narrow.supported.clear();
    narrow.readerVersion = QStringLiteral("1.0.0");
    narrow.knownEditTypes = QSet<int>{0, 1};
    TemplateCompat::detectShape(document);
    TemplateCompat::inspect(document);
    TemplateCompat::inspect(document, &narrow, {QStringLiteral("0.9"), QStringLiteral("2"), QStringList{}});
    const TemplateUpgradeResult upgraded = TemplateUpgrade::upgrade(document, TemplateCompat::defaultPolicy());
    if (upgraded.migrated && TemplateUpgrade::upgrade(upgraded.document, narrow).migrated) {
        return false;
    }
    const TemplateJson normalised = TemplateCompatNormalize::forParse(upgraded.document);
    if (TemplateCompatNormalize::forParse(normalised).dump() != normalised.dump()) {
        return false;
    }
    TemplateCompat::prepareWrite(normalised, narrow);
    TemplateCompat::inject(document, TemplateCompat::defaultPolicy());
    return true;
}

}  // namespace qp::fuzz
