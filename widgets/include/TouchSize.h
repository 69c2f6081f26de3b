#pragma once

class QComboBox;

// What a finger presses is at least 9 mm high: 34 pixels at 96 dpi. A window scaled up for a
// larger screen (WholeScreen.h) keeps it at least that.
constexpr int TouchHeight = 34;

// The entries of `list`'s drop-down at least TouchHeight high.
void makeEntriesTouchSized(QComboBox* list);
