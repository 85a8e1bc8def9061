#include "app/PageScroller.h"

#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

namespace {
// Pixels per repeat while an arrow button is held down.
constexpr int ArrowIncrement = 10;
constexpr int ArrowWidth = 12;
} // namespace

TPageScroller::TPageScroller(QWidget* parent)
    : QScrollArea(parent)
{
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto makeArrow = [this](Qt::ArrowType arrow, const QString& name, int step) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setArrowType(arrow);
        b->setAutoRepeat(true);
        b->setAutoRepeatDelay(200);
        b->setAutoRepeatInterval(30);
        b->setFocusPolicy(Qt::NoFocus);
        b->hide();
        connect(b, &QToolButton::clicked, this, [this, step] { SetPosition(Position() + step); });
        return b;
    };
    m_back = makeArrow(Qt::LeftArrow, QStringLiteral("btnScrollBack"), -ArrowIncrement);
    m_forward = makeArrow(Qt::RightArrow, QStringLiteral("btnScrollForward"), ArrowIncrement);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &TPageScroller::updateButtons);
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &TPageScroller::updateButtons);
}

int TPageScroller::Position() const
{
    return horizontalScrollBar()->value();
}

void TPageScroller::SetPosition(int position)
{
    horizontalScrollBar()->setValue(std::clamp(position, 0, MaxPosition()));
}

int TPageScroller::MaxPosition() const
{
    return std::max(0, horizontalScrollBar()->maximum());
}

void TPageScroller::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    m_back->setGeometry(0, 0, ArrowWidth, height());
    m_forward->setGeometry(width() - ArrowWidth, 0, ArrowWidth, height());
    updateButtons();
}

void TPageScroller::updateButtons()
{
    m_back->setVisible(Position() > 0);
    m_forward->setVisible(Position() < MaxPosition());
    m_back->raise();
    m_forward->raise();
}

TAdScrollStep AdScrollStep(int position, int direction, int maxPosition)
{
    auto clamp = [maxPosition](int p) { return std::clamp(p, 0, std::max(0, maxPosition)); };
    int p = position;
    int current = position;
    if (p % AdPictureStep != 0 && direction == -1) {
        p -= p % AdPictureStep;
        current = clamp(p);
    }
    current = clamp(current + direction * AdPictureStep);
    if (current == p) direction = -direction;
    return {current, direction};
}

void AdScrollTick(TPageScroller& scroller)
{
    const TAdScrollStep step = AdScrollStep(scroller.Position(), scroller.Tag, scroller.MaxPosition());
    scroller.SetPosition(step.position);
    scroller.Tag = step.direction;
}
