// Opening and rendering PDF bytes on the fuzz corpus and on truncations and byte changes of a
// small label page: each must keep the rendering rules and never crash.
#include <gtest/gtest.h>

#include <QDir>
#include <random>

#include "pdf_fuzz_body.h"
#include "pdf_test_support.h"

namespace qp {
namespace {

const QString kCorpus = test::kPdfFixtures + "/fuzz_corpus";

void expectRenders(const QByteArray& bytes, const std::string& label) {
    EXPECT_TRUE(fuzz::renderPdf(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()))) << label;
}

TEST(PdfFuzzReplay, Corpus) {
    const QDir dir(kCorpus);
    const QStringList files = dir.entryList(QDir::Files);
    ASSERT_GE(files.size(), 10);
    for (const QString& name : files) {
        expectRenders(test::readFile(dir.filePath(name)), name.toStdString());
    }
}

TEST(PdfFuzzReplay, TruncationsAndByteChanges) {
    const QByteArray seed = test::readFile(kCorpus + "/small_label.pdf");
    for (qsizetype length = 0; length < seed.size(); length += seed.size() / 24 + 1) {
        expectRenders(seed.left(length), "first " + std::to_string(length) + " bytes");
    }
    std::mt19937 rng(27);
    for (int round = 0; round < 40; ++round) {
        QByteArray changed = seed;
        for (int n = 0; n < 4; ++n) {
            changed[qsizetype(rng() % changed.size())] = char(rng() & 0xFF);
        }
        expectRenders(changed, "round " + std::to_string(round));
    }
}

}  // namespace
}  // namespace qp
