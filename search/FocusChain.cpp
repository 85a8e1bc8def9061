#include "search/FocusChain.h"

#include <QList>
#include <QWidget>

void PlaceInFocusChainAfter(QWidget* widget, QWidget* after)
{
    QWidget* last = after;
    for (QWidget* w = after->nextInFocusChain(); w != after && after->isAncestorOf(w); w = w->nextInFocusChain()) last = w;
    // Taken before anything moves: moving `widget` may move its children.
    QList<QWidget*> chain{widget};
    for (QWidget* w = widget->nextInFocusChain(); w != widget && widget->isAncestorOf(w); w = w->nextInFocusChain()) chain << w;
    for (QWidget* w : std::as_const(chain)) {
        QWidget::setTabOrder(last, w);
        last = w;
    }
}
