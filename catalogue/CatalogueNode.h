#pragma once

#include "catalogue/MyRec.h"

#include <QTreeWidgetItem>
#include <functional>
#include <memory>

class QTreeWidget;

// Role tags kept on every node. The tree shows no node icons: the image index
// only says what the node is.
enum : int {
    ImageSection = 5,          // section or category
    SelectedImageSection = 6,
    ImageSite = 15,            // search engine
};

// Check states held by a node (see TCheckTree).
enum : int {
    StateNew = -1,             // not yet shown; becomes StateUnchecked before painting
    StateUnknown = 0,
    StateUnchecked = 1,
    StateChecked = 2,
    StatePartial = 3,
    StateStar = 4,
};

// One catalogue node: caption, role tags, check state and the record it owns.
class TCatalogueNode : public QTreeWidgetItem {
public:
    static constexpr int NodeType = QTreeWidgetItem::UserType + 1;

    explicit TCatalogueNode(const QString& caption = QString());
    TCatalogueNode(QTreeWidget* tree, const QString& caption);
    TCatalogueNode(QTreeWidgetItem* parent, const QString& caption);

    QString caption() const { return text(0); }
    void setCaption(const QString& caption) { setText(0, caption); }

    int ImageIndex = ImageSection;
    int SelectedIndex = SelectedImageSection;
    int StateIndex = StateNew;

    bool isSite() const { return ImageIndex == ImageSite; }

    // The record; null for a node without one.
    const TMyRec* record() const { return m_record.get(); }
    // Attaches a freshly allocated record in place of the old one.
    void setRecord(const TMyRec& record) { m_record = std::make_unique<const TMyRec>(record); recordReplaced(); }
    void clearRecord() { m_record.reset(); recordReplaced(); }

    // Facts read once from the record when it is attached (records are
    // replaced, never changed): check-tree cascades and the selection count
    // ask them of every node, and must not parse strings each time.
    // The autoselect value is exactly "T" (an absent key reads as "F").
    bool autoSelectIsT() const { return m_autoSelectT; }
    // The address is not blank.
    bool hasAddress() const { return m_hasAddress; }
    // The keyword in the record's attribute string; empty when none.
    const QString& keyword() const { return m_keyword; }

    // The tooltip names the node's keyword.
    QVariant data(int column, int role) const override;

    int level() const;
    TCatalogueNode* parentNode() const;
    TCatalogueNode* child(int i) const;
    TCatalogueNode* nextSibling() const;
    TCatalogueNode* previousSibling() const;

private:
    void recordReplaced();

    std::unique_ptr<const TMyRec> m_record;
    bool m_autoSelectT = false;
    bool m_hasAddress = false;
    QString m_keyword;
};

inline TCatalogueNode* asNode(QTreeWidgetItem* item)
{
    return item && item->type() == TCatalogueNode::NodeType ? static_cast<TCatalogueNode*>(item) : nullptr;
}
inline const TCatalogueNode* asNode(const QTreeWidgetItem* item)
{
    return item && item->type() == TCatalogueNode::NodeType ? static_cast<const TCatalogueNode*>(item) : nullptr;
}

// The record's field, or empty when the node has none.
QString NodeAttributes(const TCatalogueNode* node);
QString NodeAddress(const TCatalogueNode* node);
// A searchable site: a record with a non-blank address.
bool HasAddress(const TCatalogueNode* node);

// Calls `visit` for every node in pre-order (the tree's absolute order).
// Stops early when `visit` returns false.
void ForEachNode(const QTreeWidget* tree, const std::function<bool(TCatalogueNode*)>& visit);
int NodeCount(const QTreeWidget* tree);
TCatalogueNode* NodeAt(const QTreeWidget* tree, int absoluteIndex);
int AbsoluteIndex(const TCatalogueNode* node);
TCatalogueNode* FirstTopLevelNode(const QTreeWidget* tree);

// The first node, in pre-order, whose id equals `id` exactly.
TCatalogueNode* FindNodeById(const QTreeWidget* tree, const QString& id);
// The section containing `node` (the node itself at level 0).
TCatalogueNode* TopLevelNode(TCatalogueNode* node);
