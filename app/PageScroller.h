#pragma once

#include <QScrollArea>

class QToolButton;

// A horizontal page scroller: its one control (widget()) is wider than the
// scroller and is moved sideways under it. Arrow buttons appear at an edge
// while there is more to see on that side. Tag is free for the owner; the
// advertisement bar keeps its scroll direction there.
class TPageScroller : public QScrollArea {
    Q_OBJECT
    Q_PROPERTY(int Tag MEMBER Tag)
public:
    explicit TPageScroller(QWidget* parent = nullptr);

    int Tag = 1;

    // Pixels the control is scrolled to the left.
    int Position() const;
    // Sets the position, clamped to 0..MaxPosition().
    void SetPosition(int position);
    // How far the control can be scrolled: its width beyond the scroller's.
    int MaxPosition() const;

    QToolButton* BackButton() const { return m_back; }
    QToolButton* ForwardButton() const { return m_forward; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateButtons();

    QToolButton* m_back = nullptr;
    QToolButton* m_forward = nullptr;
};

// One tick of the advertisement bar. The strip moves one picture (125 px) per
// tick in `direction` (1 forward, -1 back); moving back it first snaps to a
// picture boundary. When a tick cannot move it, the direction turns.
struct TAdScrollStep {
    int position;
    int direction;
};
inline constexpr int AdPictureStep = 125;
TAdScrollStep AdScrollStep(int position, int direction, int maxPosition);
// Applies one tick to `scroller`, keeping the direction in its Tag.
void AdScrollTick(TPageScroller& scroller);
