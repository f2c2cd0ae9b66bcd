/*
 * Sends a photo request to the installed picker function, or to Qt's own open-file dialog while
 * the shared function object is empty.
 */
#include "account/photo_picker.h"

#include <QFileDialog>

namespace daza {

namespace {
PhotoPicker& current() {
    static PhotoPicker picker;
    return picker;
}
}  // namespace

void set_photo_picker(PhotoPicker picker) { current() = std::move(picker); }

QString pick_photo(QWidget* parent, const QString& title, const QString& filter) {
    if (current()) return current()(parent, title, filter);
    return QFileDialog::getOpenFileName(parent, title, QString(), filter);
}

}  // namespace daza
