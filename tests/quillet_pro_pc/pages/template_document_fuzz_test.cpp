// The corpus and regressions of the template document fuzzer replayed, and every key of the golden
// document (and of its canvas) replaced by a value of each other JSON type.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "support/fuzz_replay.h"
#include "template_document_fuzz_body.h"

namespace qp {
namespace {

// Feeds documents to the shared fuzz body and turns its boolean answer into test failures. The
// stored corpus goes through the replay helper; variants of the golden document are built here,
// one swapped value at a time, and pass as text through expectReads. A variant the reader rejects
// with its own errors still counts as a success.
QByteArray readFixture(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

void expectReads(const QByteArray& bytes, const std::string& label) {
    EXPECT_TRUE(fuzz::readTemplateDocument(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())))
        << label.substr(0, 400);
}

TEST(TemplateDocumentFuzzReplay, CorpusAndRegressions) {
    EXPECT_GE(test::replayFuzzInputs(QStringLiteral("templates"), fuzz::readTemplateDocument), 6);
}

TEST(TemplateDocumentFuzzReplay, TypeSwapsOfEveryKey) {
    const ojson golden =
        ojson::parse(readFixture(QStringLiteral(QP_FIXTURES_DIR "/templates/golden_document.json")).toStdString());
    // 18446744073709551615 is 2^64 - 1, which fits only an unsigned 64-bit integer; 1e308 is near
    // the top of the double range.
    const ojson replacements = ojson::parse(
        R"([null, true, 0, -1, 1.5, 1e308, 18446744073709551615, "", "x", "1e999", [], [1, "a"], {}, {"a": null}])");
    auto swapAll = [&](const ojson& base, const std::function<void(ojson&, const std::string&, const ojson&)>& put,
                       const ojson& object) {
        for (auto it = object.begin(); it != object.end(); ++it) {
            for (const auto& r : replacements) {
                // A fresh copy per swap keeps exactly one key changed and leaves the iterated
                // object untouched.
                ojson changed = base;
                put(changed, it.key(), r);
                const std::string text = changed.dump();
                expectReads(QByteArray::fromStdString(text), it.key() + " <- " + r.dump());
            }
        }
    };
    ojson small = golden;
    // Two items keep each variant small, since an accepted one is read three times.
    small["drawInfo"] = ojson::array({golden["drawInfo"][0], golden["drawInfo"][1]});
    swapAll(
        small, [](ojson& d, const std::string& k, const ojson& v) { d[k] = v; }, small);
    swapAll(
        small, [](ojson& d, const std::string& k, const ojson& v) { d["canvasInfo"][k] = v; }, small["canvasInfo"]);
    swapAll(
        small, [](ojson& d, const std::string& k, const ojson& v) { d["canvasInfo"]["bgItem"][k] = v; },
        small["canvasInfo"]["bgItem"]);
}

}  // namespace
}  // namespace qp
