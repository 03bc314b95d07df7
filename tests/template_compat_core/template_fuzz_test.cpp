// Template documents from outside: the replay of the fuzz inputs, and a document nested deep enough
// to overflow the stack in any copy of it.
#include <gtest/gtest.h>

#include "support/fuzz_replay.h"
#include "template_compat_core/template_fuzz_body.h"

namespace qp {
namespace {

TEST(TemplateFuzzReplay, CorpusAndRegressions) {
    EXPECT_GE(test::replayFuzzInputs(QStringLiteral("template_compat"), fuzz::readTemplateDocument), 14);
}

TEST(TemplateHostile, NestingIsBoundedBeforeAnyStepCopiesTheDocument) {
    const QByteArray deep =
        test::fixtureBytes(QStringLiteral("template_compat/regressions/deep-array-stack-overflow.json"));
    EXPECT_TRUE(OutsideJson::parse(deep, false).is_discarded());
    // At the deepest nesting that parses, every step still runs.
    std::string items = "1";
    for (int i = 0; i < OutsideJson::kMaxDepth - 2; ++i) {
        items = "[" + items + "]";
    }
    const std::string text = R"({"version":"1.0.0","drawInfo":[)" + items + "]}";
    const TemplateJson document = OutsideJson::parse(text);
    EXPECT_TRUE(TemplateUpgrade::upgrade(document, TemplateCompat::defaultPolicy()).migrated);
    EXPECT_TRUE(fuzz::readTemplateDocument(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace
}  // namespace qp
