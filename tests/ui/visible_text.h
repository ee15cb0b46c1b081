#pragma once

class QLabel;
class QString;

namespace kelo::test {

/// How much of a word-wrapped label's text a person sees, as a share of the whole text: the
/// ink of the label as it is drawn on screen, against the ink of its text drawn with the same
/// font and width on a sheet with no bottom. 1 means nothing is cut off.
double VisibleShareOfText(QLabel& label);

/// The text a label shows, as a screen reader reads it out: markup the label lays out is gone
/// (only its words are left), characters the label shows as written are all there.
QString ShownText(QLabel& label);

}  // namespace kelo::test
