// The text being edited by a text field, shared between the field and its owner.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace qp {

class TextEditingController : public QObject {
    Q_OBJECT
  public:
    explicit TextEditingController(QString text = {}, QObject* parent = nullptr)
        : QObject(parent), text_(std::move(text)) {}

    const QString& text() const { return text_; }
    void setText(const QString& text) {
        if (text == text_) {
            return;
        }
        text_ = text;
        emit textChanged(text_);
    }
    void clear() { setText(QString()); }

  signals:
    void textChanged(const QString& text);

  private:
    QString text_;
};

// Turns an edit (old text, proposed new text) into the text to keep.
using TextInputFormatter = std::function<QString(const QString& oldText, const QString& newText)>;

// Keeps at most `maxLength` characters (user-perceived characters, not code units). Text being
// composed by an input method is not part of the field's text until it is committed, so it is cut
// only when its composition ends.
TextInputFormatter lengthLimitingFormatter(int maxLength);

// Number of user-perceived characters in `text`.
int characterCount(const QString& text);

}  // namespace qp
