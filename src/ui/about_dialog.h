#pragma once

#include <QDialog>
#include <QString>

class QLabel;

namespace vant {

// "Versione major.minor.revision", the numbers in plain decimal.
QString versionLine(int major, int minor, int revision);

// The About box: the program's name, version, a description and its legal notice. Modeless and
// without a parent by default, so it outlives the main window; it deletes itself when closed.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    // mainWindowTitle becomes this box's title.
    explicit AboutDialog(const QString& mainWindowTitle, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fillTexts(const QString& mainWindowTitle);

    QLabel* titleLabel_;
    QLabel* versionLabel_;
    QLabel* descriptionLabel_;
    QLabel* noticeLabel_;
};

} // namespace vant
