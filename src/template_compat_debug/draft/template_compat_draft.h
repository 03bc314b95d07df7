// A custom template assembled as raw JSON, field by field: typed accessors over the JSON document
// and item operations, notifying its views of every change. One per custom template page, never saved.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

#include "fluxon_component/async/observable.h"
#include "template_compat_core/template_compat.h"
#include "template_compat_debug/catalog/template_compat_fixtures.h"

namespace qp {

class TemplateCompatDraft : public ObservableBase {
  public:
    static inline const QString kDefaultName = QStringLiteral("V1-自定义-模板");

    explicit TemplateCompatDraft(QObject* parent = nullptr);

    static TemplateJson baseRoot();

    TemplateJson& root() { return root_; }
    const TemplateJson& root() const { return root_; }

    QString name() const { return name_; }
    // Stores the upload name without notifying.
    void setName(const QString& name) { name_ = name; }
    QString extraFeature() const { return extraFeature_; }
    // Keeps at most one feature id outside the lab's known ones: this one (trimmed; empty removes it).
    // Needs the lab configuration.
    void setExtraFeature(const QString& id);

    // The object elements of "drawInfo", live: writing through one writes into the template.
    std::vector<TemplateJson*> items();
    // "canvasInfo" when it is an object, else a detached empty object.
    TemplateJson canvasInfo() const;

    QString version() const;
    void setVersion(const QString& version);
    QString minReaderVersion() const;
    void setMinReaderVersion(const QString& version);
    QString writerApp() const;
    void setWriterApp(const QString& writerApp);
    double paperWidth() const;
    void setPaperWidth(double width);
    double paperHeight() const;
    void setPaperHeight(double height);
    int shapeType() const;
    void setShapeType(int shapeType);
    bool printBgImage() const;
    void setPrintBgImage(bool on);
    QSet<QString> features() const;
    void setFeature(const QString& id, bool on);

    void addItem(int code);
    void removeItemAt(qsizetype index);
    // Inserts a copy right after the element, moved down by its height plus 2; the copy's index, or
    // `index` when nothing was copied.
    qsizetype duplicateItemAt(qsizetype index);

    // The validator's errors that begin with "元素" and "纸张", and all its warnings.
    QStringList itemErrors() const;
    QStringList paperErrors() const;
    QStringList itemWarnings() const;
    QString prettyJson() const;

    // Tells the views that the root changed in place (after an item edit).
    void notify() { emit changed(); }

  private:
    TemplateJson& drawInfoList();
    QString nextItemId();
    // Writes into "canvasInfo" when it is an object; otherwise the write goes nowhere.
    void writeCanvas(const QString& path, const TemplateJson& value);
    void storeFeatures(QStringList features);

    TemplateJson root_;
    QString name_ = kDefaultName;
    QString extraFeature_;
};

// The text parsed and written again indented by two spaces; unchanged when it does not parse or is
// the JSON null.
QString compatPrettyJson(const QString& text);

// A fixture record for uploading a JSON text unchanged, with the record values read from it.
TemplateCompatFixture fixtureFromDraftJson(const QString& name, const QString& jsonText);

}  // namespace qp
