#pragma once

class QWidget;

// Puts `widget` and everything inside it into the focus chain right after
// `after` and the widgets inside `after` that follow it there: for parts of a
// frame made when first needed, which Qt would otherwise put at the end of
// the window's chain, however far from where they are shown.
void PlaceInFocusChainAfter(QWidget* widget, QWidget* after);
