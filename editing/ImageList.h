#pragma once

#include <QIcon>
#include <QList>
#include <QObject>

// An image list: pictures addressed by index, as toolbars and menus use them.
class TImageList : public QObject {
    Q_OBJECT
public:
    explicit TImageList(QObject* parent = nullptr)
        : QObject(parent) {}

    // The picture at `index`; an empty icon when there is none.
    QIcon Icon(int index) const { return index >= 0 && index < m_images.size() ? m_images.at(index) : QIcon(); }
    int Count() const { return int(m_images.size()); }
    void Set(int index, const QIcon& icon);

private:
    QList<QIcon> m_images;
};

// Image indices of the toolbar list that the tree's menu uses.
enum : int {
    ImgDelete = 8,
    ImgMoveUp = 11,
    ImgMoveDown = 12,
};

// The toolbar's pictures, drawn at 16 x 16.
TImageList* CreateToolbarImages(QObject* parent);
