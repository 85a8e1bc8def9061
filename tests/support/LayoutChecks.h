#pragma once

// Layout checks that hold whatever sizes a style or font gives: every
// visible control fits inside its parent, visible siblings do not overlap,
// and controls come in the order a user reads them.

#include <QAbstractScrollArea>
#include <QStringList>
#include <QTabWidget>
#include <QWidget>

namespace LayoutDetail {

inline QString widgetName(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

inline QString rectText(const QRect& r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The project's own containers are looked into; Qt's composite controls
// (combo boxes, spin boxes, lists, tab widgets) lay out their own insides.
inline bool looksInside(const QWidget* w)
{
    if (qobject_cast<const QAbstractScrollArea*>(w)) return false;
    const QString cls = QString::fromLatin1(w->metaObject()->className());
    return cls == u"QWidget" || cls == u"QFrame" || cls == u"QGroupBox" || cls.startsWith(u'T');
}

inline void collect(const QWidget* parent, QStringList& faults)
{
    QList<const QWidget*> shown;
    for (QObject* o : parent->children()) {
        auto* c = qobject_cast<const QWidget*>(o);
        if (c && !c->isWindow() && c->isVisibleTo(parent) && !c->geometry().isEmpty()) shown << c;
    }
    for (const QWidget* c : shown)
        if (!parent->rect().contains(c->geometry()))
            faults << widgetName(c) + ' ' + rectText(c->geometry()) + " reaches outside " + widgetName(parent) + ' '
                    + rectText(parent->rect());
    for (qsizetype i = 0; i < shown.size(); ++i)
        for (qsizetype j = i + 1; j < shown.size(); ++j)
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                faults << widgetName(shown[i]) + ' ' + rectText(shown[i]->geometry()) + " overlaps " + widgetName(shown[j])
                        + ' ' + rectText(shown[j]->geometry());
    for (const QWidget* c : shown) {
        if (auto* tabs = qobject_cast<const QTabWidget*>(c)) {
            if (tabs->currentWidget()) collect(tabs->currentWidget(), faults);
        } else if (looksInside(c)) {
            collect(c, faults);
        }
    }
}

} // namespace LayoutDetail

// What is wrong with the layout of `top` as it is shown now (of a tab widget
// only the current page): controls reaching outside their parent and
// overlapping siblings. Empty when everything fits.
inline QStringList LayoutFaults(const QWidget* top)
{
    QStringList faults;
    LayoutDetail::collect(top, faults);
    return faults;
}

// Whether `first` lies wholly left of `second`, in window coordinates.
inline bool LeftOf(const QWidget* first, const QWidget* second)
{
    const QWidget* w = first->window();
    return first->mapTo(w, QPoint(first->width(), 0)).x() <= second->mapTo(w, QPoint(0, 0)).x();
}

// Whether `first` lies wholly above `second`, in window coordinates.
inline bool Above(const QWidget* first, const QWidget* second)
{
    const QWidget* w = first->window();
    return first->mapTo(w, QPoint(0, first->height())).y() <= second->mapTo(w, QPoint(0, 0)).y();
}
