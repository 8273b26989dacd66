#pragma once

#include <QDialog>

class QLabel;

namespace vant {

// The About box: the program's name, version, a description and its legal notice.
class FrmAbout : public QDialog {
    Q_OBJECT

public:
    // mainWindowTitle becomes this box's title.
    explicit FrmAbout(const QString& mainWindowTitle, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Form_Load(const QString& mainWindowTitle);

    QLabel* lblTitle;
    QLabel* lblVersion;
    QLabel* lblDescription;
    QLabel* lblDisclaimer;
};

} // namespace vant
