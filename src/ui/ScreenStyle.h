#pragma once
#include <QColor>
#include <QFont>

class QWidget;
class QLabel;

// Colours and fonts of the suite's screens.
namespace ScreenStyle {
inline QColor bodyColour() {
    return {46, 109, 156};
} // main windows' body, lookup dialogs
inline QColor headerColour() {
    return {0, 88, 176};
} // header band
inline QColor bottomColour() {
    return {32, 142, 185};
} // bottom band
inline QColor mergeColour() {
    return {0, 64, 128};
} // merge program, directory dialog
inline QColor hintColour() {
    return {255, 255, 128};
} // hint boxes, please-wait texts
inline QColor silver() {
    return {192, 192, 192};
} // edit field without focus
inline QColor aqua() {
    return {0, 255, 255};
} // Focus* fields with focus
inline QColor legendColour() {
    return {255, 255, 0};
} // legend box background
inline QColor navy() {
    return {0, 0, 128};
} // legend box text
inline QColor bodyTextColour() {
    return {255, 255, 0};
} // labels on the body, figures shown in yellow
inline QColor alertColour() {
    return {255, 0, 0};
} // amounts that do not square
inline QColor grey() {
    return {128, 128, 128};
} // choice panel with focus, disabled button
inline QColor listGrey() {
    return {0xE0, 0xE0, 0xE0};
} // rows and columns of the accounting lists
inline QColor listBlue() {
    return {0xD2, 0xD2, 0xFF};
} // rows and columns of the accounting lists

inline QColor focusFrameColour() {
    return aqua();
} // frame of the focused button, check box, drop-down list, list or grid

// Liberation Sans (metric twin of Arial) with a character height in pixels.
QFont font(int pixelHeight, bool bold = false);
// Fills a widget's background with a colour.
void setBackground(QWidget* w, const QColor& colour);
// A label on the body: yellow bold text.
void styleBodyLabel(QLabel* label, int pixelHeight = 13);
// The yellow legend box: navy bold 16 px on yellow, single border.
void styleLegend(QLabel* label);

// The focus is always in sight: the edit fields take their focus colours, and every other
// control that takes the focus (buttons, check boxes, drop-down lists, lists and grids, plain
// edit boxes) shows a frame of focusFrameColour() over its edge while it has it. One frame for
// the whole application follows the focus; this turns it on (once; the suite's windows and
// controls call it as they are built, and so do the message boxes).
void showFocusFrames();
// The controls that get the frame.
bool takesFocusFrame(const QWidget* w);
// The frame shown now, or nullptr (its objectName is "FocusFrame").
QWidget* focusFrame();
} // namespace ScreenStyle
