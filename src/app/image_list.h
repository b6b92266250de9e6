#pragma once
// ImageList1: the main window's seven 16 x 16 images, drawn by the program
// itself. The indices are fixed; other code refers to them by these names.
#include <QIcon>
#include <QPixmap>

namespace zandrel::app {

enum ImageIndex : int {
    ImageArrowRight = 0, // acnNext
    ImageArrowLeft = 1, // acnBack
    ImageExit = 2, // acnExit
    ImageHelp = 3, // acnHelp
    ImageOptions = 4, // miOptions
    ImageFolder = 5, // root and class nodes
    ImageNote = 6, // entry nodes and search results
    ImageCount = 7,
};

// One image at the given edge length in device pixels (16 is the design size).
QPixmap drawImage(int index, int size = 16);

// The image as an icon, with larger renderings for scaled screens.
QIcon imageListIcon(int index);

} // namespace zandrel::app
