#pragma once

// Icons made when they are first drawn. Making an icon can take a while (the
// desktop's icon theme searched, a drawing parsed, an image reader loaded);
// a window shows sooner when the icons it holds are made as they are
// painted, and those of menus not yet opened not at all. A lazy icon answers
// isNull() from what it is told when it is made; anything else (its sizes,
// pixmaps, painting, name) makes the real icon first, once, and answers
// from it. Copies share the real icon. Held in one thread and drawn in
// another, it is made once all the same.

#include <QIcon>

#include <functional>

// Make gives the real icon; Null tells beforehand whether it will be null.
QIcon LazyIcon(std::function<QIcon()> Make, bool Null = false);
