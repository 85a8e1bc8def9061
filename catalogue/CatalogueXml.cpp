#include "catalogue/CatalogueXml.h"

#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"
#include "catalogue/Keywords.h"
#include "catalogue/ResultSelectors.h"
#include "catalogue/SuggestAddress.h"

#include <QTreeWidget>

#include <vector>

namespace {

TMyRec recordFor(const pugi::xml_node& c, bool site)
{
    QString id = ElementAttribute(c, "id");
    if (IsBlank(id)) id = NewId();
    const QString flag = c.attribute("autoselect") ? ElementAttribute(c, "autoselect") : QStringLiteral("T");
    TMyRec rec;
    rec.Attributes = CanonicalAttributes(id, ElementAttribute(c, "title"), flag);
    // Optional: a document without keywords reads exactly as before.
    if (const QString keyword = ElementAttribute(c, "keyword"); !keyword.isEmpty())
        rec.Attributes = WithKeyword(rec.Attributes, keyword);
    if (site) {
        rec.Address = ElementText(c);
        rec.PostField = ElementAttribute(c, "post");
        rec.OtherFields = ElementAttribute(c, "other");
        rec.Link = ElementAttribute(c, "link");
        // Optional too. An address that is not a web address holding the
        // text is not taken: the program would send the user's typing to it.
        if (const QString suggest = ElementAttribute(c, "suggest"); !suggest.isEmpty()) {
            if (IsSuggestAddress(suggest)) rec.Attributes = WithSuggest(rec.Attributes, suggest);
            else qWarning("Catalogue: the suggestion address of \"%s\" is ignored: %s", c.attribute("title").value(),
                          qPrintable(suggest.left(200)));
        }
        // Optional as well; a selector the page would refuse falls back to
        // the generic reader anyway, but one that cannot even be kept is
        // said so here. A snippet selector goes only with a results one.
        TResultSelectors selectors{ElementAttribute(c, "results"), ElementAttribute(c, "results-snippet")};
        if (!selectors.results.isEmpty() && !IsResultSelector(selectors.results)) {
            qWarning("Catalogue: the result selector of \"%s\" is ignored: %s", c.attribute("title").value(),
                     qPrintable(selectors.results.left(200)));
            selectors = {};
        }
        if (!selectors.snippet.isEmpty() && (selectors.results.isEmpty() || !IsResultSelector(selectors.snippet))) {
            qWarning("Catalogue: the snippet selector of \"%s\" is ignored: %s", c.attribute("title").value(),
                     qPrintable(selectors.snippet.left(200)));
            selectors.snippet.clear();
        }
        if (!selectors.isEmpty()) rec.Attributes = WithResultSelectors(rec.Attributes, selectors);
    }
    return rec;
}

} // namespace

ENestingLimit::ENestingLimit()
    : std::runtime_error(QStringLiteral("A catalogue can be nested at most %1 levels deep; a new entry cannot go inside this one.")
                             .arg(MaxCatalogueDepth)
                             .toStdString())
{
}

void CheckRoomForChild(const TCatalogueNode* node)
{
    // A top-level node is at level 0 and one level deep in its document.
    if (node && node->level() + 2 > MaxCatalogueDepth) throw ENestingLimit();
}

QString ElementAttribute(const pugi::xml_node& element, const char* name)
{
    return QString::fromUtf8(element.attribute(name).value());
}

QString ElementText(const pugi::xml_node& element)
{
    QByteArray text;
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) text += c.value();
    return QString::fromUtf8(text);
}

int ElementDepth(const pugi::xml_node& element)
{
    int depth = 0, deepest = 0;
    pugi::xml_node n = element.first_child();
    if (!n) return 0;
    depth = 1;
    while (n) {
        if (n.type() == pugi::node_element && depth > deepest) deepest = depth;
        if (n.first_child()) {
            n = n.first_child();
            ++depth;
            continue;
        }
        while (n && !n.next_sibling()) {
            n = n.parent();
            --depth;
            if (n == element) return deepest;
        }
        if (n) n = n.next_sibling();
    }
    return deepest;
}

void BuildTreeFromXml(const pugi::xml_node& element, QTreeWidget* tree, TCatalogueNode* parentNode)
{
    // New nodes are put together detached from the tree and handed to it in
    // one insertion at the end: inserting node by node into a live view costs
    // a model notification each. An explicit stack stands in for recursion:
    // (element whose children are being added, the node they go under, the
    // next child to look at).
    struct Frame {
        pugi::xml_node element;
        TCatalogueNode* node;  // null: the caller's level
        pugi::xml_node next;
    };
    QList<QTreeWidgetItem*> topNodes;
    std::vector<Frame> stack;
    stack.push_back({element, nullptr, element.first_child()});
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (!f.next) {
            // All children exist: a category gets its record now.
            const Frame done = f;
            stack.pop_back();
            if (done.node && !done.node->isSite()) done.node->setRecord(recordFor(done.element, false));
            continue;
        }
        const pugi::xml_node c = f.next;
        f.next = c.next_sibling();
        if (c.type() != pugi::node_element) continue;

        auto* node = new TCatalogueNode(ElementAttribute(c, "title"));
        if (f.node) f.node->addChild(node);
        else topNodes.append(node);
        if (std::string_view(c.name()) == "site") {
            node->ImageIndex = ImageSite;
            node->SelectedIndex = ImageSite;
            node->setRecord(recordFor(c, true));
            // A site may have been written with children; keep them.
            if (c.find_child([](const pugi::xml_node& n) { return n.type() == pugi::node_element; }))
                stack.push_back({c, node, c.first_child()});
        } else {
            node->ImageIndex = ImageSection;
            node->SelectedIndex = SelectedImageSection;
            stack.push_back({c, node, c.first_child()});
        }
    }
    if (parentNode) parentNode->addChildren(topNodes);
    else if (tree) tree->addTopLevelItems(topNodes);
    else qDeleteAll(topNodes);
}

namespace {

void writeNode(pugi::xml_node element, const TCatalogueNode* node)
{
    // A node without an id gets a fresh one; made only when needed, since
    // generating identifiers is the slowest part of writing a large tree.
    QString address, post, other, link, title, autoselect = QStringLiteral("T"), id, keyword, suggest;
    TResultSelectors selectors;
    if (const TMyRec* rec = node->record()) {
        address = rec->Address;
        post = rec->PostField;
        other = rec->OtherFields;
        link = rec->Link;
        autoselect = ReadAttribute(rec->Attributes, QStringLiteral("autoselect"), QString());
        title = ReadAttribute(rec->Attributes, QStringLiteral("title"), QString());
        keyword = KeywordOf(rec->Attributes);
        if (node->isSite()) {
            suggest = SuggestOf(rec->Attributes);
            selectors = ResultSelectorsOf(rec->Attributes);
        }
        const std::optional<QString> storedId = FindAttribute(rec->Attributes, QStringLiteral("id"));
        id = storedId ? *storedId : NewId();
    } else {
        id = NewId();
    }
    element.append_attribute("id") = id.toUtf8().constData();
    element.append_attribute("title") = title.toUtf8().constData();
    element.append_attribute("autoselect") = autoselect.toUtf8().constData();
    element.append_attribute("post") = post.toUtf8().constData();
    element.append_attribute("other") = other.toUtf8().constData();
    element.append_attribute("link") = link.toUtf8().constData();
    // Written only when set, so a catalogue without keywords is written
    // exactly as it always was.
    if (!keyword.isEmpty()) element.append_attribute("keyword") = keyword.toUtf8().constData();
    if (!suggest.isEmpty()) element.append_attribute("suggest") = suggest.toUtf8().constData();
    if (!selectors.results.isEmpty()) element.append_attribute("results") = selectors.results.toUtf8().constData();
    if (!selectors.results.isEmpty() && !selectors.snippet.isEmpty())
        element.append_attribute("results-snippet") = selectors.snippet.toUtf8().constData();
    if (!address.isEmpty()) element.text().set(address.toUtf8().constData());
}

} // namespace

void BuildXmlFromTree(pugi::xml_node parentElement, TCatalogueNode* firstNode, bool onlyThisTopLevel)
{
    if (!firstNode) return;
    // Siblings are walked by index: looking a sibling up from the node would
    // make a long run of siblings quadratic.
    struct Frame {
        pugi::xml_node parent;
        QTreeWidgetItem* parentItem;  // null: the tree's top level
        int index;
        int end;
    };
    QTreeWidget* tree = firstNode->treeWidget();
    QTreeWidgetItem* firstParent = firstNode->parent();
    int first = 0, end = 1;
    if (firstParent) {
        first = firstParent->indexOfChild(firstNode);
        end = firstParent->childCount();
    } else if (tree) {
        first = tree->indexOfTopLevelItem(firstNode);
        end = onlyThisTopLevel ? first + 1 : tree->topLevelItemCount();
    }
    auto itemAt = [tree, firstNode](QTreeWidgetItem* parent, int i) -> QTreeWidgetItem* {
        if (parent) return parent->child(i);
        return tree ? tree->topLevelItem(i) : (i == 0 ? firstNode : nullptr);
    };

    std::vector<Frame> stack;
    stack.push_back({parentElement, firstParent, first, end});
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.index >= f.end) {
            stack.pop_back();
            continue;
        }
        QTreeWidgetItem* item = itemAt(f.parentItem, f.index++);
        const TCatalogueNode* node = asNode(item);
        if (!node) continue;
        pugi::xml_node element = f.parent.append_child(node->isSite() ? "site" : "section");
        writeNode(element, node);
        if (item->childCount() > 0) stack.push_back({element, item, 0, item->childCount()});
    }
}
