/*
 * Wraps a document record as a value for QML and carries it through a screen's data map under one
 * key.
 */
#include "models/document_item.hpp"

#include "qt_bridge.hpp"

namespace quarvel::app {
namespace {

const QString kDocumentKey = QStringLiteral("document");

}  // namespace

QString DocumentItem::text(std::string DocumentRecord::*field) const { return Q(record_.*field); }

QVariantMap DocumentScreenData(const DocumentRecord& document) {
  return {{kDocumentKey, QVariant::fromValue(DocumentItem(document))}};
}

std::optional<DocumentRecord> DocumentOfScreenData(const QVariantMap& data) {
  const QVariant v = data.value(kDocumentKey);
  // The exact type test keeps a missing key from yielding an empty default document.
  if (v.metaType() != QMetaType::fromType<DocumentItem>()) return std::nullopt;
  return v.value<DocumentItem>().record();
}

}  // namespace quarvel::app
