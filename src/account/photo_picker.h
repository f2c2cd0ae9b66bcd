#pragma once
// The file dialog of the profile photo, replaceable so that tests never block on it.

#include <QString>

#include <functional>

class QWidget;

namespace daza {

// Gives the chosen file's path, or the empty text when nothing was chosen.
using PhotoPicker = std::function<QString(QWidget* parent, const QString& title, const QString& filter)>;

// The system file dialog by default; an empty picker puts the default back.
void set_photo_picker(PhotoPicker picker);
QString pick_photo(QWidget* parent, const QString& title, const QString& filter);

}  // namespace daza
