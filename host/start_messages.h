#pragma once
// What the host says before the app is there to speak: Qt's own texts in
// Chinese (the buttons of every standard dialog), and the box that tells why
// a start cannot go on.
#include <QMessageBox>
#include <QString>
#include <memory>

namespace host {

// Loads Qt's zh_CN translations and makes zh_CN the default locale. Runs
// right after the application object is made, before anything can show a
// dialog. False when the translation file is missing (the texts stay English).
bool installChineseTranslations();

// The box of a start that cannot go on: the program's name as its title, the
// reason as its text, one "确定" button.
std::unique_ptr<QMessageBox> failedStartBox(const QString& message);

// Says why the start cannot go on: on the terminal always, and in the box
// when someone can see one.
void reportFailedStart(const QString& message);

}  // namespace host
