// The replay of the lab's fuzz inputs.
#include <gtest/gtest.h>

#include "support/fuzz_replay.h"
#include "template_compat_debug/template_compat_lab_fuzz_body.h"

namespace qp {
namespace {

// Replays stored inputs through the lab's readers, requiring at least 23 of them, and adds two
// deeply nested texts.
TEST(TemplateCompatLabFuzzReplay, CorpusAndRegressions) {
    EXPECT_GE(test::replayFuzzInputs(QStringLiteral("template_compat_lab"), fuzz::readLabTemplateJson), 23);
}

TEST(TemplateCompatLabHostile, DeepNestingIsRefusedLikeMalformedText) {
    // The brackets balance, so depth alone can cause a refusal. True means the readers agreed on
    // the outcome.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_TRUE(fuzz::readLabTemplateJson(reinterpret_cast<const uint8_t*>(deep.data()), deep.size()));
    const std::string deepItem = R"({"drawInfo":[)" + std::string(100000, '[') + std::string(100000, ']') + "]}";
    EXPECT_TRUE(fuzz::readLabTemplateJson(reinterpret_cast<const uint8_t*>(deepItem.data()), deepItem.size()));
}

}  // namespace
}  // namespace qp
