#pragma once

#include "catalogue/CatalogueNode.h"

#include <QTreeWidget>
#include <functional>

// The catalogue tree with a check state on every node (see the state values
// in catalogue/CatalogueNode.h). Toggles cascade down to the descendants and
// up to the ancestors; the owner takes part through the events below.
class TCheckTree : public QTreeWidget {
    Q_OBJECT
public:
    using TCheckTreeChangingEvent = std::function<void(TCheckTree* sender, TCatalogueNode* node, int newState, bool& allowChange)>;
    using TCheckTreeChangeEvent = std::function<void(TCheckTree* sender, TCatalogueNode* node, int newState)>;
    using TNotifyEvent = std::function<void(TCheckTree* sender)>;
    using TMouseEvent = std::function<void(TCheckTree* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;

    explicit TCheckTree(QWidget* parent = nullptr);

    bool CascadeChecks = true;
    static constexpr int StateImageWidth = 16;

    TCheckTreeChangingEvent OnStateChanging;
    TCheckTreeChangeEvent OnStateChange;
    TNotifyEvent OnUpdateChildren;
    TMouseEvent OnMouseUp;

    TCatalogueNode* Selected() const;
    void SetSelected(TCatalogueNode* node);

    // The state of the node at absolute index i, as a byte.
    quint8 ItemCheckState(int absoluteIndex) const;
    // Direct assignment: only the value changes, no event, no cascade.
    void SetStateIndex(TCatalogueNode* node, int state);

    void ApplyCheckState(TCatalogueNode* node, int newState);
    void ToggleCheckState(TCatalogueNode* node);
    virtual void CascadeToChildren(TCatalogueNode* node, bool ticked);
    virtual void CascadeToParents(TCatalogueNode* node);

protected:
    virtual void StateChanging(TCatalogueNode* node, int newState, bool& allowChange);
    virtual void StateChange(TCatalogueNode* node, int newState);
};
