// The default choices of a PPD text ("*Default‹option›: ‹choice›"), found for many options with one
// pass over the text. Gives exactly what PrinterProcessCommands::findDefaultValueInPPD gives for
// each option, without searching the whole text once per option.
#pragma once

#include <QHash>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qp {

class PpdDefaultIndex {
  public:
    // Keeps a view of `text`, which must outlive the index.
    explicit PpdDefaultIndex(QStringView text);

    QString defaultValue(const QString& optionName);

  private:
    struct Entry {
        qsizetype keyStart;  // just after "*Default"
        qsizetype colon;     // the first ':' after it
    };
    QString valueAfter(qsizetype colon) const;
    uint64_t hashOf(QStringView text) const;

    QStringView text_;
    uint64_t base_ = 0;
    // Keys (the text between "*Default" and the next ':') by length and hash, each list in text order.
    std::unordered_map<uint64_t, std::vector<Entry>> entries_;
    QHash<QString, QString> answers_;
};

}  // namespace qp
